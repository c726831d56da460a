// The ten icon buttons' caption effects (larger while hovered or pressed,
// silver while pressed) and dragging the window by its title area.
#include "app/MainForm.h"

#include <vcl/Graphics.h>

namespace {

// Finds an icon's caption label from the sender's Tag, which BuildControls sets to 1..10. Any
// other tag gives nullptr, and each handler then returns. The sender must be a TControl.
TLabel* IconLabel(TMainForm* form, TObject* sender) {
  const int tag = static_cast<TControl*>(sender)->Tag;
  return tag >= 1 && tag <= 10 ? form->FIconLabels[tag - 1] : nullptr;
}

// The caption grows by 15% and the result is truncated. For example 18 becomes 20 (20.7), 17
// becomes 19 (19.55) and 15 becomes 17 (17.25).
int EnlargedHeight(int height) { return static_cast<int>(height * 1.15); }

}  // namespace

void TMainForm::ImageIconMouseEnter(TObject* Sender) {
  TLabel* label = IconLabel(this, Sender);
  if (!label || !static_cast<TControl*>(Sender)->Enabled) return;
  label->Font->Color = clCream;
  label->Font->Height = EnlargedHeight(FIconFontHeight);
}

// No Enabled check here, so a caption that was enlarged before its icon was disabled still goes
// back to the normal size.
void TMainForm::ImageIconMouseLeave(TObject* Sender) {
  TLabel* label = IconLabel(this, Sender);
  if (!label) return;
  label->Font->Color = clCream;
  label->Font->Height = FIconFontHeight;
}

void TMainForm::ImageIconMouseDown(TObject* Sender, TMouseButton, TShiftState, int, int) {
  TLabel* label = IconLabel(this, Sender);
  if (!label || !static_cast<TControl*>(Sender)->Enabled) return;
  label->Font->Color = clSilver;
  label->Font->Height = EnlargedHeight(FIconFontHeight);
}

// The enlarged height is kept while the pointer stays over the icon; MouseLeave restores it.
void TMainForm::ImageIconMouseUp(TObject* Sender, TMouseButton, TShiftState, int, int) {
  TLabel* label = IconLabel(this, Sender);
  if (!label || !static_cast<TControl*>(Sender)->Enabled) return;
  label->Font->Color = clCream;
}

// Stores the press point in ImageFormTitle's coordinates. Each move shifts the window by the
// offset from that point, and the strip moves with the window. For example, pressed at X 40 and
// moved to X 52, the window goes 12 pixels right and the pointer is back at X 40 of the strip.
void TMainForm::ImageFormTitleMouseDown(TObject*, TMouseButton, TShiftState, int X, int Y) {
  FTitleDragX = X;
  FTitleDragY = Y;
  FTitleDragging = true;
}

void TMainForm::ImageFormTitleMouseMove(TObject*, TShiftState, int X, int Y) {
  if (!FTitleDragging) return;
  Left = Left + X - FTitleDragX;
  Top = Top + Y - FTitleDragY;
}

void TMainForm::ImageFormTitleMouseUp(TObject*, TMouseButton, TShiftState, int, int) { FTitleDragging = false; }

// Only the hover and press effects are bound here. The icons' click handlers are bound in
// ConnectIcons, ConnectFileOps and BindSettingsButtons.
void TMainForm::ConnectIconEffects() {
  for (TImage* icon : {Image2Screen, Image4Screen, ImagePassword, ImageScreenShot, ImagePrint, ImageTime, ImageFind,
                       ImageDL, ImageDel, ImageFolderSel}) {
    icon->OnMouseEnter = Method(this, &TMainForm::ImageIconMouseEnter);
    icon->OnMouseLeave = Method(this, &TMainForm::ImageIconMouseLeave);
    icon->OnMouseDown = Method(this, &TMainForm::ImageIconMouseDown);
    icon->OnMouseUp = Method(this, &TMainForm::ImageIconMouseUp);
  }
  ImageFormTitle->OnMouseDown = Method(this, &TMainForm::ImageFormTitleMouseDown);
  ImageFormTitle->OnMouseMove = Method(this, &TMainForm::ImageFormTitleMouseMove);
  ImageFormTitle->OnMouseUp = Method(this, &TMainForm::ImageFormTitleMouseUp);
}
