// The date-range dialog as a person sees it: every text of its hour lists and
// date pickers whole, inside the dialog, no control over another.
// CORVALEN_SCREENSHOT_DIR keeps a picture of it.
#include <gtest/gtest.h>

#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <vcl/Forms.h>
#include <vcl/Screenshot.h>

#include "app/AppFixture.h"
#include "app/ViewerReset.h"
#include "reports/NitijiSiteiDlg.h"
#include "reports/UntenSindanDlg.h"

namespace {

class DateRangeDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetViewerState();
    Application->CreateForm(UntenSindanDlg);
    Application->CreateForm(NitijiSiteiDlg);
  }
  void TearDown() override { ResetViewerState(); }
  AppFolder app;
};

TEST_F(DateRangeDialog, HourListsAndDatePickersShowTheirTextsWhole) {
  TNitijiSiteiDlg* dlg = NitijiSiteiDlg;
  dlg->Show();
  ASSERT_EQ(dlg->ComboBox1->Text, UnicodeString(u"指定しない"));
  for (TWinControl* c :
       {static_cast<TWinControl*>(dlg->ComboBox1), static_cast<TWinControl*>(dlg->ComboBox2),
        static_cast<TWinControl*>(dlg->DateTimePicker1), static_cast<TWinControl*>(dlg->DateTimePicker3)}) {
    SCOPED_TRACE(c->Name().Utf8());
    // The widget's own measure of its longest item or its date.
    EXPECT_GE(c->Width, c->QtWidget()->sizeHint().width());
    EXPECT_LE(c->Left + c->Width, dlg->ClientWidth);
  }
  // No control lies over another.
  for (int i = 0; i < dlg->ControlCount; ++i)
    for (int j = i + 1; j < dlg->ControlCount; ++j) {
      TControl* a = dlg->Controls[i];
      TControl* b = dlg->Controls[j];
      if (!a->Visible || !b->Visible) continue;
      const bool apart = a->Left + a->Width <= b->Left || b->Left + b->Width <= a->Left ||
                         a->Top + a->Height <= b->Top || b->Top + b->Height <= a->Top;
      EXPECT_TRUE(apart) << a->Name().Utf8() << " " << b->Name().Utf8();
    }

  if (const char* keep = std::getenv("CORVALEN_SCREENSHOT_DIR")) {
    std::filesystem::create_directories(keep);
    EXPECT_TRUE(SaveControlImage(dlg, String(std::string(keep) + "/date-range-dialog.png")));
  }
}

}  // namespace
