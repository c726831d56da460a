// The main window: construction, creation, resizing, closing and the settings
// file's entries of its own. The rest lives in its feature files
// (MainFormLayout.cpp, MainFormButtons.cpp, MainFormTransport.cpp, ...).
#include "app/MainForm.h"

#include <rtl/Exception.h>
#include <rtl/SysUtils.h>
#include <win/Handles.h>

#include "dialogs/ProgForm.h"
#include "dialogs/SDDlg.h"
#include "shellcore/Globals.h"
#include "shellcore/MyLogModule.h"
#include "shellcore/ViewerSettings.h"

TMainForm* MainForm = nullptr;

namespace {

const char16_t* const ConstructionFailedText = u"ビューワ初期化に失敗しました。【ｴﾗｰ番号：2002】 エラー:";
const char16_t* const CreationFailedText = u"アプリ初期化に失敗しました。【ｴﾗｰ番号：2001】 エラー:";

UnicodeString MessageOf(const Exception& e) { return e.Message; }

}  // namespace

TMainForm::TMainForm(TComponent* owner) : TForm(owner) {
  BuildControls();
  try {
    MyLogModule->DebugLog("TMainForm::TMainForm() START");
    FPassword = AnsiString();
    FScreenMode = 0;
    FStillFolder = UnicodeString();
    FTrackScale = 1e-13;
    FTrackDragging = false;
    FVolumeDragging = false;
    FFocusLost = false;
    FLastGpsTime = -1;
    FLastGraphPos = -1;
    FLastMapLatitude = 0;
    FLastMapLongitude = 0;

    RECT area;
    SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
    FWorkAreaHeight = static_cast<int>(area.bottom - area.top);
    FWorkAreaWidth = static_cast<int>(area.right - area.left);

    Application->OnRestore = Method(this, &TMainForm::OnApplicationRestore);

    TLabel* labels[10] = {LabelIcon_1, LabelIcon_2, LabelIcon_3, LabelIcon_4, LabelIcon_5,
                          LabelIcon_6, LabelIcon_7, LabelIcon_8, LabelIcon_9, LabelIcon_10};
    for (int i = 0; i < 10; ++i) FIconLabels[i] = labels[i];

    LoadViewerIni();
  } catch (const Exception& e) {
    MyLogModule->MessageLog(AnsiString(UnicodeString(ConstructionFailedText) + MessageOf(e)), 3);
    Application->Terminate();
  } catch (const std::exception& e) {
    MyLogModule->MessageLog(AnsiString(UnicodeString(ConstructionFailedText) + UnicodeString(e.what())), 3);
    Application->Terminate();
  }
  ConnectTransport();
  ConnectMessages();
  ConnectIconEffects();
  TimerGps->OnTimer = Method(this, &TMainForm::TimerGpsTimer);
  OnCreate = Method(this, &TMainForm::FormCreate);
  OnResize = Method(this, &TMainForm::FormResize);
  OnClose = Method(this, &TMainForm::FormClose);
}

TMainForm::~TMainForm() {
  if (Application->OnRestore) Application->OnRestore = nullptr;
  MyLogModule->DebugLog("TMainForm::~TMainForm() END");
}

void TMainForm::FormCreate(TObject*) {
  try {
    InitButtons();
    SelectLayout();
    EnableButtons(false);
    SaveViewerVersion();
  } catch (const Exception& e) {
    MyLogModule->MessageLog(AnsiString(UnicodeString(CreationFailedText) + MessageOf(e)), 3);
    Application->Terminate();
  }
}

void TMainForm::FormResize(TObject*) {
  try {
    RECT area;
    SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
    int height = static_cast<int>(area.bottom - area.top);
    int width = static_cast<int>(area.right - area.left);
    if (height == FWorkAreaHeight) return;
    if (width == FWorkAreaWidth) return;
    FWorkAreaHeight = height;
    FWorkAreaWidth = width;
    SelectLayout();
    // A refused layout has asked the application to end: no panel is fitted.
    if (LayoutIndex < 0) return;
    // The panel forms fit themselves to their panels: chart, player, map, list.
    FitViews();
    FitList();
  } catch (const Exception& e) {
    MyLogModule->MessageLog(AnsiString(UnicodeString(CreationFailedText) + MessageOf(e)), 3);
    Application->Terminate();
  }
}

void TMainForm::FormClose(TObject*, TCloseAction& action) {
  try {
    if (TProgressRun::WindowShowing()) {
      // At the session's end nobody is there to answer: it stops the operation
      // as "はい" does.
      if (!Application->SessionEnding && SDDlg->ShowMsg(MsgConfirmExit) != 1) {
        action = caNone;
        return;
      }
      // The operation runs further down this thread's stack: it sees the stop
      // request when control returns to its loop. The window goes away now and
      // the program ends once the operation has unwound to the message loop,
      // so nothing it still uses is closed or freed under it.
      TProgressRun::StopOpenRuns();
      FClosing = true;
      StopTimers();
      Hide();
      Application->Terminate();
      return;
    }
    StopTimers();
    Sleep(100);
    CloseList();
    ClosePlayer();
    Sleep(200);
    Application->Terminate();
  } catch (const Exception& e) {
    MyLogModule->ErrorLog(AnsiString(e.Message));
  }
}

void TMainForm::StopTimers() {
  StopSpeedTimer();
  TimerGps->Enabled = false;
  Timer1->Enabled = false;
}

void TMainForm::OnApplicationRestore(TObject*) { Timer1->Enabled = true; }

void TMainForm::LoadViewerIni() { ::LoadViewerIni(FPassword, FScreenMode); }

void TMainForm::SaveViewerIni() { ::SaveViewerIni(FPassword); }
