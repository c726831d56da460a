// The recorder settings editor's paired controls: judgement lists and their
// check boxes, the switches of the idling minutes, the contact-input logic and
// the file count, the moving directions of a downward face; Enter and Esc on the
// first two pages; the cancel buttons.
#include "settings/SettingsForms.h"
#include "settings/TimeSet.h"

namespace {

using settingsforms::LogFailure;

// A G list chosen: an index other than "-" enables the list and ticks the box,
// "-" disables the list and clears the box.
void GListSelected(TComboBox* list, TCheckBox* box) {
  if (list->ItemIndex != 0) {
    list->Enabled = true;
    box->Checked = true;
  } else {
    list->Enabled = false;
    box->Checked = false;
  }
}

// A G box clicked (not while the file loads): ticked gives "0.3G", cleared "-".
void GBoxClicked(bool loaded, TCheckBox* box, TComboBox* list) {
  if (!loaded) return;
  if (box->Checked) {
    list->Enabled = true;
    list->ItemIndex = 3;
  } else {
    list->ItemIndex = 0;
    list->Enabled = false;
  }
}

// A speed or engine-speed list chosen: a value ticks the box, "-" disables the
// list and clears the box.
void LimitListSelected(TComboBox* list, TCheckBox* box) {
  if (list->ItemIndex != 0) {
    box->Checked = true;
  } else {
    list->Enabled = false;
    box->Checked = false;
  }
}

// Its box clicked: ticked enables the list as it stands, cleared shows "-".
void LimitBoxClicked(TCheckBox* box, TComboBox* list) {
  if (box->Checked) {
    list->Enabled = true;
  } else {
    list->ItemIndex = 0;
    list->Enabled = false;
  }
}

}  // namespace

#define GUARDED(Handler, Body)              \
  void TTimeSet::Handler(TObject*) {        \
    try {                                   \
      Body;                                 \
    } catch (const Exception& e) {          \
      LogFailure("TTimeSet::" #Handler, e); \
    }                                       \
  }

GUARDED(CmbBreakSelect, GListSelected(CmbBreak, ChkBoxBreak))
GUARDED(CmbKasokuSelect, GListSelected(CmbKasoku, ChkBoxKasoku))
GUARDED(CmbHandleSelect, GListSelected(CmbHandle, ChkBoxHandle))
GUARDED(ChkBoxBreakClick, GBoxClicked(FLoaded, ChkBoxBreak, CmbBreak))
GUARDED(ChkBoxKasokuClick, GBoxClicked(FLoaded, ChkBoxKasoku, CmbKasoku))
GUARDED(ChkBoxHandleClick, GBoxClicked(FLoaded, ChkBoxHandle, CmbHandle))
GUARDED(CmbSpeedBeyondSelect, LimitListSelected(CmbSpeedBeyond, ChkBoxSpeedBeyond))
GUARDED(CmbKaitenBeyondSelect, LimitListSelected(CmbKaitenBeyond, ChkBoxKaitenBeyond))
GUARDED(ChkBoxSpeedBeyondClick, LimitBoxClicked(ChkBoxSpeedBeyond, CmbSpeedBeyond))
GUARDED(ChkBoxKaitenBeyondClick, LimitBoxClicked(ChkBoxKaitenBeyond, CmbKaitenBeyond))
GUARDED(ChkBoxTimeSetClick, TxtTimeSet->Enabled = ChkBoxTimeSet->Checked)
GUARDED(ChkBoxEventHanteiClick, {
  RadioButtonYes->Enabled = ChkBoxEventHantei->Checked;
  RadioButtonNo->Enabled = ChkBoxEventHantei->Checked;
})
GUARDED(RdbFileNoticeYesClick, if (RdbFileNoticeYes->Checked) TxtFileCount->Enabled = true)
GUARDED(RdbFileNoticeNoClick, if (RdbFileNoticeNo->Checked) TxtFileCount->Enabled = false)

// The downward face chosen: the moving-direction list holds the four faces at
// right angles to it, none chosen.
GUARDED(CmbSetDirectionSelect, {
  CmbMoveDirection->Items->Clear();
  const int face = CmbSetDirection->ItemIndex;
  if (face >= 0 && face < setupini::Faces)
    for (int direction : setupini::MovingDirections[face]) CmbMoveDirection->Items->Add(setupini::FaceNames[direction]);
  CmbMoveDirection->ItemIndex = -1;
})

// Cancel: hide without writing; the next showing reloads the file.
GUARDED(BtnEventCancleClick, {
  Hide();
  settingsforms::PostPlayerRepaint();
})
GUARDED(BtnActionCancleClick, {
  Hide();
  settingsforms::PostPlayerRepaint();
})
GUARDED(BtnDateTimeCancleClick, {
  Hide();
  settingsforms::PostPlayerRepaint();
})
GUARDED(BtnCalcleClick, {
  Hide();
  settingsforms::PostPlayerRepaint();
})
#undef GUARDED

void TTimeSet::ChkBoxBreakKeyDown(TObject* Sender, WORD& Key, TShiftState) {
  try {
    if (Key == VK_RETURN)
      BtnEventSetClick(Sender);
    else if (Key == VK_ESCAPE)
      BtnEventCancleClick(Sender);
  } catch (const Exception& e) {
    LogFailure("TTimeSet::ChkBoxBreakKeyDown", e);
  }
}

void TTimeSet::RdbLSetKeyDown(TObject* Sender, WORD& Key, TShiftState) {
  try {
    if (Key == VK_RETURN)
      BtnActionSetClick(Sender);
    else if (Key == VK_ESCAPE)
      BtnActionCancleClick(Sender);
  } catch (const Exception& e) {
    LogFailure("TTimeSet::RdbLSetKeyDown", e);
  }
}
