// The viewer settings dialog: its showing, the two password pages, the system
// page's loading, checks, saving and applying, the colour swatches and the keys.
#include <gtest/gtest.h>

#include <rtl/DateTime.h>
#include <rtl/IniFiles.h>

#include "SettingsFixture.h"

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

// Sends the key through the field's own OnKeyDown handler with Shift held, so every press in these
// tests also shows that Enter and Esc still act with a modifier down.
void Press(TWinControl* field, WORD key) { field->OnKeyDown(field, key, TShiftState() << ssShift); }

}  // namespace

// Uses the shared settings fixture unchanged; the dialog, main window, message list and dialog
// hook all come from it.
class PWChangeTest : public SettingsTest {};

// A Show that follows a hide starts on page 0 and reloads every field from the file; a Show while
// the dialog is already visible reloads nothing.
TEST_F(PWChangeTest, EveryShowingStartsOnTheAdministratorPageAndReloads) {
  // SETEN2 is written in the system code page, as AnsiString converts it, and screen=2 is expected
  // to select display item 0.
  WriteFileBytes(app.icon("view"),
                 "[SYSTEM]\r\nSETEN2=" + AnsiString(UnicodeString(u"ドア")).str() + "\r\nscreen=2\r\n");
  PWChange->Show();
  EXPECT_EQ(PWChange->Caption(), UnicodeString(u"ビューア設定"));
  EXPECT_EQ(PWChange->PageControl1->ActivePageIndex, 0);
  EXPECT_EQ(PWChange->TxtSeten2->Text(), UnicodeString(u"ドア"));
  EXPECT_EQ(PWChange->CmbMenuSet->ItemIndex, 0);
  // Edits left on another page are gone at the next showing; a second Show while
  // showing keeps them.
  PWChange->PageControl1->ActivePageIndex = 2;
  PWChange->TxtSeten2->Text = u"窓";
  PWChange->TxtNewPwd->Text = u"x";
  PWChange->LableSeten1On->Color = clRed;
  PWChange->Show();
  EXPECT_EQ(PWChange->TxtSeten2->Text(), UnicodeString(u"窓"));
  // Esc is pressed in a field of the system page while page 2 is active, and it still hides the
  // dialog.
  Press(PWChange->TxtSeten3, VK_ESCAPE);  // Esc, with Shift, hides
  EXPECT_FALSE(PWChange->Visible);
  PWChange->Show();
  EXPECT_EQ(PWChange->PageControl1->ActivePageIndex, 0);
  EXPECT_EQ(PWChange->TxtSeten2->Text(), UnicodeString(u"ドア"));
  EXPECT_EQ(PWChange->TxtNewPwd->Text(), UnicodeString());
  EXPECT_EQ(PWChange->LableSeten1On->Color, TColor(65280));
}

// Covers setting a password when none is stored, a wrong old password, a confirmation that
// differs, removal, and the default password standing in for the stored marker.
TEST_F(PWChangeTest, AdministratorPasswordPage) {
  PWChange->Show();
  // Each call clears the recorded messages, fills the three fields and presses Enter in the
  // confirmation field, which submits the page as BtnOk does. After a successful save the dialog
  // is hidden, so the Show here reloads it; after a refusal it is still visible and keeps its
  // state.
  auto change = [&](const char16_t* old, const char16_t* now, const char16_t* again) {
    messages.clear();
    PWChange->Show();
    PWChange->TxtOldPwd->Text = old;
    PWChange->TxtNewPwd->Text = now;
    PWChange->TxtNewPwdCheck->Text = again;
    Press(PWChange->TxtNewPwdCheck, VK_RETURN);
  };
  // None set: the old one left empty.
  change(u"", u"Ab12", u"Ab12");
  EXPECT_TRUE(Shown({MsgPasswordSaved}));
  EXPECT_FALSE(PWChange->Visible);
  EXPECT_EQ(PWChange->GetPassword(), AnsiString("Ab12"));
  // The file holds the scrambled text as hexadecimal under p_k, while GetPassword returns the
  // plain text.
  EXPECT_NE(View().find("p_k=" + HexText(ScramblePassword("Ab12").str()) + "\r\n"), std::string::npos);
  // Wrong old password: focus on it, all selected, nothing written.
  change(u"", u"x", u"x");
  EXPECT_TRUE(Shown({MsgWrongOldPassword}));
  EXPECT_TRUE(PWChange->TxtOldPwd->Focused());
  EXPECT_TRUE(PWChange->Visible);
  change(u"ab12", u"x", u"x");
  EXPECT_TRUE(Shown({MsgWrongOldPassword}));
  // Confirmation differing in letter case: emptied, the new one focused.
  change(u"Ab12", u"New1", u"new1");
  EXPECT_TRUE(Shown({MsgWrongConfirmPassword}));
  EXPECT_TRUE(PWChange->TxtNewPwd->Focused());
  EXPECT_EQ(PWChange->TxtNewPwdCheck->Text(), UnicodeString());
  EXPECT_EQ(PWChange->GetPassword(), AnsiString("Ab12"));
  // Both empty: the password is removed.
  change(u"Ab12", u"", u"");
  EXPECT_TRUE(Shown({MsgPasswordSaved}));
  EXPECT_EQ(PWChange->GetPassword(), AnsiString());
  EXPECT_NE(View().find("p_k=\r\n"), std::string::npos);
  // The marker's default password is accepted as the old one.
  WriteFileBytes(app.icon("view"), "[SYSTEM]\r\np_k=" + HexText("PassNoneNone") + "\r\n");
  change(UnicodeString::FromUtf8(TestDefaultPassword).str().c_str(), u"q", u"q");
  EXPECT_TRUE(Shown({MsgPasswordSaved}));
  EXPECT_EQ(PWChange->GetPassword(), AnsiString("q"));
}

