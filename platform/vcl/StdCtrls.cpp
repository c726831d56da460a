// Standard controls on Qt widgets.
#include <vcl/StdCtrls.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVariant>

#include <algorithm>

#include <rtl/Exception.h>
#include <rtl/SysUtils.h>
#include <vcl/Forms.h>

#include "Internal.h"

using vcl_detail::FromQ;
using vcl_detail::StripAccel;
using vcl_detail::ToQ;

namespace {

template <class W>
W* Make(TControl* control) {
  vcl_qt::EnsureApplication();
  return new vcl_qt::ControlWidget<W>(control);
}

Qt::Alignment HAlign(TAlignment a) {
  switch (a) {
    case taRightJustify: return Qt::AlignRight;
    case taCenter: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
  }
}

// Text as the Windows edit controls keep it: CR LF line breaks.
String ToCrLf(const QString& text) {
  QString t = text;
  t.replace(u"\r\n"_qs, u"\n"_qs);
  t.replace(u'\r', u'\n');
  t.replace(u"\n"_qs, u"\r\n"_qs);
  return FromQ(t);
}

QString FromCrLf(const String& text) {
  QString t = ToQ(text);
  t.replace(u"\r\n"_qs, u"\n"_qs);
  t.replace(u'\r', u'\n');
  return t;
}

class LabelWidget : public vcl_qt::ControlWidget<QWidget> {
 public:
  explicit LabelWidget(TLabel* label) : ControlWidget<QWidget>(label) {}

 protected:
  void paintEvent(QPaintEvent* e) override {
    QPainter painter(this);
    if (auto* label = static_cast<TLabel*>(Control())) label->PaintLabel(&painter);
    painter.end();
    ControlWidget<QWidget>::paintEvent(e);
  }
};

int LabelTextFlags(const TLabel* label) {
  int flags = static_cast<int>(HAlign(label->GetAlignment())) | Qt::TextExpandTabs;
  switch (label->GetLayout()) {
    case tlCenter: flags |= Qt::AlignVCenter; break;
    case tlBottom: flags |= Qt::AlignBottom; break;
    default: flags |= Qt::AlignTop; break;
  }
  if (label->GetWordWrap()) flags |= Qt::TextWordWrap;
  return flags;
}

QString LabelText(const TLabel* label) {
  QString t = FromCrLf(label->GetCaption());
  return label->GetShowAccelChar() ? StripAccel(t) : t;
}

}  // namespace

// ---------------------------------------------------------------------------
// TLabel

TLabel::TLabel(TComponent* AOwner) : TGraphicControl(AOwner, (vcl_qt::EnsureApplication(), new LabelWidget(this))) {
  SetParentColor(true);
  SetBounds(0, 0, 65, 17);
  ApplyFontToWidget();
}

TLabel::~TLabel() = default;

void TLabel::PaintLabel(void* p) {
  auto* painter = static_cast<QPainter*>(p);
  QRect r(0, 0, GetWidth(), GetHeight());
  if (!transparent_ && GetColor() != clNone) painter->fillRect(r, vcl_qt::ToQColor(GetColor()));
  painter->setFont(vcl_qt::ToQFont(GetFont()));
  painter->setPen(GetEnabled() ? vcl_qt::ToQColor(GetFont()->GetColor()) : vcl_qt::ToQColor(clGrayText));
  painter->setRenderHint(QPainter::TextAntialiasing, true);
  painter->drawText(r, LabelTextFlags(this), LabelText(this));
}

void TLabel::AdjustBounds() {
  QFontMetrics fm(vcl_qt::ToQFont(GetFont()));
  QString text = LabelText(this);
  if (text.isEmpty()) text = QStringLiteral(" ");
  int flags = LabelTextFlags(this) & ~(Qt::AlignVCenter | Qt::AlignBottom | Qt::AlignRight | Qt::AlignHCenter);
  QRect bounds = wordWrap_ ? fm.boundingRect(QRect(0, 0, std::max(GetWidth(), 1), 100000), flags, text)
                           : fm.boundingRect(QRect(0, 0, 0, 0), flags, text);
  int w = wordWrap_ ? GetWidth() : bounds.width();
  int h = bounds.height();
  int left = GetLeft();
  if (alignment_ == taRightJustify && !wordWrap_) left = GetLeft() + GetWidth() - w;
  SetBounds(left, GetTop(), w, h);
}

