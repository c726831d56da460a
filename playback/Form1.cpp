// The enlarged video window: its graph, the player's moves mirrored on it, its
// messages and its window procedure (proportions, limits, filled screen,
// maximise and minimise of its own).
#include "playback/Form1.h"

#include <cstdio>

#include <media/Com.h>
#include <rtl/Exception.h>
#include <vcl/Graphics.h>

#include "playback/DataDecoderInit.h"
#include "playback/PlayControl.h"
#include "playback/PlayMain.h"
#include "playback/PlayNames.h"
#include "shellcore/MyLogModule.h"

// The single window the player drives; it stays null until the window is created.
TForm1* Form1 = nullptr;
bool Form1ScreenFilled = false;
TRect Form1SavedBounds;

namespace {

constexpr long WindowStyleChild = 0x40000000L;
constexpr long WindowStyleClipChildren = 0x02000000L;
// Silence: the sound comes from the player.
constexpr long VolumeSilent = -10000;

// Releases once and nulls the pointer, so ReleaseGraph can run again (close query, then
// destructor) without a second Release.
template <class T>
void ReleaseInto(T*& p) {
  if (!p) return;
  p->Release();
  p = nullptr;
}

}  // namespace

TForm1::TForm1(TComponent* owner) : TForm(owner) {
  BorderIcons = TBorderIcons() << biSystemMenu << biMinimize;
  Color = clBlack;
  Font->Name = "Tahoma";
  Position = poScreenCenter;
  ClientWidth = 640;
  ClientHeight = 480;
  Caption = "";
  Panel1 = new TPanel(this);
  Panel1->Name = "Panel1";
  Panel1->Parent = this;
  Panel1->Visible = false;
  OnShow = Method(this, &TForm1::FormShow);
  OnCloseQuery = Method(this, &TForm1::FormCloseQuery);
  // A window of the main window: in front of it, also after a click on it.
  PopupParent = playmain::Window();
}

// The interfaces must be released before CoUninitialize ends COM on this thread.
TForm1::~TForm1() {
  ReleaseGraph();
  if (FComInitialized) CoUninitialize();
}

void TForm1::ReleaseGraph() {
  ReleaseInto(FMediaControl);
  ReleaseInto(FMediaEvent);
  ReleaseInto(FVideoWindow);
  ReleaseInto(FGraph);
  ReleaseInto(FMediaSeeking);
  ReleaseInto(FBasicAudio);
  ReleaseInto(FDataDecoder);
}

// Only failures to start COM or to create the graph abort. Every later step runs regardless and
// guards its own pointer.
void TForm1::OpenMediaFile(const UnicodeString& path) {
  // A graph still held (a reopen the caller did not release) goes first.
  ReleaseGraph();
  // COM is started once per open and balanced by FormCloseQuery or the destructor, whichever comes
  // first.
  if (!FComInitialized) {
    if (FAILED(CoInitialize(nullptr))) {
      std::puts("ERROR-Could not initialize COM library.");
      return;
    }
    FComInitialized = true;
  }
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                              reinterpret_cast<void**>(&FGraph))) ||
      !FGraph) {
    FGraph = nullptr;
    std::puts("ERROR-Could not creat the Filter Graph Manger.");
    return;
  }
  // Each query overwrites FLastResult, so only the last result survives; later uses check each
  // pointer for null instead.
  FLastResult = FGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&FMediaControl));
  FLastResult = FGraph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&FMediaEvent));
  FLastResult = FGraph->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&FVideoWindow));
  FLastResult = FGraph->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&FBasicAudio));
  FLastResult = FGraph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&FMediaSeeking));

  // The decoder filter is put into the graph before RenderFile builds the rest of it. A failure
  // here is only logged, and rendering still goes ahead.
  if (!TPlayControl::AddFilterFromFriendlyName(FGraph, &FDataDecoder, playnames::DataDecoder))
    MyLogModule->MessageLog("Corvalener DataDecoder Pin Initialize Error", 3);

  // The key reaches the library before the graph runs. The result is not checked; failures are
  // logged inside InitDataDecoder.
  InitDataDecoder(FDecodePass, FDecodePassLength);
  MyLogModule->DebugLog("10) Corvalener Infinite Pin Tee --> Executed");

  FLastResult = FGraph->RenderFile(path.c_str(), nullptr);
  // Starts at the player's hand-over position, or at 0 when there is no player.
  LONGLONG position = PlayControl ? PlayControl->FHandOverPosition : 0;
  FLastResult = FMediaSeeking ? FMediaSeeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr,
                                                            AM_SEEKING_NoPositioning)
                              : E_NOINTERFACE;
  if (FBasicAudio) FBasicAudio->put_Volume(VolumeSilent);
  if (FVideoWindow) {
    FVideoWindow->put_WindowStyle(WindowStyleChild | WindowStyleClipChildren);
    FVideoWindow->put_Owner(reinterpret_cast<OAHWND>(static_cast<HWND>(Handle)));
    FVideoWindow->SetWindowPosition(0, 0, ClientWidth, ClientHeight);
  }
  // ShowChanel then re-places the video inside the full-client window for the current display
  // mode.
  ShowChanel(DisplayMode);
  // FLastResult here holds the seek's result (E_NOINTERFACE when seeking is unavailable), so a
  // failed seek leaves the graph neither run nor paused.
  if (SUCCEEDED(FLastResult) && FMediaControl) {
    if (PlayState == kPlayRunning)
      FLastResult = FMediaControl->Run();
    else
      FMediaControl->Pause();
  }
}