// Each refused save must not produce MsgPasswordSaved; the refusal arrives as a message box caught
// by the hook.
TEST_F(PWChangeTest, APasswordThatIsNotSavedIsNotReportedAsSaved) {
  StorePassword(u"p_k", "Ab12");
  // Administrator page: a password whose stored form would be cut short (its
  // eighth byte scrambles to zero with the test key) is refused whole.
  PWChange->Show();
  PWChange->TxtOldPwd->Text = u"Ab12";
  // The new password is eight characters long, and its last one is full-width.
  PWChange->TxtNewPwd->Text = u"abcdefg\uFF78";
  PWChange->TxtNewPwdCheck->Text = u"abcdefg\uFF78";
  PWChange->BtnOk->Click();
  EXPECT_TRUE(Shown({}));
  EXPECT_TRUE(PWChange->Visible);
  EXPECT_EQ(PWChange->GetPassword(), AnsiString("Ab12"));
  // One message box was shown and none of the fixture's recorded messages, so the refusal is not
  // reported as a save.
  ASSERT_EQ(hook.Count(vcl_test::DialogKind::MessageBox), 1);
  // Start-up page: the Icon folder is gone, so nothing can be saved; the running
  // viewer keeps the old password and the user is told.
  MainForm->FPassword = "old";
  // Without the Icon folder the viewer settings file cannot be written.
  std::filesystem::remove_all(app.path() + "/Icon");
  PWChange->PageControl1->ActivePageIndex = 1;
  PWChange->EditOld->Text = u"old";
  PWChange->EditNew->Text = u"new";
  PWChange->EditConf->Text = u"new";
  // The second box says the file cannot be written. MainForm keeps "old", so the running password
  // changes only after the write succeeds.
  PWChange->ButtonOK->Click();
  EXPECT_TRUE(Shown({}));
  EXPECT_EQ(MainForm->FPassword, AnsiString("old"));
  EXPECT_TRUE(PWChange->Visible);
  ASSERT_EQ(hook.Count(vcl_test::DialogKind::MessageBox), 2);
  EXPECT_NE(hook.Shown(vcl_test::DialogKind::MessageBox)[1].Text.Pos(u"に書き込めません"), 0);
}

// The start-up page checks the old password against MainForm->FPassword, and AB12 differs from
// Ab12 only in letter case.
TEST_F(PWChangeTest, StartupPasswordPage) {
  MainForm->FPassword = "Ab12";
  PWChange->Show();
  PWChange->PageControl1->ActivePageIndex = 1;
  PWChange->EditOld->Text = u"AB12";
  PWChange->EditNew->Text = u"n";
  PWChange->EditConf->Text = u"n";
  // Enter in the confirmation field submits the page as ButtonOK does.
  Press(PWChange->EditConf, VK_RETURN);
  EXPECT_TRUE(Shown({MsgWrongOldPassword}));
  EXPECT_TRUE(PWChange->EditOld->Focused());
  messages.clear();
  PWChange->EditOld->Text = u"Ab12";
  // Only the confirmation is wrong now, N instead of n. It is emptied, and MainForm keeps Ab12.
  PWChange->EditConf->Text = u"N";
  PWChange->ButtonOK->Click();
  EXPECT_TRUE(Shown({MsgWrongConfirmPassword}));
  EXPECT_EQ(PWChange->EditConf->Text(), UnicodeString());
  messages.clear();
  PWChange->EditConf->Text = u"n";
  PWChange->ButtonOK->Click();
  EXPECT_TRUE(Shown({MsgPasswordSaved}));
  EXPECT_EQ(MainForm->FPassword, AnsiString("n"));
  EXPECT_FALSE(PWChange->Visible);
  // The start-up password goes to the viewer settings file under p_m, and ReadPasswordSetting
  // gives back the plain text.
  TStoredPassword stored = ReadPasswordSetting(apppaths::ViewerIni(), u"p_m");
  EXPECT_EQ(stored.Plain, AnsiString("n"));
  // Esc hides without writing.
  PWChange->Show();
  PWChange->EditNew->Text = u"zz";
  Press(PWChange->EditNew, VK_ESCAPE);
  EXPECT_FALSE(PWChange->Visible);
  EXPECT_EQ(MainForm->FPassword, AnsiString("n"));
}

