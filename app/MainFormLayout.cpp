// The main window's layout: the controls as designed, the three screen-size
// classes and the choice among them, the thumbs of the track bar and the
// volume control.
#include "app/MainForm.h"

#include <rtl/SysUtils.h>
#include <vcl/Graphics.h>
#include <win/Handles.h>

#include "shellcore/Globals.h"

// clang-format off
const LayoutRow LayoutTable[LayoutClasses] = {
    {1440, 1030, {
        {164, 7, 919, 688}, {1091, 0, 348, 516}, {1091, 517, 348, 425}, {164, 806, 716, 214}, {880, 806, 202, 214},
        {0, 0, 156, 94}, {0, 95, 156, 94}, {0, 190, 156, 94}, {0, 284, 156, 94}, {0, 379, 156, 94},
        {0, 474, 156, 94}, {0, 569, 156, 94}, {0, 664, 156, 94}, {0, 758, 156, 94}, {0, 853, 156, 94},
        {8, 967, 144, 29}, {178, 710, 893, 23}, {NotApplied, NotApplied, 13, NotApplied},
        {1099, 948, 323, 14}, {1171, 982, 251, 26}, {NotApplied, NotApplied, 13, 26},
        {172, 746, 72, 28}, {245, 746, 112, 28}, {358, 746, 70, 28}, {428, 746, 70, 28},
        {514, 746, 84, 28}, {599, 746, 98, 28}, {698, 746, 85, 28},
        {172, 778, 72, NotApplied}, {245, 778, 112, NotApplied}, {358, 778, 70, NotApplied},
        {428, 778, 70, NotApplied}, {514, 778, 84, NotApplied}, {599, 778, 95, NotApplied},
        {695, 778, 89, NotApplied},
        {798, 746, 55, 28}, {854, 746, 53, 28}, {908, 746, 53, 28}, {962, 746, 55, 28}, {1019, 746, 52, 28},
        {798, 778, 272, NotApplied}}},
    {1200, 858, {
        {137, 6, 766, 573}, {909, 0, 290, 430}, {909, 431, 290, 354}, {137, 672, 597, 178}, {734, 672, 168, 178},
        {0, 0, 130, 78}, {0, 79, 130, 78}, {0, 158, 130, 78}, {0, 237, 130, 78}, {0, 316, 130, 78},
        {0, 395, 130, 78}, {0, 474, 130, 78}, {0, 553, 130, 78}, {0, 632, 130, 78}, {0, 711, 130, 78},
        {7, 806, 120, 24}, {148, 592, 744, 19}, {NotApplied, NotApplied, 11, NotApplied},
        {916, 790, 269, 12}, {976, 818, 209, 22}, {NotApplied, NotApplied, 11, 22},
        {143, 622, 60, 23}, {204, 622, 93, 23}, {298, 622, 58, 23}, {357, 622, 58, 23},
        {428, 622, 70, 23}, {499, 622, 82, 23}, {582, 622, 71, 23},
        {143, 648, 60, NotApplied}, {204, 648, 93, NotApplied}, {298, 648, 58, NotApplied},
        {357, 648, 58, NotApplied}, {428, 648, 70, NotApplied}, {499, 648, 79, NotApplied},
        {579, 648, 74, NotApplied},
        {665, 622, 46, 23}, {712, 622, 44, 23}, {757, 622, 44, 23}, {802, 622, 46, 23}, {849, 622, 43, 23},
        {665, 648, 227, NotApplied}}},
    {900, 644, {
        {103, 5, 575, 430}, {682, 0, 218, 323}, {682, 323, 218, 266}, {103, 504, 448, 134}, {551, 504, 126, 134},
        {0, 0, 98, 59}, {0, 59, 98, 59}, {0, 119, 98, 59}, {0, 178, 98, 59}, {0, 237, 98, 59},
        {0, 296, 98, 59}, {0, 356, 98, 59}, {0, 415, 98, 59}, {0, 474, 98, 59}, {0, 533, 98, 59},
        {5, 605, 90, 18}, {111, 444, 558, 14}, {NotApplied, NotApplied, 8, NotApplied},
        {687, 593, 202, 9}, {732, 614, 157, 17}, {NotApplied, NotApplied, 8, 17},
        {107, 467, 45, 17}, {153, 467, 70, 17}, {224, 467, 44, 17}, {268, 467, 44, 17},
        {321, 467, 53, 17}, {374, 467, 62, 17}, {437, 467, 53, 17},
        {107, 486, 45, NotApplied}, {153, 486, 70, NotApplied}, {224, 486, 44, NotApplied},
        {268, 486, 44, NotApplied}, {321, 486, 53, NotApplied}, {374, 486, 59, NotApplied},
        {434, 486, 56, NotApplied},
        {499, 467, 35, 17}, {534, 467, 33, 17}, {568, 467, 33, 17}, {602, 467, 35, 17}, {637, 467, 32, 17},
        {499, 486, 170, NotApplied}}},
};
// clang-format on

