// Edit boxes and memos.
#include <vcl/StdCtrls.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

#include <rtl/Exception.h>
#include <rtl/SysUtils.h>
#include <vcl/Forms.h>

#include "Internal.h"

using vcl_detail::FromCrLf;
using vcl_detail::FromQ;
using vcl_detail::HAlign;
using vcl_detail::MakeWidget;
using vcl_detail::ToCrLf;
using vcl_detail::ToQ;

// ---------------------------------------------------------------------------
// TEdit

TEdit::TEdit(TComponent* AOwner) : TWinControl(AOwner, MakeWidget<QLineEdit>(this)) {
  // The lambda runs on every textChanged, but ApplyText blocks the widget's signals, so in
  // practice only the user's typing reaches UserEdited, and only while EventsAllowed() is true.
  auto* e = static_cast<QLineEdit*>(widget_);
  e->setFocusPolicy(Qt::StrongFocus);
  QObject::connect(e, &QLineEdit::textChanged, [this](const QString& t) {
    if (EventsAllowed()) UserEdited(FromQ(t));
  });
  SetBounds(0, 0, 121, 21);
  ApplyFontToWidget();
}

void TEdit::UserEdited(const String& text) {
  // An edit is refused only when it makes the text longer than maxLength_. For example, with a
  // limit of 5 and "abcde" stored, typing "x" at the end gives 6 characters and is undone. Text
  // that is already too long because it was set from code can still be shortened.
  if (maxLength_ > 0 && text.Length() > maxLength_ && text.Length() > GetText().Length()) {
    // Typing past the limit is refused; text set from code may be longer.
    auto* e = static_cast<QLineEdit*>(widget_);
    // Moves the cursor back by the number of characters the refused edit added. In the example
    // above the cursor is at 6, so pos is 6 - 1 = 5.
    int pos = e->cursorPosition() - (text.Length() - GetText().Length());
    {
      // Without the blocker, restoring the old text would emit textChanged and re-enter
      // UserEdited.
      QSignalBlocker block(e);
      e->setText(ToQ(GetText()));
    }
    // pos can go below zero when more characters were added than sit before the cursor.
    e->setCursorPosition(std::max(pos, 0));
    return;
  }
  // modified_ is set only for accepted edits coming from the widget, never for text set from code.
  modified_ = true;
  SetTextFromWidget(text);
}

// Pushes the stored text into the widget with its signals blocked, so the change is not taken for
// a user edit. qobject_cast yields null when widget_ is not a QLineEdit.
void TEdit::ApplyText() {
  auto* e = qobject_cast<QLineEdit*>(widget_);
  if (!e) return;
  QSignalBlocker block(e);
  e->setText(ToQ(GetText()));
}

void TEdit::TextChanged() {
  if (OnChange) Fire([&] { OnChange(this); });
}

void TEdit::ColorChanged() {
  if (!widget_) return;
  QPalette pal = widget_->palette();
  // clBtnFace is shown as clWindow, so the default control colour still gives an editing
  // background.
  pal.setColor(QPalette::Base, vcl_qt::ToQColor(GetColor() == clBtnFace ? clWindow : GetColor()));
  widget_->setPalette(pal);
}

// If the base handler consumes the key, it is passed on unchanged. Otherwise the key is converted
// in place, so the caller inserts the upper- or lower-case character. Only typed keys pass through
// here.
bool TEdit::DoKeyPress(char16_t& key) {
  if (TWinControl::DoKeyPress(key)) return true;
  if (charCase_ == ecUpperCase) key = QChar(key).toUpper().unicode();
  if (charCase_ == ecLowerCase) key = QChar(key).toLower().unicode();
  return false;
}

void TEdit::DoEnter() {
  TWinControl::DoEnter();
  if (autoSelect_)
    if (auto* e = qobject_cast<QLineEdit*>(widget_)) e->selectAll();
}

// Negative values become 0, which UserEdited treats as no limit. The limit is enforced in
// UserEdited, not by the QLineEdit.
void TEdit::SetMaxLength(int v) { maxLength_ = std::max(v, 0); }

