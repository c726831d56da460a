// The administrator password prompt: asks for the administrator password before
// a guarded action and runs the action when the typed password is right.
//
//   mode 1  write the recorder's settings file   (TimeSet->DataWrite)
//   mode 2  write the recorder's clock file       (TimeSet->TimeSet)
//   mode 3  delete the checked recordings         (ListControl->DoDeleteFile)
//
// A requester with a non-empty password creates a new prompt without owner, makes
// it the global ManagePwdControl, sets FMode and FPassword and shows it without
// waiting (RequestGuardedAction does these steps); with no password it runs the
// action at once. The prompt does not block: two requests give two prompts, each
// running its own action on its own OK, on the state of that moment. A wrong
// password shows message 50 and keeps the prompt; there is no limit on tries.
// A stored password that cannot be read is never equal to a typed one, so the
// action then never runs: each try shows a box naming the settings file and
// what is wrong with it. Cancel and Esc hide the prompt and drop the action.
// A used prompt is hidden and freed later (the global never points to a freed
// prompt). Main thread only.
#pragma once

#include <rtl/System.h>
#include <vcl/Forms.h>
#include <vcl/StdCtrls.h>

class TManagePwdControl : public TForm {
 public:
  explicit TManagePwdControl(TComponent* Owner);
  ~TManagePwdControl() override;

  TLabel* Label1;
  TLabel* Label2;
  TEdit* TxtPwd;
  TButton* BtnOk;
  TButton* BtnCancle;

  // The action to run on a right password (0 until a requester sets it) and the
  // expected password in plain.
  int FMode = 0;
  AnsiString FPassword;

  void BtnOkClick(TObject* Sender);
  void BtnCancleClick(TObject* Sender);
  void TxtPwdKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);

 private:
  void RunAction();
  void Finish();
};

extern TManagePwdControl* ManagePwdControl;

// A requester's steps: with an empty password runs the mode's action at once;
// otherwise opens a new prompt for it (the global then names it).
void RequestGuardedAction(int mode, const AnsiString& password);