// Reads the video window's current size and places it where VideoPlace says for the mode. An
// Exception is logged rather than passed on.
void TForm1::ShowChanel(int mode) {
  try {
    if (!FVideoWindow) return;
    long left = 0, top = 0, w = 0, h = 0;
    FVideoWindow->GetWindowPosition(&left, &top, &w, &h);
    TRect place = form1geometry::VideoPlace(static_cast<int>(w), static_cast<int>(h), mode);
    FVideoWindow->SetWindowPosition(place.Left, place.Top, place.Width(), place.Height());
  } catch (const Exception& e) {
    LogHandlerFailure("TPlayControl::ShowChanel", e);
  }
}

void TForm1::FitVideoWindow(bool runAtOtherSpeeds) {
  if (FVideoWindow) {
    FVideoWindow->put_WindowStyle(WindowStyleChild | WindowStyleClipChildren);
    FVideoWindow->put_Owner(reinterpret_cast<OAHWND>(static_cast<HWND>(Handle)));
    FVideoWindow->SetWindowPosition(0, 0, ClientWidth, ClientHeight);
  }
  ShowChanel(DisplayMode);
  // When runAtOtherSpeeds is set, the graph also runs while the player plays at a speed other than
  // 1, even if PlayState is not running.
  const bool fasterOrSlower = runAtOtherSpeeds && PlayControl && PlayControl->FPlaySpeed != 1.0f;
  if ((PlayState == kPlayRunning || fasterOrSlower) && FMediaControl) FMediaControl->Run();
}

// --- the player's moves ------------------------------------------------------

void TForm1::FollowRun() {
  if (Showing && FMediaControl) FMediaControl->Run();
}

void TForm1::FollowPause() {
  if (Showing && FMediaControl) FMediaControl->Pause();
}

// Waits up to 5000 ms for a pending state change to finish; the state it returns is not used.
void TForm1::FollowCue() {
  if (!Showing || !FMediaControl) return;
  OAFilterState state;
  FMediaControl->GetState(5000, &state);
}

void TForm1::FollowStop() {
  if (Showing && FMediaControl) FMediaControl->Stop();
}

void TForm1::FollowStopWhenReady() {
  if (Showing && FMediaControl) FMediaControl->StopWhenReady();
}

void TForm1::FollowSeek(int64_t position) {
  if (!Showing || !FMediaSeeking) return;
  LONGLONG p = position;
  FMediaSeeking->SetPositions(&p, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
}

// --- form events and messages ------------------------------------------------

void TForm1::FormShow(TObject*) {
  // Mode 2 gets a 640x240 client and every other mode 640x480. The window is then centred by its
  // outer size.
  ClientHeight = DisplayMode == 2 ? 240 : 480;
  ClientWidth = 640;
  Top = (Screen->Height - Height) / 2;
  Left = (Screen->Width - Width) / 2;
}

// Always lets the window close. The graph and COM are released here, so the next OpenMediaFile
// starts fresh. The player's panel and zoom buttons come back, and FStopClicked records whether
// the player was stopped.
void TForm1::FormCloseQuery(TObject*, bool& CanClose) {
  CanClose = true;
  ReleaseGraph();
  if (FComInitialized) {
    CoUninitialize();
    FComInitialized = false;
  }
  if (PlayControl) {
    PlayControl->Panel9->Visible = true;
    PlayControl->EnableZoomButtons(true);
    PlayControl->FStopClicked = PlayState == kPlayStopped;
  }
  Form1ScreenFilled = false;
  BorderStyle = bsSizeable;
}

void TForm1::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    // Stops, rewinds to 0, then calls StopWhenReady so the graph settles at the new position
    // before stopping.
    case WM_FORM1_STOP: {
      if (!FMediaControl) return;
      FLastResult = FMediaControl->Stop();
      LONGLONG zero = 0;
      if (FMediaSeeking)
        FLastResult =
            FMediaSeeking->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
      FLastResult = FMediaControl->StopWhenReady();
      return;
    }
    case WM_FORM1_PLAY: {
      if (!FMediaControl) return;
      // While the player runs, the window first seeks to the player's sync position so the two
      // pictures line up, then runs; otherwise it only pauses.
      if (PlayState == kPlayRunning) {
        LONGLONG position = PlayControl ? PlayControl->FSyncPosition : 0;
        if (FMediaSeeking)
          FLastResult =
              FMediaSeeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
        FLastResult = FMediaControl->Run();
      } else {
        FLastResult = FMediaControl->Pause();
      }
      return;
    }
    default: TForm::Dispatch(Message);
  }
}

