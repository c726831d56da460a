// Every window the viewer opens lies within the screen's work area on the
// screens people use, its title bar within reach: the places the windows give
// themselves (centred on the main window, on the screen, at the top) are moved
// onto the work area where they would lie off it.
#include <gtest/gtest.h>

#include <string>

#include <vcl/Forms.h>
#include <vcl/TestHook.h>

#include "UiFixture.h"
#include "app/MainForm.h"
#include "app/PassWordInput.h"
#include "dialogs/ProgForm.h"
#include "dialogs/SDDlg.h"
#include "playback/Form1.h"
#include "recordlist/FormSearch.h"
#include "recordlist/SelFoldDialog.h"
#include "reports/KYTSheet.h"
#include "reports/NitijiSiteiDlg.h"
#include "reports/UntenSindanDlg.h"
#include "settings/ManagePwdControl.h"
#include "settings/PWChange.h"
#include "settings/TimeSet.h"

namespace {

struct ScreenCase {
  const char* name;
  int width, height;
  TRect workArea;
};

std::string Place(TCustomForm* f) {
  return std::to_string(f->Left) + "," + std::to_string(f->Top) + " " + std::to_string(f->Width) + "x" +
         std::to_string(f->Height);
}

class WindowPlaces : public UiTest {
 protected:
  vcl_test::DialogHook hook;
};

TEST_F(WindowPlaces, EveryWindowShowsWithinTheWorkArea) {
  const ScreenCase screens[] = {
      {"1920x1200, task bar below", 1920, 1200, Rect(0, 0, 1920, 1160)},
      {"1366x768, task bar below", 1366, 768, Rect(0, 0, 1366, 728)},
      {"1366x768, whole screen", 1366, 768, Rect(0, 0, 1366, 768)},
      {"1280x1024, panel above", 1280, 1024, Rect(0, 40, 1280, 1024)},
  };
  for (const ScreenCase& s : screens) {
    SCOPED_TRACE(s.name);
    vcl_test::ResetApplication();
    ForgetViewerWindows();
    LayoutIndex = -1;
    vcl_test::SetScreenSize(s.width, s.height, s.workArea);
    // Every window but the player, the map and the list, which live in the
    // main window's panels and need a graph, a browser and a card.
    CreateViewerWindows(
        AllViewerWindowsBut({TViewerWindow::PlayControl, TViewerWindow::MapControl, TViewerWindow::ListControl}));
    ASSERT_GE(LayoutIndex, 0);
    MainForm->Show();
    const struct {
      const char* name;
      TCustomForm* form;
    } windows[] = {
        {"main window", MainForm},
        {"start-up password prompt", PassWordInput},
        {"message dialog", SDDlg},
        {"progress window", ProgForm},
        {"recorder settings", TimeSet},
        {"search dialog", FormSearch},
        {"enlarged window", Form1},
        {"viewer settings", PWChange},
        {"training sheet", KYTControl},
        {"folder dialog", SelFoldDialog},
        {"diagnosis window", UntenSindanDlg},
        {"date-range dialog", NitijiSiteiDlg},
        {"administrator password prompt", ManagePwdControl},
    };
    for (const auto& w : windows) {
      ASSERT_NE(w.form, nullptr) << w.name;
      if (w.form != MainForm) w.form->Show();
      ASSERT_TRUE(w.form->Visible) << w.name;
      const TRect& a = s.workArea;
      EXPECT_GE(w.form->Left, a.Left) << w.name << " at " << Place(w.form);
      EXPECT_GE(w.form->Top, a.Top) << w.name << " at " << Place(w.form);
      EXPECT_LE(w.form->Left + w.form->Width, a.Right) << w.name << " at " << Place(w.form);
      EXPECT_LE(w.form->Top + w.form->Height, a.Bottom) << w.name << " at " << Place(w.form);
      if (w.form != MainForm) w.form->Hide();
    }
  }
}

// The training sheet, taller than the main window, keeps its place centred on
// the main window across, and comes down just far enough for its title bar.
TEST_F(WindowPlaces, TheTrainingSheetComesDownOntoTheScreenCentredAcrossTheMainWindow) {
  vcl_test::SetScreenSize(1366, 768, Rect(0, 0, 1366, 768));
  CreateViewerWindows({TViewerWindow::MainForm, TViewerWindow::SDDlg, TViewerWindow::KYTControl});
  MainForm->Show();
  KYTControl->Show();
  ASSERT_GT(KYTControl->Height, MainForm->Height);
  EXPECT_EQ(KYTControl->Top, 0);
  EXPECT_EQ(KYTControl->Left, MainForm->Left + (MainForm->Width - KYTControl->Width) / 2);
}

}  // namespace