const LayoutFonts LayoutFontTable[LayoutClasses] = {
    {18, 12, true},
    {17, 12, true},
    {15, 10, false},
};

namespace {

// Group numbers (1-based, as in the table's description) with derived values.
constexpr int GroupTrackRect = 17;
// Group 18 is ImageTrack. Only its width is used, and PlaceControls places it from the bar rather
// than in its loop.
constexpr int GroupTrackThumb = 18;
// Group 21 is ImageVolume, with width and height. Like group 18, it is placed from its bar after
// the loop.
constexpr int GroupVolumeThumb = 21;
// Groups 6..15 are the ten icons, so icon n is at Groups[n + 4]. For example, icon 1 is at index
// 5.
constexpr int FirstIconGroup = 6;

// Labels whose height no layout sets.
constexpr int DesignedLabelHeight = 27;

// Shown when no screen-size class fits the work area.
const char16_t* const RefusalText = u"対応解像度未対応です！解像度を大きくしてお願いします。";

// Each helper below creates a control that owner frees, on the given parent. Names must differ
// among owner's components, or setting Name raises.
TImage* NewImage(TComponent* owner, TWinControl* parent, const char* name, int tag) {
  auto* image = new TImage(owner);
  image->Name = name;
  image->Parent = parent;
  image->Tag = tag;
  return image;
}

// AutoSize is off so that the layouts set the width. Transparent lets the background picture show.
// A layout Height of NotApplied leaves the designed height of 27.
TLabel* NewLabel(TComponent* owner, TWinControl* parent, const char* name) {
  auto* label = new TLabel(owner);
  label->Name = name;
  label->Parent = parent;
  label->AutoSize = false;
  label->Transparent = true;
  label->Height = DesignedLabelHeight;
  return label;
}

// Black, with no bevel and no caption, so that an empty panel blends with the window's black
// ground.
TPanel* NewPanel(TComponent* owner, TWinControl* parent, const char* name) {
  auto* panel = new TPanel(owner);
  panel->Name = name;
  panel->Parent = parent;
  panel->BevelOuter = bvNone;
  panel->Color = clBlack;
  panel->Caption = "";
  return panel;
}

}  // namespace

