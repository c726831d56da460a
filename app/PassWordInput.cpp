/*
 * Builds the start-up password prompt in code and decides, from its buttons and keys, whether the
 * viewer starts or ends. The constructor lays out a heading, a masked edit and OK/Cancel buttons
 * and wires their events. OK compares the typed text with FPassword. On a match it hides the
 * prompt, sets StartupUnlocked and shows MainForm. Every way of closing the prompt also closes
 * MainForm.
 */
#include "app/PassWordInput.h"

#include "app/MainForm.h"
#include "dialogs/SDDlg.h"
#include "shellcore/Globals.h"
#include "shellcore/MyLogModule.h"
#include "shellcore/ViewerSettings.h"

TPassWordInput* PassWordInput = nullptr;

TPassWordInput::TPassWordInput(TComponent* owner) : TForm(owner) {
  MyLogModule->DebugLog("TPassWordInput::TPassWordInput() START");
  BorderStyle = bsSingle;
  BorderIcons = TBorderIcons() << biSystemMenu;
  // Stays above the main window. Only the system menu is offered, so the prompt has no minimize or
  // maximize.
  FormStyle = fsStayOnTop;
  Position = poScreenCenter;
  Color = clBtnFace;
  ClientWidth = 436;
  ClientHeight = 254;
  Font->Name = u"ＭＳ ゴシック";
  // A negative height is the character height in pixels.
  Font->Height = -16;

  LabelHeader = new TLabel(this);
  LabelHeader->Name = "LabelHeader";
  LabelHeader->Parent = this;
  LabelHeader->Font->Name = u"ＭＳ ゴシック";
  LabelHeader->Font->Height = -19;
  LabelHeader->SetBounds(48, 40, 340, 19);

  LabelPsw = new TLabel(this);
  LabelPsw->Name = "LabelPsw";
  LabelPsw->Parent = this;
  LabelPsw->SetBounds(48, 108, 96, 16);

  Edit1 = new TEdit(this);
  Edit1->Name = "Edit1";
  Edit1->Parent = this;
  Edit1->SetBounds(150, 102, 230, 28);
  Edit1->PasswordChar = u'*';
  // Tab order 0 gives the edit the first focus.
  Edit1->TabOrder = 0;
  Edit1->OnKeyDown = Method(this, &TPassWordInput::Edit1KeyDown);

  ButtonOK = new TButton(this);
  ButtonOK->Name = "ButtonOK";
  ButtonOK->Parent = this;
  ButtonOK->SetBounds(96, 180, 110, 34);
  ButtonOK->TabOrder = 1;
  ButtonOK->OnClick = Method(this, &TPassWordInput::ButtonOKClick);

  ButtonCancel = new TButton(this);
  ButtonCancel->Name = "ButtonCancel";
  ButtonCancel->Parent = this;
  ButtonCancel->SetBounds(230, 180, 110, 34);
  ButtonCancel->TabOrder = 2;
  ButtonCancel->OnClick = Method(this, &TPassWordInput::ButtonCancelClick);

  OnClose = Method(this, &TPassWordInput::FormClose);

  LabelHeader->Caption = u"パスワードを入力してください";
  LabelPsw->Caption = u"パスワード：";
  ButtonOK->Caption = "OK";
  ButtonCancel->Caption = u"キャンセル";
  Caption = "Tarnwick";
}

TPassWordInput::~TPassWordInput() { MyLogModule->DebugLog("TPassWordInput::~TPassWordInput() END"); }

void TPassWordInput::ButtonOKClick(TObject*) {
  // Both sides as text of the system code page, compared exactly.
  AnsiString typed(Edit1->Text());
  if (!PasswordsEqual(typed, FPassword)) {
    // An unreadable stored password gets its own box instead of the wrong-password message, so no
    // entry can ever match it.
    if (FPassword == UnreadablePassword)
      ReportUnreadablePassword(viewerini::KeyStartupPassword);
    else
      SDDlg->ShowMsg(MsgWrongPassword);
    // Focus returns to the edit with the text selected, so the next attempt replaces it.
    Edit1->SetFocus();
    Edit1->SelectAll();
    return;
  }
  // Hide does not raise OnClose, so FormClose does not close MainForm here, unlike the cancel and
  // Escape paths.
  Hide();
  StartupUnlocked = true;
  MainForm->Show();
}

void TPassWordInput::Edit1KeyDown(TObject* sender, WORD& key, TShiftState) {
  // Return goes through the same check as clicking OK.
  if (key == VK_RETURN) ButtonOKClick(sender);
  if (key == VK_ESCAPE) {
    Close();
    MainForm->Close();
  }
}

void TPassWordInput::ButtonCancelClick(TObject*) {
  Close();
  MainForm->Close();
}

// Any close of the prompt, including the title-bar close, also closes MainForm.
void TPassWordInput::FormClose(TObject*, TCloseAction&) { MainForm->Close(); }
