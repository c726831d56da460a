// The start-up password prompt. Shown in front of the hidden main window when a
// start-up password is stored: the right password unlocks the viewer and shows
// the main window; a wrong one gives message 17 each time; cancel, Escape or
// closing the prompt ends the application. A stored password that cannot be
// read (UnreadablePassword) refuses every entry with a box naming the settings
// file.
#pragma once

#include <rtl/System.h>
#include <vcl/Forms.h>
#include <vcl/StdCtrls.h>

class TPassWordInput : public TForm {
 public:
  explicit TPassWordInput(TComponent* owner);
  ~TPassWordInput() override;

  TLabel* LabelHeader;
  TLabel* LabelPsw;
  TEdit* Edit1;
  TButton* ButtonOK;
  TButton* ButtonCancel;

  // The expected start-up password in plain (set by the program entry).
  AnsiString FPassword;

  void ButtonOKClick(TObject* Sender);
  void Edit1KeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void ButtonCancelClick(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
};

extern TPassWordInput* PassWordInput;