// The window as designed: what the form's resource holds.
void TMainForm::BuildControls() {
  BorderStyle = bsSingle;
  BorderIcons = TBorderIcons() << biSystemMenu << biMinimize;
  FormStyle = fsMDIForm;
  Color = clBlack;
  Font->Name = u"ＭＳ Ｐゴシック";
  Font->Style = TFontStyles() << fsBold;
  Font->Color = CreamColor;
  ShowHint = true;
  DoubleBuffered = true;
  // Starts at class 0's client size; SelectLayout sets the chosen class's size.
  ClientWidth = LayoutTable[0].ClientWidth;
  ClientHeight = LayoutTable[0].ClientHeight;

  PanelMain = NewPanel(this, this, "PanelMain");
  PanelMain->Align = alClient;

  // It is created first, so it lies under every later control on PanelMain. Being disabled, it
  // takes no mouse input.
  ImageBase = NewImage(this, PanelMain, "ImageBase", 0);
  ImageBase->Align = alClient;
  ImageBase->Stretch = true;
  ImageBase->Enabled = false;

  // Caption labels lie under their icons, so that the icons take the mouse.
  LabelIcon_1 = NewLabel(this, PanelMain, "LabelIcon_1");
  LabelIcon_2 = NewLabel(this, PanelMain, "LabelIcon_2");
  LabelIcon_3 = NewLabel(this, PanelMain, "LabelIcon_3");
  LabelIcon_4 = NewLabel(this, PanelMain, "LabelIcon_4");
  LabelIcon_5 = NewLabel(this, PanelMain, "LabelIcon_5");
  LabelIcon_6 = NewLabel(this, PanelMain, "LabelIcon_6");
  LabelIcon_7 = NewLabel(this, PanelMain, "LabelIcon_7");
  LabelIcon_8 = NewLabel(this, PanelMain, "LabelIcon_8");
  LabelIcon_9 = NewLabel(this, PanelMain, "LabelIcon_9");
  LabelIcon_10 = NewLabel(this, PanelMain, "LabelIcon_10");
  for (TLabel* label : {LabelIcon_1, LabelIcon_2, LabelIcon_3, LabelIcon_4, LabelIcon_5, LabelIcon_6, LabelIcon_7,
                        LabelIcon_8, LabelIcon_9, LabelIcon_10}) {
    label->Alignment = taCenter;
    label->Layout = tlCenter;
    label->Font->Name = u"ＭＳ Ｐゴシック";
    label->Font->Style = TFontStyles() << fsBold;
    label->Font->Color = CreamColor;
  }

  Image2Screen = NewImage(this, PanelMain, "Image2Screen", 1);
  Image4Screen = NewImage(this, PanelMain, "Image4Screen", 2);
  ImagePassword = NewImage(this, PanelMain, "ImagePassword", 3);
  ImageScreenShot = NewImage(this, PanelMain, "ImageScreenShot", 4);
  ImagePrint = NewImage(this, PanelMain, "ImagePrint", 5);
  ImageTime = NewImage(this, PanelMain, "ImageTime", 6);
  ImageFind = NewImage(this, PanelMain, "ImageFind", 7);
  ImageDL = NewImage(this, PanelMain, "ImageDL", 8);
  ImageDel = NewImage(this, PanelMain, "ImageDel", 9);
  ImageFolderSel = NewImage(this, PanelMain, "ImageFolderSel", 10);
  for (TImage* icon : {Image2Screen, Image4Screen, ImagePassword, ImageScreenShot, ImagePrint, ImageTime, ImageFind,
                       ImageDL, ImageDel, ImageFolderSel})
    icon->Transparent = true;
  BindSettingsButtons();

  // The transport and zoom tags 1..12 reuse the icons' numbers 1..10. IconLabel would pick an
  // icon's caption for these buttons, so its handlers are bound to the ten icons only.
  ImageComaPre = NewImage(this, PanelMain, "ImageComaPre", 1);
  ImagePlay = NewImage(this, PanelMain, "ImagePlay", 2);
  ImageComaNext = NewImage(this, PanelMain, "ImageComaNext", 3);
  ImageStop = NewImage(this, PanelMain, "ImageStop", 4);
  ImageSpeedDown = NewImage(this, PanelMain, "ImageSpeedDown", 5);
  ImageSpeedNone = NewImage(this, PanelMain, "ImageSpeedNone", 6);
  ImageSpeedUp = NewImage(this, PanelMain, "ImageSpeedUp", 7);
  ImageZoom1 = NewImage(this, PanelMain, "ImageZoom1", 8);
  ImageZoom2 = NewImage(this, PanelMain, "ImageZoom2", 9);
  ImageZoom3 = NewImage(this, PanelMain, "ImageZoom3", 10);
  ImageZoom4 = NewImage(this, PanelMain, "ImageZoom4", 11);
  ImageZoom0 = NewImage(this, PanelMain, "ImageZoom0", 12);
  // Relies on TaggedButton being non-null for every tag 1..12.
  for (int tag = 1; tag <= 12; ++tag) TaggedButton(tag)->Stretch = true;
  ImagePlay->Hint = u"再生";
  ImageSpeedNone->Hint = u"等速";

  LabelComaPre = NewLabel(this, PanelMain, "LabelComaPre");
  LabelPlay = NewLabel(this, PanelMain, "LabelPlay");
  LabelComaNext = NewLabel(this, PanelMain, "LabelComaNext");
  LabelStop = NewLabel(this, PanelMain, "LabelStop");
  LabelSpeedDown = NewLabel(this, PanelMain, "LabelSpeedDown");
  LabelSpeed = NewLabel(this, PanelMain, "LabelSpeed");
  LabelSpeedUp = NewLabel(this, PanelMain, "LabelSpeedUp");
  LabelZoom = NewLabel(this, PanelMain, "LabelZoom");
  for (TLabel* label :
       {LabelComaPre, LabelPlay, LabelComaNext, LabelStop, LabelSpeedDown, LabelSpeed, LabelSpeedUp, LabelZoom})
    label->Alignment = taCenter;
  // The caption at normal speed, until a speed change rewrites LabelSpeed.
  LabelSpeed->Caption = u"×1";

  // The thumbs lie under their bars, which take the mouse.
  ImageTrack = NewImage(this, PanelMain, "ImageTrack", 0);
  ImageTrackRect = NewImage(this, PanelMain, "ImageTrackRect", 0);
  ImageVolume = NewImage(this, PanelMain, "ImageVolume", 0);
  ImageVolumeRect = NewImage(this, PanelMain, "ImageVolumeRect", 0);

  LabelPlayTime = NewLabel(this, PanelMain, "LabelPlayTime");
  LabelPlayTime->Alignment = taCenter;
  LabelPlayTime->Caption = "00:00:00/00:00:00";

  ImageFormTitle = NewImage(this, PanelMain, "ImageFormTitle", 0);
  // A fixed strip 514×5 at x 164 along the top. No layout moves it, in any class.
  ImageFormTitle->SetBounds(164, 0, 514, 5);

  // PanelSetten is a child of PanelMain. The four panels below and EditPath are the form's own
  // children. PanelMain fills the client area from (0,0), so both use the same coordinates for the
  // layout table.
  PanelSetten = NewPanel(this, PanelMain, "PanelSetten");

  // These are windowed children created after PanelMain, so they lie above it and above its
  // pictures.
  PanelVideo = NewPanel(this, this, "PanelVideo");
  PanelMap = NewPanel(this, this, "PanelMap");
  PanelList = NewPanel(this, this, "PanelList");
  PanelGraph = NewPanel(this, this, "PanelGraph");
  EditPath = new TEdit(this);
  EditPath->Name = "EditPath";
  EditPath->Parent = this;
  EditPath->Color = clBlack;

  // Every timer is created disabled; other handlers switch them on. Timer1 and TimerGps tick every
  // 100 ms.
  auto newTimer = [this](const char* name, unsigned interval) {
    auto* timer = new TTimer(this);
    timer->Name = name;
    timer->Enabled = false;
    timer->Interval = interval;
    return timer;
  };
  Timer1 = newTimer("Timer1", 100);
  TimerGps = newTimer("TimerGps", 100);
  TimerFocus = newTimer("TimerFocus", 2500);

  SavePictureDialog1 = new TSavePictureDialog(this);
  SavePictureDialog1->Name = "SavePictureDialog1";
  SavePictureDialog1->Title = u"静止画ファイル保存";
}

