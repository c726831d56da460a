// Writing "setup.ini" from the recorder settings editor's controls: all 19 keys
// computed first, then the file written whole; a failure is reported and the
// editor stays open.
#include <rtl/SysUtils.h>

#include "settings/SettingsForms.h"
#include "settings/TimeSet.h"

// Reads the controls into the record EncodeChoices turns into keys; quality is 2 for L, 1 for M,
// else 0, and the camera is the first of 1CH to 4CH checked, else 0 for all channels.
TRecorderChoices TTimeSet::Choices() const {
  TRecorderChoices c;
  c.VideoQsel = RdbLSet->Checked ? 2 : RdbMSet->Checked ? 1 : 0;
  c.CamMode = Rdb1CH->Checked ? 1 : Rdb2CH->Checked ? 2 : Rdb3CH->Checked ? 3 : Rdb4CH->Checked ? 4 : 0;
  c.SoundOff = RdbRecordNo->Checked;
  c.OverwriteForbidden = RdbFileWriteNo->Checked;
  c.WarningOff = RdbWarningNo->Checked;
  c.StopTimerIndex = CmbStopTime->ItemIndex;
  // Taken as the negation of No, so with neither button checked the notice counts as on.
  c.FileNotice = !RdbFileNoticeNo->Checked;
  c.FileCount = TxtFileCount->Text;
  c.VehicleNumber = TxtNumber->Text;
  c.SpeedCoefficient = TxTModulus->Text;
  c.EngineCoefficient = TxtKaitenModulus->Text;
  c.Brake = ChkBoxBreak->Checked;
  c.BrakeIndex = CmbBreak->ItemIndex;
  c.Accel = ChkBoxKasoku->Checked;
  c.AccelIndex = CmbKasoku->ItemIndex;
  c.Steering = ChkBoxHandle->Checked;
  c.SteeringIndex = CmbHandle->ItemIndex;
  c.OverSpeed = ChkBoxSpeedBeyond->Checked;
  c.SpeedIndex = CmbSpeedBeyond->ItemIndex;
  c.OverRev = ChkBoxKaitenBeyond->Checked;
  c.EngineIndex = CmbKaitenBeyond->ItemIndex;
  c.Idling = ChkBoxTimeSet->Checked;
  c.IdlingMinutes = TxtTimeSet->Text;
  c.ContactEvent = ChkBoxEventHantei->Checked;
  c.ContactNegative = RadioButtonNo->Checked;
  c.Face = CmbSetDirection->ItemIndex;
  c.Direction = CmbMoveDirection->ItemIndex;
  return c;
}

// Tabs 0, 1 and 3 have a Set button; any other tab gives null, and DataWrite then changes no
// cursor.
TButton* TTimeSet::PageSetButton() const {
  switch (PageControl1->TabIndex) {
    case 0: return BtnEventSet;
    case 1: return BtnActionSet;
    case 3: return BtnSet;
    default: return nullptr;
  }
}

void TTimeSet::DataWrite() {
  TButton* button = nullptr;
  try {
    if (!CheckInputs()) return;
    button = PageSetButton();
    if (button) button->Cursor = crHourGlass;
    const TRecorderSettings settings = EncodeChoices(Choices());
    // The held reader is dropped before the save and reopened only after the save succeeds.
    FIniFile.reset();
    try {
      SaveRecorderSettings(FIniFileName, settings);
    } catch (const EIniFileException& e) {
      if (button) button->Cursor = crDefault;
      settingsforms::ReportWriteFailure("TTimeSet::DataWrite", e);
      return;
    }
    FIniFile = std::make_unique<TIniFile>(FIniFileName);
    if (button) button->Cursor = crDefault;
    // Only a complete save hides the editor and asks the player to repaint.
    Hide();
    settingsforms::PostPlayerRepaint();
  } catch (const Exception& e) {
    if (button) button->Cursor = crDefault;
    settingsforms::LogFailure("TTimeSet::DataWrite", e);
  }
}
