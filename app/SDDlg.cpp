/*
 * Shows numbered messages from a fixed table in one reusable modal dialog. ShowMsg calls FillIn to
 * set the caption, text and button captions. It sizes the width from the text label, then
 * PlaceButtons centres the one, two or three buttons whose captions are not empty. ShowModal
 * returns 1, 2 or 3 for OKSDLabel, NGLabel or StopSDLabel. ResetDialog runs on create, hide and
 * close and blanks every caption and button, so each message starts empty. FBusy stops a second
 * message from opening while one is showing.
 */
#include "app/SDDlg.h"

#include <rtl/SysUtils.h>

TSDDlg* SDDlg = nullptr;

namespace {

// One numbered message: caption, text (LF between two lines), and the captions
// of OKSDLabel, NGLabel and StopSDLabel (nullptr: the button stays hidden).
struct SDMessage {
  // The number passed to ShowMsg. The numbers start at 2; FindMessage takes the first entry with a
  // matching number.
  int No;
  const char* Caption;
  const char* Text;
  const char* Ok;
  const char* Ng;
  const char* Stop;
};

const char* const CopyFailedText =
    "ファイルのコピーが失敗しました。指定パスが読取専用か、\nディスクが一杯かを確かめください！";
// The %s is replaced by FillIn with a file name for messages 12 and 13.
const char* const OverwriteText = "既存ファイル(%s)があります。\n上書きしますか。";
const char* const OverwriteFailedText =
    "ファイルの上書きが失敗しました！\n指定ファイルが読取専用かを確かめください。";
const char* const CannotPlayText = "ファイルを再生できません。";
const char* const VehicleNoText = "車両番号は8桁の英数字（大文字）を入力してください。";
const char* const ExistingFileText = "既存ファイルがあります。\n上書きしますか。";

const char* const Ok = "確認";
const char* const Yes = "はい";
const char* const No = "いいえ";
const char* const Cancel = "キャンセル";

// Some numbers share a text, for example 6, 7 and 26 all use CannotPlayText. Only 12 and 13 fill
// all three buttons.
const SDMessage Messages[] = {
    {2, "静止画保存", "静止画を保存しました。", Ok, nullptr, nullptr},
    {3, "静止画保存", "静止画保存が失敗しました。", Ok, nullptr, nullptr},
    {4, "ダイアログ", "印刷が完了しました。", Ok, nullptr, nullptr},
    {5, "ダイアログ", "印刷が失敗しました。", Ok, nullptr, nullptr},
    {6, "ダイアログ", CannotPlayText, Ok, nullptr, nullptr},
    {7, "ダイアログ", CannotPlayText, Ok, nullptr, nullptr},
    {8, "ダイアログ", "再生するファイルを選択してください。", Ok, nullptr, nullptr},
    {9, "ファイルをコピー", CopyFailedText, Ok, nullptr, nullptr},
    {10, "AVIファイル変換", CopyFailedText, Ok, nullptr, nullptr},
    {11, "ファイルを削除", CopyFailedText, Ok, nullptr, nullptr},
    {12, "ファイルをコピー", OverwriteText, Yes, No, Cancel},
    {13, "AVIファイル変換", OverwriteText, Yes, No, Cancel},
    {14, "ファイルをコピー", OverwriteFailedText, Ok, nullptr, nullptr},
    {15, "AVIファイル変換", OverwriteFailedText, Ok, nullptr, nullptr},
    {16, "確認", "選択したファイルを削除しますか。", Yes, No, nullptr},
    {17, "エラー", "パスワードが違います。", Ok, nullptr, nullptr},
    {18, "エラー", "確認パスワードが違います。", Ok, nullptr, nullptr},
    {19, "ビューア設定", "パスワードを保存しました。", Ok, nullptr, nullptr},
    {20, "エラー", "既存パスワードが違います。", Ok, nullptr, nullptr},
    {21, "ダイアログ", "再生リストにファイルがありません。", Ok, nullptr, nullptr},
    {22, "ファイルを削除", "削除するファイルが選択されていません。", Ok, nullptr, nullptr},
    {23, "ファイルをコピー", "コピーするファイルが選択されていません。", Ok, nullptr, nullptr},
    {24, "ファイルをコピー", "コピーが終了しました。", Ok, nullptr, nullptr},
    {25, "ダイアログ", "ASFファイルがありません。", Ok, nullptr, nullptr},
    {26, "ダイアログ", CannotPlayText, Ok, nullptr, nullptr},
    {27, "ダイアログ", "      終了しますか。     ", Yes, Cancel, nullptr},
    {28, "本体設定", "設定ファイルが見つかりません。\nデフォルト設定を表示します。", Ok, nullptr, nullptr},
    {29, "本体設定", "アイドリング判定時間の設定値に数字を入力してください。", Ok, nullptr, nullptr},
    {30, "本体設定", "アイドリング判定時間の設定値が設定範囲を超えています。\n0～99の範囲で設定してください。", Ok,
     nullptr, nullptr},
    {31, "本体設定", "イベントファイル通知ファイル件数に数字を入力してください。", Ok, nullptr, nullptr},
    {32, "本体設定",
     "イベントファイル通知ファイル件数が設定範囲を超えています。\n0～8000の範囲で設定してください。", Ok, nullptr,
     nullptr},
    {33, "本体設定", "車速係数の小数点以下は第一位までで入力してください。", Ok, nullptr, nullptr},
    {34, "本体設定", "エンジン回転係数の小数点以下は第一位までで入力してください。", Ok, nullptr, nullptr},
    {35, "本体設定", VehicleNoText, Ok, nullptr, nullptr},
    {36, "本体設定", "車速係数の設定値が設定範囲を超えています。\n0.1～99.9の範囲で設定してください。", Ok, nullptr,
     nullptr},
    {37, "本体設定", "エンジン回転係数の設定値が設定範囲を超えています。\n0.1～99.9の範囲で設定してください。", Ok,
     nullptr, nullptr},
    {38, "本体設定", "進行方向を選択してください。", Ok, nullptr, nullptr},
    {39, "エラー", "SDカードドライブを選択してください。", Ok, nullptr, nullptr},
    {40, "ビューアシステム設定", "", Ok, nullptr, nullptr},
    {41, "ビューアシステム設定", "接点名称は8文字以内で入力してください。", Ok, nullptr, nullptr},
    {42, "AVIファイル変換", "変換するファイルが選択されていません。", Ok, nullptr, nullptr},
    {43, "AVIファイル変換", "AVIファイル変換が終了しました。", Ok, nullptr, nullptr},
    {44, "KYTシート", "記入日は半角数字で入力してください。", Ok, nullptr, nullptr},
    {45, "KYTシート", "正しい記入日を入力してください。", Ok, nullptr, nullptr},
    {46, "静止画保存", ExistingFileText, Yes, No, nullptr},
    {47, "運転診断", ExistingFileText, Yes, No, nullptr},
    {48, "運転診断", "保存が完了しました。", Ok, nullptr, nullptr},
    {49, "本体設定", VehicleNoText, Ok, nullptr, nullptr},
    {50, "エラー", "パスワードが違います。", Ok, nullptr, nullptr},
};

// Linear scan; a number not in the table, such as 1 or 51, gives nullptr.
const SDMessage* FindMessage(int no) {
  for (const SDMessage& m : Messages)
    if (m.No == no) return &m;
  return nullptr;
}

// Pixels between adjacent visible buttons.
const int ButtonGap = 30;
// Pixels added to the text label's width to get the dialog width.
const int WidthMargin = 60;

}  // namespace