// Tries the classes from largest to smallest and takes the first whose client size plus
// LayoutMargin fits in both directions. A 1280×1000 work area fails class 0, which needs
// 1450×1040, and fits class 1 (1210×868), giving class 1. A work area narrower than 910 or lower
// than 654 fits none.
void TMainForm::SelectLayout() {
  // -1 means no class is chosen. FormResize reads that as a refusal and fits no panel.
  LayoutIndex = -1;
  int chosen = -1;
  for (int c = 0; c < LayoutClasses; ++c) {
    if (FWorkAreaHeight >= LayoutTable[c].ClientHeight + LayoutMargin &&
        FWorkAreaWidth >= LayoutTable[c].ClientWidth + LayoutMargin) {
      chosen = c;
      break;
    }
  }
  if (chosen < 0) {
    // Terminate only asks the application to end, so the caller goes on after this return. The
    // controls keep their previous boxes.
    MessageBox(nullptr, UnicodeString(RefusalText), UnicodeString(u"Error"), MB_OK);
    Application->Terminate();
    return;
  }
  // Set before PlaceControls, which picks the fonts through LayoutIndex.
  LayoutIndex = chosen;
  PlaceControls(LayoutTable[chosen]);
  AppPathCopy = AppPath;

  TJPEGImage background;
  // The background picture for each class comes from resource JPG_BASE0, JPG_BASE1 or JPG_BASE2.
  background.LoadFromResourceName(HInstance, UnicodeString("JPG_BASE") + IntToStr(LayoutIndex));
  ImageBase->Picture->Assign(&background);

  // Centred across the work area; a window taller than the work area overlaps
  // its top and bottom by the same amount.
  int left = (FWorkAreaWidth - Width) / 2;
  // A window 1446 wide in a 1920-wide work area gets left 237. A window shorter than the work area
  // gets top 0.
  int top = Height < FWorkAreaHeight ? 0 : (FWorkAreaHeight - Height) / 2;
  SetBounds(left, top, Width, Height);
}

