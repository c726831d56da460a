// The contact-input lamp panel: four lamps, named by the user, in the main
// window's contact panel, following the play position.
//
// Every 200 ms the panel reads the track bar's position (whole milliseconds)
// and, when it has moved and the player's recording is loaded, paints each lamp
// from the "$PIN" records stamped 0 to 999 ms before it (the last such record
// decides; a lamp no record touches keeps its colour; position 0 turns every
// lamp off first). Names and colours come from the settings file's [SYSTEM]
// SETENn, SETENnONCOLOR and SETENnOFFCOLOR (colours 0x00BBGGRR: 255 is red).
// A new recording starts with every lamp off (ResetLamps, called by the player
// when it asks for the recording's telemetry), never with the lamps of the one
// before.
#pragma once

#include <cstdint>

#include <rtl/System.h>
#include <vcl/ExtCtrls.h>
#include <vcl/Forms.h>
#include <vcl/Graphics.h>
#include <vcl/StdCtrls.h>

class TSettenControl : public TForm {
 public:
  static constexpr int Lamps = 4;

  explicit TSettenControl(TComponent* owner);
  ~TSettenControl() override;

  TPanel* PanelForm;
  TImage* ImageFormBack;
  TLabel* Label1;
  TLabel* Label2;
  TLabel* Label3;
  TLabel* Label4;
  TLabel* Label5;
  TShape* Shape1;
  TShape* Shape2;
  TShape* Shape3;
  TShape* Shape4;
  TTimer* TimerSetten;

  UnicodeString FSetenName[Lamps];
  TColor FOnColor[Lamps] = {};
  TColor FOffColor[Lamps] = {};
  // Font sizes (points) of a name of fewer than 7 characters, and of a longer one.
  int FShortNameFontSize = 12;
  int FLongNameFontSize = 10;
  // The position (ms) of the last refresh.
  int64_t FLastLampTime = 0;

  void FormCreate(TObject* Sender);
  void AdjustLayout();
  // Takes the names and colours from the settings file again and refreshes.
  void reReadIniFile();
  void TimerSettenTimer(TObject* Sender);
  // Every lamp off and the last position forgotten, so the next refresh paints
  // from the new recording's records whatever the position.
  void ResetLamps();

  // The name label and the lamp of contact index 0..3.
  TLabel* NameLabel(int index) const;
  TShape* Lamp(int index) const;

 private:
  void ReadSettings();
  void ShowNames();
  // The refresh; skipUnchanged: nothing when the position has not moved.
  void RefreshLamps(bool skipUnchanged);
  void Paint(int index, TColor color);
};

extern TSettenControl* SettenControl;
