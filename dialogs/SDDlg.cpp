/*
 * Shows one modal message picked by number from a fixed table. FillIn copies the entry's caption,
 * text and button captions into the form, ShowMsg sizes the form from the text, PlaceButtons
 * centres the buttons whose captions are not empty, and ShowModal returns the ModalResult the
 * clicked button set. ResetDialog runs on create, hide and close: it hides the buttons and empties
 * every caption, and that emptiness is how PlaceButtons knows which buttons a message uses. FBusy
 * is set for as long as a ShowModal runs, and a call that finds it set ends the shown message with
 * 2 instead of opening a second one.
 */
#include "dialogs/SDDlg.h"

#include <rtl/SysUtils.h>

// Starts null; ShowMsg is reached through this pointer, so it must hold a constructed dialog
// first.
TSDDlg* SDDlg = nullptr;

namespace {

// One numbered message: caption, text (LF between two lines), and the captions
// of OKSDLabel, NGLabel and StopSDLabel (nullptr: the button stays hidden).
struct SDMessage {
  // Matches the Msg constants of the header; FindMessage looks entries up by this value.
  int No;
  const char16_t* Caption;
  const char16_t* Text;
  // Non-null in every entry, so OKSDLabel shows for every message.
  const char16_t* Ok;
  const char16_t* Ng;
  // Set only in entries that also set Ng (12 and 13), so PlaceButtons never sees Stop without Ng
  // from this table.
  const char16_t* Stop;
};

const char16_t* const CopyFailedText =
    u"ファイルのコピーが失敗しました。指定パスが読取専用か、\nディスクが一杯かを確かめください！";
// Holds exactly one %s, which FillIn replaces with the file name as plain text.
const char16_t* const OverwriteText = u"既存ファイル(%s)があります。\n上書きしますか。";
const char16_t* const OverwriteFailedText =
    u"ファイルの上書きが失敗しました！\n指定ファイルが読取専用かを確かめください。";
const char16_t* const CannotPlayText = u"ファイルを再生できません。";
const char16_t* const VehicleNoText = u"車両番号は8桁の英数字（大文字）を入力してください。";
const char16_t* const ExistingFileText = u"既存ファイルがあります。\n上書きしますか。";

const char16_t* const Ok = u"確認";
const char16_t* const Yes = u"はい";
const char16_t* const No = u"いいえ";
const char16_t* const Cancel = u"キャンセル";

// Numbers 2 to 50 each appear once; lookup is by No, not by position, so order does not matter.
const SDMessage Messages[] = {
    {2, u"静止画保存", u"静止画を保存しました。", Ok, nullptr, nullptr},
    {3, u"静止画保存", u"静止画保存が失敗しました。", Ok, nullptr, nullptr},
    {4, u"ダイアログ", u"印刷が完了しました。", Ok, nullptr, nullptr},
    {5, u"ダイアログ", u"印刷が失敗しました。", Ok, nullptr, nullptr},
    {6, u"ダイアログ", CannotPlayText, Ok, nullptr, nullptr},
    {7, u"ダイアログ", CannotPlayText, Ok, nullptr, nullptr},
    {8, u"ダイアログ", u"再生するファイルを選択してください。", Ok, nullptr, nullptr},
    {9, u"ファイルをコピー", CopyFailedText, Ok, nullptr, nullptr},
    {10, u"AVIファイル変換", CopyFailedText, Ok, nullptr, nullptr},
    {11, u"ファイルを削除", CopyFailedText, Ok, nullptr, nullptr},
    {12, u"ファイルをコピー", OverwriteText, Yes, No, Cancel},
    {13, u"AVIファイル変換", OverwriteText, Yes, No, Cancel},
    {14, u"ファイルをコピー", OverwriteFailedText, Ok, nullptr, nullptr},
    {15, u"AVIファイル変換", OverwriteFailedText, Ok, nullptr, nullptr},
    {16, u"確認", u"選択したファイルを削除しますか。", Yes, No, nullptr},
    {17, u"エラー", u"パスワードが違います。", Ok, nullptr, nullptr},
    {18, u"エラー", u"確認パスワードが違います。", Ok, nullptr, nullptr},
    {19, u"ビューア設定", u"パスワードを保存しました。", Ok, nullptr, nullptr},
    {20, u"エラー", u"既存パスワードが違います。", Ok, nullptr, nullptr},
    {21, u"ダイアログ", u"再生リストにファイルがありません。", Ok, nullptr, nullptr},
    {22, u"ファイルを削除", u"削除するファイルが選択されていません。", Ok, nullptr, nullptr},
    {23, u"ファイルをコピー", u"コピーするファイルが選択されていません。", Ok, nullptr, nullptr},
    {24, u"ファイルをコピー", u"コピーが終了しました。", Ok, nullptr, nullptr},
    {25, u"ダイアログ", u"ASFファイルがありません。", Ok, nullptr, nullptr},
    {26, u"ダイアログ", CannotPlayText, Ok, nullptr, nullptr},
    {27, u"ダイアログ", u"      終了しますか。     ", Yes, Cancel, nullptr},
    {28, u"本体設定", u"設定ファイルが見つかりません。\nデフォルト設定を表示します。", Ok, nullptr, nullptr},
    {29, u"本体設定", u"アイドリング判定時間の設定値に数字を入力してください。", Ok, nullptr, nullptr},
    {30, u"本体設定", u"アイドリング判定時間の設定値が設定範囲を超えています。\n0～99の範囲で設定してください。", Ok,
     nullptr, nullptr},
    {31, u"本体設定", u"イベントファイル通知ファイル件数に数字を入力してください。", Ok, nullptr, nullptr},
    {32, u"本体設定", u"イベントファイル通知ファイル件数が設定範囲を超えています。\n0～8000の範囲で設定してください。",
     Ok, nullptr, nullptr},
    {33, u"本体設定", u"車速係数の小数点以下は第一位までで入力してください。", Ok, nullptr, nullptr},
    {34, u"本体設定", u"エンジン回転係数の小数点以下は第一位までで入力してください。", Ok, nullptr, nullptr},
    {35, u"本体設定", VehicleNoText, Ok, nullptr, nullptr},
    {36, u"本体設定", u"車速係数の設定値が設定範囲を超えています。\n0.1～99.9の範囲で設定してください。", Ok, nullptr,
     nullptr},
    {37, u"本体設定", u"エンジン回転係数の設定値が設定範囲を超えています。\n0.1～99.9の範囲で設定してください。", Ok,
     nullptr, nullptr},
    {38, u"本体設定", u"進行方向を選択してください。", Ok, nullptr, nullptr},
    {39, u"エラー", u"SDカードドライブを選択してください。", Ok, nullptr, nullptr},
    {40, u"ビューアシステム設定", u"", Ok, nullptr, nullptr},
    {41, u"ビューアシステム設定", u"接点名称は8文字以内で入力してください。", Ok, nullptr, nullptr},
    {42, u"AVIファイル変換", u"変換するファイルが選択されていません。", Ok, nullptr, nullptr},
    {43, u"AVIファイル変換", u"AVIファイル変換が終了しました。", Ok, nullptr, nullptr},
    {44, u"KYTシート", u"記入日は半角数字で入力してください。", Ok, nullptr, nullptr},
    {45, u"KYTシート", u"正しい記入日を入力してください。", Ok, nullptr, nullptr},
    {46, u"静止画保存", ExistingFileText, Yes, No, nullptr},
    {47, u"運転診断", ExistingFileText, Yes, No, nullptr},
    {48, u"運転診断", u"保存が完了しました。", Ok, nullptr, nullptr},
    {49, u"本体設定", VehicleNoText, Ok, nullptr, nullptr},
    {50, u"エラー", u"パスワードが違います。", Ok, nullptr, nullptr},
};

// Linear scan. A number with no entry (0, 1, 51 and so on) gives nullptr.
const SDMessage* FindMessage(int no) {
  for (const SDMessage& m : Messages)
    if (m.No == no) return &m;
  return nullptr;
}

// Pixels between two neighbouring buttons, and pixels added to the label's width to get the form's
// width.
const int ButtonGap = 30;
const int WidthMargin = 60;

}  // namespace

