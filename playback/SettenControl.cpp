/*
 * Shows four contact lamps, each with a name, docked into the main window's lamp panel. The
 * constructor builds the controls. FormCreate applies defaults, fits them to the panel, reads
 * names and colours from the viewer ini and paints every lamp off. Every 200 ms the timer lights
 * each lamp from the loaded recording's records stamped up to 999 ms before the play position.
 * reReadIniFile applies changed settings.
 */
#include "playback/SettenControl.h"

#include <limits>
#include <memory>

#include <rtl/Exception.h>
#include <rtl/IniFiles.h>
#include <rtl/SysUtils.h>

#include "playback/PlayControl.h"
#include "playback/PlayMain.h"
#include "recording/AsfFileInfo.h"
#include "shellcore/Globals.h"
#include "shellcore/MyLogModule.h"
#include "shellcore/ViewerIni.h"

// Global instance, null until assigned.
TSettenControl* SettenControl = nullptr;

namespace {

const char16_t* const LabelFont = u"ＭＳ Ｐゴシック";
const char16_t* const HeaderText = u"接点情報";
// A name of this many characters or more takes the smaller font.
constexpr int LongName = 7;
// A record lights its lamps for this many milliseconds after its stamp.
constexpr int64_t LampWindowMs = 999;
// t = position / 10000, so 12340000 gives 1234.
constexpr int64_t UnitsPerMs = 10000;
// The last position before any refresh of a new recording: none.
constexpr int64_t NoLampTime = std::numeric_limits<int64_t>::min();

// Font sizes by the contact panel's height in the three screen layouts.
struct LampFonts {
  int panelHeight, header, names, shortName, longName;
};
// A panel height outside these three leaves the header and label fonts as they are. The name font
// sizes then keep their initial values.
constexpr LampFonts LampFontTable[] = {
    {214, 16, 12, 12, 10},
    {178, 14, 10, 10, 8},
    {134, 12, 8, 8, 6},
};

void LogError(const char* where, const UnicodeString& message) {
  MyLogModule->ErrorLog(AnsiString(where) + AnsiString(message));
}

// The form is each child's owner and frees it with itself. Parent places the child on parent.
template <class T>
T* NewChild(TSettenControl* form, TWinControl* parent, const char* name) {
  auto* control = new T(form);
  control->Name = name;
  control->Parent = parent;
  return control;
}

TLabel* NewLabel(TSettenControl* form, TWinControl* parent, const char* name) {
  auto* label = NewChild<TLabel>(form, parent, name);
  label->Color = clBlack;
  label->Transparent = false;
  label->Font->Name = LabelFont;
  label->Font->Color = clWhite;
  return label;
}

// The panel's background as stored with the form: a dark face with a frame.
void DrawBackground(TImage* image) {
  TBitmap bitmap;
  // A fixed 202 x 214 picture, which the image stretches to the panel.
  bitmap.SetSize(202, 214);
  TCanvas* canvas = bitmap.Canvas;
  canvas->Brush->Color = TColor(RGB(22, 28, 36));
  canvas->FillRect(Rect(0, 0, 202, 214));
  canvas->Brush->Color = TColor(RGB(36, 46, 58));
  canvas->FillRect(Rect(0, 0, 202, 30));
  canvas->Pen->Color = TColor(RGB(112, 132, 156));
  canvas->Brush->Style = bsClear;
  canvas->Rectangle(0, 0, 202, 214);
  image->Picture->Assign(&bitmap);
}

}  // namespace

