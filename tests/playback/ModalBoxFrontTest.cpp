// A modal box opens above the program's stay-on-top windows (the training
// sheet, the folder dialog) and they are on top again once it has closed,
// under a real window manager on a virtual display of its own (skipped when
// no virtual display or window manager can be started).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <vcl/Dialogs.h>
#include <vcl/Forms.h>
#include <vcl/TestHook.h>

#include "app/AppFixture.h"
#include "app/MainForm.h"
#include "app/ViewerWindows.h"
#include "recordlist/SelFoldDialog.h"
#include "reports/KYTSheet.h"
#include "shellcore/Globals.h"
#include "support/VirtualDesktop.h"

namespace {

// The bound only keeps a broken display from hanging the run.
constexpr int kBoundMs = 10000;

bool WaitFor(const std::function<bool()>& condition) { return vcl_test::ProcessUntil(condition, kBoundMs); }

class ModalBoxFront : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!desktop.Ready()) GTEST_SKIP() << "no virtual desktop: " << desktop.Why();
    // This program's windows go to that display.
    setenv("DISPLAY", desktop.Name().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    app = std::make_unique<AppFolder>();
    vcl_test::ResetApplication();
    ForgetViewerWindows();
    CreateViewerWindows(
        {TViewerWindow::MainForm, TViewerWindow::SDDlg, TViewerWindow::KYTControl, TViewerWindow::SelFoldDialog});
    ASSERT_NE(MainForm, nullptr);
    MainForm->Show();
    ASSERT_TRUE(WaitFor([&] { return IndexOf(Main()) >= 0; })) << "the main window is managed";
  }
  void TearDown() override {
    if (!app) return;
    vcl_test::ResetApplication();
    ForgetViewerWindows();
    LayoutIndex = -1;
  }

  unsigned long Main() const { return MainForm->QtWidget()->winId(); }

  int IndexOf(unsigned long w) const {
    std::vector<unsigned long> s = desktop.Stacking();
    auto at = std::find(s.begin(), s.end(), w);
    return at == s.end() ? -1 : static_cast<int>(at - s.begin());
  }

  // Whether a window is above the main window and kept on top.
  bool OnTop(unsigned long w) const {
    return IndexOf(w) > IndexOf(Main()) && desktop.HasState(w, "_NET_WM_STATE_ABOVE");
  }

  // Shows a stay-on-top form and waits until it is on top and kept there.
  void ShowOnTop(TForm* form) {
    form->Show();
    const unsigned long w = form->QtWidget()->winId();
    ASSERT_TRUE(WaitFor([&] { return OnTop(w); })) << "the stay-on-top window is on top";
  }

  // Runs open, which shows a modal box and returns once the box is closed.
  // While the box is up: its title, and whether it was stacked above every
  // window given (waited for, within the bound); then the box is cancelled.
  struct Seen {
    QString title;
    bool above = false;
  };
  Seen WhileTheBoxIsUp(const std::vector<unsigned long>& below, const std::function<void()>& open) {
    Seen seen;
    bool closing = false;
    QElapsedTimer up;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!box || closing) return;
      if (!up.isValid()) {
        up.start();
        seen.title = box->windowTitle();
      }
      const int at = IndexOf(box->winId());
      seen.above = at >= 0 && std::all_of(below.begin(), below.end(), [&](unsigned long w) { return IndexOf(w) < at; });
      if (seen.above || up.elapsed() > kBoundMs) {
        closing = true;
        box->reject();
      }
    });
    poll.start();
    open();
    poll.stop();
    return seen;
  }

  testdesktop::VirtualDesktop& desktop = testdesktop::SharedDesktop();
  std::unique_ptr<AppFolder> app;
};

TEST_F(ModalBoxFront, TheStillSaveDialogOpensAboveTheTrainingSheet) {
  ASSERT_NE(KYTControl, nullptr);
  ShowOnTop(KYTControl);
  const unsigned long sheet = KYTControl->QtWidget()->winId();

  const Seen seen = WhileTheBoxIsUp({sheet, Main()}, [&] { MainForm->SavePictureDialog1->Execute(); });
  EXPECT_EQ(seen.title, QString::fromUtf16(u"静止画ファイル保存"));
  EXPECT_TRUE(seen.above) << "the still save dialog is stacked above the training sheet";

  EXPECT_TRUE(WaitFor([&] { return OnTop(sheet); })) << "the training sheet stays on top again";
  KYTControl->Close();
}

TEST_F(ModalBoxFront, TheSdCardFolderChooserOpensAboveTheFolderDialog) {
  ASSERT_NE(SelFoldDialog, nullptr);
  ShowOnTop(SelFoldDialog);
  const unsigned long folders = SelFoldDialog->QtWidget()->winId();

  const Seen seen = WhileTheBoxIsUp({folders, Main()}, [&] { MainForm->ImageTimeClick(nullptr); });
  EXPECT_EQ(seen.title, QString::fromUtf16(u"設定ファイルを読込みます。SDカードドライブを選択してください。"))
      << "the recorder settings' SD-card folder chooser";
  EXPECT_TRUE(seen.above) << "the folder chooser is stacked above the folder dialog";

  EXPECT_TRUE(WaitFor([&] { return OnTop(folders); })) << "the folder dialog stays on top again";
  SelFoldDialog->Close();
}

}  // namespace