// With no settings file, the system page shows its defaults, and Set writes the complete file.
TEST_F(PWChangeTest, SystemPageDefaultsAndSavingAllFifteenKeys) {
  PWChange->Show();
  EXPECT_EQ(PWChange->TxtSeten1->Text(), UnicodeString());
  EXPECT_EQ(PWChange->LableSeten4On->Color, TColor(65280));
  EXPECT_EQ(PWChange->LableSeten4Off->Color, TColor(16777215));
  // With no screen key, display item 1 is selected; the hour picker's text uses the 時 suffix, here
  // for hour 0.
  EXPECT_EQ(PWChange->CmbMenuSet->ItemIndex, 1);
  EXPECT_EQ(PWChange->CmbSpeedShowSet->ItemIndex, 0);
  EXPECT_EQ(HourOf(PWChange->DateTimePicker1->Time), 0);
  EXPECT_EQ(PWChange->DateTimePicker1->DisplayText(), UnicodeString(u"0時"));
  PWChange->BtnSet->Click();
  EXPECT_FALSE(PWChange->Visible);
  // The exact bytes: the version section first, then the SYSTEM section with each contact name
  // followed by its on and off colours, and last the display (item 1 writes screen=4), hour and
  // speed keys. That makes 4×3+3 = 15 keys.
  EXPECT_EQ(
      View(),
      "[VIEWER_VER]\r\nversion=Q4LM07\r\n[SYSTEM]\r\nSETEN1=\r\nSETEN1ONCOLOR=65280\r\nSETEN1OFFCOLOR=16777215\r\n"
      "SETEN2=\r\nSETEN2ONCOLOR=65280\r\nSETEN2OFFCOLOR=16777215\r\n"
      "SETEN3=\r\nSETEN3ONCOLOR=65280\r\nSETEN3OFFCOLOR=16777215\r\n"
      "SETEN4=\r\nSETEN4ONCOLOR=65280\r\nSETEN4OFFCOLOR=16777215\r\n"
      "screen=4\r\nTIMESET=0\r\nshowspeedset=0\r\n");
}

// Each row adds screen, TIMESET and showspeedset lines to a file that also holds an overlong name
// and a colour of -1.
TEST_F(PWChangeTest, SystemPageLoadsWhatIsStored) {
  struct Row {
    const char* name;
    std::string keys;
    // The expected CmbMenuSet item, the picker's hour and the CmbSpeedShowSet item after the load.
    int display, hour, speed;
  } rows[] = {
      {"two cameras, hour 23, speed pulses", "screen=2\r\nTIMESET=23\r\nshowspeedset=1\r\n", 0, 23, 1},
      {"an unknown display shows four", "screen=3\r\nTIMESET=5\r\nshowspeedset=7\r\n", 1, 5, 1},
      {"an hour that is none stops the load", "TIMESET=24\r\nshowspeedset=1\r\n", 1, 0, 0},
  };
  // The second row shows that only screen=2 selects item 0 and that a speed value of 7 loads as
  // item 1; the third shows that the hour 24 leaves the hour at 0 and the speed item at 0 although
  // showspeedset=1 follows it.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // SETEN1 has nine characters and SETEN3ONCOLOR is -1; both are loaded as they stand, with no
    // length or colour check on reading.
    WriteFileBytes(app.icon("view"), "[SYSTEM]\r\nSETEN1=123456789\r\nSETEN3ONCOLOR=-1\r\n" + row.keys);
    // Setting hour 0 first lets the hour-24 row show that its value was not taken. Hide followed
    // by Show forces a fresh load on every row.
    PWChange->DateTimePicker1->Time = EncodeTime(0, 0, 0, 0);
    PWChange->Hide();
    PWChange->Show();
    EXPECT_EQ(PWChange->TxtSeten1->Text(), UnicodeString(u"123456789"));  // longer than typing allows
    EXPECT_EQ(PWChange->LableSeten3On->Color, TColor(-1));
    EXPECT_EQ(PWChange->CmbMenuSet->ItemIndex, row.display);
    EXPECT_EQ(HourOf(PWChange->DateTimePicker1->Time), row.hour);
    EXPECT_EQ(PWChange->CmbSpeedShowSet->ItemIndex, row.speed);
  }
}

