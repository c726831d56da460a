// The recorder settings editor's "設定" buttons (the input checks, then the
// settings file), "時刻のみ設定" (the clock file "TIMESET.ini"), and the
// administrator password gate in front of both writes.
#include <string>

#include <rtl/Classes.h>
#include <rtl/SysUtils.h>

#include "dialogs/SDDlg.h"
#include "settings/ManagePwdControl.h"
#include "settings/SettingsForms.h"
#include "settings/TimeSet.h"

namespace {

using settingsforms::LogFailure;

// Empty text fails, so a cleared field is reported as not a number rather than read as zero.
bool AllDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// A digits-only text's value above limit (any number of digits).
bool DigitsAbove(const std::string& digits, int limit) {
  // Leading zeros are skipped before counting. For example, "00120" with limit 99 starts at index
  // 2, leaves "120" and gives 120 > 99, true. An all-zero text is 0 and is never above.
  size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return false;
  // More than nine significant digits counts as above without calling stoi, which could not hold
  // such a value in an int.
  if (digits.size() - first > 9) return true;
  return std::stoi(digits.substr(first)) > limit;
}

// Only digits and upper-case A to Z pass; lower case, spaces and any other byte fail.
bool VehicleNumberBytes(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

}  // namespace

bool TTimeSet::CheckInputs() {
  // The texts are read as AnsiString bytes, so the byte tests below see the converted text.
  const std::string idle = AnsiString(TxtTimeSet->Text).str();
  const std::string count = AnsiString(TxtFileCount->Text).str();
  const std::string number = AnsiString(TxtNumber->Text).str();
  const AnsiString speed(TxTModulus->Text);
  const AnsiString engine(TxtKaitenModulus->Text);
  struct Check {
    bool fails;
    int page;
    TWinControl* field;
    int message;
  };
  // In this order; the first that fails is the one reported.
  const Check checks[] = {
      {!AllDigits(idle), 0, TxtTimeSet, MsgIdleTimeNotNumber},
      {AllDigits(idle) && DigitsAbove(idle, 99), 0, TxtTimeSet, MsgIdleTimeOutOfRange},
      {!AllDigits(count), 1, TxtFileCount, MsgEventCountNotNumber},
      {AllDigits(count) && DigitsAbove(count, 8000), 1, TxtFileCount, MsgEventCountOutOfRange},
      {!VehicleNumberBytes(number), 1, TxtNumber, MsgVehicleNoFormat},
      {TxtNumber->Text().Length() != 8, 1, TxtNumber, MsgVehicleNoFormat2},
      {!IsCoefficientText(speed), 1, TxTModulus, MsgSpeedCoefDecimals},
      {!CoefficientInRange(speed), 1, TxTModulus, MsgSpeedCoefOutOfRange},
      {!IsCoefficientText(engine), 1, TxtKaitenModulus, MsgEngineCoefDecimals},
      {!CoefficientInRange(engine), 1, TxtKaitenModulus, MsgEngineCoefOutOfRange},
      {CmbMoveDirection->ItemIndex < 0, 3, CmbMoveDirection, MsgSelectDirection},
  };
  for (const Check& c : checks) {
    if (!c.fails) continue;
    // The failing field's page is shown before focusing it, and CanFocus guards SetFocus for a
    // field that still cannot take focus, such as a disabled one.
    PageControl1->TabIndex = c.page;
    if (c.field->CanFocus()) c.field->SetFocus();
    SDDlg->ShowMsg(c.message);
    return false;
  }
  return true;
}

void TTimeSet::AllSet() {
  try {
    // Every "設定" button checks all four pages' inputs, not only its own. With no administrator
    // password the file is written at once; otherwise the guarded action is requested with mode 1
    // and FPassword.
    if (!CheckInputs()) return;
    if (FPassword.IsEmpty())
      DataWrite();
    else
      RequestGuardedAction(1, FPassword);
  } catch (const Exception& e) {
    LogFailure("TTimeSet::AllSet", e);
  }
}

#define SET_BUTTON(Handler)                 \
  void TTimeSet::Handler(TObject*) {        \
    try {                                   \
      AllSet();                             \
    } catch (const Exception& e) {          \
      LogFailure("TTimeSet::" #Handler, e); \
    }                                       \
  }
SET_BUTTON(BtnEventSetClick)
SET_BUTTON(BtnActionSetClick)
SET_BUTTON(BtnSetClick)
#undef SET_BUTTON

void TTimeSet::BtnDateTimeSetClick(TObject*) {
  // The clock file needs none of the input checks; with a password set, the guarded action is
  // requested with mode 2.
  try {
    if (FPassword.IsEmpty())
      TimeSet();
    else
      RequestGuardedAction(2, FPassword);
  } catch (const Exception& e) {
    LogFailure("TTimeSet::BtnDateTimeSetClick", e);
  }
}

AnsiString TTimeSet::ClockRecord() const {
  // With the pickers' formats yyyy/MM/dd and HH:mm, the record is 10 + 1 + 5 + 2 = 18 bytes: date,
  // space, time, CR LF.
  return AnsiString(DateTimePicker1->DisplayText() + u" " + DateTimePicker2->DisplayText() + u"\r\n");
}

void TTimeSet::TimeSet() {
  try {
    BtnDateTimeSet->Cursor = crHourGlass;
    try {
      WriteClockFile(RecorderFilePath(FSetPath, setupini::ClockFileName), ClockRecord());
    } catch (const Exception& e) {
      BtnDateTimeSet->Cursor = crDefault;
      settingsforms::ReportWriteFailure("TTimeSet::TimeSet", e);
      // A failed write restores the cursor, reports the failure and returns with the editor still
      // showing.
      return;
    }
    BtnDateTimeSet->Cursor = crDefault;
    Hide();
    settingsforms::PostPlayerRepaint();
  } catch (const Exception& e) {
    BtnDateTimeSet->Cursor = crDefault;
    LogFailure("TTimeSet::TimeSet", e);
  }
}