// Requires LayoutIndex to be the row's class already. A NotApplied value keeps the control's
// current value. The two thumbs are placed after the loop, at their bars' top-left corners.
void TMainForm::PlaceControls(const LayoutRow& row) {
  const LayoutFonts& fonts = LayoutFontTable[LayoutIndex];
  Font->Style = fonts.Bold ? TFontStyles() << fsBold : TFontStyles();
  Font->Height = fonts.WindowFontHeight;
  ClientWidth = row.ClientWidth;
  ClientHeight = row.ClientHeight;

  // The order must match the group order described for LayoutRow: controls[g - 1] takes Groups[g -
  // 1], so an entry out of place moves the wrong control.
  TControl* controls[LayoutGroups] = {
      PanelVideo,     PanelMap,        PanelList,      PanelGraph, PanelSetten,    Image2Screen,    Image4Screen,
      ImagePassword,  ImageScreenShot, ImagePrint,     ImageTime,  ImageFind,      ImageDL,         ImageDel,
      ImageFolderSel, EditPath,        ImageTrackRect, ImageTrack, LabelPlayTime,  ImageVolumeRect, ImageVolume,
      ImageComaPre,   ImagePlay,       ImageComaNext,  ImageStop,  ImageSpeedDown, ImageSpeedNone,  ImageSpeedUp,
      LabelComaPre,   LabelPlay,       LabelComaNext,  LabelStop,  LabelSpeedDown, LabelSpeed,      LabelSpeedUp,
      ImageZoom1,     ImageZoom2,      ImageZoom3,     ImageZoom4, ImageZoom0,     LabelZoom};
  for (int g = 1; g <= LayoutGroups; ++g) {
    if (g == GroupTrackThumb || g == GroupVolumeThumb) continue;
    const LayoutBox& box = row.Groups[g - 1];
    TControl* control = controls[g - 1];
    int left = box.Left != NotApplied ? box.Left : control->Left();
    int top = box.Top != NotApplied ? box.Top : control->Top();
    int width = box.Width != NotApplied ? box.Width : control->Width();
    // The track's fourth value is its thumb's height.
    int height = box.Height != NotApplied && g != GroupTrackRect ? box.Height : control->Height();
    control->SetBounds(left, top, width, height);
  }

  const LayoutBox& track = row.Groups[GroupTrackRect - 1];
  // In class 0 the thumb becomes 13×23 at (178,710). Its height comes from group 17's fourth
  // value.
  ImageTrack->SetBounds(ImageTrackRect->Left, ImageTrackRect->Top, row.Groups[GroupTrackThumb - 1].Width, track.Height);
  FTrackMinX = ImageTrack->Left;
  // Integer division comes first. In class 0, 7 × (23 / 8) = 14. In class 2, 7 × (14 / 8) = 7.
  ImageTrackRect->Height = 7 * (ImageTrack->Height / 8);
  // The thumb's right edge can reach the bar's right edge. In class 0, 178 + 893 − 13 = 1058, so
  // the thumb's left runs from 178 to 1058.
  FTrackMaxX = ImageTrack->Left + ImageTrackRect->Width - ImageTrack->Width;

  const LayoutBox& volume = row.Groups[GroupVolumeThumb - 1];
  // In class 0 the thumb is 13×26 at (1171,982) and runs from 1171 to 1171 + 251 − 13 = 1409.
  ImageVolume->SetBounds(ImageVolumeRect->Left, ImageVolumeRect->Top, volume.Width, volume.Height);
  FVolumeMinX = ImageVolume->Left;
  FVolumeMaxX = ImageVolume->Left + ImageVolumeRect->Width - ImageVolume->Width;
  // Redrawn after the sizes are set, so the pictures match the new thumb sizes.
  DrawThumb(ImageTrack);
  DrawThumb(ImageVolume);

  // Kept for the hover and press effects, which enlarge from this height and restore it.
  FIconFontHeight = fonts.IconLabelHeight;
  for (int n = 1; n <= 10; ++n) {
    const LayoutBox& icon = row.Groups[FirstIconGroup + n - 2];
    TLabel* label = FIconLabels[n - 1];
    label->Font->Height = FIconFontHeight;
    // The caption starts 6.93% of the icon's width in, truncated. In class 0 a 156-wide icon gives
    // an indent of 10 (10.81), so the label covers x 10 to 156 at the icon's top and height.
    int indent = static_cast<int>(icon.Width * IconLabelIndent);
    label->SetBounds(indent, icon.Top, icon.Width - indent, icon.Height);
    label->Font->Style = fonts.Bold ? TFontStyles() << fsBold : TFontStyles();
  }
}

// A thumb picture of the thumb's size: a cream knob with a dark rim.
void TMainForm::DrawThumb(TImage* thumb) {
  // Fills black, draws a cream rounded rectangle over the whole size, then short lines on every
  // second row within 2 of the middle. For h 26 these are rows 11, 13 and 15, from x 2 to w − 2.
  int w = thumb->Width, h = thumb->Height;
  TBitmap bitmap(w, h);
  TCanvas* canvas = bitmap.Canvas;
  canvas->Brush->Color = clBlack;
  canvas->FillRect(Rect(0, 0, w, h));
  canvas->Brush->Color = CreamColor;
  canvas->Pen->Color = TColor(0x685646);
  canvas->RoundRect(0, 0, w, h, 4, 4);
  canvas->Pen->Color = TColor(0x9C8470);
  for (int y = h / 2 - 2; y <= h / 2 + 2; y += 2) {
    canvas->MoveTo(2, y);
    canvas->LineTo(w - 2, y);
  }
  thumb->Picture->Assign(&bitmap);
}
