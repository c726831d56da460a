// The end of the session answers every modal box as its cancel, whatever its
// kind: the one that is up ends (a box a dialog opened itself, or one over a
// modal form, with it), the main form's closing goes on, and a box asked for
// from then on is not shown. The boxes are shown for real, on a virtual display
// of their own (skipped when none can be started): headless, message boxes are
// not shown at all.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileDialog>
#include <QListView>
#include <QMessageBox>
#include <QPoint>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include <vcl/Dialogs.h>
#include <vcl/ExtCtrls.h>
#include <vcl/Forms.h>
#include <vcl/TestHook.h>
#include <win/Handles.h>

#include "support/TestSupport.h"
#include "support/VirtualDesktop.h"

namespace {

// Counts the windows shown while it lives.
class ShownWindows : public QObject {
 public:
  ShownWindows() { qApp->installEventFilter(this); }
  ~ShownWindows() override { qApp->removeEventFilter(this); }
  int Count() const { return count_; }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(object);
    if (event->type() == QEvent::Show && widget && widget->isWindow()) ++count_;
    return false;
  }

 private:
  int count_ = 0;
};

QWidget* ModalUp() { return QApplication::activeModalWidget(); }

class SessionEndBoxes : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!desktop.Ready()) GTEST_SKIP() << "no virtual desktop: " << desktop.Why();
    desktop.TakeThisProgramsWindows();
  }
  void TearDown() override { vcl_test::ResetApplication(); }

  // A fresh application with its main form showing.
  void StartMain() {
    vcl_test::ResetApplication();
    Application->CreateForm(main);
    mainClosed = false;
    main->OnClose = [this](TObject*, TCloseAction&) { mainClosed = true; };
    main->Show();
  }

  // Runs open, which shows a box and returns its answer once it has ended.
  // With endSession, the session ends once up says the box is up; a box
  // still up a bound after is ended here, and counted as having held the
  // session's end. Without, any box that comes up is ended here and counted.
  struct Run {
    int answer = 0;
    bool ended = false;  // the session's end came while the box was up
    bool held = false;
    bool shown = false;
  };
  Run Watch(const std::function<int()>& open, const std::function<bool()>& up, bool endSession) {
    Run run;
    QElapsedTimer since;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (endSession && !run.ended) {
        if (!up()) return;
        run.ended = true;
        since.start();
        Application->EndSession();
      } else if (endSession && since.elapsed() > testsupport::kEventBoundMs) {
        run.held = true;
        EndWhatIsUp();
      } else if (!endSession && (ModalUp() || QApplication::activePopupWidget())) {
        run.shown = true;
        EndWhatIsUp();
      }
    });
    poll.start(10);
    run.answer = open();
    poll.stop();
    return run;
  }
  // Ends the innermost box; the loops of modal forms end with the application.
  static void EndWhatIsUp() {
    if (QWidget* popup = QApplication::activePopupWidget())
      popup->close();
    else if (auto* box = qobject_cast<QDialog*>(ModalUp()))
      box->reject();
    Application->Terminate();
  }

  testdesktop::VirtualDesktop& desktop = testdesktop::SharedDesktop();
  TForm* main = nullptr;
  bool mainClosed = false;
  testsupport::TempDir dir;
};

struct Box {
  const char* name;
  // Shows the box and returns its answer.
  std::function<int()> open;
  // Whether the box the session's end is to find is up (nullptr: any modal box).
  std::function<bool()> up;
  int cancel;  // its answer as its cancel
  // The answer of a box it opened (nullptr: none), and that one's cancel.
  const int* nested = nullptr;
  int nestedCancel = 0;
};

int Executed(TCommonDialog& dialog) { return dialog.Execute() ? 1 : 0; }

// Works the file dialog that is up, once.
void OnFileDialog(bool& done, const std::function<void(QFileDialog*)>& act) {
  auto* dialog = qobject_cast<QFileDialog*>(ModalUp());
  if (!done && dialog && dialog->isVisible()) {
    done = true;
    act(dialog);
  }
}