TSettenControl::TSettenControl(TComponent* owner) : TForm(owner) {
  // The form as designed.
  BorderStyle = bsNone;
  ClientWidth = 194;
  ClientHeight = 177;
  Color = clBtnFace;
  PanelForm = NewChild<TPanel>(this, this, "PanelForm");
  PanelForm->Align = alClient;
  PanelForm->BevelOuter = bvNone;
  PanelForm->ShowCaption = false;
  ImageFormBack = NewChild<TImage>(this, PanelForm, "ImageFormBack");
  ImageFormBack->Align = alClient;
  ImageFormBack->Stretch = true;
  DrawBackground(ImageFormBack);
  Label1 = NewLabel(this, PanelForm, "Label1");
  Label1->Caption = HeaderText;
  Label2 = NewLabel(this, PanelForm, "Label2");
  Label3 = NewLabel(this, PanelForm, "Label3");
  Label4 = NewLabel(this, PanelForm, "Label4");
  Label5 = NewLabel(this, PanelForm, "Label5");
  Shape1 = NewChild<TShape>(this, PanelForm, "Shape1");
  Shape2 = NewChild<TShape>(this, PanelForm, "Shape2");
  Shape3 = NewChild<TShape>(this, PanelForm, "Shape3");
  Shape4 = NewChild<TShape>(this, PanelForm, "Shape4");
  TimerSetten = new TTimer(this);
  TimerSetten->Name = "TimerSetten";
  TimerSetten->Interval = 200;
  TimerSetten->OnTimer = Method(this, &TSettenControl::TimerSettenTimer);
  TimerSetten->Enabled = true;
  OnCreate = Method(this, &TSettenControl::FormCreate);

  // The names stay empty until ReadSettings fills them.
  for (UnicodeString& name : FSetenName) name = UnicodeString();
  // Docks only when the main window's lamp panel exists.
  if (TPanel* panel = playmain::LampPanel()) ManualDock(panel, nullptr, alClient);
  Visible = true;
}

TSettenControl::~TSettenControl() = default;

TLabel* TSettenControl::NameLabel(int index) const {
  // Label n names lamp n. An index out of range gives null, and the callers here pass only
  // 0..Lamps-1.
  TLabel* const labels[Lamps] = {Label2, Label3, Label4, Label5};
  return index >= 0 && index < Lamps ? labels[index] : nullptr;
}

TShape* TSettenControl::Lamp(int index) const {
  TShape* const lamps[Lamps] = {Shape1, Shape2, Shape3, Shape4};
  return index >= 0 && index < Lamps ? lamps[index] : nullptr;
}

void TSettenControl::FormCreate(TObject*) {
  try {
    for (int n = 0; n < Lamps; ++n) {
      NameLabel(n)->Caption = IntToStr(n + 1) + u"." + viewerini::DefaultLampName[n];
      FOnColor[n] = TColor(viewerini::DefaultLampOnColor);
      FOffColor[n] = TColor(viewerini::DefaultLampOffColor);
    }
    AdjustLayout();
    ReadSettings();
    ShowNames();
    // The default captions are set first, so the labels have text even when ReadSettings throws
    // and the catch skips the rest.
    for (int n = 0; n < Lamps; ++n) Paint(n, FOffColor[n]);
  } catch (const Exception& e) {
    LogError("TSettenControl::InitSetten ERROR:", e.Message);
  }
}

void TSettenControl::AdjustLayout() {
  // Requires LampPanel() to exist.
  Width = playmain::LampPanel()->Width;
  Height = playmain::LampPanel()->Height;
  const int w = Width, h = Height;
  // Example: a 202 x 214 panel gives h6 35 and w14 14. The header goes at top 24, the names at
  // tops 70, 105, 140 and 175 with left 28, and the lamps at left 140, 40 x 21 each.
  const int h6 = h / 6, w14 = w / 14;
  Label1->Top = static_cast<int>(h6 * 0.7);
  Label1->Left = w14;
  for (int n = 0; n < Lamps; ++n) {
    NameLabel(n)->Top = h6 * (n + 2);
    NameLabel(n)->Left = w14 * 2;
    Lamp(n)->SetBounds(w14 * 10, h6 * (n + 2), w / 5, h / 10);
  }
  // Only an exact height match counts.
  for (const LampFonts& fonts : LampFontTable) {
    if (fonts.panelHeight != playmain::LampPanel()->Height) continue;
    Label1->Font->Size = fonts.header;
    for (int n = 0; n < Lamps; ++n) NameLabel(n)->Font->Size = fonts.names;
    FShortNameFontSize = fonts.shortName;
    FLongNameFontSize = fonts.longName;
  }
}