TSDDlg::TSDDlg(TComponent* owner) : TForm(owner) {
  Caption = u"ダイアログ";
  BorderStyle = bsToolWindow;
  BorderIcons = TBorderIcons();
  FormStyle = fsStayOnTop;
  Position = poOwnerFormCenter;
  Color = clBtnFace;
  Font->Name = u"ＭＳ ゴシック";
  Font->Height = -16;
  Font->Charset = SHIFTJIS_CHARSET;
  Font->Color = clBlack;
  ClientWidth = 238;
  ClientHeight = 122;

  // The only text control; the message text, with any line break, goes here.
  Line2Label = new TLabel(this);
  Line2Label->Name = "Line2Label";
  Line2Label->Parent = this;
  Line2Label->Transparent = true;
  Line2Label->Layout = tlCenter;
  Line2Label->SetBounds(27, 24, 112, 16);
  Line2Label->Caption = u"終了しました。";

  // All buttons share top 84 and height 22; their Left values here are overwritten by PlaceButtons
  // before each show.
  auto makeButton = [this](const char* name, int left, int width, const char16_t* caption, int tabOrder) {
    auto* b = new TButton(this);
    b->Name = name;
    b->Parent = this;
    b->SetBounds(left, 84, width, 22);
    b->Caption = caption;
    b->TabOrder = tabOrder;
    return b;
  };
  OKSDLabel = makeButton("OKSDLabel", 35, 60, u"実行", 0);
  StopSDLabel = makeButton("StopSDLabel", 112, 79, u"中止", 1);
  NGLabel = makeButton("NGLabel", 112, 79, u"戻る", 2);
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

// A non-zero ModalResult ends the running ShowModal, which returns this value: 1 for the first
// button, 2 for the second, 3 for the third.
void TSDDlg::OKSDLabelClick(TObject*) { ModalResult = 1; }
void TSDDlg::NGLabelClick(TObject*) { ModalResult = 2; }
void TSDDlg::StopSDLabelClick(TObject*) { ModalResult = 3; }

// Emptying the captions matters: FillIn sets NG and Stop captions only when the entry has them, so
// without this a Yes/No/Cancel message would leave stale buttons for the next one-button message.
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
    // An unknown number still shows something: its number and one OK button. The form caption
    // keeps whatever it had.
    Line2Label->Caption = UnicodeString("B_no = ") + IntToStr(no);
    OKSDLabel->Caption = "OK";
    return;
  }
  if (no == MsgWrongPassword) Position = poScreenCenter;
  Caption = m->Caption;
  UnicodeString text(m->Text);
  // Example: path "D:\rec\0001.asf" makes the text 既存ファイル(0001.asf)があります。 on the first line. With
  // ExistFilePath unset, the brackets stay empty.
  if (no == MsgCopyOverwrite || no == MsgConvertOverwrite) {
    // The name goes in as plain text, never as a format of its own.
    UnicodeString path = ExistFilePath ? ExistFilePath() : UnicodeString();
    int at = text.Pos(u"%s");
    // Pos is 1-based, so the SubString(1, at - 1) call takes everything before "%s", and at + 2
    // skips its two characters; SubString clips the over-long count to the end.
    text = text.SubString(1, at - 1) + ExtractFileName(path) + text.SubString(at + 2, text.Length());
  }
  Line2Label->Caption = text;
  OKSDLabel->Caption = m->Ok;
  // Left empty when the entry has none, which depends on ResetDialog having run since the last
  // message.
  if (m->Ng) NGLabel->Caption = m->Ng;
  if (m->Stop) StopSDLabel->Caption = m->Stop;
}

void TSDDlg::PlaceButtons() {
  // Uses the form's outer Width as ShowMsg just set it. Example with Width 300, OK 60, NG 79, Stop
  // 79: one button gives Left 120; two give OK 65 and NG 155; three give OK 11, NG 101, Stop 210.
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
    // Example: a label 240 pixels wide after FillIn gives a form 300 wide, which PlaceButtons then
    // centres in.
    Width = Line2Label->Width + WidthMargin;
    PlaceButtons();
    // FillIn and PlaceButtons have already run on the form that is showing, and setting
    // ModalResult here ends that outer ShowModal.
    if (FBusy) {
      // A message asked for while another shows: both end with 2.
      ModalResult = 2;
      return 2;
    }
    FBusy = true;
    // The guard clears FBusy however ShowModal ends, including by an exception, which the catch
    // below turns into 2.
    struct Clear {
      bool& busy;
      ~Clear() { busy = false; }
    } clear{FBusy};
    return ShowModal();
  } catch (...) {
    return 2;
  }
}
