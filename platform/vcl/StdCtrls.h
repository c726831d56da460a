// Standard controls: labels, buttons, edits, memos, check boxes, radio buttons,
// combo boxes, list boxes, group boxes and scroll bars.
//
// Event rules kept from the class library:
// - TCheckBox and TRadioButton run OnClick whenever Checked changes, also when
//   it is set from code (a radio button only when it becomes checked).
// - TComboBox: setting ItemIndex or Items from code runs nothing; a choice by
//   the user runs OnClick, then OnSelect (or OnChange when OnSelect is not set);
//   typing runs OnChange.
// - TEdit and TMemo run OnChange on every change of the text, also from code.
//   MaxLength bounds what the user types; text set from code is kept whole.
// - TScrollBar runs OnScroll for a user's scroll action, then OnChange when
//   the position changed; setting Position from code runs OnChange.
#pragma once

#include <memory>
#include <vector>

#include <rtl/Classes.h>
#include <vcl/Controls.h>
#include <vcl/Graphics.h>

class TCustomForm;

// Draws its caption itself on a plain widget and takes no focus. With AutoSize on, it resizes to
// the text after each change of text, font, WordWrap or ShowAccelChar.
class TLabel : public TGraphicControl {
 public:
  using Self = TLabel;
  explicit TLabel(TComponent* AOwner);
  ~TLabel() override;

  bool GetAutoSize() const { return autoSize_; }
  void SetAutoSize(bool v);
  TAlignment GetAlignment() const { return alignment_; }
  void SetAlignment(TAlignment v);
  TTextLayout GetLayout() const { return layout_; }
  void SetLayout(TTextLayout v);
  bool GetWordWrap() const { return wordWrap_; }
  void SetWordWrap(bool v);
  bool GetTransparent() const { return transparent_; }
  void SetTransparent(bool v);
  bool GetShowAccelChar() const { return showAccelChar_; }
  void SetShowAccelChar(bool v);

  VCL_PROPERTY(bool, AutoSize);
  VCL_PROPERTY(TAlignment, Alignment);
  VCL_PROPERTY(TTextLayout, Layout);
  VCL_PROPERTY(bool, WordWrap);
  VCL_PROPERTY(bool, Transparent);
  VCL_PROPERTY(bool, ShowAccelChar);

  // Sizes the label to its text now (AutoSize does it after every change).
  void AdjustBounds();
  // Internal: draws the label.
  void PaintLabel(void* painter);

 protected:
  void TextChanged() override;
  void FontChanged() override;

 private:
  // True by default, so a new label follows its caption's size as soon as the caption changes.
  bool autoSize_ = true;
  TAlignment alignment_ = taLeftJustify;
  // Places the text vertically inside the bounds: tlCenter and tlBottom, with top for any other
  // value.
  TTextLayout layout_ = tlTop;
  bool wordWrap_ = false;
  // When true, PaintLabel skips the background fill.
  bool transparent_ = false;
  // When true, a single & is hidden and && is drawn as one &.
  bool showAccelChar_ = true;
};

// Base of the button-like controls. It holds the widget passed in by the derived class's
// constructor and sends the control's text to it when that widget is a QAbstractButton.
class TButtonControl : public TWinControl {
 public:
  using Self = TButtonControl;
  bool GetWordWrap() const { return wordWrap_; }
  void SetWordWrap(bool v) { wordWrap_ = v; }
  VCL_PROPERTY(bool, WordWrap);

 protected:
  // Each derived class builds its own Qt widget and passes it in here.
  TButtonControl(TComponent* AOwner, QWidget* widget) : TWinControl(AOwner, widget) {}
  // False for every button control. Their Click runs from the Qt widget's clicked signal, which
  // each constructor connects.
  bool ClicksOnRelease() const override { return false; }
  void ApplyText() override;
  void FontChanged() override;

 private:
  bool wordWrap_ = false;
};

// A push button. A user click runs Click, and Default and Cancel choose the button that DialogKey
// clicks for Return and Escape.
class TButton : public TButtonControl {
 public:
  using Self = TButton;
  explicit TButton(TComponent* AOwner);

  // Sets the form's ModalResult to this button's, then runs OnClick.
  void Click() override;