// The first call saves the bounds and fills the screen as FilledBounds says, with a single border.
// The next call restores the saved bounds and the sizable border. FormCloseQuery also clears the
// flag.
void TForm1::FillScreenToggle() {
  if (Form1ScreenFilled) {
    BorderStyle = bsSizeable;
    SetBounds(Form1SavedBounds.Left, Form1SavedBounds.Top, Form1SavedBounds.Width(), Form1SavedBounds.Height());
    Form1ScreenFilled = false;
  } else {
    Form1SavedBounds = Bounds(Left, Top, Width, Height);
    Form1ScreenFilled = true;
    BorderStyle = bsSingle;
    TRect r = form1geometry::FilledBounds(Screen->Width, Screen->Height, Screen->WorkAreaHeight, DisplayMode);
    SetBounds(r.Left, r.Top, r.Width(), r.Height());
  }
  FitVideoWindow();
}

// Replaces the system maximise: the window is only moved and sized to MaximizedBounds, never put
// into the maximised state.
void TForm1::Maximize() {
  TRect r = form1geometry::MaximizedBounds(Screen->Width, Screen->Height, Screen->WorkAreaHeight, DisplayMode);
  SetBounds(r.Left, r.Top, r.Width(), r.Height());
  FitVideoWindow();
}

// Clamps the top-left so that a window of the smallest tracking size fits on screen. If that size
// were 336x290 on a 1920x1080 screen, left 1800 would become 1584. The client is then set to 0x0.
void TForm1::Minimize() {
  const int sw = Screen->Width, sh = Screen->Height;
  const POINT smallest = form1geometry::MinTrackSize(DisplayMode);
  int top = Top, left = Left;
  if (top < 0) top = 0;
  if (left < 0) left = 0;
  if (top > sh - smallest.y) top = sh - smallest.y;
  if (left > sw - smallest.x) left = sw - smallest.x;
  SetBounds(left, top, Width, Height);
  ClientHeight = 0;
  ClientWidth = 0;
  FitVideoWindow();
}

void TForm1::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_SIZING: {
      auto* rect = reinterpret_cast<RECT*>(Message.LParam);
      // The dragged rectangle is rewritten in place so the client keeps its proportions. Only edge
      // drags refit the video, and a top-left drag also lets the graph run at other speeds.
      if (rect) *rect = form1geometry::Sizing(*rect, Message.WParam, DisplayMode);
      if (Message.WParam >= WMSZ_LEFT && Message.WParam <= WMSZ_BOTTOMRIGHT)
        FitVideoWindow(Message.WParam == WMSZ_TOPLEFT);
      break;
    }
    case WM_MOVING: FitVideoWindow(); break;
    // Limits the sizes the user can drag to, for the current display mode.
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(Message.LParam);
      if (info) {
        info->ptMinTrackSize = form1geometry::MinTrackSize(DisplayMode);
        info->ptMaxTrackSize = form1geometry::MaxTrackSize(Screen->Width, Screen->Height, DisplayMode);
      }
      break;
    }
    // Handled here and not passed on, so the frame's default double-click action does not happen.
    case WM_NCLBUTTONDBLCLK: FillScreenToggle(); return;
    // Maximise and minimise are handled here and not passed on; every other system command goes to
    // TForm.
    case WM_SYSCOMMAND:
      if (Message.WParam == SC_MAXIMIZE) {
        Maximize();
        return;
      }
      if (Message.WParam == SC_MINIMIZE) {
        Minimize();
        return;
      }
      break;
    default: break;
  }
  TForm::WndProc(Message);
}
