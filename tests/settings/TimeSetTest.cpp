// The recorder settings editor: showing and loading, the paired controls under
// the forms layer's event rules, the keys and cancel, the input checks in their
// order, writing setup.ini from the controls, and the clock file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QComboBox>
#include <QLineF>
#include <QPolygonF>

#include <algorithm>
#include <filesystem>
#include <functional>

#include <rtl/DateTime.h>
#include <rtl/SysUtils.h>

#include "SettingsFixture.h"

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

// A choice in a list as the user makes it.
void Choose(TComboBox* list, int index) {
  // Setting the index from code runs no handler, so the activated signal is emitted by hand to run
  // the list's select handler as a user's pick would.
  auto* q = static_cast<QComboBox*>(list->QtWidget());
  q->setCurrentIndex(index);
  emit q->activated(index);
}

UnicodeString Item(TComboBox* list) {
  return list->ItemIndex >= 0 ? list->Items->Strings(list->ItemIndex) : UnicodeString(u"<none>");
}

std::vector<std::string> Items(TComboBox* list) {
  std::vector<std::string> items;
  for (int i = 0; i < list->Items->Count(); ++i) items.push_back(list->Items->Strings(i).Utf8());
  return items;
}

std::vector<std::string> Utf8Texts(std::initializer_list<const char16_t*> texts) {
  std::vector<std::string> items;
  for (const char16_t* text : texts) items.push_back(UnicodeString(text).Utf8());
  return items;
}

// Ctrl is held with every key, because the Enter and Esc expectations below are checked with the
// keys pressed this way.
void Press(TWinControl* control, WORD key) { control->OnKeyDown(control, key, TShiftState() << ssCtrl); }

}  // namespace

class TimeSetTest : public SettingsTest {
 protected:
  void Open(const std::string& setupIni) {
    // An empty argument writes nothing, so whatever the card already holds (or no file at all) is
    // what the editor reads.
    if (!setupIni.empty()) WriteFileBytes(card + "/setup.ini", "[KELVOR]\r\n" + setupIni);
    // The card path is set before Show because the show handler builds the setup.ini path from it
    // and loads there.
    TimeSet->FSetPath = UnicodeString(card);
    // Hiding first makes every Open a fresh showing, so the show handler reloads even when an
    // earlier row left the editor visible.
    TimeSet->Hide();
    TimeSet->Show();
  }
};

TEST_F(TimeSetTest, ShowingWithoutAFileShowsTheDefaults) {
  // Page 3 is made active beforehand so that the page 0 expected below proves the showing itself
  // resets the page.
  TimeSet->PageControl1->ActivePageIndex = 3;
  Open("");
  TTimeSet* t = TimeSet;
  EXPECT_EQ(t->Caption(), UnicodeString(u"本体設定"));
  EXPECT_EQ(t->PageControl1->ActivePageIndex, 0);
  EXPECT_EQ(t->FIniFileName, UnicodeString(card + "/setup.ini"));
  EXPECT_TRUE(t->FLoaded);
  // The date picker starts at today's date.
  EXPECT_EQ(t->DateTimePicker1->Date, Date());
  for (TComboBox* g : {t->CmbBreak, t->CmbKasoku, t->CmbHandle}) {
    EXPECT_EQ(Item(g), UnicodeString(u"0.3G"));
    EXPECT_TRUE(g->Enabled);
  }
  EXPECT_TRUE(t->ChkBoxBreak->Checked && t->ChkBoxKasoku->Checked && t->ChkBoxHandle->Checked);
  for (auto [list, box] :
       {std::pair{t->CmbSpeedBeyond, t->ChkBoxSpeedBeyond}, {t->CmbKaitenBeyond, t->ChkBoxKaitenBeyond}}) {
    EXPECT_EQ(Item(list), UnicodeString(u"-"));
    EXPECT_FALSE(list->Enabled);
    EXPECT_FALSE(box->Checked);
  }
  EXPECT_FALSE(t->ChkBoxTimeSet->Checked);
  EXPECT_FALSE(t->TxtTimeSet->Enabled);
  EXPECT_EQ(t->TxtTimeSet->Text(), UnicodeString(u"0"));
  EXPECT_FALSE(t->ChkBoxEventHantei->Checked);
  EXPECT_FALSE(t->RadioButtonYes->Enabled || t->RadioButtonNo->Enabled);
  EXPECT_TRUE(t->RadioButtonYes->Checked);
  EXPECT_TRUE(t->RdbHSet->Checked && t->RdbALLCH->Checked && t->RdbRecordYes->Checked && t->RdbFileWriteYes->Checked &&
              t->RdbWarningYes->Checked && t->RdbFileNoticeYes->Checked);
  EXPECT_EQ(Item(t->CmbStopTime), UnicodeString(u"使用しない"));
  EXPECT_EQ(t->TxtFileCount->Text(), UnicodeString(u"30"));
  EXPECT_TRUE(t->TxtFileCount->Enabled);
  EXPECT_EQ(t->TxtNumber->Text(), UnicodeString(u"00000000"));
  EXPECT_EQ(t->TxTModulus->Text(), UnicodeString(u"4"));
  EXPECT_EQ(t->TxtKaitenModulus->Text(), UnicodeString(u"2"));
  EXPECT_EQ(Item(t->CmbSetDirection), UnicodeString(u"下面"));
  EXPECT_EQ(Item(t->CmbMoveDirection), UnicodeString(u"背面"));
  EXPECT_EQ(Items(t->CmbSpeedBeyond).back(), "120km/h");
  EXPECT_EQ(Items(t->CmbKaitenBeyond),
            (std::vector<std::string>{"-", "2000rpm", "3000rpm", "4000rpm", "5000rpm", "6000rpm", "7000rpm", "8000rpm",
                                      "9000rpm", "10000rpm"}));
  // Writing these choices back gives exactly the read defaults.
  t->BtnEventSet->Click();
  // With no file, the defaults map to BRAKE_LIMIT=5 for 0.3G, 0 for each "-" list, and ID3/ID4
  // hold the coefficients 4 and 2 as eight digits in tenths (00000040, 00000020); the keys come in
  // this fixed order.
  EXPECT_EQ(ReadFileBytes(card + "/setup.ini"),
            "[KELVOR]\r\nVIDEO_QSEL=0\r\nCAM_MODE=0\r\nAUDIO_REC=0\r\nPROTECT_EVFILE=1\r\nDRIVE_ALERT=0\r\n"
            "REC_STOP_TIMER=0\r\nEVENT_NUM_INFO=30\r\nID2=00000000\r\nID3=00000040\r\nID4=00000020\r\n"
            "BRAKE_LIMIT=5\r\nACCEL_LIMIT=5\r\nSTEERING_LIMIT=5\r\nSPEED_LIMIT=0\r\nENGINE_ROT_LIMIT=0\r\n"
            "IDLING_LIMIT=0\r\nEXT_EVENT_ENABLE=0\r\nEXT_EVENT_LOGIC=0\r\nGPOSITION=1\r\n");
  // A write that succeeds hides the editor.
  EXPECT_FALSE(t->Visible);
}