  bool GetDefault() const { return default_; }
  // Stores the flag and also marks the Qt button as default.
  void SetDefault(bool v);
  bool GetCancel() const { return cancel_; }
  void SetCancel(bool v) { cancel_ = v; }
  int GetModalResult() const { return modalResult_; }
  // 0 by default. Click still passes the value to the parent form.
  void SetModalResult(int v) { modalResult_ = v; }

  VCL_PROPERTY(bool, Default);
  VCL_PROPERTY(bool, Cancel);
  VCL_PROPERTY(int, ModalResult);

 protected:
  // The widget must be a QPushButton, because this constructor casts it statically.
  TButton(TComponent* AOwner, QWidget* widget);

 private:
  bool default_ = false;
  bool cancel_ = false;
  int modalResult_ = 0;
};

// cbGrayed is the partial state. SetState turns it into cbUnchecked unless AllowGrayed is on.
enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

// state_ is the source of truth. The Qt box follows it with its signals blocked, and user toggles
// are read back through UserToggled.
class TCheckBox : public TButtonControl {
 public:
  using Self = TCheckBox;
  explicit TCheckBox(TComponent* AOwner);

  // A grayed box counts as not checked.
  bool GetChecked() const { return state_ == cbChecked; }
  // Setting false gives cbUnchecked, so a grayed box becomes unchecked.
  void SetChecked(bool v) { SetState(v ? cbChecked : cbUnchecked); }
  TCheckBoxState GetState() const { return state_; }
  void SetState(TCheckBoxState state);
  bool GetAllowGrayed() const { return allowGrayed_; }
  void SetAllowGrayed(bool v);
  TAlignment GetAlignment() const { return alignment_; }
  void SetAlignment(TAlignment v);

  VCL_PROPERTY(bool, Checked);
  VCL_PROPERTY(TCheckBoxState, State);
  VCL_PROPERTY(bool, AllowGrayed);
  VCL_PROPERTY(TAlignment, Alignment);

  // Internal: the user toggled the box.
  void UserToggled();

 private:
  TCheckBoxState state_ = cbUnchecked;
  bool allowGrayed_ = false;
  // With the default taRightJustify, the box comes first and the caption sits on its right.
  TAlignment alignment_ = taRightJustify;
};

// Grouped with the other radio buttons of the same parent. checked_ is kept here, and the Qt
// widget is brought in line with its signals blocked.
class TRadioButton : public TButtonControl {
 public:
  using Self = TRadioButton;
  explicit TRadioButton(TComponent* AOwner);

  bool GetChecked() const { return checked_; }
  void SetChecked(bool v);
  TAlignment GetAlignment() const { return alignment_; }
  void SetAlignment(TAlignment v);

  VCL_PROPERTY(bool, Checked);
  VCL_PROPERTY(TAlignment, Alignment);

  // Internal: the user clicked the button.
  void UserClicked();

 private:
  // Unchecks every other radio button of the parent without running their OnClick.
  void TurnSiblingsOff();
  bool checked_ = false;
  TAlignment alignment_ = taRightJustify;
};

enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };

class TEdit : public TWinControl {
 public:
  using Self = TEdit;
  explicit TEdit(TComponent* AOwner);

