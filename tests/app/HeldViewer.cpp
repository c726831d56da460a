// The viewer program with a driver beside it, for the tests of its end: it runs
// the viewer's own entry, starts one long operation as a user does once the
// list is filled, and holds the operation at its hold point, its progress
// window showing, letting window messages through as the operation does, until
// the operation is asked to stop; or it opens one box and leaves it up.
//   held_viewer [--still] <operation> <mark> [<folder>]
//   held_viewer --box <box> <mark> [<folder>]
// operation: refresh (the list refresh of the start), copy (held after its first
// row), export (the converter running), delete (held after its first row, "はい"
// to its question) or diagnosis (the day of the first recording), every row
// checked; <folder> answers the copy's and the export's folder dialog. The mark
// file is written when the operation is held. --still: the hold lets no
// messages through, as a step that does not pump them, up to the tests' event
// bound (testsupport::kEventBoundMs). Message boxes get their default answers;
// other modal windows get none: they wait, as for a user who is not there,
// until the application ends.
// --box: once the list shows its recordings, a box is opened as a user opens
// it and shown for real, every box being shown and none answered (but the
// export's folder chooser, by <folder>); the mark file gets "up", a blank and
// the box's title once it is up. box: still (the still save dialog), sdcard
// (the recorder settings' SD-card folder chooser), delete (the delete
// question, every row checked), period (the date-range dialog's error box) or
// export (the AVI export's error box, every row checked, when the converter
// fails).
#include <fstream>
#include <functional>
#include <string>

#include <QApplication>
#include <QWidget>

#include <rtl/SysUtils.h>
#include <vcl/ExtCtrls.h>
#include <vcl/Forms.h>
#include <vcl/TestHook.h>

#include "app/MainForm.h"
#include "app/WinMain.h"
#include "dialogs/ProgForm.h"
#include "dialogs/SDDlg.h"
#include "recordlist/FileList.h"
#include "recordlist/FileOps.h"
#include "recordlist/ListControl.h"
#include "reports/NitijiSiteiDlg.h"
#include "shellcore/HoldPoints.h"
#include "support/TestSupport.h"