TSDDlg::TSDDlg(TComponent* owner) : TForm(owner) {
  Caption = "ダイアログ";
  BorderStyle = bsToolWindow;
  BorderIcons = TBorderIcons();
  FormStyle = fsStayOnTop;
  Position = poOwnerFormCenter;
  Color = clBtnFace;
  Font->Name = "ＭＳ ゴシック";
  Font->Height = -16;
  Font->Charset = SHIFTJIS_CHARSET;
  Font->Color = clBlack;
  ClientWidth = 238;
  ClientHeight = 122;

  Line2Label = new TLabel(this);
  Line2Label->Name = "Line2Label";
  Line2Label->Parent = this;
  Line2Label->Transparent = true;
  Line2Label->Layout = tlCenter;
  Line2Label->SetBounds(27, 24, 112, 16);
  // This caption is replaced, because ResetDialog blanks it on create and FillIn sets it for each
  // message.
  Line2Label->Caption = "終了しました。";

  // Every button sits at top 84 with height 22; only Left changes later, in PlaceButtons.
  auto makeButton = [this](const char* name, int left, int width, const char* caption, int tabOrder) {
    auto* b = new TButton(this);
    b->Name = name;
    b->Parent = this;
    b->SetBounds(left, 84, width, 22);
    b->Caption = caption;
    b->TabOrder = tabOrder;
    return b;
  };
  OKSDLabel = makeButton("OKSDLabel", 35, 60, "実行", 0);
  // StopSDLabel and NGLabel start at the same Left; PlaceButtons spreads them apart before they
  // are shown.
  StopSDLabel = makeButton("StopSDLabel", 112, 79, "中止", 1);
  NGLabel = makeButton("NGLabel", 112, 79, "戻る", 2);
  OKSDLabel->OnClick = Method(this, &TSDDlg::OKSDLabelClick);
  StopSDLabel->OnClick = Method(this, &TSDDlg::StopSDLabelClick);
  NGLabel->OnClick = Method(this, &TSDDlg::NGLabelClick);

  OnCreate = Method(this, &TSDDlg::FormCreate);
  OnHide = Method(this, &TSDDlg::FormHide);
  OnClose = [this](TObject* sender, TCloseAction& action) { FormClose(sender, action); };
}