  int GetMaxLength() const { return maxLength_; }
  void SetMaxLength(int v);
  char16_t GetPasswordChar() const { return passwordChar_; }
  void SetPasswordChar(char16_t c);
  bool GetReadOnly() const { return readOnly_; }
  void SetReadOnly(bool v);
  bool GetNumbersOnly() const { return numbersOnly_; }
  void SetNumbersOnly(bool v);
  TEditCharCase GetCharCase() const { return charCase_; }
  void SetCharCase(TEditCharCase v);
  TAlignment GetAlignment() const { return alignment_; }
  void SetAlignment(TAlignment v);
  String GetTextHint() const { return textHint_; }
  void SetTextHint(const String& hint);
  bool GetAutoSelect() const { return autoSelect_; }
  void SetAutoSelect(bool v) { autoSelect_ = v; }
  TBorderStyle GetBorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle v);
  int GetSelStart() const;
  void SetSelStart(int v);
  int GetSelLength() const;
  void SetSelLength(int v);
  String GetSelText() const;
  void SetSelText(const String& s);
  bool GetModified() const { return modified_; }
  void SetModified(bool v) { modified_ = v; }

  VCL_PROPERTY(int, MaxLength);
  VCL_PROPERTY(char16_t, PasswordChar);
  VCL_PROPERTY(bool, ReadOnly);
  VCL_PROPERTY(bool, NumbersOnly);
  VCL_PROPERTY(TEditCharCase, CharCase);
  VCL_PROPERTY(TAlignment, Alignment);
  VCL_PROPERTY(String, TextHint);
  VCL_PROPERTY(bool, AutoSelect);
  VCL_PROPERTY(TBorderStyle, BorderStyle);
  VCL_PROPERTY(int, SelStart);
  VCL_PROPERTY(int, SelLength);
  VCL_PROPERTY(String, SelText);
  VCL_PROPERTY(bool, Modified);

  void SelectAll();
  // Clear is SetText with an empty String, so the rules for text set from code apply to it.
  void Clear() { SetText(String()); }
  void ClearSelection();

  TNotifyEvent OnChange;

  // Internal: the user changed the text.
  void UserEdited(const String& text);
  bool DoKeyPress(char16_t& key) override;
  void DoEnter() override;

 protected:
  void ApplyText() override;
  void TextChanged() override;
  void ColorChanged() override;

 private:
  int maxLength_ = 0;
  char16_t passwordChar_ = 0;
  bool readOnly_ = false;
  bool numbersOnly_ = false;
  TEditCharCase charCase_ = ecNormal;
  TAlignment alignment_ = taLeftJustify;
  String textHint_;
  bool autoSelect_ = true;
  TBorderStyle borderStyle_ = bsSingle;
  bool modified_ = false;
};

class TMemo;

// The lines of a memo: changing them changes the memo's text (and runs its OnChange).
class TMemoStrings : public TStrings {
 public:
  // memo_ is not owned. The memo owns this object through lines_, so the memo outlives it.
  explicit TMemoStrings(TMemo* memo) : memo_(memo) {}
  int Count() const override;
  UnicodeString Strings(int index) const override;
  void SetStrings(int index, const UnicodeString& s) override;
  void Clear() override;
  void Delete(int index) override;
  void Insert(int index, const UnicodeString& s) override;
  UnicodeString Text() const override;
  void SetText(const UnicodeString& text) override;

 private:
  std::vector<UnicodeString> Lines() const;
  void SetLines(const std::vector<UnicodeString>& lines);
  TMemo* memo_;
};

class TMemo : public TWinControl {
 public:
  using Self = TMemo;
  explicit TMemo(TComponent* AOwner);
  ~TMemo() override;

  // The returned object stays owned by the memo.
  TStrings* GetLines() const { return lines_.get(); }
  // Copies the given strings through Assign into the memo's own TMemoStrings. The argument is not
  // kept.
  void SetLines(TStrings* lines) { lines_->Assign(lines); }
  TScrollStyle GetScrollBars() const { return scrollBars_; }
  void SetScrollBars(TScrollStyle v);
  bool GetWordWrap() const { return wordWrap_; }
  void SetWordWrap(bool v);
  int GetMaxLength() const { return maxLength_; }
  void SetMaxLength(int v) { maxLength_ = v; }
  bool GetReadOnly() const { return readOnly_; }
  void SetReadOnly(bool v);
  bool GetWantReturns() const { return wantReturns_; }
  void SetWantReturns(bool v) { wantReturns_ = v; }
  TAlignment GetAlignment() const { return alignment_; }
  void SetAlignment(TAlignment v);
  int GetSelStart() const;
  void SetSelStart(int v);
  int GetSelLength() const;
  void SetSelLength(int v);
  bool GetModified() const { return modified_; }
  void SetModified(bool v) { modified_ = v; }

  VCL_OBJECT_PROPERTY(TStrings, Lines);
  VCL_PROPERTY(TScrollStyle, ScrollBars);
  VCL_PROPERTY(bool, WordWrap);
  VCL_PROPERTY(int, MaxLength);
  VCL_PROPERTY(bool, ReadOnly);
  VCL_PROPERTY(bool, WantReturns);
  VCL_PROPERTY(TAlignment, Alignment);
  VCL_PROPERTY(int, SelStart);
  VCL_PROPERTY(int, SelLength);
  VCL_PROPERTY(bool, Modified);