void TLabel::TextChanged() {
  if (autoSize_) AdjustBounds();
  Invalidate();
}

void TLabel::FontChanged() {
  if (autoSize_) AdjustBounds();
  Invalidate();
}

void TLabel::SetAutoSize(bool v) {
  autoSize_ = v;
  if (v) AdjustBounds();
}
void TLabel::SetAlignment(TAlignment v) {
  alignment_ = v;
  Invalidate();
}
void TLabel::SetLayout(TTextLayout v) {
  layout_ = v;
  Invalidate();
}
void TLabel::SetWordWrap(bool v) {
  wordWrap_ = v;
  if (autoSize_) AdjustBounds();
  Invalidate();
}
void TLabel::SetTransparent(bool v) {
  transparent_ = v;
  Invalidate();
}
void TLabel::SetShowAccelChar(bool v) {
  showAccelChar_ = v;
  if (autoSize_) AdjustBounds();
  Invalidate();
}

// ---------------------------------------------------------------------------
// Buttons

void TButtonControl::ApplyText() {
  if (auto* b = qobject_cast<QAbstractButton*>(widget_)) b->setText(ToQ(GetText()));
}

void TButtonControl::FontChanged() { TWinControl::FontChanged(); }

TButton::TButton(TComponent* AOwner) : TButton(AOwner, Make<QPushButton>(this)) {}

TButton::TButton(TComponent* AOwner, QWidget* widget) : TButtonControl(AOwner, widget) {
  auto* b = static_cast<QPushButton*>(widget_);
  b->setAutoDefault(false);
  b->setFocusPolicy(Qt::StrongFocus);
  QObject::connect(b, &QPushButton::clicked, [this] {
    if (EventsAllowed()) Click();
  });
  SetBounds(0, 0, 75, 25);
  ApplyFontToWidget();
}

void TButton::Click() {
  if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(modalResult_);
  TButtonControl::Click();
}

void TButton::SetDefault(bool v) {
  default_ = v;
  if (auto* b = qobject_cast<QPushButton*>(widget_)) b->setDefault(v);
}

TCheckBox::TCheckBox(TComponent* AOwner) : TButtonControl(AOwner, Make<QCheckBox>(this)) {
  auto* b = static_cast<QCheckBox*>(widget_);
  b->setFocusPolicy(Qt::StrongFocus);
  QObject::connect(b, &QCheckBox::clicked, [this] {
    if (EventsAllowed()) UserToggled();
  });
  SetBounds(0, 0, 97, 17);
  ApplyFontToWidget();
}

void TCheckBox::UserToggled() {
  auto* b = static_cast<QCheckBox*>(widget_);
  TCheckBoxState next;
  switch (b->checkState()) {
    case Qt::Checked: next = cbChecked; break;
    case Qt::PartiallyChecked: next = cbGrayed; break;
    default: next = cbUnchecked; break;
  }
  if (next == state_) return;
  state_ = next;
  Click();
}

void TCheckBox::SetState(TCheckBoxState state) {
  if (state == cbGrayed && !allowGrayed_) state = cbUnchecked;
  if (state == state_) return;
  state_ = state;
  if (auto* b = qobject_cast<QCheckBox*>(widget_)) {
    QSignalBlocker block(b);
    b->setCheckState(state == cbChecked ? Qt::Checked : state == cbGrayed ? Qt::PartiallyChecked : Qt::Unchecked);
  }
  Click();
}

void TCheckBox::SetAllowGrayed(bool v) {
  allowGrayed_ = v;
  if (auto* b = qobject_cast<QCheckBox*>(widget_)) b->setTristate(v);
}

void TCheckBox::SetAlignment(TAlignment v) {
  alignment_ = v;
  if (widget_) widget_->setLayoutDirection(v == taLeftJustify ? Qt::RightToLeft : Qt::LeftToRight);
}

TRadioButton::TRadioButton(TComponent* AOwner) : TButtonControl(AOwner, Make<QRadioButton>(this)) {
  auto* b = static_cast<QRadioButton*>(widget_);
  b->setFocusPolicy(Qt::StrongFocus);
  QObject::connect(b, &QRadioButton::clicked, [this] {
    if (EventsAllowed()) UserClicked();
  });
  SetBounds(0, 0, 113, 17);
  ApplyFontToWidget();
}