void TEdit::SetPasswordChar(char16_t c) {
  passwordChar_ = c;
  auto* e = qobject_cast<QLineEdit*>(widget_);
  if (!e) return;
  // A zero character means no masking, and clearing it also empties the widget's whole style
  // sheet.
  if (c == 0) {
    e->setEchoMode(QLineEdit::Normal);
    e->setStyleSheet(QString());
  } else {
    e->setEchoMode(QLineEdit::Password);
    // The style-sheet property takes the character as its numeric code.
    e->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: %1; }").arg(static_cast<int>(c)));
  }
}

void TEdit::SetReadOnly(bool v) {
  readOnly_ = v;
  if (auto* e = qobject_cast<QLineEdit*>(widget_)) e->setReadOnly(v);
}

void TEdit::SetNumbersOnly(bool v) {
  numbersOnly_ = v;
  auto* e = qobject_cast<QLineEdit*>(widget_);
  if (!e) return;
  if (v)
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
  else
    e->setValidator(nullptr);
}

// Changing the case also rewrites the text already present, through SetText.
void TEdit::SetCharCase(TEditCharCase v) {
  charCase_ = v;
  if (v == ecUpperCase) SetText(GetText().UpperCase());
  if (v == ecLowerCase) SetText(GetText().LowerCase());
}

void TEdit::SetAlignment(TAlignment v) {
  alignment_ = v;
  if (auto* e = qobject_cast<QLineEdit*>(widget_)) e->setAlignment(HAlign(v) | Qt::AlignVCenter);
}

void TEdit::SetTextHint(const String& hint) {
  textHint_ = hint;
  if (auto* e = qobject_cast<QLineEdit*>(widget_)) e->setPlaceholderText(ToQ(hint));
}

void TEdit::SetBorderStyle(TBorderStyle v) {
  borderStyle_ = v;
  if (auto* e = qobject_cast<QLineEdit*>(widget_)) e->setFrame(v != bsNone);
}

int TEdit::GetSelStart() const {
  auto* e = qobject_cast<QLineEdit*>(widget_);
  if (!e) return 0;
  // When nothing is selected, the start is the cursor position.
  return e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
}
void TEdit::SetSelStart(int v) {
  if (auto* e = qobject_cast<QLineEdit*>(widget_)) e->setCursorPosition(v);
}
int TEdit::GetSelLength() const {
  auto* e = qobject_cast<QLineEdit*>(widget_);
  return e ? static_cast<int>(e->selectedText().size()) : 0;
}
// The selection is anchored at GetSelStart() and extends v characters from there.
void TEdit::SetSelLength(int v) {
  auto* e = qobject_cast<QLineEdit*>(widget_);
  if (!e) return;
  int start = GetSelStart();
  e->setSelection(start, v);
}
String TEdit::GetSelText() const {
  auto* e = qobject_cast<QLineEdit*>(widget_);
  return e ? FromQ(e->selectedText()) : String();
}
void TEdit::SetSelText(const String& s) {
  // QLineEdit::insert replaces any selected text with s.
  if (auto* e = qobject_cast<QLineEdit*>(widget_)) e->insert(ToQ(s));
}
void TEdit::SelectAll() {
  if (auto* e = qobject_cast<QLineEdit*>(widget_)) e->selectAll();
}
void TEdit::ClearSelection() {
  if (auto* e = qobject_cast<QLineEdit*>(widget_)) e->del();
}

// ---------------------------------------------------------------------------
// TMemo

namespace {
// Wraps QPlainTextEdit in ControlWidget, tied to the owning memo.
class MemoWidget : public vcl_qt::ControlWidget<QPlainTextEdit> {
 public:
  explicit MemoWidget(TMemo* memo) : ControlWidget<QPlainTextEdit>(memo) {}
};
}  // namespace

// The comma expression makes sure the application exists before the widget is constructed.
TMemo::TMemo(TComponent* AOwner)
    : TWinControl(AOwner, (vcl_qt::EnsureApplication(), new MemoWidget(this))),
      lines_(std::make_unique<TMemoStrings>(this)) {
  auto* e = static_cast<QPlainTextEdit*>(widget_);
  e->setFocusPolicy(Qt::StrongFocus);
  // Tab moves focus instead of inserting a tab character.
  e->setTabChangesFocus(true);
  e->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // Both scroll bars start hidden; SetScrollBars can turn them on.
  e->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QObject::connect(e, &QPlainTextEdit::textChanged, [this] {
    if (EventsAllowed()) UserEdited();
  });
  SetBounds(0, 0, 185, 89);
  ApplyFontToWidget();
}