// Set checks the contact names before writing anything, then writes the file and applies the
// display mode and timer to the main window at once.
TEST_F(PWChangeTest, SavingChecksNamesAndAppliesAtOnce) {
  PWChange->Show();
  // Names 2 and 4 too long: one message, on name 2, nothing written.
  PWChange->TxtSeten2->Text = u"123456789";
  PWChange->TxtSeten4->Text = u"ABCDEFGHI";
  Press(PWChange->TxtSeten1, VK_RETURN);
  EXPECT_TRUE(Shown({MsgContactNameTooLong}));
  EXPECT_TRUE(PWChange->TxtSeten2->Focused());
  EXPECT_EQ(View().find("SETEN"), std::string::npos);
  // Two cameras, hour 6, speed pulses, a colour chosen.
  PWChange->TxtSeten2->Text = u"ドア";
  PWChange->TxtSeten4->Text = u"";
  PWChange->CmbMenuSet->ItemIndex = 0;
  PWChange->CmbSpeedShowSet->ItemIndex = 1;
  PWChange->DateTimePicker1->Time = EncodeTime(6, 0, 0, 0);
  // The colour dialog will answer 0x0000FF, which the file stores in decimal as 255.
  hook.AnswerColor(TColor(0x0000FF));
  PWChange->PanelSeten2Off->OnClick(PWChange->PanelSeten2Off);  // the swatch's frame
  MainForm->ImageZoom3->Enabled = true;
  MainForm->Timer1->Enabled = false;
  PWChange->BtnSet->Click();
  EXPECT_FALSE(PWChange->Visible);
  const std::string view = View();
  EXPECT_NE(view.find("SETEN2=" + AnsiString(UnicodeString(u"ドア")).str() + "\r\n"), std::string::npos);
  EXPECT_NE(view.find("SETEN2OFFCOLOR=255\r\n"), std::string::npos);
  EXPECT_NE(view.find("SETEN4=\r\n"), std::string::npos);
  // Item 0 writes screen=2, the picker writes its hour, and speed item 1 writes showspeedset=1, in
  // this order.
  EXPECT_NE(view.find("screen=2\r\nTIMESET=6\r\nshowspeedset=1\r\n"), std::string::npos);
  // The main window follows at once.
  EXPECT_EQ(MainForm->FScreenMode, 1);
  EXPECT_FALSE(MainForm->ImageZoom3->Enabled);
  EXPECT_FALSE(MainForm->ImageZoom4->Enabled);
  EXPECT_TRUE(MainForm->Timer1->Enabled);
  // Four cameras enables both zoom buttons again.
  PWChange->Show();
  PWChange->CmbMenuSet->ItemIndex = 1;
  PWChange->BtnSet->Click();
  EXPECT_EQ(MainForm->FScreenMode, 2);
  EXPECT_TRUE(MainForm->ImageZoom3->Enabled && MainForm->ImageZoom4->Enabled);
}

TEST_F(PWChangeTest, SwatchesOpenTheChooserOnBlackAndKeepTheirColourOnCancel) {
  PWChange->Show();
  // When the chooser is cancelled, the label keeps its 65280.
  hook.AnswerCancel(vcl_test::DialogKind::Color);
  PWChange->LableSeten1On->OnClick(PWChange->LableSeten1On);
  EXPECT_EQ(PWChange->LableSeten1On->Color, TColor(65280));
  // A chosen black is stored like any other colour, not taken as no choice.
  hook.AnswerColor(clBlack);
  PWChange->LableSeten4Off->OnClick(PWChange->LableSeten4Off);
  EXPECT_EQ(PWChange->LableSeten4Off->Color, clBlack);
  EXPECT_FALSE(static_cast<bool>(PWChange->PanelSeten4Off->OnClick));  // its frame does not answer
  // Each label click opened the chooser once.
  EXPECT_EQ(hook.Count(vcl_test::DialogKind::Color), 2);
}

