// Combo boxes, list boxes and their item lists.
#include <vcl/StdCtrls.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QVariant>

#include <algorithm>

#include <rtl/Exception.h>
#include <rtl/SysUtils.h>

#include "Internal.h"

using vcl_detail::FromQ;
using vcl_detail::MakeWidget;
using vcl_detail::ToQ;

// ---------------------------------------------------------------------------
// Items of combo boxes and list boxes

namespace {
// Both helpers return null if the owner's widget is not of the expected type. The item methods
// below rely on the owner hosting the widget that matches combo_.
QComboBox* ComboOf(TWinControl* c) { return qobject_cast<QComboBox*>(c->QtWidget()); }
QListWidget* ListOf(TWinControl* c) { return qobject_cast<QListWidget*>(c->QtWidget()); }
}  // namespace

int TControlItems::Count() const {
  // combo_ fixes once which widget type every method works on.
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
    // Blocking keeps the rename from firing handlers. SyncText then refreshes the stored text,
    // since renaming the current item changes the combo's current text.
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
  // Objects are kept as pointer-sized integers in the item data, in Qt::UserRole for list items.
  // Nothing owns them, and an item without data gives nullptr.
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
    // After the items are cleared, the stored text is taken from whatever the combo now shows.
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
    // takeItem hands the removed item to the caller, so it must be deleted here.
    delete ListOf(owner_)->takeItem(index);
  }
}

void TControlItems::Insert(int index, const UnicodeString& s) {
  // Sorted lists accept new strings only through Add, which picks the position.
  if (sorted_) throw EStringListError("Operation not allowed on sorted list");
  CheckIndex(index, Count() + 1);
  if (combo_) {
    QComboBox* c = ComboOf(owner_);
    QSignalBlocker block(c);
    // The edit text and current index are saved before inserting, because QComboBox can make the
    // first item added to an empty combo current. Restoring -1 and the typed text undoes that.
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
    // Sorting is switched off for a moment so that Insert does not throw.
    bool was = sorted_;
    sorted_ = false;
    Insert(index, s);
    sorted_ = was;
    return index;
  }
  Insert(index, s);
  return index;
}

// Turning sorting off keeps the current order. Turning it on snapshots strings with their objects,
// sorts them, clears the list and refills it.
void TControlItems::SetSorted(bool v) {
  if (v == sorted_) return;
  sorted_ = v;
  if (!v) return;
  std::vector<std::pair<UnicodeString, TObject*>> items;
  for (int i = 0; i < Count(); ++i) items.emplace_back(Strings(i), Objects(i));
  // A stable sort keeps equal strings in their previous relative order.
  std::stable_sort(items.begin(), items.end(),
                   [this](const auto& a, const auto& b) { return CompareStrings(a.first, b.first) < 0; });
  sorted_ = false;
  Clear();
  for (auto& [s, o] : items) {
    // Each string is appended and its object reattached at the new last index.
    Insert(Count(), s);
    SetObjects(Count() - 1, o);
  }
  sorted_ = true;
}

// ---------------------------------------------------------------------------
// TComboBox

TComboBox::TComboBox(TComponent* AOwner)
    : TWinControl(AOwner, MakeWidget<QComboBox>(this)), items_(std::make_unique<TControlItems>(this, true)) {
  auto* c = static_cast<QComboBox*>(widget_);
  c->setFocusPolicy(Qt::StrongFocus);
  // NoInsert stops Enter from adding the typed text as a new item.
  c->setInsertPolicy(QComboBox::NoInsert);
  c->setMaxVisibleItems(dropDownCount_);
  // activated is emitted for choices made by the user, not for changes made from code.
  QObject::connect(c, QOverload<int>::of(&QComboBox::activated), [this](int index) {
    if (EventsAllowed()) UserSelected(index);
  });
  // Makes the combo editable and wires its line edit before the first use.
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
  // Out-of-range indexes mean no choice, and an editable combo then shows empty text.
  if (index < -1 || index >= c->count()) index = -1;
  {
    QSignalBlocker block(c);
    c->setCurrentIndex(index);
    if (index < 0 && c->isEditable()) c->setEditText(QString());
  }
  // Signals were blocked above, so the stored text is refreshed here explicitly.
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
    // MatchFixedString compares case-insensitively, so an item is chosen only when its text is an
    // exact match. The edit always shows the stored text.
    int index = c->findText(ToQ(GetText()), Qt::MatchFixedString);
    if (index >= 0 && c->itemText(index) == ToQ(GetText())) c->setCurrentIndex(index);
    c->setEditText(ToQ(GetText()));
  } else {
    // A case-insensitive match becomes current, or -1 when there is none. Reading back currentText
    // then stores the item's own spelling, or the combo's text when nothing is chosen.
    c->setCurrentIndex(c->findText(ToQ(GetText()), Qt::MatchFixedString));
    // A list without the text keeps nothing chosen.
    SetTextFromWidget(FromQ(c->currentText()));
  }
}