TMemo::~TMemo() = default;

void TMemo::UserEdited() {
  auto* e = static_cast<QPlainTextEdit*>(widget_);
  // The widget separates lines with '\n', while the stored text uses CRLF. The comparison is
  // therefore made in CRLF units, where each line break counts 2 toward maxLength_.
  String text = ToCrLf(e->toPlainText());
  if (maxLength_ > 0 && text.Length() > maxLength_ && text.Length() > GetText().Length()) {
    // Over the limit: the edit is refused, as the edit control does.
    QTextCursor cursor = e->textCursor();
    int pos = cursor.position();
    // For example, with "ab" stored, a limit of 2, and "c" typed at the end: text is 3 long, pos
    // is 3 and excess is 1, so the cursor returns to 2.
    int excess = text.Length() - GetText().Length();
    {
      QSignalBlocker block(e);
      e->setPlainText(FromCrLf(GetText()));
    }
    cursor = e->textCursor();
    // pos is a widget position, while excess is counted in CRLF units. The result is clamped to
    // the valid range, and characterCount() includes the document's final paragraph separator,
    // hence the - 1.
    cursor.setPosition(std::clamp(pos - excess, 0, static_cast<int>(e->document()->characterCount() - 1)));
    e->setTextCursor(cursor);
    return;
  }
  modified_ = true;
  SetTextFromWidget(text);
}

void TMemo::ApplyText() {
  auto* e = qobject_cast<QPlainTextEdit*>(widget_);
  if (!e) return;
  QSignalBlocker block(e);
  e->setPlainText(FromCrLf(GetText()));
}

void TMemo::TextChanged() {
  if (OnChange) Fire([&] { OnChange(this); });
}

void TMemo::ColorChanged() {
  if (!widget_) return;
  QPalette pal = widget_->palette();
  pal.setColor(QPalette::Base, vcl_qt::ToQColor(GetColor() == clBtnFace ? clWindow : GetColor()));
  widget_->setPalette(pal);
}

bool TMemo::DoKeyPress(char16_t& key) {
  if (TWinControl::DoKeyPress(key)) return true;
  // Enter is swallowed when wantReturns_ is false.
  if (key == u'\r' && !wantReturns_) return true;
  return false;
}