void TRadioButton::TurnSiblingsOff() {
  if (!GetParent()) return;
  for (int i = 0; i < GetParent()->GetControlCount(); ++i) {
    auto* r = dynamic_cast<TRadioButton*>(GetParent()->GetControls(i));
    if (r && r != this && r->checked_) {
      r->checked_ = false;
      if (auto* b = qobject_cast<QRadioButton*>(r->QtWidget())) {
        QSignalBlocker block(b);
        b->setAutoExclusive(false);
        b->setChecked(false);
        b->setAutoExclusive(true);
      }
    }
  }
}

void TRadioButton::UserClicked() {
  auto* b = static_cast<QRadioButton*>(widget_);
  if (!b->isChecked() || checked_) {
    // Qt keeps it checked; the class library ignores a click on the checked one.
    return;
  }
  TurnSiblingsOff();
  checked_ = true;
  SetTabStop(true);
  Click();
}

void TRadioButton::SetChecked(bool v) {
  if (v == checked_) return;
  checked_ = v;
  if (auto* b = qobject_cast<QRadioButton*>(widget_)) {
    QSignalBlocker block(b);
    b->setAutoExclusive(false);
    b->setChecked(v);
    b->setAutoExclusive(true);
  }
  if (v) {
    TurnSiblingsOff();
    Click();
  }
}

void TRadioButton::SetAlignment(TAlignment v) {
  alignment_ = v;
  if (widget_) widget_->setLayoutDirection(v == taLeftJustify ? Qt::RightToLeft : Qt::LeftToRight);
}

// ---------------------------------------------------------------------------
// TEdit

TEdit::TEdit(TComponent* AOwner) : TWinControl(AOwner, Make<QLineEdit>(this)) {
  auto* e = static_cast<QLineEdit*>(widget_);
  e->setFocusPolicy(Qt::StrongFocus);
  QObject::connect(e, &QLineEdit::textChanged, [this](const QString& t) {
    if (EventsAllowed()) UserEdited(FromQ(t));
  });
  SetBounds(0, 0, 121, 21);
  ApplyFontToWidget();
}

void TEdit::UserEdited(const String& text) {
  modified_ = true;
  SetTextFromWidget(text);
}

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
  pal.setColor(QPalette::Base, vcl_qt::ToQColor(GetColor() == clBtnFace ? clWindow : GetColor()));
  widget_->setPalette(pal);
}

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

void TEdit::SetMaxLength(int v) {
  maxLength_ = std::max(v, 0);
  if (auto* e = qobject_cast<QLineEdit*>(widget_)) e->setMaxLength(maxLength_ > 0 ? maxLength_ : 32767);
}

void TEdit::SetPasswordChar(char16_t c) {
  passwordChar_ = c;
  auto* e = qobject_cast<QLineEdit*>(widget_);
  if (!e) return;
  if (c == 0) {
    e->setEchoMode(QLineEdit::Normal);
    e->setStyleSheet(QString());
  } else {
    e->setEchoMode(QLineEdit::Password);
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
  return e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
}
void TEdit::SetSelStart(int v) {
  if (auto* e = qobject_cast<QLineEdit*>(widget_)) e->setCursorPosition(v);
}
int TEdit::GetSelLength() const {
  auto* e = qobject_cast<QLineEdit*>(widget_);
  return e ? static_cast<int>(e->selectedText().size()) : 0;
}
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
class MemoWidget : public vcl_qt::ControlWidget<QPlainTextEdit> {
 public:
  explicit MemoWidget(TMemo* memo) : ControlWidget<QPlainTextEdit>(memo) {}
};
}  // namespace