  void SelectAll();
  void Clear() { SetText(String()); }
  // The lines as the memo shows them: each line of the text, wrapped at the
  // memo's width when WordWrap is on, as the edit control counts its lines (a
  // final line break starts no line). Lines keeps the text's own lines.
  std::vector<UnicodeString> DisplayLines() const;

  TNotifyEvent OnChange;

  // Internal: the user changed the text.
  void UserEdited();
  bool DoKeyPress(char16_t& key) override;

 protected:
  void ApplyText() override;
  void TextChanged() override;
  void ColorChanged() override;

 private:
  // Created for each memo and destroyed with it.
  std::unique_ptr<TMemoStrings> lines_;
  TScrollStyle scrollBars_ = ssNone;
  // On by default, unlike TLabel's WordWrap.
  bool wordWrap_ = true;
  int maxLength_ = 0;
  bool readOnly_ = false;
  bool wantReturns_ = true;
  TAlignment alignment_ = taLeftJustify;
  bool modified_ = false;
};

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

class TComboBox;

// Items of a combo box or list box, kept in the Qt widget.
class TControlItems : public TStrings {
 public:
  // combo tells whether the owner's widget is a combo box or a list box. The owner is not owned.
  TControlItems(TWinControl* owner, bool combo) : owner_(owner), combo_(combo) {}
  int Count() const override;
  UnicodeString Strings(int index) const override;
  void SetStrings(int index, const UnicodeString& s) override;
  TObject* Objects(int index) const override;
  void SetObjects(int index, TObject* object) override;
  void Clear() override;
  void Delete(int index) override;
  void Insert(int index, const UnicodeString& s) override;
  int Add(const UnicodeString& s) override;
  bool Sorted() const { return sorted_; }
  void SetSorted(bool v);

 private:
  TWinControl* owner_;
  bool combo_;
  bool sorted_ = false;
};

class TComboBox : public TWinControl {
 public:
  using Self = TComboBox;
  explicit TComboBox(TComponent* AOwner);
  ~TComboBox() override;

  TStrings* GetItems() const { return items_.get(); }
  // Copies the strings through Assign into the items held by the widget.
  void SetItems(TStrings* items) { items_->Assign(items); }
  int GetItemIndex() const;
  void SetItemIndex(int index);
  TComboBoxStyle GetStyle() const { return style_; }
  void SetStyle(TComboBoxStyle style);
  int GetDropDownCount() const { return dropDownCount_; }
  void SetDropDownCount(int v);
  bool GetSorted() const;
  void SetSorted(bool v);
  int GetMaxLength() const { return maxLength_; }
  void SetMaxLength(int v);

  VCL_OBJECT_PROPERTY(TStrings, Items);
  VCL_PROPERTY(int, ItemIndex);
  VCL_PROPERTY(TComboBoxStyle, Style);
  VCL_PROPERTY(int, DropDownCount);
  VCL_PROPERTY(bool, Sorted);
  VCL_PROPERTY(int, MaxLength);

  void Clear();

  TNotifyEvent OnChange;
  TNotifyEvent OnSelect;
  TNotifyEvent OnDropDown;
  TNotifyEvent OnCloseUp;

  // Internal hooks of the widget.
  void UserSelected(int index);
  void UserEdited(const String& text);
  void SyncText();

 protected:
  bool ClicksOnRelease() const override { return false; }
  void ApplyText() override;
  void ColorChanged() override;

 private:
  std::unique_ptr<TControlItems> items_;
  TComboBoxStyle style_ = csDropDown;
  // Eight rows in the drop-down list by default.
  int dropDownCount_ = 8;
  int maxLength_ = 0;
};

class TListBox : public TWinControl {
 public:
  using Self = TListBox;
  explicit TListBox(TComponent* AOwner);
  ~TListBox() override;

  TStrings* GetItems() const { return items_.get(); }
  void SetItems(TStrings* items) { items_->Assign(items); }
  int GetItemIndex() const;
  void SetItemIndex(int index);
  bool GetMultiSelect() const { return multiSelect_; }
  void SetMultiSelect(bool v);
  bool GetSelected(int index) const;
  void SetSelected(int index, bool v);
  int GetSelCount() const;
  bool GetSorted() const;
  void SetSorted(bool v);
  // The same as Items->Count().
  int GetCount() const { return items_->Count(); }