TSDDlg::~TSDDlg() = default;

void TSDDlg::FormCreate(TObject*) {
  try {
    ResetDialog();
    // FBusy starts false, so the first ShowMsg can open the dialog.
    FBusy = false;
  } catch (...) {
  }
}

void TSDDlg::FormHide(TObject*) {
  try {
    ResetDialog();
  } catch (...) {
  }
}

void TSDDlg::FormClose(TObject*, TCloseAction&) {
  try {
    ResetDialog();
  } catch (...) {
  }
}

// A nonzero ModalResult ends ShowModal with that value, which ShowMsg returns.
void TSDDlg::OKSDLabelClick(TObject*) { ModalResult = 1; }
void TSDDlg::NGLabelClick(TObject*) { ModalResult = 2; }
void TSDDlg::StopSDLabelClick(TObject*) { ModalResult = 3; }

// PlaceButtons decides which buttons to show from whether their captions are empty. A caption left
// over from the previous message would therefore bring back its button.
void TSDDlg::ResetDialog() {
  try {
    OKSDLabel->Visible = false;
    NGLabel->Visible = false;
    StopSDLabel->Visible = false;
    Line2Label->Caption = "";
    OKSDLabel->Caption = "";
    NGLabel->Caption = "";
    StopSDLabel->Caption = "";
  } catch (...) {
  }
}

void TSDDlg::FillIn(int no) {
  const SDMessage* m = FindMessage(no);
  if (!m) {
    // An unknown number still shows a dialog: its number as text and a single OK button.
    Line2Label->Caption = UnicodeString("B_no = ") + IntToStr(no);
    OKSDLabel->Caption = "OK";
    return;
  }
  // Only this message number changes Position, to centre on the screen.
  if (no == MsgWrongPassword) Position = poScreenCenter;
  Caption = m->Caption;
  UnicodeString text(m->Text);
  if (no == MsgCopyOverwrite || no == MsgConvertOverwrite) {
    // The name goes in as plain text, never as a format of its own.
    UnicodeString path = ExistFilePath ? ExistFilePath() : UnicodeString();
    // Pos is 1-based. For "ab%scd", at is 3: SubString(1, 2) gives "ab", then the file name, then
    // SubString(5, …) gives "cd". With no ExistFilePath callback the name is empty.
    int at = text.Pos(u"%s");
    text = text.SubString(1, at - 1) + ExtractFileName(path) + text.SubString(at + 2, text.Length());
  }
  Line2Label->Caption = text;
  OKSDLabel->Caption = m->Ok;
  if (m->Ng) NGLabel->Caption = m->Ng;
  if (m->Stop) StopSDLabel->Caption = m->Stop;
}

// With w = 300, a single 60-wide OK goes at (300 − 60) / 2 = 120. With a 79-wide NG: OK at (300 −
// 60 − 79 − 30) / 2 = 65, and NG at 65 + 60 + 30 = 155.
void TSDDlg::PlaceButtons() {
  int w = Width;
  bool ng = !NGLabel->Caption().IsEmpty();
  bool stop = !StopSDLabel->Caption().IsEmpty();
  if (!ng && !stop) {
    OKSDLabel->Left = (w - OKSDLabel->Width) / 2;
    OKSDLabel->Visible = true;
  } else if (ng && !stop) {
    OKSDLabel->Left = (w - OKSDLabel->Width - NGLabel->Width - ButtonGap) / 2;
    NGLabel->Left = OKSDLabel->Left + OKSDLabel->Width + ButtonGap;
    OKSDLabel->Visible = true;
    NGLabel->Visible = true;
  } else {
    OKSDLabel->Left = (w - OKSDLabel->Width - NGLabel->Width - 2 * ButtonGap - StopSDLabel->Width) / 2;
    NGLabel->Left = OKSDLabel->Left + OKSDLabel->Width + ButtonGap;
    StopSDLabel->Left = NGLabel->Left + NGLabel->Width + ButtonGap;
    OKSDLabel->Visible = true;
    NGLabel->Visible = true;
    StopSDLabel->Visible = true;
  }
}

int TSDDlg::ShowMsg(int no) {
  try {
    FillIn(no);
    // Width follows the text, so a label 200 pixels wide gives a 260-pixel dialog.
    Width = Line2Label->Width + WidthMargin;
    PlaceButtons();
    if (FBusy) {
      // A message asked for while another shows: both end with 2.
      ModalResult = 2;
      return 2;
    }
    FBusy = true;
    // The guard clears FBusy when ShowModal returns or throws, so a later message can open.
    struct Clear {
      bool& busy;
      ~Clear() { busy = false; }
    } clear{FBusy};
    return ShowModal();
  } catch (...) {
    // Any failure counts as 2, the same as the NG button.
    return 2;
  }
}
