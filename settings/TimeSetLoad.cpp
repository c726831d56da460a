// Loading "setup.ini" into the recorder settings editor's controls, key by key in
// a fixed order; a stored value that a radio group does not list leaves the
// choice it showed before.
#include <rtl/SysUtils.h>

#include "settings/SettingsForms.h"
#include "settings/TimeSet.h"

namespace {

// A limit pair as loaded: index 0 off (list "-", box clear, list disabled),
// else the index with the box ticked and the list enabled.
void LoadLimit(int index, TComboBox* list, TCheckBox* box) {
  if (index <= 0) {
    list->ItemIndex = 0;
    box->Checked = false;
    list->Enabled = false;
  } else {
    list->ItemIndex = index;
    box->Checked = true;
    list->Enabled = true;
  }
}

// Checks the button of a group for value, unchecking the others explicitly;
// a value without a button changes nothing.
void CheckOf(int value, std::initializer_list<TRadioButton*> buttons) {
  if (value < 0 || value >= static_cast<int>(buttons.size())) return;
  int i = 0;
  for (TRadioButton* b : buttons) {
    if (i != value) b->Checked = false;
    ++i;
  }
  buttons.begin()[value]->Checked = true;
}

}  // namespace

void TTimeSet::SetComBoxValue(int value, int kind) {
  try {
    TComboBox* list = kind == 1 ? CmbBreak : kind == 2 ? CmbKasoku : kind == 3 ? CmbHandle : nullptr;
    if (list) list->ItemIndex = GIndexOfValue(value);
  } catch (const Exception& e) {
    settingsforms::LogFailure("TTimeSet::SetComBoxValue", e);
  }
}

void TTimeSet::LoadFromFile() {
  try {
    FIniFile = std::make_unique<TIniFile>(RecorderFileToRead(FIniFileName));
    const TRecorderSettings s = ReadRecorderSettings(*FIniFile);

    SetComBoxValue(s.BrakeLimit, 1);
    CmbBreakSelect(this);
    SetComBoxValue(s.AccelLimit, 2);
    CmbKasokuSelect(this);
    SetComBoxValue(s.SteeringLimit, 3);
    CmbHandleSelect(this);

    const double speedCoefficient = SpeedCoefficientOf(s.Id3);
    TxTModulus->Text = CoefficientText(speedCoefficient);
    LoadLimit(SpeedIndexOfLimit(s.SpeedLimit, speedCoefficient), CmbSpeedBeyond, ChkBoxSpeedBeyond);
    const double engineCoefficient = EngineCoefficientOf(s.Id4);
    TxtKaitenModulus->Text = CoefficientText(engineCoefficient);
    LoadLimit(EngineIndexOfLimit(s.EngineRotLimit, engineCoefficient), CmbKaitenBeyond, ChkBoxKaitenBeyond);

    ChkBoxTimeSet->Checked = s.IdlingLimit != 0;
    TxtTimeSet->Enabled = s.IdlingLimit != 0;
    TxtTimeSet->Text = IntToStr(s.IdlingLimit);

    if (s.ExtEventLogic == 1) RadioButtonNo->Checked = true;
    if (s.ExtEventLogic == 0) RadioButtonYes->Checked = true;
    if (s.ExtEventEnable == 1) {
      ChkBoxEventHantei->Checked = true;
      RadioButtonYes->Enabled = true;
      RadioButtonNo->Enabled = true;
    } else if (s.ExtEventEnable == 0) {
      RadioButtonYes->Enabled = false;
      RadioButtonNo->Enabled = false;
      ChkBoxEventHantei->Checked = false;
    }

    CheckOf(s.VideoQsel, {RdbHSet, RdbMSet, RdbLSet});
    TRadioButton* const cameras[5] = {RdbALLCH, Rdb1CH, Rdb2CH, Rdb3CH, Rdb4CH};
    if (s.CamMode >= 0 && s.CamMode <= 4) cameras[s.CamMode]->Checked = true;
    if (s.AudioRec == 1) RdbRecordNo->Checked = true;
    if (s.AudioRec == 0) RdbRecordYes->Checked = true;
    if (s.ProtectEvfile == 0) RdbFileWriteNo->Checked = true;
    if (s.ProtectEvfile == 1) RdbFileWriteYes->Checked = true;
    if (s.DriveAlert == 1) RdbWarningNo->Checked = true;
    if (s.DriveAlert == 0) RdbWarningYes->Checked = true;

    CmbStopTime->ItemIndex = StopIndexOfMinutes(s.RecStopTimer);

    if (s.EventNumInfo != 0) {
      RdbFileNoticeYes->Checked = true;
      TxtFileCount->Text = IntToStr(s.EventNumInfo);
      TxtFileCount->Enabled = true;
    } else {
      RdbFileNoticeNo->Checked = true;
      TxtFileCount->Text = u"30";
      TxtFileCount->Enabled = false;
    }

    TxtNumber->Text = s.Id2;

    int face = 1, direction = 0;
    MountingOfValue(s.GPosition, face, direction);
    CmbSetDirection->ItemIndex = face;
    CmbSetDirectionSelect(this);
    CmbMoveDirection->ItemIndex = direction;
  } catch (const Exception& e) {
    settingsforms::LogFailure("TTimeSet::LoadFromFile", e);
  }
}