TEST_F(SessionEndBoxes, EveryBoxEndsAsItsCancelAndNoneShowsAfter) {
  const std::string existing = dir.file("existing.jpg");
  std::ofstream(existing) << "jpg";
  bool worked = false;
  TForm* modal = nullptr;
  int inner = 0;

  const Box boxes[] = {
      {"the error box (OK alone)",
       [] { return MessageBox(nullptr, u"失敗しました。", u"エラー", MB_OK | MB_ICONERROR); }, nullptr, IDOK},
      {"a question with a Cancel button",
       [] { return MessageBox(nullptr, u"上書きしますか。", u"確認", MB_YESNOCANCEL); }, nullptr, IDCANCEL},
      {"a yes/no question",
       [] { return Application->MessageBox(u"削除しますか。", u"確認", MB_YESNO | MB_ICONQUESTION); }, nullptr, IDNO},
      {"an open dialog",
       [] {
         TOpenDialog dialog(nullptr);
         return Executed(dialog);
       },
       nullptr, 0},
      {"a save dialog",
       [] {
         TSaveDialog dialog(nullptr);
         return Executed(dialog);
       },
       nullptr, 0},
      {"the save dialog's own overwrite question over it",
       [&] {
         TSaveDialog dialog(nullptr);
         dialog.Options << ofOverwritePrompt;
         dialog.FileName = existing.c_str();
         return Executed(dialog);
       },
       [&] {
         OnFileDialog(worked, [](QFileDialog* d) { QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection); });
         return qobject_cast<QMessageBox*>(ModalUp()) != nullptr;
       },
       0},
      {"the file dialog's context menu over it",
       [] {
         TOpenDialog dialog(nullptr);
         return Executed(dialog);
       },
       [&] {
         OnFileDialog(worked, [](QFileDialog* d) {
           auto* list = d->findChild<QListView*>(QStringLiteral("listView"));
           if (list)
             QMetaObject::invokeMethod(list, "customContextMenuRequested", Qt::QueuedConnection,
                                       Q_ARG(QPoint, QPoint(5, 5)));
         });
         return QApplication::activePopupWidget() != nullptr;
       },
       0},
      {"a folder chooser",
       [] {
         String folder;
         return SelectDirectory(u"フォルダを選択してください。", u"", folder) ? 1 : 0;
       },
       nullptr, 0},
      {"a colour dialog",
       [] {
         TColorDialog dialog(nullptr);
         return Executed(dialog);
       },
       nullptr, 0},
      {"a modal form that refuses to close",
       [&] {
         modal = new TForm(Application);
         modal->OnCloseQuery = [](TObject*, bool& canClose) { canClose = false; };
         const int result = modal->ShowModal();
         modal->Free();
         return result;
       },
       nullptr, mrCancel},
      {"a message box over a modal form",
       [&] {
         modal = new TForm(Application);
         auto* timer = new TTimer(modal);
         timer->Interval = 10;
         timer->OnTimer = [&, timer](TObject*) {
           timer->Enabled = false;
           inner = MessageBox(nullptr, u"入力してください。", u"エラー", MB_OKCANCEL);
         };
         const int result = modal->ShowModal();
         modal->Free();
         return result;
       },
       [] { return qobject_cast<QMessageBox*>(ModalUp()) != nullptr; }, mrCancel, &inner, IDCANCEL},
  };
  for (const Box& box : boxes) {
    SCOPED_TRACE(box.name);
    StartMain();
    worked = false;
    inner = 0;

    const Run run = Watch(
        box.open, box.up ? box.up : [] { return ModalUp() != nullptr; }, true);
    ASSERT_TRUE(run.ended) << "the box did not show";
    EXPECT_FALSE(run.held) << "the box held the session's end";
    EXPECT_EQ(run.answer, box.cancel);
    if (box.nested) EXPECT_EQ(*box.nested, box.nestedCancel) << "the box it opened";
    EXPECT_TRUE(vcl_test::ProcessUntil([&] { return Application->GetTerminated(); }, testsupport::kEventBoundMs))
        << "the main form's closing goes on";
    EXPECT_TRUE(mainClosed);

    // The session is still ending: asked again, the box is answered so at once.
    ShownWindows shown;
    const Run after = Watch(box.open, nullptr, false);
    EXPECT_EQ(after.answer, box.cancel) << "asked after the session's end";
    EXPECT_FALSE(after.shown) << "shown after the session's end";
    EXPECT_EQ(shown.Count(), 0) << "shown after the session's end";
  }
}

}  // namespace