TEST_F(TimeSetTest, LoadingSetsEachPairFromTheFile) {
  struct Row {
    const char* name;
    std::string file;
    // Each row's check runs on the same editor after Open, so a row sees whatever the rows before
    // it left in controls its file does not set.
    std::function<void(TTimeSet*)> check;
  } rows[] = {
      {"braking 0.5G stays chosen while its box's handler waits",
       "BRAKE_LIMIT=8\r\nACCEL_LIMIT=0\r\nSTEERING_LIMIT=14\r\n",
       [](TTimeSet* t) {
         // BRAKE_LIMIT=8 reads as 0.5G. Ticking the box from code runs its click, and the
         // expectation is that this click does not put the list back to 0.3G.
         EXPECT_EQ(Item(t->CmbBreak), UnicodeString(u"0.5G"));
         EXPECT_TRUE(t->ChkBoxBreak->Checked && t->CmbBreak->Enabled);
         // ACCEL_LIMIT=0 reads as "-", which leaves the box clear and the list disabled;
         // STEERING_LIMIT=14 reads as 0.9G.
         EXPECT_EQ(Item(t->CmbKasoku), UnicodeString(u"-"));
         EXPECT_FALSE(t->ChkBoxKasoku->Checked || t->CmbKasoku->Enabled);
         EXPECT_EQ(Item(t->CmbHandle), UnicodeString(u"0.9G"));
       }},
      {"a value the G table lacks reads as 0.3G", "BRAKE_LIMIT=9\r\n",
       [](TTimeSet* t) { EXPECT_EQ(Item(t->CmbBreak), UnicodeString(u"0.3G")); }},
      {"speed 42 at 4.0 and engine 100 at 2.0",
       "ID3=00000040\r\nSPEED_LIMIT=42\r\nID4=00000020\r\nENGINE_ROT_LIMIT=100\r\n",
       [](TTimeSet* t) {
         // The speed and engine limits are shown through their coefficients from ID3 and ID4: 42
         // at 4.0 shows 60km/h and 100 at 2.0 shows 3000rpm, as the test's own figures give them.
         EXPECT_EQ(Item(t->CmbSpeedBeyond), UnicodeString(u"60km/h"));
         EXPECT_TRUE(t->ChkBoxSpeedBeyond->Checked && t->CmbSpeedBeyond->Enabled);
         EXPECT_EQ(Item(t->CmbKaitenBeyond), UnicodeString(u"3000rpm"));
       }},
      {"engine 33 is off; coefficient 4.5 and 63.7", "ENGINE_ROT_LIMIT=33\r\nID3=00000045\r\nID4=00000637\r\n",
       [](TTimeSet* t) {
         // An engine value with no matching list entry at the given coefficient shows "-". The
         // eight-digit ID3 and ID4 fields read as tenths: 00000045 gives 4.5 and 00000637 gives
         // 63.7.
         EXPECT_EQ(Item(t->CmbKaitenBeyond), UnicodeString(u"-"));
         EXPECT_EQ(t->TxTModulus->Text(), UnicodeString(u"4.5"));
         EXPECT_EQ(t->TxtKaitenModulus->Text(), UnicodeString(u"63.7"));
       }},
      {"idling 150 shown whole", "IDLING_LIMIT=150\r\n",
       [](TTimeSet* t) {
         // Any nonzero idling limit ticks its box and enables the text, which shows the number as
         // written, here 150.
         EXPECT_TRUE(t->ChkBoxTimeSet->Checked && t->TxtTimeSet->Enabled);
         EXPECT_EQ(t->TxtTimeSet->Text(), UnicodeString(u"150"));
       }},
      {"no event-file notice", "EVENT_NUM_INFO=0\r\n",
       [](TTimeSet* t) {
         // EVENT_NUM_INFO=0 selects "no notice" and disables the count field, which keeps its
         // default 30 instead of showing 0.
         EXPECT_TRUE(t->RdbFileNoticeNo->Checked);
         EXPECT_EQ(t->TxtFileCount->Text(), UnicodeString(u"30"));
         EXPECT_FALSE(t->TxtFileCount->Enabled);
       }},
      {"mounting 11 and contact input negative", "GPOSITION=11\r\nEXT_EVENT_ENABLE=1\r\nEXT_EVENT_LOGIC=1\r\n",
       [](TTimeSet* t) {
         // GPOSITION=11 sets both direction lists at once; the moving-direction list is refilled
         // to suit the mounting face before its choice is made.
         EXPECT_EQ(Item(t->CmbSetDirection), UnicodeString(u"左面"));
         EXPECT_EQ(Item(t->CmbMoveDirection), UnicodeString(u"上面"));
         // Enabling the contact input ticks the box, enables both radio buttons, and
         // EXT_EVENT_LOGIC=1 selects RadioButtonNo.
         EXPECT_TRUE(t->ChkBoxEventHantei->Checked && t->RadioButtonNo->Checked && t->RadioButtonYes->Enabled);
       }},
      {"mounting 0 and a lower-case vehicle number", "GPOSITION=0\r\nID2=kx47\r\n",
       [](TTimeSet* t) {
         EXPECT_EQ(Item(t->CmbSetDirection), UnicodeString(u"下面"));
         EXPECT_EQ(Item(t->CmbMoveDirection), UnicodeString(u"背面"));
         // The vehicle number is shown as read, lower case included; only the check before writing
         // rejects it.
         EXPECT_EQ(t->TxtNumber->Text(), UnicodeString(u"kx47"));
       }},
      {"recording behaviour",
       "VIDEO_QSEL=1\r\nCAM_MODE=3\r\nAUDIO_REC=1\r\nPROTECT_EVFILE=0\r\nDRIVE_ALERT=1\r\nREC_STOP_TIMER=45\r\n",
       [](TTimeSet* t) {
         EXPECT_TRUE(t->RdbMSet->Checked && !t->RdbHSet->Checked && !t->RdbLSet->Checked);
         EXPECT_TRUE(t->Rdb3CH->Checked && t->RdbRecordNo->Checked && t->RdbFileWriteNo->Checked &&
                     t->RdbWarningNo->Checked);
         // REC_STOP_TIMER=45 finds the "45分" entry in the stop-time list.
         EXPECT_EQ(Item(t->CmbStopTime), UnicodeString(u"45分"));
       }},
      {"overwriting permitted again; minutes not in the table",
       "VIDEO_QSEL=1\r\nCAM_MODE=3\r\nAUDIO_REC=1\r\nPROTECT_EVFILE=1\r\nREC_STOP_TIMER=7\r\n",
       [](TTimeSet* t) {
         // PROTECT_EVFILE=1 after a row with 0 shows that the "Yes" button is set again on load,
         // not left from the row before.
         EXPECT_TRUE(t->RdbFileWriteYes->Checked);
         // A minute value missing from the list (7) falls back to the first entry, "使用しない".
         EXPECT_EQ(Item(t->CmbStopTime), UnicodeString(u"使用しない"));
       }},
      {"unlisted values keep the choice shown before",
       "VIDEO_QSEL=7\r\nCAM_MODE=9\r\nAUDIO_REC=5\r\nEXT_EVENT_ENABLE=2\r\n",
       [](TTimeSet* t) {
         // VIDEO_QSEL=7, CAM_MODE=9 and AUDIO_REC=5 match no button, so each group keeps what the
         // "recording behaviour" row set two rows earlier.
         EXPECT_TRUE(t->RdbMSet->Checked);  // from the row before
         EXPECT_TRUE(t->Rdb3CH->Checked);
         EXPECT_TRUE(t->RdbRecordNo->Checked);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Open(row.file);
    row.check(TimeSet);
  }
}

TEST_F(TimeSetTest, TheFirstShowingKeepsTheFormsOwnChoicesForUnlistedValues) {
  Open("VIDEO_QSEL=7\r\nEXT_EVENT_ENABLE=2\r\n");
  // On this first load an unlisted quality value leaves whichever button the form already has
  // checked, RdbLSet here.
  EXPECT_TRUE(TimeSet->RdbLSet->Checked);  // as the form has it
  EXPECT_FALSE(TimeSet->ChkBoxEventHantei->Checked);
  // EXT_EVENT_ENABLE=2 leaves the box clear but both radio buttons enabled, which is exactly what
  // is asserted.
  EXPECT_TRUE(TimeSet->RadioButtonYes->Enabled && TimeSet->RadioButtonNo->Enabled);
}

// The pairs follow each other through their handlers, under the forms layer's
// rules: a check box set from code runs its click; an index set from code runs
// nothing; a user's choice runs the list's select handler.
TEST_F(TimeSetTest, PairedControlsFollowTheEventRules) {
  Open("BRAKE_LIMIT=8\r\n");
  TTimeSet* t = TimeSet;
  // An index set from code runs nothing: the box stays ticked.
  t->CmbBreak->ItemIndex = 0;
  EXPECT_TRUE(t->ChkBoxBreak->Checked);
  EXPECT_TRUE(t->CmbBreak->Enabled);
  // The user's "-" clears the box and disables the list.
  Choose(t->CmbBreak, 0);
  EXPECT_FALSE(t->ChkBoxBreak->Checked);
  EXPECT_FALSE(t->CmbBreak->Enabled);
  // Ticking the box (its click runs also from code) gives "0.3G".
  t->ChkBoxBreak->Checked = true;
  EXPECT_EQ(Item(t->CmbBreak), UnicodeString(u"0.3G"));
  EXPECT_TRUE(t->CmbBreak->Enabled);
  Choose(t->CmbBreak, 8);
  EXPECT_TRUE(t->ChkBoxBreak->Checked);
  // Unticking runs the click again: "-" is chosen and the list is disabled.
  t->ChkBoxBreak->Checked = false;
  EXPECT_EQ(Item(t->CmbBreak), UnicodeString(u"-"));
  EXPECT_FALSE(t->CmbBreak->Enabled);

  // Speed: ticking enables the list still showing "-"; choosing "-" undoes it.
  t->ChkBoxSpeedBeyond->Checked = true;
  EXPECT_TRUE(t->CmbSpeedBeyond->Enabled);
  EXPECT_EQ(Item(t->CmbSpeedBeyond), UnicodeString(u"-"));
  Choose(t->CmbSpeedBeyond, 0);
  EXPECT_FALSE(t->ChkBoxSpeedBeyond->Checked || t->CmbSpeedBeyond->Enabled);
  t->ChkBoxKaitenBeyond->Checked = true;
  // Index 4 is "5000rpm"; a real choice keeps the box ticked.
  Choose(t->CmbKaitenBeyond, 4);
  EXPECT_TRUE(t->ChkBoxKaitenBeyond->Checked);

  // Switches keep their followers' text and choice.
  t->ChkBoxTimeSet->Checked = true;
  t->TxtTimeSet->Text = u"12";
  // The idling box only enables or disables the text; "12" survives being switched off and on.
  t->ChkBoxTimeSet->Checked = false;
  EXPECT_FALSE(t->TxtTimeSet->Enabled);
  EXPECT_EQ(t->TxtTimeSet->Text(), UnicodeString(u"12"));
  t->ChkBoxTimeSet->Checked = true;
  EXPECT_TRUE(t->TxtTimeSet->Enabled);
  t->ChkBoxEventHantei->Checked = true;
  t->RadioButtonNo->Checked = true;
  // Clearing the contact-input box disables both radio buttons but keeps RadioButtonNo checked.
  t->ChkBoxEventHantei->Checked = false;
  EXPECT_FALSE(t->RadioButtonYes->Enabled || t->RadioButtonNo->Enabled);
  EXPECT_TRUE(t->RadioButtonNo->Checked);
  t->RdbFileNoticeNo->Checked = true;
  EXPECT_FALSE(t->TxtFileCount->Enabled);
  t->RdbFileNoticeYes->Checked = true;
  EXPECT_TRUE(t->TxtFileCount->Enabled);

  // A downward face gives its four moving directions, none chosen.
  Choose(t->CmbSetDirection, 2);
  EXPECT_EQ(Items(t->CmbMoveDirection), Utf8Texts({u"背面", u"前面", u"上面", u"下面"}));
  EXPECT_EQ(t->CmbMoveDirection->ItemIndex, -1);
  t->CmbMoveDirection->ItemIndex = 1;
  Choose(t->CmbSetDirection, 4);
  EXPECT_EQ(Items(t->CmbMoveDirection), Utf8Texts({u"上面", u"下面", u"左面", u"右面"}));
  EXPECT_EQ(t->CmbMoveDirection->ItemIndex, -1);
}

TEST_F(TimeSetTest, KeysAndCancelButtons) {
  TTimeSet* t = TimeSet;
  // Enter (with Ctrl) in a first-page control acts as its "設定".
  Open("");
  // Enter reaches the handler through OnKeyDown with the key by reference; on this first-page
  // control it writes setup.ini and hides the editor as the page's "設定" would.
  Press(t->ChkBoxKasoku, VK_RETURN);
  EXPECT_FALSE(t->Visible);
  EXPECT_TRUE(std::filesystem::exists(card + "/setup.ini"));
  // Esc in the vehicle number cancels: nothing written, the next showing
  // reloads the file.
  Open("");
  // The file just written by the Enter press serves as the reference that the cancels must leave
  // untouched.
  const std::string written = ReadFileBytes(card + "/setup.ini");
  t->TxtNumber->Text = u"ABCDEFGH";
  // Esc hides without writing, and the edited "ABCDEFGH" is discarded because the next Open
  // reloads from the file.
  Press(t->TxtNumber, VK_ESCAPE);
  EXPECT_FALSE(t->Visible);
  EXPECT_EQ(ReadFileBytes(card + "/setup.ini"), written);
  Open("");
  EXPECT_EQ(t->TxtNumber->Text(), UnicodeString(u"00000000"));
  // Lists, buttons and the last two pages have no key handler.
  for (TWinControl* c : std::initializer_list<TWinControl*>{t->CmbBreak, t->CmbStopTime, t->BtnEventSet,
                                                            t->DateTimePicker1, t->CmbSetDirection})
    EXPECT_FALSE(static_cast<bool>(c->OnKeyDown)) << c->Name().Utf8();
  // Show is called before each cancel so that each button is seen hiding a visible editor.
  for (TButton* cancel : {t->BtnEventCancle, t->BtnActionCancle, t->BtnDateTimeCancle, t->BtnCalcle}) {
    t->Show();
    cancel->Click();
    EXPECT_FALSE(t->Visible);
  }
  // None of the four cancels wrote anything.
  EXPECT_EQ(ReadFileBytes(card + "/setup.ini"), written);
}

// The checks in their order: only the first failing one is reported, on its
// page, with its field focused when it can be; nothing is written.
TEST_F(TimeSetTest, ChecksBeforeWritingInTheirOrder) {
  struct Row {
    const char* name;
    std::function<void(TTimeSet*)> edit;
    // The message id expected from the check; 0 means every check passes and the file is written.
    int message;  // 0: passes and writes
    // The page the editor must switch to for the failing field.
    int page;
    // The name passed to FindComponent for the field that must hold focus; "" when no field gets
    // focus.
    const char* focused;
  } rows[] = {
      {"empty idling time and no direction: only the first",
       [](TTimeSet* t) {
         // Both an empty idling time and a missing direction fail, and the row expects only the
         // idling message, the earlier of the two checks.
         t->ChkBoxTimeSet->Checked = true;
         t->TxtTimeSet->Text = u"";
         t->CmbMoveDirection->ItemIndex = -1;
       },
       MsgIdleTimeNotNumber, 0, "TxtTimeSet"},
      {"idling 100",
       [](TTimeSet* t) {
         t->ChkBoxTimeSet->Checked = true;
         // 99 passes (see the last row) and 100 fails the range check.
         t->TxtTimeSet->Text = u"100";
       },
       MsgIdleTimeOutOfRange, 0, "TxtTimeSet"},
      {"idling switched off and emptied: checked, not focused",
       [](TTimeSet* t) {
         t->TxtTimeSet->Text = u"";
         // Once switched off the text is still checked, but the disabled field does not take
         // focus; the row expects no focused field.
         t->ChkBoxTimeSet->Checked = false;
       },
       MsgIdleTimeNotNumber, 0, ""},
      {"file count with a sign", [](TTimeSet* t) { t->TxtFileCount->Text = u"-1"; }, MsgEventCountNotNumber, 1,
       "TxtFileCount"},
      {"file count 8001", [](TTimeSet* t) { t->TxtFileCount->Text = u"8001"; }, MsgEventCountOutOfRange, 1,
       "TxtFileCount"},
      {"vehicle number in small letters", [](TTimeSet* t) { t->TxtNumber->Text = u"kx4711zq"; }, MsgVehicleNoFormat, 1,
       "TxtNumber"},
      {"vehicle number empty", [](TTimeSet* t) { t->TxtNumber->Text = u""; }, MsgVehicleNoFormat, 1, "TxtNumber"},
      {"vehicle number of 6", [](TTimeSet* t) { t->TxtNumber->Text = u"KX4711"; }, MsgVehicleNoFormat2, 1, "TxtNumber"},
      {"speed coefficient 4.25", [](TTimeSet* t) { t->TxTModulus->Text = u"4.25"; }, MsgSpeedCoefDecimals, 1,
       "TxTModulus"},
      {"speed coefficient '4.'", [](TTimeSet* t) { t->TxTModulus->Text = u"4."; }, MsgSpeedCoefDecimals, 1,
       "TxTModulus"},
      {"speed coefficient empty", [](TTimeSet* t) { t->TxTModulus->Text = u""; }, MsgSpeedCoefDecimals, 1,
       "TxTModulus"},
      {"speed coefficient 100", [](TTimeSet* t) { t->TxTModulus->Text = u"100"; }, MsgSpeedCoefOutOfRange, 1,
       "TxTModulus"},
      {"speed coefficient 0.0", [](TTimeSet* t) { t->TxTModulus->Text = u"0.0"; }, MsgSpeedCoefOutOfRange, 1,
       "TxTModulus"},
      {"engine coefficient abc", [](TTimeSet* t) { t->TxtKaitenModulus->Text = u"abc"; }, MsgEngineCoefDecimals, 1,
       "TxtKaitenModulus"},
      {"engine coefficient 0", [](TTimeSet* t) { t->TxtKaitenModulus->Text = u"0"; }, MsgEngineCoefOutOfRange, 1,
       "TxtKaitenModulus"},
      {"no moving direction", [](TTimeSet* t) { t->CmbMoveDirection->ItemIndex = -1; }, MsgSelectDirection, 3,
       "CmbMoveDirection"},
      {"limits that pass",
       [](TTimeSet* t) {
         t->TxtTimeSet->Text = u"99";
         t->TxtFileCount->Text = u"8000";
         t->TxtNumber->Text = u"1234567Z";
         t->TxTModulus->Text = u"99.9";
         t->TxtKaitenModulus->Text = u"0.1";
       },
       0, 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The file is removed so that its absence after a failed check proves nothing was written.
    std::filesystem::remove(card + "/setup.ini");
    Open("");
    // Messages left over from earlier rows are cleared so that Shown sees only this click's.
    messages.clear();
    row.edit(TimeSet);
    // Page 1 is made active before the click, so an expected page 0 or 3 shows the failing check
    // switched the page.
    TimeSet->PageControl1->ActivePageIndex = 1;
    TimeSet->BtnActionSet->Click();
    if (row.message == 0) {
      EXPECT_TRUE(Shown({}));
      EXPECT_TRUE(std::filesystem::exists(card + "/setup.ini"));
      continue;
    }
    EXPECT_TRUE(Shown({row.message}));
    EXPECT_EQ(TimeSet->PageControl1->ActivePageIndex, row.page);
    // A non-empty name means a field must hold focus; otherwise the only requirement is that
    // TxtTimeSet does not.
    if (*row.focused) {
      auto* field = dynamic_cast<TWinControl*>(TimeSet->FindComponent(row.focused));
      ASSERT_NE(field, nullptr);
      EXPECT_TRUE(field->Focused());
    } else {
      EXPECT_FALSE(TimeSet->TxtTimeSet->Focused());
    }
    // A failed check leaves the editor open.
    EXPECT_TRUE(TimeSet->Visible);
    EXPECT_FALSE(std::filesystem::exists(card + "/setup.ini"));
  }
}

TEST_F(TimeSetTest, WritingFromTheControls) {
  // The file has another section and a key the editor does not know; both are expected to survive
  // the write unchanged.
  WriteFileBytes(card + "/setup.ini", "[OTHER]\r\nKEEP=1\r\n[KELVOR]\r\nGPOSITION=3\r\nUNKNOWN=x\r\n");
  Open("");
  TTimeSet* t = TimeSet;
  t->TxTModulus->Text = u"4.5";
  t->ChkBoxSpeedBeyond->Checked = true;
  // Index 6 is chosen as a user would; ticking alone would leave the list on "-" and SPEED_LIMIT
  // at 0.
  Choose(t->CmbSpeedBeyond, 6);
  t->TxtKaitenModulus->Text = u"2.5";
  t->ChkBoxKaitenBeyond->Checked = true;
  Choose(t->CmbKaitenBeyond, 4);
  // "No notice" writes EVENT_NUM_INFO=0 even though the count text is set to 100 afterwards.
  t->RdbFileNoticeNo->Checked = true;
  t->TxtFileCount->Text = u"100";
  Choose(t->CmbSetDirection, 5);
  // The moving direction must be set after the face, since choosing the face clears it.
  t->CmbMoveDirection->ItemIndex = 3;
  t->PageControl1->ActivePageIndex = 2;  // "設定" of no page showing: the keys are written all the same
  t->DataWrite();
  // GPOSITION is rewritten in place from the two directions (24 here) and UNKNOWN stays; the keys
  // the file lacked are appended in the fixed order seen in the first test. The coefficients come
  // out as tenths (4.5 gives 00000045, 2.5 gives 00000025).
  EXPECT_EQ(ReadFileBytes(card + "/setup.ini"),
            "[OTHER]\r\nKEEP=1\r\n[KELVOR]\r\nGPOSITION=24\r\nUNKNOWN=x\r\nVIDEO_QSEL=0\r\nCAM_MODE=0\r\n"
            "AUDIO_REC=0\r\nPROTECT_EVFILE=1\r\nDRIVE_ALERT=0\r\nREC_STOP_TIMER=0\r\nEVENT_NUM_INFO=0\r\n"
            "ID2=00000000\r\nID3=00000045\r\nID4=00000025\r\nBRAKE_LIMIT=5\r\nACCEL_LIMIT=5\r\n"
            "STEERING_LIMIT=5\r\nSPEED_LIMIT=48\r\nENGINE_ROT_LIMIT=208\r\nIDLING_LIMIT=0\r\n"
            "EXT_EVENT_ENABLE=0\r\nEXT_EVENT_LOGIC=0\r\n");
  EXPECT_FALSE(t->Visible);
  // The button's cursor is expected back at crDefault once the write has finished.
  EXPECT_EQ(t->BtnEventSet->Cursor, crDefault);
}

TEST_F(TimeSetTest, AWriteThatFailsIsReportedAndTheEditorStays) {
  // BRAKE_LIMIT=16 is loaded so that the retry after the failure can be recognised in the written
  // file.
  Open("BRAKE_LIMIT=16\r\n");
  const std::string before = ReadFileBytes(card + "/setup.ini");
  // The card's folder is gone (card pulled).
  std::filesystem::remove_all(card);
  TimeSet->BtnSet->Click();
  // A single message box names the full path it could not write, and the editor stays open for
  // another try.
  ASSERT_EQ(hook.Count(vcl_test::DialogKind::MessageBox), 1);
  EXPECT_EQ(hook.Shown(vcl_test::DialogKind::MessageBox)[0].Text, UnicodeString(card) + u"/setup.ini に書き込めません");
  EXPECT_TRUE(TimeSet->Visible);
  // A failed write does not create the missing card folder.
  EXPECT_FALSE(std::filesystem::exists(card));
  // Back: the file as it was, then the write lands whole.
  std::filesystem::create_directories(card);
  WriteFileBytes(card + "/setup.ini", before);
  TimeSet->BtnSet->Click();
  EXPECT_FALSE(TimeSet->Visible);
  // After the folder and file come back, the same click writes the loaded value out and hides the
  // editor.
  EXPECT_NE(ReadFileBytes(card + "/setup.ini").find("BRAKE_LIMIT=16\r\n"), std::string::npos);
}

TEST_F(TimeSetTest, TheClockFileHoldsExactlyItsRecord) {
  struct Row {
    const char* name;
    std::string before;  // "<none>" for no file
    int hour, minute;
    // A record is 18 bytes: date and time to the minute, then CRLF. The seconds (37 below) are
    // dropped.
    std::string record;
  } rows[] = {
      {"no file", "<none>", 13, 45, "2024/05/17 13:45\r\n"},
      {"a longer file leaves no tail", std::string(30, 'x'), 0, 0, "2024/05/17 00:00\r\n"},
      {"an 18-byte file is replaced", "2001/01/01 23:59\r\n", 23, 59, "2024/05/17 23:59\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove(card + "/TIMESET.ini");
    if (row.before != "<none>") WriteFileBytes(card + "/TIMESET.ini", row.before);
    // An invalid vehicle number is loaded to show that the clock write runs none of the settings
    // checks.
    Open("ID2=INVALID!\r\n");  // other pages' inputs do not matter here
    TimeSet->DateTimePicker1->Date = EncodeDate(2024, 5, 17);
    TimeSet->DateTimePicker2->Time = EncodeTime(row.hour, row.minute, 37, 0);
    TimeSet->BtnDateTimeSet->Click();
    // The file is replaced whole: a longer old file leaves no bytes past the new record.
    EXPECT_EQ(ReadFileBytes(card + "/TIMESET.ini"), row.record);
    EXPECT_FALSE(TimeSet->Visible);
  }
  // A card that cannot be written: said so, the editor stays.
  Open("");
  std::filesystem::remove_all(card);
  TimeSet->BtnDateTimeSet->Click();
  // The hook's count covers the whole test; the rows above showed no box, so the count of 1 is
  // this failure.
  EXPECT_EQ(hook.Count(vcl_test::DialogKind::MessageBox), 1);
  EXPECT_TRUE(TimeSet->Visible);
}

TEST_F(TimeSetTest, IsAllDigits) {
  struct Row {
    const char* text;
    bool digits;
  } rows[] = {{"", false},   {"7", true},   {"05", true},  {"2024", true}, {"1a", false},
              {" 1", false}, {"1 ", false}, {"-1", false}, {"1.5", false}, {"+1", false}};
  // Only ASCII digits pass, and an empty string fails; signs, spaces and a decimal point all fail.
  for (const Row& row : rows) EXPECT_EQ(TimeSet->IsAllDigits(row.text), row.digits) << row.text;
  // Full-width digits, converted to the system code page, are not ASCII digits and fail.
  EXPECT_FALSE(TimeSet->IsAllDigits(AnsiString(UnicodeString(u"１２")).c_str()));
}

// A setup.ini that is a link on the card is never read: the editor shows the
// defaults, not the linked file's values.
TEST_F(TimeSetTest, ALinkedSetupFileReadsAsNoFile) {
  const std::string outside = app.path() + "/outside";
  std::filesystem::create_directories(outside);
  WriteFileBytes(outside + "/file", "[KELVOR]\r\nBRAKE_LIMIT=8\r\nIDLING_LIMIT=7\r\n");
  // The link's target holds non-default values, so any of them showing would mean the link was
  // read.
  std::filesystem::create_symlink(outside + "/file", card + "/setup.ini");
  Open("");
  EXPECT_EQ(Item(TimeSet->CmbBreak), UnicodeString(u"0.3G"));
  EXPECT_FALSE(TimeSet->ChkBoxTimeSet->Checked);
  EXPECT_EQ(TimeSet->TxtTimeSet->Text(), UnicodeString(u"0"));
}

// The recorder's files on the card: found whatever the case of their names,
// never written through a link, and a read-only file or a folder of that name
// is left as it is with the write failure shown.
TEST_F(TimeSetTest, TheCardsFilesAreWrittenOnlyAsTheCardHoldsThem) {
  namespace fs = std::filesystem;
  const std::string outside = app.path() + "/outside", old = "[KELVOR]\r\nBRAKE_LIMIT=16\r\n";
  const std::string clock = "2001/01/01 23:59\r\n";
  const struct {
    const char* name;
    // True when the row clicks the settings "設定" button; false for the clock's.
    bool settingsFile;  // setup.ini (else the clock file)
    std::function<void()> prepare;
    // An empty string means no file should hold new text; otherwise the name is read back and
    // compared with its old content.
    std::string written;  // the file that is to hold the new text ("" for none)
    std::string failure;  // the file the failure box names ("" for none)
  } rows[] = {
      {"a read-only setup.ini", true,
       [&] {
         WriteFileBytes(card + "/setup.ini", old);
         chmod((card + "/setup.ini").c_str(), 0444);
       },
       "", card + "/setup.ini"},
      {"a folder named setup.ini", true, [&] { fs::create_directory(card + "/setup.ini"); }, "", card + "/setup.ini"},
      {"setup.ini is a link to a file outside", true,
       [&] { fs::create_symlink(outside + "/file", card + "/setup.ini"); }, "", card + "/setup.ini"},
      {"SETUP.INI in upper case", true, [&] { WriteFileBytes(card + "/SETUP.INI", old); }, card + "/SETUP.INI", ""},
      {"a read-only TIMESET.ini", false,
       [&] {
         WriteFileBytes(card + "/TIMESET.ini", clock);
         chmod((card + "/TIMESET.ini").c_str(), 0444);
       },
       "", card + "/TIMESET.ini"},
      {"a folder named TIMESET.ini", false, [&] { fs::create_directory(card + "/TIMESET.ini"); }, "",
       card + "/TIMESET.ini"},
      {"TIMESET.ini is a link to a file outside", false,
       [&] { fs::create_symlink(outside + "/file", card + "/TIMESET.ini"); }, "", card + "/TIMESET.ini"},
      {"timeset.INI in another case", false, [&] { WriteFileBytes(card + "/timeset.INI", clock); },
       card + "/timeset.INI", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Card and outside folder are rebuilt for each row so no row sees another's files.
    fs::remove_all(card);
    fs::remove_all(outside);
    fs::create_directories(card);
    fs::create_directories(outside);
    WriteFileBytes(outside + "/file", "outside");
    row.prepare();
    // The card's names, sorted, are taken before the click; the same listing afterwards must
    // match, so no new file is created beside or instead of the existing one.
    const auto before = [&] {
      std::vector<std::string> files;
      for (const auto& e : fs::directory_iterator(card)) files.push_back(e.path().filename().string());
      std::sort(files.begin(), files.end());
      return files;
    }();
    Open("");
    hook.ClearShown();
    if (row.settingsFile)
      TimeSet->BtnSet->Click();
    else
      TimeSet->BtnDateTimeSet->Click();
    const auto boxes = hook.Shown(vcl_test::DialogKind::MessageBox);
    if (row.failure.empty()) {
      // The box text is streamed only when the expectation fails, and then boxes is not empty.
      EXPECT_TRUE(boxes.empty()) << boxes[0].Text.Utf8();
      EXPECT_FALSE(TimeSet->Visible);
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].Text, UnicodeString(row.failure) + u" に書き込めません");
      EXPECT_TRUE(TimeSet->Visible);
    }
    if (!row.written.empty()) {
      const std::string text = ReadFileBytes(row.written);
      // A clock file rewritten in place holds exactly the 18-byte record; a settings file is never
      // 18 bytes long.
      EXPECT_EQ(text.size() == 18, !row.settingsFile) << text;
      EXPECT_NE(text, row.settingsFile ? old : clock);
    }
    // Read-only rows also need the old content to survive byte for byte, not just the failure to
    // be shown.
    if (std::string(row.name).find("read-only") != std::string::npos) {
      EXPECT_EQ(ReadFileBytes(card + (row.settingsFile ? "/setup.ini" : "/TIMESET.ini")),
                row.settingsFile ? old : clock);
    }
    // Writing through a link would change this file; it must still read "outside".
    EXPECT_EQ(ReadFileBytes(outside + "/file"), "outside");
    std::vector<std::string> after;
    for (const auto& e : fs::directory_iterator(card)) after.push_back(e.path().filename().string());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before) << "no other spelling of the file is made, and nothing is left behind";
    // Write permission is restored before the next row; chmod on a name that does not exist just
    // returns an error, which is ignored.
    chmod((card + "/setup.ini").c_str(), 0644);
    chmod((card + "/TIMESET.ini").c_str(), 0644);
  }
}

// The mounting page's picture: the names of the faces stand beside their
// arrows, clear of the body. Inside the three faces in view only the faces'
// greys and the red arrows show, no dark text.
TEST_F(TimeSetTest, TheMountingPictureKeepsItsNamesOffTheBody) {
  TBitmap picture;
  picture.Assign(TimeSet->ImageSet->Picture->Graphic);
  // The face coordinates below are fixed pixel positions, so they hold only for this
  // 276-pixel-wide picture.
  ASSERT_EQ(picture.Width, 276);
  // The faces in view, as the picture projects the body's corners.
  auto at = [](double x, double y, double z) {
    // Each corner of the unit cube maps to pixels from the origin (146, 96), with y shifted right
    // and up for depth. For example (-1,-1,-1) gives (146 - 72, 96 + 43) = (74, 139).
    return QPointF(146 + static_cast<int>(x * 50 + y * 22), 96 - static_cast<int>(z * 27 + y * 16));
  };
  // The front face (y = -1), the top (z = 1) and the right side (x = 1), the three faces seen from
  // this angle.
  const QPolygonF faces[3] = {
      QPolygonF({at(-1, -1, -1), at(1, -1, -1), at(1, -1, 1), at(-1, -1, 1)}),
      QPolygonF({at(-1, -1, 1), at(1, -1, 1), at(1, 1, 1), at(-1, 1, 1)}),
      QPolygonF({at(1, -1, -1), at(1, 1, -1), at(1, 1, 1), at(1, -1, 1)}),
  };
  for (const QPolygonF& face : faces) {
    // A little inside the outline.
    const QPointF middle = face.boundingRect().center();
    QPolygonF inner;
    // Each corner moves 4 pixels toward the centre of the bounding box, so the face's own outline
    // and edge pixels are not counted.
    for (const QPointF& p : face) inner << p + (middle - p) * (4.0 / QLineF(p, middle).length());
    int text = 0;
    const QRect box = inner.boundingRect().toRect();
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x) {
        if (!inner.containsPoint(QPointF(x, y), Qt::OddEvenFill)) continue;
        const TColor c = picture.Canvas->Pixels[x][y];
        const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
        // A pixel with all three channels below 90 counts as text; the red arrows have a high red
        // channel and faces are grey, so neither counts.
        if (r < 90 && g < 90 && b < 90) ++text;  // black, not the red arrows
      }
    EXPECT_EQ(text, 0) << "face at " << middle.x() << "," << middle.y();
  }
}