void TComboBox::UserSelected(int index) {
  SyncText();
  Click();
  // Checked again after Click, so if Click disallows events, OnSelect and OnChange are skipped.
  if (!EventsAllowed()) return;
  // OnSelect takes precedence; OnChange fires only when no OnSelect is set.
  if (OnSelect)
    Fire([&] { OnSelect(this); });
  else if (OnChange)
    Fire([&] { OnChange(this); });
  (void)index;
}

// Fed by textEdited, which is emitted for user typing only.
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
  // setEditable can create a new line edit. Comparing with the previous one ensures the limit and
  // the connection are added only to a new line edit. 32767 is used when there is no limit.
  QLineEdit* before = c->lineEdit();
  c->setEditable(editable);
  if (editable && c->lineEdit() && c->lineEdit() != before) {
    c->lineEdit()->setMaxLength(maxLength_ > 0 ? maxLength_ : 32767);
    QObject::connect(c->lineEdit(), &QLineEdit::textEdited, c, [this](const QString& t) {
      if (EventsAllowed()) UserEdited(FromQ(t));
    });
  }
  // Restores the index read before the style switch, then refreshes the stored text.
  c->setCurrentIndex(index);
  SyncText();
}

void TComboBox::SetDropDownCount(int v) {
  dropDownCount_ = v;
  // The widget always gets at least one visible row; the field keeps the value as given.
  if (auto* c = qobject_cast<QComboBox*>(widget_)) c->setMaxVisibleItems(std::max(v, 1));
}

bool TComboBox::GetSorted() const { return items_->Sorted(); }
void TComboBox::SetSorted(bool v) { items_->SetSorted(v); }

void TComboBox::SetMaxLength(int v) {
  maxLength_ = std::max(v, 0);
  auto* c = qobject_cast<QComboBox*>(widget_);
  // Only editable styles have a line edit. Otherwise the value is applied by SetStyle when a line
  // edit is created.
  if (c && c->lineEdit()) c->lineEdit()->setMaxLength(maxLength_ > 0 ? maxLength_ : 32767);
}

// Clears the items first, then the stored text.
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
    : TWinControl(AOwner, MakeWidget<QListWidget>(this)), items_(std::make_unique<TControlItems>(this, false)) {
  auto* l = static_cast<QListWidget*>(widget_);
  l->setFocusPolicy(Qt::StrongFocus);
  // Single selection by default; SetMultiSelect switches to extended selection.
  l->setSelectionMode(QAbstractItemView::SingleSelection);
  SetBounds(0, 0, 121, 97);
  ApplyFontToWidget();
}

TListBox::~TListBox() = default;

int TListBox::GetItemIndex() const {
  auto* l = qobject_cast<QListWidget*>(widget_);
  // currentRow is -1 when no row is current.
  return l ? l->currentRow() : -1;
}

void TListBox::SetItemIndex(int index) {
  auto* l = qobject_cast<QListWidget*>(widget_);
  if (!l) return;
  QSignalBlocker block(l);
  // Any out-of-range index deselects everything.
  if (index < 0 || index >= l->count()) {
    l->setCurrentRow(-1);
    l->clearSelection();
  } else {
    // ClearAndSelect leaves the new row as the only selected one.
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
  // Throws for a bad index, and also when the widget is not a QListWidget.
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

void TListBox::ClearSelection() {
  if (auto* l = qobject_cast<QListWidget*>(widget_)) l->clearSelection();
}

int TListBox::ItemAtPos(const TPoint& p, bool existing) const {
  auto* l = qobject_cast<QListWidget*>(widget_);
  if (!l) return -1;
  QListWidgetItem* item = l->itemAt(p.X, p.Y);
  if (item) return l->row(item);
  // A point outside every item gives -1 when existing is true. Otherwise it gives the count, for
  // example 3 in a three-item list.
  return existing ? -1 : l->count();
}

void TListBox::ColorChanged() {
  if (!widget_) return;
  QPalette pal = widget_->palette();
  // clBtnFace is shown as clWindow, as in the other controls.
  pal.setColor(QPalette::Base, vcl_qt::ToQColor(GetColor() == clBtnFace ? clWindow : GetColor()));
  widget_->setPalette(pal);
}