  VCL_OBJECT_PROPERTY(TStrings, Items);
  VCL_PROPERTY(int, ItemIndex);
  VCL_PROPERTY(bool, MultiSelect);
  VCL_INDEXED_PROPERTY(bool, Selected);
  VCL_READ_PROPERTY(int, SelCount);
  VCL_PROPERTY(bool, Sorted);
  VCL_READ_PROPERTY(int, Count);

  // Clears through TControlItems, so the items are removed from the widget.
  void Clear() { items_->Clear(); }
  void ClearSelection();
  int ItemAtPos(const TPoint& p, bool existing) const;

 protected:
  void ColorChanged() override;

 private:
  std::unique_ptr<TControlItems> items_;
  bool multiSelect_ = false;
};

// A titled frame that takes no focus. AlignRect keeps aligned children below the title and inside
// a small margin.
class TGroupBox : public TWinControl {
 public:
  using Self = TGroupBox;
  explicit TGroupBox(TComponent* AOwner);

 protected:
  void ApplyText() override;
  TRect AlignRect() const override;
};

enum TScrollBarKind { sbHorizontal, sbVertical };
// UserAction produces the line, page, top, bottom and track codes. scPosition and scEndScroll are
// never produced by it.
enum TScrollCode { scLineUp, scLineDown, scPageUp, scPageDown, scPosition, scTrack, scTop, scBottom, scEndScroll };
using TScrollEvent = std::function<void(TObject* Sender, TScrollCode ScrollCode, int& ScrollPos)>;

// Position, range and steps live in this object. ApplyRange copies them onto the Qt bar with its
// signals blocked, and user moves come back through UserAction and valueChanged.
class TScrollBar : public TWinControl {
 public:
  using Self = TScrollBar;
  explicit TScrollBar(TComponent* AOwner);

  TScrollBarKind GetKind() const { return kind_; }
  void SetKind(TScrollBarKind kind);
  int GetMin() const { return min_; }
  // Goes through SetParams, so a Min above Max throws EInvalidOperation. For example, SetMin(150)
  // with Max 100 throws.
  void SetMin(int v) { SetParams(position_, v, max_); }
  int GetMax() const { return max_; }
  // Lowering Max below Position clamps Position and runs OnChange.
  void SetMax(int v) { SetParams(position_, min_, v); }
  int GetPosition() const { return position_; }
  // Clamped into Min..Max. For example, SetPosition(-5) with Min 0 sets 0.
  void SetPosition(int v) { SetParams(v, min_, max_); }
  int GetPageSize() const { return pageSize_; }
  // Negative values become 0.
  void SetPageSize(int v);
  int GetSmallChange() const { return smallChange_; }
  // The step for line actions in UserAction and Qt's single step.
  void SetSmallChange(int v);
  int GetLargeChange() const { return largeChange_; }
  // The step for page actions. Qt's page step is the larger of this and PageSize.
  void SetLargeChange(int v);

  VCL_PROPERTY(TScrollBarKind, Kind);
  VCL_PROPERTY(int, Min);
  VCL_PROPERTY(int, Max);
  VCL_PROPERTY(int, Position);
  VCL_PROPERTY(int, PageSize);
  VCL_PROPERTY(int, SmallChange);
  VCL_PROPERTY(int, LargeChange);

  // Position (clamped to min..max) and range at once; OnChange when the
  // position changed.
  void SetParams(int position, int min, int max);

  TNotifyEvent OnChange;
  // The handler gets ScrollPos by reference and may change it. The result is clamped to Min..Max
  // before it is applied.
  TScrollEvent OnScroll;

  // Internal: a user's scroll action (QAbstractSlider::SliderAction).
  void UserAction(int action);

 private:
  void ApplyRange();
  TScrollBarKind kind_ = sbHorizontal;
  int min_ = 0;
  // The range starts at 0..100, which the constructor's first ApplyRange puts on the widget.
  int max_ = 100;
  int position_ = 0;
  // With 0 there is no page, and Qt's maximum is Max itself.
  int pageSize_ = 0;
  int smallChange_ = 1;
  int largeChange_ = 1;
};
