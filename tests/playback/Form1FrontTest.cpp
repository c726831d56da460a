// The enlarged window stays in front of the main window when the main window
// is clicked, under a real window manager on a virtual display of its own
// (skipped when no virtual display or window manager can be started).
#include <gtest/gtest.h>

#include <QRect>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <vcl/Forms.h>
#include <vcl/TestHook.h>

#include "app/AppFixture.h"
#include "app/MainForm.h"
#include "app/ViewerReset.h"
#include "app/ViewerWindows.h"
#include "playback/Form1.h"
#include "shellcore/Globals.h"
#include "support/VirtualDesktop.h"

namespace {

TEST(EnlargedWindowFront, StaysInFrontOfTheMainWindowWhenTheMainWindowIsClicked) {
  testdesktop::VirtualDesktop& desktop = testdesktop::SharedDesktop();
  if (!desktop.Ready()) GTEST_SKIP() << "no virtual desktop: " << desktop.Why();
  desktop.TakeThisProgramsWindows();
  AppFolder app;
  vcl_test::DialogHook hook;
  ResetViewerState();
  CreateViewerWindows({TViewerWindow::MainForm, TViewerWindow::Form1});
  ASSERT_NE(MainForm, nullptr);
  ASSERT_NE(Form1, nullptr);

  const unsigned long main = MainForm->QtWidget()->winId();
  const unsigned long enlarged = Form1->QtWidget()->winId();
  auto indexOf = [&](unsigned long w) {
    std::vector<unsigned long> s = desktop.Stacking();
    auto at = std::find(s.begin(), s.end(), w);
    return at == s.end() ? -1 : static_cast<int>(at - s.begin());
  };
  MainForm->Show();
  ASSERT_TRUE(vcl_test::ProcessUntil([&] { return indexOf(main) >= 0; }, testsupport::kEventBoundMs))
      << "the main window is managed";
  Form1->Show();
  ASSERT_TRUE(vcl_test::ProcessUntil([&] { return indexOf(enlarged) > indexOf(main); }, testsupport::kEventBoundMs))
      << "the enlarged window opens in front";
  ASSERT_TRUE(vcl_test::ProcessUntil([&] { return desktop.Active() == enlarged; }, testsupport::kEventBoundMs));

  // A click on the main window beside the enlarged one (on the right of its
  // client area, an empty panel there without the list and the map).
  int x = 0, y = 0, left = 0, top = 0;
  desktop.OnScreen(main, MainForm->QtWidget()->width() - 10, MainForm->QtWidget()->height() / 2, &x, &y);
  desktop.OnScreen(enlarged, 0, 0, &left, &top);
  const QRect enlargedArea = QRect(QPoint(left, top), Form1->QtWidget()->size()).adjusted(-40, -40, 40, 40);
  ASSERT_FALSE(enlargedArea.contains(x, y)) << "the click lies beside the enlarged window";
  desktop.Click(x, y);
  ASSERT_TRUE(vcl_test::ProcessUntil([&] { return desktop.Active() == main; }, testsupport::kEventBoundMs))
      << "the click activates the main window";
  EXPECT_GT(indexOf(enlarged), indexOf(main)) << "the enlarged window stays in front";
  EXPECT_TRUE(Form1->Showing);

  Form1->Close();
  ResetViewerState();
}

}  // namespace