void TMemo::SetScrollBars(TScrollStyle v) {
  scrollBars_ = v;
  auto* e = qobject_cast<QPlainTextEdit*>(widget_);
  if (!e) return;
  bool h = v == ssHorizontal || v == ssBoth, vert = v == ssVertical || v == ssBoth;
  e->setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  e->setVerticalScrollBarPolicy(vert ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  // A horizontal scroll bar switches wrapping off. wordWrap_ stays true, so the flag and the
  // widget can disagree.
  if (h && wordWrap_) e->setLineWrapMode(QPlainTextEdit::NoWrap);
}

void TMemo::SetWordWrap(bool v) {
  wordWrap_ = v;
  if (auto* e = qobject_cast<QPlainTextEdit*>(widget_))
    e->setLineWrapMode(v ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void TMemo::SetReadOnly(bool v) {
  readOnly_ = v;
  if (auto* e = qobject_cast<QPlainTextEdit*>(widget_)) e->setReadOnly(v);
}

void TMemo::SetAlignment(TAlignment v) {
  alignment_ = v;
  auto* e = qobject_cast<QPlainTextEdit*>(widget_);
  if (!e) return;
  // Alignment is applied through the document's default text option, so it affects all of its
  // text.
  QTextOption option = e->document()->defaultTextOption();
  option.setAlignment(HAlign(v));
  e->document()->setDefaultTextOption(option);
}

int TMemo::GetSelStart() const {
  auto* e = qobject_cast<QPlainTextEdit*>(widget_);
  if (!e) return 0;
  // Positions count a line break as two characters, as the edit control does.
  QTextCursor c = e->textCursor();
  int pos = c.selectionStart();
  // The block number equals the number of '\n' before pos. In "ab\ncd", 'd' is at widget position
  // 4 in block 1, so the result is 5, its index in "ab\r\ncd".
  int breaks = e->document()->findBlock(pos).blockNumber();
  return pos + breaks;
}
void TMemo::SetSelStart(int v) {
  auto* e = qobject_cast<QPlainTextEdit*>(widget_);
  if (!e) return;
  QString text = e->toPlainText();
  int pos = 0, count = 0;
  // Walks the widget text, counting '\n' as 2, until v CRLF units are reached. For v = 4 on
  // "ab\ncd", the loop stops at pos 3, on 'c'. A v that falls between CR and LF lands after the
  // break, and a v past the end stops at the text's end.
  while (pos < text.size() && count < v) {
    count += text[pos] == u'\n' ? 2 : 1;
    ++pos;
  }
  QTextCursor c = e->textCursor();
  c.setPosition(pos);
  e->setTextCursor(c);
}
int TMemo::GetSelLength() const {
  auto* e = qobject_cast<QPlainTextEdit*>(widget_);
  if (!e) return 0;
  QString selected = e->textCursor().selectedText();
  // QTextCursor::selectedText marks line breaks with U+2029, so each one adds one more unit,
  // making a break count as CRLF.
  return static_cast<int>(selected.size() + selected.count(QChar::ParagraphSeparator));
}
void TMemo::SetSelLength(int v) {
  auto* e = qobject_cast<QPlainTextEdit*>(widget_);
  if (!e) return;
  QTextCursor c = e->textCursor();
  int start = c.selectionStart();
  c.setPosition(start);
  // Extends the selection from its start by v document positions, capped at the last valid
  // position.
  c.setPosition(std::min(start + v, e->document()->characterCount() - 1), QTextCursor::KeepAnchor);
  e->setTextCursor(c);
}
void TMemo::SelectAll() {
  if (auto* e = qobject_cast<QPlainTextEdit*>(widget_)) e->selectAll();
}

std::vector<UnicodeString> TMemoStrings::Lines() const {
  std::vector<UnicodeString> lines;
  // Works on the memo's stored text, converted to '\n' breaks. Empty text yields no lines.
  QString text = FromCrLf(memo_->GetText());
  if (text.isEmpty()) return lines;
  for (const QString& line : text.split(u'\n')) lines.push_back(FromQ(line));
  // A final line break does not start another line.
  if (!lines.empty() && lines.back().IsEmpty()) lines.pop_back();
  return lines;
}

// Joins the lines with CRLF, with no break after the last one, and replaces the memo's whole text.
void TMemoStrings::SetLines(const std::vector<UnicodeString>& lines) {
  UnicodeString text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) text += UnicodeString(u"\r\n");
    text += lines[i];
  }
  memo_->SetText(text);
}

int TMemoStrings::Count() const { return static_cast<int>(Lines().size()); }

UnicodeString TMemoStrings::Strings(int index) const {
  // Each access reparses the entire text, and the index is checked against the current line count.
  auto lines = Lines();
  CheckIndex(index, static_cast<int>(lines.size()));
  return lines[static_cast<size_t>(index)];
}

void TMemoStrings::SetStrings(int index, const UnicodeString& s) {
  // Edits are done on a parsed copy and written back in full through SetLines.
  auto lines = Lines();
  CheckIndex(index, static_cast<int>(lines.size()));
  lines[static_cast<size_t>(index)] = s;
  SetLines(lines);
}

void TMemoStrings::Clear() { memo_->SetText(UnicodeString()); }

void TMemoStrings::Delete(int index) {
  auto lines = Lines();
  CheckIndex(index, static_cast<int>(lines.size()));
  lines.erase(lines.begin() + index);
  SetLines(lines);
}

void TMemoStrings::Insert(int index, const UnicodeString& s) {
  auto lines = Lines();
  // Allowing count + 1 lets index equal the count, which appends.
  CheckIndex(index, static_cast<int>(lines.size()) + 1);
  lines.insert(lines.begin() + index, s);
  SetLines(lines);
}

UnicodeString TMemoStrings::Text() const { return TStrings::Text(); }

// Sends the text through FromCrLf and back through ToCrLf, so the line breaks FromCrLf produces
// are stored as CRLF.
void TMemoStrings::SetText(const UnicodeString& text) { memo_->SetText(ToCrLf(FromCrLf(text))); }
