// The main window's icon buttons that the report windows connect: the diagnosis
// button and its drive check, the still button's preconditions, the folder
// text's setting, and the diagnosis button disabled while the window is open.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <rtl/IniFiles.h>
#include <vcl/Forms.h>
#include <vcl/TestHook.h>

#include "app/AppFixture.h"
#include "app/MainForm.h"
#include "app/ViewerReset.h"
#include "app/ViewerWindows.h"
#include "dialogs/ProgForm.h"
#include "dialogs/SDDlg.h"
#include "reports/NitijiSiteiDlg.h"
#include "reports/UntenSindanDlg.h"
#include "shellcore/Globals.h"
#include "shellcore/ViewerIni.h"

namespace {

class IconButtons : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetViewerState();
    vcl_test::SetScreenSize(1920, 1120, Rect(0, 0, 1920, 1080));
    CreateViewerWindows({TViewerWindow::MainForm, TViewerWindow::SDDlg, TViewerWindow::ProgForm,
                         TViewerWindow::UntenSindanDlg, TViewerWindow::NitijiSiteiDlg});
  }
  void TearDown() override { ResetViewerState(); }
  AppFolder app;
  vcl_test::DialogHook hook;
};

TEST_F(IconButtons, DiagnosisButtonOpensTheDateRangeDialogOnlyOnAReadyDrive) {
  DriveLetter = 'Q';  // no such drive
  MainForm->Image2Screen->Click();
  EXPECT_FALSE(NitijiSiteiDlg->Visible);
  DriveLetter = 'C';
  MainForm->Image2Screen->Click();
  EXPECT_TRUE(NitijiSiteiDlg->Visible);
}

TEST_F(IconButtons, DiagnosisWindowDisablesTheButtonWhileOpen) {
  UntenSindanDlg->FMode = TUntenSindanDlg::kModePeriod;
  UntenSindanDlg->Show();  // no recordings, no chart pictures: the show fails
  EXPECT_FALSE(MainForm->Image2Screen->Enabled);
  UntenSindanDlg->Close();
  EXPECT_TRUE(MainForm->Image2Screen->Enabled);
}

TEST_F(IconButtons, StillButtonNeedsTheExportButtonAndARow) {
  MainForm->ImageScreenShot->Enabled = false;
  MainForm->ImagePassword->Click();
  MainForm->ImageScreenShot->Enabled = true;
  MainForm->ImagePassword->Click();  // no list, no selected row
  EXPECT_EQ(hook.Count(vcl_test::DialogKind::SaveFile), 0);
  EXPECT_EQ(hook.Count(vcl_test::DialogKind::Modal), 0);
}

TEST_F(IconButtons, FolderTextIsStoredAtEveryChange) {
  MainForm->EditPath->Text = u"/m";
  MainForm->EditPath->Text = u"/mn";
  TIniFile ini(apppaths::ViewerIni());
  EXPECT_EQ(ini.ReadString(viewerini::SectionSystem, viewerini::KeyOpenPath, u""), UnicodeString(u"/mn"));
}

}  // namespace