TMemo::TMemo(TComponent* AOwner)
    : TWinControl(AOwner, (vcl_qt::EnsureApplication(), new MemoWidget(this))),
      lines_(std::make_unique<TMemoStrings>(this)) {
  auto* e = static_cast<QPlainTextEdit*>(widget_);
  e->setFocusPolicy(Qt::StrongFocus);
  e->setTabChangesFocus(true);
  e->setLineWrapMode(QPlainTextEdit::WidgetWidth);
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
  String text = ToCrLf(e->toPlainText());
  if (maxLength_ > 0 && text.Length() > maxLength_ && text.Length() > GetText().Length()) {
    // Over the limit: the edit is refused, as the edit control does.
    QTextCursor cursor = e->textCursor();
    int pos = cursor.position();
    int excess = text.Length() - GetText().Length();
    {
      QSignalBlocker block(e);
      e->setPlainText(FromCrLf(GetText()));
    }
    cursor = e->textCursor();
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

void TMemo::SetWantTabs(bool v) {
  wantTabs_ = v;
  if (auto* e = qobject_cast<QPlainTextEdit*>(widget_)) e->setTabChangesFocus(!v);
}

void TMemo::SetAlignment(TAlignment v) {
  alignment_ = v;
  auto* e = qobject_cast<QPlainTextEdit*>(widget_);
  if (!e) return;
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
  int breaks = e->document()->findBlock(pos).blockNumber();
  return pos + breaks;
}
void TMemo::SetSelStart(int v) {
  auto* e = qobject_cast<QPlainTextEdit*>(widget_);
  if (!e) return;
  QString text = e->toPlainText();
  int pos = 0, count = 0;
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
  return static_cast<int>(selected.size() + selected.count(QChar::ParagraphSeparator));
}
void TMemo::SetSelLength(int v) {
  auto* e = qobject_cast<QPlainTextEdit*>(widget_);
  if (!e) return;
  QTextCursor c = e->textCursor();
  int start = c.selectionStart();
  c.setPosition(start);
  c.setPosition(std::min(start + v, e->document()->characterCount() - 1), QTextCursor::KeepAnchor);
  e->setTextCursor(c);
}
void TMemo::SelectAll() {
  if (auto* e = qobject_cast<QPlainTextEdit*>(widget_)) e->selectAll();
}

std::vector<UnicodeString> TMemoStrings::Lines() const {
  std::vector<UnicodeString> lines;
  QString text = FromCrLf(memo_->GetText());
  if (text.isEmpty()) return lines;
  for (const QString& line : text.split(u'\n')) lines.push_back(FromQ(line));
  // A final line break does not start another line.
  if (!lines.empty() && lines.back().IsEmpty()) lines.pop_back();
  return lines;
}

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
  auto lines = Lines();
  CheckIndex(index, static_cast<int>(lines.size()));
  return lines[static_cast<size_t>(index)];
}

void TMemoStrings::SetStrings(int index, const UnicodeString& s) {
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
  CheckIndex(index, static_cast<int>(lines.size()) + 1);
  lines.insert(lines.begin() + index, s);
  SetLines(lines);
}

UnicodeString TMemoStrings::Text() const { return TStrings::Text(); }

void TMemoStrings::SetText(const UnicodeString& text) { memo_->SetText(ToCrLf(FromCrLf(text))); }

// ---------------------------------------------------------------------------
// Items of combo boxes and list boxes

namespace {
QComboBox* ComboOf(TWinControl* c) { return qobject_cast<QComboBox*>(c->QtWidget()); }
QListWidget* ListOf(TWinControl* c) { return qobject_cast<QListWidget*>(c->QtWidget()); }
}  // namespace

int TControlItems::Count() const {
  if (combo_) return ComboOf(owner_)->count();
  return ListOf(owner_)->count();
}

UnicodeString TControlItems::Strings(int index) const {
  CheckIndex(index, Count());
  if (combo_) return FromQ(ComboOf(owner_)->itemText(index));
  return FromQ(ListOf(owner_)->item(index)->text());
}

void TControlItems::SetStrings(int index, const UnicodeString& s) {
  CheckIndex(index, Count());
  if (combo_) {
    QSignalBlocker block(ComboOf(owner_));
    ComboOf(owner_)->setItemText(index, ToQ(s));
    static_cast<TComboBox*>(owner_)->SyncText();
  } else {
    QSignalBlocker block(ListOf(owner_));
    ListOf(owner_)->item(index)->setText(ToQ(s));
  }
}

TObject* TControlItems::Objects(int index) const {
  CheckIndex(index, Count());
  QVariant v = combo_ ? ComboOf(owner_)->itemData(index) : ListOf(owner_)->item(index)->data(Qt::UserRole);
  return reinterpret_cast<TObject*>(v.value<quintptr>());
}

void TControlItems::SetObjects(int index, TObject* object) {
  CheckIndex(index, Count());
  QVariant v = QVariant::fromValue(reinterpret_cast<quintptr>(object));
  if (combo_)
    ComboOf(owner_)->setItemData(index, v);
  else
    ListOf(owner_)->item(index)->setData(Qt::UserRole, v);
}

void TControlItems::Clear() {
  if (combo_) {
    QComboBox* c = ComboOf(owner_);
    QSignalBlocker block(c);
    QString edit = c->isEditable() ? c->currentText() : QString();
    c->clear();
    static_cast<TComboBox*>(owner_)->SyncText();
  } else {
    QSignalBlocker block(ListOf(owner_));
    ListOf(owner_)->clear();
  }
}

void TControlItems::Delete(int index) {
  CheckIndex(index, Count());
  if (combo_) {
    QSignalBlocker block(ComboOf(owner_));
    ComboOf(owner_)->removeItem(index);
    static_cast<TComboBox*>(owner_)->SyncText();
  } else {
    QSignalBlocker block(ListOf(owner_));
    delete ListOf(owner_)->takeItem(index);
  }
}

void TControlItems::Insert(int index, const UnicodeString& s) {
  if (sorted_) throw EStringListError("Operation not allowed on sorted list");
  CheckIndex(index, Count() + 1);
  if (combo_) {
    QComboBox* c = ComboOf(owner_);
    QSignalBlocker block(c);
    QString edit = c->currentText();
    int current = c->currentIndex();
    c->insertItem(index, ToQ(s));
    // Adding items never chooses one.
    if (current < 0) {
      c->setCurrentIndex(-1);
      if (c->isEditable()) c->setEditText(edit);
    }
  } else {
    QSignalBlocker block(ListOf(owner_));
    ListOf(owner_)->insertItem(index, ToQ(s));
  }
}

int TControlItems::Add(const UnicodeString& s) {
  int index = Count();
  if (sorted_) {
    index = 0;
    while (index < Count() && CompareStrings(Strings(index), s) <= 0) ++index;
    bool was = sorted_;
    sorted_ = false;
    Insert(index, s);
    sorted_ = was;
    return index;
  }
  Insert(index, s);
  return index;
}

void TControlItems::SetSorted(bool v) {
  if (v == sorted_) return;
  sorted_ = v;
  if (!v) return;
  std::vector<std::pair<UnicodeString, TObject*>> items;
  for (int i = 0; i < Count(); ++i) items.emplace_back(Strings(i), Objects(i));
  std::stable_sort(items.begin(), items.end(),
                   [this](const auto& a, const auto& b) { return CompareStrings(a.first, b.first) < 0; });
  sorted_ = false;
  Clear();
  for (auto& [s, o] : items) {
    Insert(Count(), s);
    SetObjects(Count() - 1, o);
  }
  sorted_ = true;
}

// ---------------------------------------------------------------------------
// TComboBox

TComboBox::TComboBox(TComponent* AOwner)
    : TWinControl(AOwner, Make<QComboBox>(this)), items_(std::make_unique<TControlItems>(this, true)) {
  auto* c = static_cast<QComboBox*>(widget_);
  c->setFocusPolicy(Qt::StrongFocus);
  c->setInsertPolicy(QComboBox::NoInsert);
  c->setMaxVisibleItems(dropDownCount_);
  QObject::connect(c, QOverload<int>::of(&QComboBox::activated), [this](int index) {
    if (EventsAllowed()) UserSelected(index);
  });
  SetStyle(csDropDown);
  SetBounds(0, 0, 145, 23);
  ApplyFontToWidget();
}

TComboBox::~TComboBox() = default;

int TComboBox::GetItemIndex() const {
  auto* c = qobject_cast<QComboBox*>(widget_);
  if (!c) return -1;
  int index = c->currentIndex();
  // Typed text that differs from the chosen item leaves no item chosen.
  if (index >= 0 && c->isEditable() && c->currentText() != c->itemText(index)) return -1;
  return index;
}

void TComboBox::SetItemIndex(int index) {
  auto* c = qobject_cast<QComboBox*>(widget_);
  if (!c) return;
  if (index < -1 || index >= c->count()) index = -1;
  {
    QSignalBlocker block(c);
    c->setCurrentIndex(index);
    if (index < 0 && c->isEditable()) c->setEditText(QString());
  }
  SyncText();
}

void TComboBox::SyncText() {
  auto* c = qobject_cast<QComboBox*>(widget_);
  if (!c) return;
  SetTextFromWidget(FromQ(c->currentText()));
}

void TComboBox::ApplyText() {
  auto* c = qobject_cast<QComboBox*>(widget_);
  if (!c) return;
  QSignalBlocker block(c);
  if (c->isEditable()) {
    int index = c->findText(ToQ(GetText()), Qt::MatchFixedString);
    if (index >= 0 && c->itemText(index) == ToQ(GetText()))
      c->setCurrentIndex(index);
    c->setEditText(ToQ(GetText()));
  } else {
    c->setCurrentIndex(c->findText(ToQ(GetText()), Qt::MatchFixedString));
    // A list without the text keeps nothing chosen.
    SetTextFromWidget(FromQ(c->currentText()));
  }
}

void TComboBox::UserSelected(int index) {
  SyncText();
  Click();
  if (!EventsAllowed()) return;
  if (OnSelect)
    Fire([&] { OnSelect(this); });
  else if (OnChange)
    Fire([&] { OnChange(this); });
  (void)index;
}

void TComboBox::UserEdited(const String& text) {
  SetTextFromWidget(text);
  if (OnChange) Fire([&] { OnChange(this); });
}

void TComboBox::SetStyle(TComboBoxStyle style) {
  style_ = style;
  auto* c = qobject_cast<QComboBox*>(widget_);
  if (!c) return;
  QSignalBlocker block(c);
  int index = c->currentIndex();
  bool editable = style == csDropDown || style == csSimple;
  QLineEdit* before = c->lineEdit();
  c->setEditable(editable);
  if (editable && c->lineEdit() && c->lineEdit() != before) {
    c->lineEdit()->setMaxLength(maxLength_ > 0 ? maxLength_ : 32767);
    QObject::connect(c->lineEdit(), &QLineEdit::textEdited, c, [this](const QString& t) {
      if (EventsAllowed()) UserEdited(FromQ(t));
    });
  }
  c->setCurrentIndex(index);
  SyncText();
}

void TComboBox::SetDropDownCount(int v) {
  dropDownCount_ = v;
  if (auto* c = qobject_cast<QComboBox*>(widget_)) c->setMaxVisibleItems(std::max(v, 1));
}

bool TComboBox::GetSorted() const { return items_->Sorted(); }
void TComboBox::SetSorted(bool v) { items_->SetSorted(v); }

void TComboBox::SetMaxLength(int v) {
  maxLength_ = std::max(v, 0);
  auto* c = qobject_cast<QComboBox*>(widget_);
  if (c && c->lineEdit()) c->lineEdit()->setMaxLength(maxLength_ > 0 ? maxLength_ : 32767);
}

bool TComboBox::GetDroppedDown() const {
  auto* c = qobject_cast<QComboBox*>(widget_);
  return c && c->view() && c->view()->isVisible();
}

void TComboBox::SetDroppedDown(bool v) {
  auto* c = qobject_cast<QComboBox*>(widget_);
  if (!c) return;
  if (v)
    c->showPopup();
  else
    c->hidePopup();
}

void TComboBox::Clear() {
  items_->Clear();
  SetText(String());
}

void TComboBox::ColorChanged() {
  if (!widget_) return;
  QPalette pal = widget_->palette();
  pal.setColor(QPalette::Base, vcl_qt::ToQColor(GetColor() == clBtnFace ? clWindow : GetColor()));
  widget_->setPalette(pal);
}

// ---------------------------------------------------------------------------
// TListBox

TListBox::TListBox(TComponent* AOwner)
    : TWinControl(AOwner, Make<QListWidget>(this)), items_(std::make_unique<TControlItems>(this, false)) {
  auto* l = static_cast<QListWidget*>(widget_);
  l->setFocusPolicy(Qt::StrongFocus);
  l->setSelectionMode(QAbstractItemView::SingleSelection);
  SetBounds(0, 0, 121, 97);
  ApplyFontToWidget();
}

TListBox::~TListBox() = default;

int TListBox::GetItemIndex() const {
  auto* l = qobject_cast<QListWidget*>(widget_);
  return l ? l->currentRow() : -1;
}

void TListBox::SetItemIndex(int index) {
  auto* l = qobject_cast<QListWidget*>(widget_);
  if (!l) return;
  QSignalBlocker block(l);
  if (index < 0 || index >= l->count()) {
    l->setCurrentRow(-1);
    l->clearSelection();
  } else {
    l->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
  }
}

void TListBox::SetMultiSelect(bool v) {
  multiSelect_ = v;
  if (auto* l = qobject_cast<QListWidget*>(widget_))
    l->setSelectionMode(v ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

bool TListBox::GetSelected(int index) const {
  auto* l = qobject_cast<QListWidget*>(widget_);
  if (!l || index < 0 || index >= l->count()) throw EListError("List index out of bounds (" + IntToStr(index) + ")");
  return l->item(index)->isSelected();
}

void TListBox::SetSelected(int index, bool v) {
  auto* l = qobject_cast<QListWidget*>(widget_);
  if (!l || index < 0 || index >= l->count()) throw EListError("List index out of bounds (" + IntToStr(index) + ")");
  QSignalBlocker block(l);
  l->item(index)->setSelected(v);
}

int TListBox::GetSelCount() const {
  auto* l = qobject_cast<QListWidget*>(widget_);
  return l ? static_cast<int>(l->selectedItems().size()) : 0;
}

bool TListBox::GetSorted() const { return items_->Sorted(); }
void TListBox::SetSorted(bool v) { items_->SetSorted(v); }

int TListBox::GetTopIndex() const {
  auto* l = qobject_cast<QListWidget*>(widget_);
  if (!l) return 0;
  QListWidgetItem* item = l->itemAt(0, 0);
  return item ? l->row(item) : 0;
}

void TListBox::SetTopIndex(int v) {
  auto* l = qobject_cast<QListWidget*>(widget_);
  if (l && v >= 0 && v < l->count()) l->scrollToItem(l->item(v), QAbstractItemView::PositionAtTop);
}

void TListBox::ClearSelection() {
  if (auto* l = qobject_cast<QListWidget*>(widget_)) l->clearSelection();
}

int TListBox::ItemAtPos(const TPoint& p, bool existing) const {
  auto* l = qobject_cast<QListWidget*>(widget_);
  if (!l) return -1;
  QListWidgetItem* item = l->itemAt(p.X, p.Y);
  if (item) return l->row(item);
  return existing ? -1 : l->count();
}

void TListBox::ColorChanged() {
  if (!widget_) return;
  QPalette pal = widget_->palette();
  pal.setColor(QPalette::Base, vcl_qt::ToQColor(GetColor() == clBtnFace ? clWindow : GetColor()));
  widget_->setPalette(pal);
}

// ---------------------------------------------------------------------------
// TGroupBox

TGroupBox::TGroupBox(TComponent* AOwner) : TWinControl(AOwner, Make<QGroupBox>(this)) {
  widget_->setFocusPolicy(Qt::NoFocus);
  SetTabStop(false);
  SetBounds(0, 0, 185, 105);
  ApplyFontToWidget();
}

void TGroupBox::ApplyText() {
  if (auto* g = qobject_cast<QGroupBox*>(widget_)) g->setTitle(ToQ(GetText()));
}

TRect TGroupBox::AlignRect() const {
  QFontMetrics fm(vcl_qt::ToQFont(GetFont()));
  TRect r = GetClientRect();
  r.Left += 2;
  r.Right -= 2;
  r.Top += fm.height();
  r.Bottom -= 2;
  return r;
}

// ---------------------------------------------------------------------------
// TScrollBar

TScrollBar::TScrollBar(TComponent* AOwner) : TWinControl(AOwner, Make<QScrollBar>(this)) {
  auto* s = static_cast<QScrollBar*>(widget_);
  s->setOrientation(Qt::Horizontal);
  ApplyRange();
  QObject::connect(s, &QAbstractSlider::actionTriggered, [this](int action) {
    if (EventsAllowed()) UserAction(action);
  });
  QObject::connect(s, &QAbstractSlider::valueChanged, [this](int value) {
    // Any move the action did not already report (dragging the thumb).
    if (!EventsAllowed() || value == position_) return;
    position_ = value;
    if (OnChange) Fire([&] { OnChange(this); });
  });
  SetBounds(0, 0, 121, 17);
}

void TScrollBar::ApplyRange() {
  auto* s = qobject_cast<QScrollBar*>(widget_);
  if (!s) return;
  QSignalBlocker block(s);
  s->setRange(min_, std::max(min_, max_ - std::max(pageSize_ - 1, 0)));
  s->setPageStep(std::max(pageSize_, largeChange_));
  s->setSingleStep(smallChange_);
  s->setValue(position_);
}

void TScrollBar::SetKind(TScrollBarKind kind) {
  kind_ = kind;
  if (auto* s = qobject_cast<QScrollBar*>(widget_))
    s->setOrientation(kind == sbVertical ? Qt::Vertical : Qt::Horizontal);
  SetBounds(GetLeft(), GetTop(), GetHeight(), GetWidth());
}

void TScrollBar::SetParams(int position, int min, int max) {
  if (max < min) throw EInvalidOperation("Scroll bar property out of range");
  position = std::clamp(position, min, max);
  bool changed = position != position_;
  min_ = min;
  max_ = max;
  position_ = position;
  ApplyRange();
  if (changed && OnChange) Fire([&] { OnChange(this); });
}

void TScrollBar::SetPageSize(int v) {
  pageSize_ = std::max(v, 0);
  ApplyRange();
}
void TScrollBar::SetSmallChange(int v) {
  smallChange_ = v;
  ApplyRange();
}
void TScrollBar::SetLargeChange(int v) {
  largeChange_ = v;
  ApplyRange();
}

void TScrollBar::UserAction(int action) {
  auto* s = static_cast<QScrollBar*>(widget_);
  TScrollCode code;
  int pos = position_;
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
      code = scLineUp;
      pos -= smallChange_;
      break;
    case QAbstractSlider::SliderSingleStepAdd:
      code = scLineDown;
      pos += smallChange_;
      break;
    case QAbstractSlider::SliderPageStepSub:
      code = scPageUp;
      pos -= largeChange_;
      break;
    case QAbstractSlider::SliderPageStepAdd:
      code = scPageDown;
      pos += largeChange_;
      break;
    case QAbstractSlider::SliderToMinimum:
      code = scTop;
      pos = min_;
      break;
    case QAbstractSlider::SliderToMaximum:
      code = scBottom;
      pos = max_;
      break;
    case QAbstractSlider::SliderMove:
      code = scTrack;
      pos = s->sliderPosition();
      break;
    default:
      return;
  }
  pos = std::clamp(pos, min_, max_);
  if (OnScroll) Fire([&] { OnScroll(this, code, pos); });
  if (!EventsAllowed()) return;
  pos = std::clamp(pos, min_, max_);
  {
    QSignalBlocker block(s);
    s->setSliderPosition(pos);
  }
  if (pos != position_) {
    position_ = pos;
    if (OnChange) Fire([&] { OnChange(this); });
  }
}

// ---------------------------------------------------------------------------

namespace vcl_detail {

namespace {
TButton* FindButton(TWinControl* parent, bool wantDefault) {
  for (int i = 0; i < parent->GetControlCount(); ++i) {
    TControl* c = parent->GetControls(i);
    if (auto* b = dynamic_cast<TButton*>(c)) {
      if ((wantDefault ? b->GetDefault() : b->GetCancel()) && b->GetShowing() && b->GetEnabled()) return b;
    }
    if (auto* w = dynamic_cast<TWinControl*>(c))
      if (TButton* found = FindButton(w, wantDefault)) return found;
  }
  return nullptr;
}
}  // namespace

bool DialogKey(TCustomForm* form, TWinControl* focused, WORD key) {
  if (key == VK_RETURN) {
    if (auto* b = dynamic_cast<TButton*>(focused)) {
      b->Click();
      return true;
    }
    if (dynamic_cast<TMemo*>(focused)) return false;
    if (TButton* b = FindButton(form, true)) {
      b->Click();
      return true;
    }
  } else if (key == VK_ESCAPE) {
    if (TButton* b = FindButton(form, false)) {
      b->Click();
      return true;
    }
  }
  return false;
}

}  // namespace vcl_detail