void TSettenControl::ReadSettings() {
  auto ini = std::make_unique<TIniFile>(apppaths::ViewerIni());
  for (int n = 0; n < Lamps; ++n) {
    // Missing keys fall back to the defaults. Colours are read as integers and cast to TColor.
    FSetenName[n] = ini->ReadString(viewerini::SectionSystem, viewerini::KeyLampName[n], viewerini::DefaultLampName[n]);
    FOnColor[n] =
        TColor(ini->ReadInteger(viewerini::SectionSystem, viewerini::KeyLampOnColor[n], viewerini::DefaultLampOnColor));
    FOffColor[n] = TColor(
        ini->ReadInteger(viewerini::SectionSystem, viewerini::KeyLampOffColor[n], viewerini::DefaultLampOffColor));
  }
}

void TSettenControl::ShowNames() {
  for (int n = 0; n < Lamps; ++n)
    NameLabel(n)->Font->Size = FSetenName[n].Length() < LongName ? FShortNameFontSize : FLongNameFontSize;
  for (int n = 0; n < Lamps; ++n) NameLabel(n)->Caption = IntToStr(n + 1) + u"." + FSetenName[n];
}

void TSettenControl::reReadIniFile() {
  try {
    ReadSettings();
    ShowNames();
    // false forces a refresh even when the position has not moved.
    RefreshLamps(false);
  } catch (const Exception& e) {
    LogError("TSettenControl::reReadIniFile ERROR:", e.Message);
  }
}

void TSettenControl::TimerSettenTimer(TObject*) {
  try {
    RefreshLamps(true);
  } catch (const Exception& e) {
    MyLogModule->ErrorLog(AnsiString(e.Message));
  }
}

// No real position equals NoLampTime, so the next timer refresh always runs.
void TSettenControl::ResetLamps() {
  FLastLampTime = NoLampTime;
  for (int n = 0; n < Lamps; ++n) Paint(n, FOffColor[n]);
}

// Lamps keep their last colour until a record falls within the window. Position 0 turns every lamp
// off before the scan. Records are applied in list order, so when several fall within the window
// the last one decides each lamp.
void TSettenControl::RefreshLamps(bool skipUnchanged) {
  if (!PlayControl || !playmain::Exists()) return;
  const int64_t t = playmain::GetTrackPos() / UnitsPerMs;
  if (skipUnchanged && t == FLastLampTime) return;
  const TAsfFileInfo* info = PlayControl->FAsfFileInfo;
  // Loaded records are read once the player has handed them over (on the pictures' time).
  if (!info || !info->m_Loaded.load(std::memory_order_acquire) || PlayControl->FTelemetryAwaited) return;
  // FLastLampTime is set only once the records are available, so a refresh made before they load
  // is tried again on the next tick.
  FLastLampTime = t;
  if (t == 0)
    for (int n = 0; n < Lamps; ++n) Paint(n, FOffColor[n]);
  const TPinInfoList* records = info->m_PinInfoList;
  for (int i = 0; i < records->Count(); ++i) {
    const TPinInfo* record = records->Item(i);
    const int64_t behind = t - record->m_Time;
    // Example at t 5000: a record stamped 4500 (500 behind) applies; one stamped 3900 (1100
    // behind) or 5100 (100 ahead) does not.
    if (behind < 0 || behind > LampWindowMs) continue;
    const float states[Lamps] = {record->m_Pin1, record->m_Pin2, record->m_Pin3, record->m_Pin4};
    // A state that is not a number counts as on, as any value but 0 does.
    for (int n = 0; n < Lamps; ++n) Paint(n, states[n] != 0.0f ? FOnColor[n] : FOffColor[n]);
  }
}

void TSettenControl::Paint(int index, TColor color) {
  TShape* lamp = Lamp(index);
  // Assigning only a different colour leaves unchanged lamps untouched on each tick.
  if (lamp->Brush->Color != color) lamp->Brush->Color = color;
}