namespace {

using holdpoints::HoldPoint;

void CheckEveryRow() {
  for (int i = 0; i < ListControl->ListView1->Items->Count; ++i) ListControl->ListView1->Items->Item[i]->Checked = true;
}

// The diagnosis of the first recording's day.
void StartDiagnosis() {
  MainForm->Image2Screen->Click();
  const TDateTime day = fileops::ParseDateText(ListControl->FFileList->Item(0)->DateTime.SubString(1, 10));
  NitijiSiteiDlg->DateTimePicker1->DateTime = day;
  NitijiSiteiDlg->DateTimePicker3->DateTime = day;
  NitijiSiteiDlg->Button1->Click();
}

// The delete, "はい" to its question.
void StartDelete(vcl_test::DialogHook& hook) {
  hook.AnswerModal([](TCustomForm* form) {
    static_cast<TSDDlg*>(form)->OKSDLabel->Click();
    return mrNone;
  });
  MainForm->ImageDel->Click();
}

struct Operation {
  const char* name;
  HoldPoint point;
  int pass;                                          // the passage of the point that holds
  std::function<void(vcl_test::DialogHook&)> start;  // none: the start makes it
};

const Operation Operations[] = {
    {"refresh", HoldPoint::ListScanning, 1, nullptr},
    {"copy", HoldPoint::CopyStep, 2, [](vcl_test::DialogHook&) { MainForm->ImageDL->Click(); }},
    // The first row's step, then the wait for its converter.
    {"export", HoldPoint::ExportStep, 2, [](vcl_test::DialogHook&) { MainForm->ImageScreenShot->Click(); }},
    {"delete", HoldPoint::DeleteStep, 2, StartDelete},
    {"diagnosis", HoldPoint::DiagnosisStep, 1, [](vcl_test::DialogHook&) { StartDiagnosis(); }},
};

struct Box {
  const char* name;
  std::function<void()> open;
};

const Box Boxes[] = {
    {"still",
     [] {
       ListControl->ListView1->ItemIndex = 0;
       MainForm->ImagePassword->Click();
     }},
    {"sdcard", [] { MainForm->ImageTime->Click(); }},
    {"delete",
     [] {
       CheckEveryRow();
       MainForm->ImageDel->Click();
     }},
    // An end hour without a start hour.
    {"period",
     [] {
       MainForm->Image2Screen->Click();
       NitijiSiteiDlg->ComboBox2->ItemIndex = 1;
       NitijiSiteiDlg->Button1->Click();
     }},
    {"export",
     [] {
       CheckEveryRow();
       MainForm->ImageScreenShot->Click();
     }},
};

bool ListFilled() {
  return MainForm && ListControl && ProgForm && !ProgForm->Visible && ListControl->ListView1->Items->Count > 0;
}

// Opens the box once the list is filled; the mark once it is up.
int RunBox(const Box& box, const std::string& mark, const char* folder) {
  vcl_test::DialogHook hook;
  for (vcl_test::DialogKind kind :
       {vcl_test::DialogKind::MessageBox, vcl_test::DialogKind::Modal, vcl_test::DialogKind::OpenFile,
        vcl_test::DialogKind::SaveFile, vcl_test::DialogKind::Folder, vcl_test::DialogKind::Color,
        vcl_test::DialogKind::Print})
    hook.ShowUnanswered(kind);
  if (folder) hook.AnswerFolder(String(std::string(folder)));
  auto* watch = new TTimer(Application);
  watch->Interval = 20;
  watch->OnTimer = [watch, mark](TObject*) {
    const QWidget* up = QApplication::activeModalWidget();
    if (!up || !up->isVisible()) return;
    watch->Enabled = false;
    std::ofstream(mark) << "up " << up->windowTitle().toStdString() << "\n";
  };
  auto* start = new TTimer(Application);
  start->Interval = 50;
  start->OnTimer = [start, &box](TObject*) {
    if (!ListFilled()) return;
    start->Enabled = false;
    box.open();
  };
  return WinMain(nullptr, nullptr, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 3 && std::string(argv[1]) == "--box") {
    for (const Box& box : Boxes)
      if (box.name == std::string(argv[2])) return RunBox(box, argv[3], argc > 4 ? argv[4] : nullptr);
    return 2;
  }
  const bool still = argc > 1 && std::string(argv[1]) == "--still";
  if (still) {
    --argc;
    ++argv;
  }
  if (argc < 3) return 2;
  const std::string name = argv[1], mark = argv[2];
  const Operation* operation = nullptr;
  for (const Operation& o : Operations)
    if (name == o.name) operation = &o;
  if (!operation) return 2;

  vcl_test::DialogHook hook;
  if (argc > 3) hook.AnswerFolder(String(std::string(argv[3])));
  hook.SetModalHandler([](TCustomForm*) {
    while (!Application->Terminated) Application->HandleMessage();
    return mrCancel;
  });

  int passes = 0;
  holdpoints::SetHoldHook([&](HoldPoint point) {
    if (point != operation->point || ++passes != operation->pass) return;
    std::ofstream(mark) << "held\n";
    // Held until the stop, or the bound when no stop comes (--still: always).
    testsupport::WaitUntil([still] { return !still && ProgForm->FStopped; }, testsupport::kEventBoundMs,
                           [still] {
                             if (!still) Application->ProcessMessages();
                           });
  });

  // The operation starts once the list of the start shows its recordings.
  if (operation->start) {
    auto* start = new TTimer(Application);
    start->Interval = 50;
    start->OnTimer = [start, operation, &hook](TObject*) {
      if (!ListFilled()) return;
      start->Enabled = false;
      CheckEveryRow();
      operation->start(hook);
    };
  }
  return WinMain(nullptr, nullptr, nullptr, 0);
}