// A file in the Icon folder's place makes the folder impossible to create. The save stops with
// MsgCopyFailed, the dialog stays open, and the file is left byte for byte.
TEST_F(PWChangeTest, TheIconFolderThatCannotBeMadeStopsTheSave) {
  std::filesystem::remove_all(app.path() + "/Icon");
  WriteFileBytes(app.path() + "/Icon", "a file in the folder's place");
  PWChange->Show();
  PWChange->BtnSet->Click();
  EXPECT_TRUE(Shown({MsgCopyFailed}));
  EXPECT_TRUE(PWChange->Visible);
  EXPECT_EQ(ReadFileBytes(app.path() + "/Icon"), "a file in the folder's place");
}

TEST_F(PWChangeTest, TheLampPanelTakesTheSavedNamesAndColoursAtOnce) {
  // The lamp panel's timer is stopped, so the captions and colours checked below are those the
  // save leaves.
  Application->CreateForm(SettenControl);
  SettenControl->TimerSetten->Enabled = false;
  PWChange->Show();
  PWChange->TxtSeten1->Text = u"ドア";
  PWChange->TxtSeten3->Text = u"";
  hook.AnswerColor(TColor(0xFF0000));
  PWChange->LableSeten1On->OnClick(PWChange->LableSeten1On);
  PWChange->BtnSet->Click();
  EXPECT_FALSE(PWChange->Visible);
  // Each caption is the contact's number, a dot and its saved name; an empty name leaves only
  // "3.".
  EXPECT_EQ(SettenControl->NameLabel(0)->Caption, UnicodeString(u"1.ドア"));
  EXPECT_EQ(SettenControl->NameLabel(2)->Caption, UnicodeString(u"3."));  // saved empty, shown empty
  // FOnColor[0] takes the on colour chosen for contact 1.
  EXPECT_EQ(SettenControl->FOnColor[0], TColor(0xFF0000));
}

// Names the system code page cannot hold are saved so that they come back as
// typed; names it holds leave the file in the code page.
TEST_F(PWChangeTest, ContactNamesComeBackAsTyped) {
  const UnicodeString names[4] = {u"café", u"📷カメラ", u"波〜線", u"接点４"};
  TEdit* edits[4] = {PWChange->TxtSeten1, PWChange->TxtSeten2, PWChange->TxtSeten3, PWChange->TxtSeten4};
  PWChange->Show();
  // Saving only the name that fits writes no UTF-8 byte order mark and stores the name in
  // code-page bytes.
  edits[3]->Text = names[3];
  PWChange->BtnSet->Click();
  EXPECT_EQ(View().find("\xEF\xBB\xBF"), std::string::npos);
  EXPECT_NE(View().find("SETEN4=" + AnsiString(names[3]).str() + "\r\n"), std::string::npos);
  PWChange->Show();
  // Once all four are saved, the fields are emptied while the dialog is hidden, so the later Show
  // must refill them from the file.
  for (int i = 0; i < 4; ++i) edits[i]->Text = names[i];
  PWChange->BtnSet->Click();
  for (TEdit* edit : edits) edit->Text = u"";
  PWChange->Show();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(edits[i]->Text(), names[i]) << i;
}

// Saving the settings empties the speed series and resets the left axis, without adding the series
// again.
TEST_F(PWChangeTest, TheChartIsClearedToItsStartAxesWhenSaved) {
  Application->CreateForm(GraphControl);
  TChartSeries* speed = GraphControl->ChartSD->Series[graphseries::Speed];
  // A point and a raised maximum give the save something to undo.
  speed->AddXY(1.0, 200.0, "", clLime);
  GraphControl->ChartSD->LeftAxis->Maximum = 250.0;
  PWChange->Show();
  PWChange->CmbSpeedShowSet->ItemIndex = 1;
  PWChange->BtnSet->Click();
  EXPECT_FALSE(PWChange->Visible);
  EXPECT_EQ(speed->Count(), 0);
  EXPECT_EQ(GraphControl->ChartSD->LeftAxis->Maximum, SpeedAxisMax);
  EXPECT_EQ(GraphControl->ChartSD->LeftAxis->Minimum, SpeedAxisMin);
  // The series count stays at graphseries::Last + 1 after the save.
  EXPECT_EQ(GraphControl->ChartSD->SeriesCount, graphseries::Last + 1);  // no curve added twice
  EXPECT_NE(View().find("showspeedset=1\r\n"), std::string::npos);
}
