// Common controls: list view, page control, track bar, progress bar and
// date-time picker.
//
// TListView keeps its rows in a model for a Qt item view, so that ten thousand
// rows add, clear and scroll quickly (BeginUpdate/EndUpdate around a fill makes
// it one change). Its event rules: OnSelectItem runs for every row whose
// selection changes, by the user or by code (ItemIndex, Selected, Item->Selected),
// first for the row left, then for the row chosen; OnItemChecked runs whenever
// a row's check box changes, by the user or by code; OnColumnClick for a click
// on a column header; OnClick / OnDblClick for clicks on the list. Removing rows
// (Delete, Clear) runs none of them. Every row is as high as the list's font,
// its small pictures and its check boxes need, whatever the row shows.
//
// A TTabSheet shows its own Color (the colour its labels take from it).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <rtl/Classes.h>
#include <rtl/DateTime.h>
#include <rtl/Exception.h>
#include <vcl/Controls.h>
#include <vcl/Graphics.h>
#include <vcl/ImgList.h>

// A date outside the picker's range.
RTL_EXCEPTION_CLASS(EDateTimeError, Exception)

class TListView;
class TListItems;
class TListColumns;

// ---------------------------------------------------------------------------
// List view

class TListColumn : public TPersistent {
 public:
  using Self = TListColumn;
  explicit TListColumn(TListColumns* owner);

  String GetCaption() const { return caption_; }
  void SetCaption(const String& caption);
  int GetWidth() const;
  void SetWidth(int width);
  TAlignment GetAlignment() const { return alignment_; }
  void SetAlignment(TAlignment a);
  int GetImageIndex() const { return imageIndex_; }
  void SetImageIndex(int index);
  int GetMinWidth() const { return minWidth_; }
  void SetMinWidth(int v) { minWidth_ = v; }
  bool GetAutoSize() const { return autoSize_; }
  void SetAutoSize(bool v) { autoSize_ = v; }
  int GetIndex() const;
  int GetTag() const { return tag_; }
  void SetTag(int v) { tag_ = v; }

  VCL_PROPERTY(String, Caption);
  VCL_PROPERTY(int, Width);
  VCL_PROPERTY(TAlignment, Alignment);
  VCL_PROPERTY(int, ImageIndex);
  VCL_PROPERTY(int, MinWidth);
  VCL_PROPERTY(bool, AutoSize);
  VCL_READ_PROPERTY(int, Index);
  VCL_PROPERTY(int, Tag);

 private:
  friend class TListColumns;
  TListColumns* owner_;
  String caption_;
  int width_ = 50;
  TAlignment alignment_ = taLeftJustify;
  int imageIndex_ = -1;
  int minWidth_ = 0;
  bool autoSize_ = false;
  int tag_ = 0;
};

// Holds the view's columns and owns each one.
class TListColumns : public TPersistent {
 public:
  using Self = TListColumns;
  explicit TListColumns(TListView* owner);
  ~TListColumns() override;

  TListColumn* Add();
  void Clear();
  void Delete(int index);
  int GetCount() const { return static_cast<int>(columns_.size()); }
  TListColumn* GetItems(int index) const;
  // The same as GetItems, with the same handling of a bad index.
  TListColumn* operator[](int index) const { return GetItems(index); }
  TListView* GetOwner() const { return owner_; }
  // BeginUpdate and EndUpdate do nothing here.
  void BeginUpdate() {}
  void EndUpdate() {}

  VCL_READ_PROPERTY(int, Count);
  VCL_READ_INDEXED_PROPERTY(TListColumn*, Items);

  int IndexOf(const TListColumn* column) const;
  // Internal: a column's look changed.
  void ColumnChanged(TListColumn* column);

 private:
  TListView* owner_;
  // Each column is owned here, so a column removed from columns_ is destroyed and any pointer kept
  // to it dangles.
  std::vector<std::unique_ptr<TListColumn>> columns_;
};

class TListItem : public TPersistent {
 public:
  using Self = TListItem;
  explicit TListItem(TListItems* owner);
  ~TListItem() override;

  String GetCaption() const { return caption_; }
  void SetCaption(const String& caption);
  TStrings* GetSubItems() const;
  void SetSubItems(TStrings* items);
  int GetSubItemImages(int index) const;
  void SetSubItemImages(int index, int image);
  int GetImageIndex() const { return imageIndex_; }
  void SetImageIndex(int index);
  bool GetChecked() const { return checked_; }
  void SetChecked(bool checked);
  bool GetSelected() const;
  void SetSelected(bool selected);
  bool GetFocused() const;
  void SetFocused(bool focused);
  void* GetData() const { return data_; }
  // An untyped pointer the item just stores for the caller.
  void SetData(void* data) { data_ = data; }
  int GetIndex() const;
  TListView* GetListView() const;
  TListItems* GetOwner() const { return owner_; }

  VCL_PROPERTY(String, Caption);
  VCL_OBJECT_PROPERTY(TStrings, SubItems);
  VCL_INDEXED_PROPERTY(int, SubItemImages);
  VCL_PROPERTY(int, ImageIndex);
  VCL_PROPERTY(bool, Checked);
  VCL_PROPERTY(bool, Selected);
  VCL_PROPERTY(bool, Focused);
  VCL_PROPERTY(void*, Data);
  VCL_READ_PROPERTY(int, Index);
  VCL_READ_OBJECT_PROPERTY(TListView, ListView);

  // Removes the row (and frees the item).
  void Delete();
  // Scrolls the row into view; partialOK accepts a row partly visible.
  void MakeVisible(bool partialOK);
  void Update();

  // Internal: sub-item image indices, parallel to SubItems.
  const std::vector<int>& SubImages() const { return subImages_; }
  // Internal: the check box changed; fires OnItemChecked.
  void SetCheckedFrom(bool checked, bool notify);

 private:
  friend class TListItems;
  TListItems* owner_;
  String caption_;
  // Declared mutable, so const members such as GetSubItems may set it.
  mutable std::unique_ptr<TStringList> subItems_;
  std::vector<int> subImages_;
  int imageIndex_ = -1;
  bool checked_ = false;
  void* data_ = nullptr;
  // Declared mutable so the const GetIndex may change it.
  mutable int indexHint_ = -1;
};

class TListItems : public TPersistent {
 public:
  using Self = TListItems;
  explicit TListItems(TListView* owner);
  ~TListItems() override;

  TListItem* Add();
  TListItem* Insert(int index);
  // An index of -1 is the default.
  TListItem* AddItem(TListItem* item, int index = -1);
  void Delete(int index);
  void Clear();
  void BeginUpdate();
  void EndUpdate();
  int GetCount() const { return static_cast<int>(items_.size()); }
  TListItem* GetItem(int index) const;
  // The same as GetItem.
  TListItem* operator[](int index) const { return GetItem(index); }
  int IndexOf(const TListItem* item) const;
  TListView* GetOwner() const { return owner_; }

  VCL_READ_PROPERTY(int, Count);
  VCL_READ_INDEXED_PROPERTY(TListItem*, Item);

  // Internal.
  const std::vector<TListItem*>& Rows() const { return items_; }
  void RowChanged(const TListItem* item);

 private:
  TListView* owner_;
  // The rows in list order, as Rows() hands them out.
  std::vector<TListItem*> items_;
  int updateCount_ = 0;
  bool resetPending_ = false;
};

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
enum TItemChange { ctText, ctImage, ctState };
enum TCustomDrawStateItem { cdsSelected, cdsGrayed, cdsDisabled, cdsChecked, cdsFocused, cdsDefault, cdsHot };
using TCustomDrawState = Set<TCustomDrawStateItem, cdsSelected, cdsHot>;

using TLVSelectItemEvent = std::function<void(TObject* Sender, TListItem* Item, bool Selected)>;
using TLVCheckedItemEvent = std::function<void(TObject* Sender, TListItem* Item)>;
using TLVColumnClickEvent = std::function<void(TObject* Sender, TListColumn* Column)>;
using TLVChangeEvent = std::function<void(TObject* Sender, TListItem* Item, TItemChange Change)>;
using TLVDeletedEvent = std::function<void(TObject* Sender, TListItem* Item)>;
// Canvas->Font->Color and Canvas->Brush->Color set here colour the row;
// DefaultDraw = false leaves the row undrawn.
using TLVCustomDrawItemEvent =
    std::function<void(TListView* Sender, TListItem* Item, TCustomDrawState State, bool& DefaultDraw)>;

// Owns its columns, items and canvas through unique_ptr; the Qt view's parts live behind Impl.
class TListView : public TWinControl {
 public:
  using Self = TListView;
  explicit TListView(TComponent* AOwner);
  ~TListView() override;

  TListColumns* GetColumns() const { return columns_.get(); }
  TListItems* GetItems() const { return items_.get(); }
  TViewStyle GetViewStyle() const { return viewStyle_; }
  // SetViewStyle only stores the value.
  void SetViewStyle(TViewStyle v) { viewStyle_ = v; }
  bool GetCheckboxes() const { return checkboxes_; }
  void SetCheckboxes(bool v);
  bool GetRowSelect() const { return rowSelect_; }
  void SetRowSelect(bool v);
  bool GetReadOnly() const { return readOnly_; }
  // ReadOnly's setter only stores the flag.
  void SetReadOnly(bool v) { readOnly_ = v; }
  bool GetMultiSelect() const { return multiSelect_; }
  void SetMultiSelect(bool v);
  bool GetGridLines() const { return gridLines_; }
  void SetGridLines(bool v);
  bool GetColumnClick() const { return columnClick_; }
  void SetColumnClick(bool v);
  // FlatScrollBars and ShowWorkAreas always read false, and their setters ignore the value.
  bool GetFlatScrollBars() const { return false; }
  void SetFlatScrollBars(bool) {}
  bool GetShowWorkAreas() const { return false; }
  void SetShowWorkAreas(bool) {}
  TImageList* GetSmallImages() const { return smallImages_; }
  void SetSmallImages(TImageList* images);
  TImageList* GetLargeImages() const { return largeImages_; }
  // The LargeImages and StateImages setters only store the pointer, unlike SmallImages, whose
  // setter is defined out of line.
  void SetLargeImages(TImageList* images) { largeImages_ = images; }
  TImageList* GetStateImages() const { return stateImages_; }
  void SetStateImages(TImageList* images) { stateImages_ = images; }
  int GetItemIndex() const;
  void SetItemIndex(int index);
  TListItem* GetSelected() const;
  void SetSelected(TListItem* item);
  int GetSelCount() const;
  TListItem* GetTopItem() const;

  VCL_READ_OBJECT_PROPERTY(TListColumns, Columns);
  VCL_READ_OBJECT_PROPERTY(TListItems, Items);
  VCL_PROPERTY(TViewStyle, ViewStyle);
  VCL_PROPERTY(bool, Checkboxes);
  VCL_PROPERTY(bool, RowSelect);
  VCL_PROPERTY(bool, ReadOnly);
  VCL_PROPERTY(bool, MultiSelect);
  VCL_PROPERTY(bool, GridLines);
  VCL_PROPERTY(bool, ColumnClick);
  VCL_PROPERTY(bool, FlatScrollBars);
  VCL_PROPERTY(bool, ShowWorkAreas);
  VCL_OBJECT_PROPERTY(TImageList, SmallImages);
  VCL_OBJECT_PROPERTY(TImageList, LargeImages);
  VCL_OBJECT_PROPERTY(TImageList, StateImages);
  VCL_PROPERTY(int, ItemIndex);
  VCL_OBJECT_PROPERTY(TListItem, Selected);
  VCL_READ_PROPERTY(int, SelCount);
  VCL_READ_OBJECT_PROPERTY(TListItem, TopItem);

  // The canvas of OnCustomDrawItem.
  TCanvas* GetCanvas() const { return canvas_.get(); }
  VCL_READ_OBJECT_PROPERTY(TCanvas, Canvas);

  // The same as calling Items->Clear().
  void Clear() { items_->Clear(); }
  // Scrolls by pixels.
  void Scroll(int dx, int dy);
  TListItem* GetItemAt(int x, int y) const;
  void ClearSelection();
  void SelectAll();
  void AddItem(const String& caption, TObject* data);

  TLVSelectItemEvent OnSelectItem;
  TLVCheckedItemEvent OnItemChecked;
  TLVColumnClickEvent OnColumnClick;
  TLVChangeEvent OnChange;
  TLVDeletedEvent OnDeletion;
  TLVCustomDrawItemEvent OnCustomDrawItem;

  // Internal parts of the view.
  struct Impl;
  // The view's private parts, owned by impl_; callers must not delete them.
  Impl* View() const { return impl_.get(); }
  void NotifySelection(TListItem* item, bool selected);
  void NotifyChecked(TListItem* item);
  void ColumnClicked(int index);

 private:
  friend class TListItems;
  friend class TListItem;
  friend class TListColumns;
  friend class TListColumn;
  std::unique_ptr<Impl> impl_;
  std::unique_ptr<TListColumns> columns_;
  std::unique_ptr<TListItems> items_;
  // Owned by the view, so the canvas handed out by GetCanvas lives as long as the view.
  std::unique_ptr<TCanvas> canvas_;
  TViewStyle viewStyle_ = vsIcon;
  bool checkboxes_ = false;
  bool rowSelect_ = false;
  bool readOnly_ = false;
  bool multiSelect_ = false;
  bool gridLines_ = false;
  bool columnClick_ = true;
  // The image lists are held as plain pointers, not owned the way columns_, items_ and canvas_
  // are.
  TImageList* smallImages_ = nullptr;
  TImageList* largeImages_ = nullptr;
  TImageList* stateImages_ = nullptr;

 protected:
  void Notification(TComponent* component, TOperation operation) override;
  void ColorChanged() override;
  void FontChanged() override;

 private:
  void ColourHeader();
};

// ---------------------------------------------------------------------------
// Page control

class TPageControl;

class TTabSheet : public TWinControl {
 public:
  using Self = TTabSheet;
  explicit TTabSheet(TComponent* AOwner);
  ~TTabSheet() override;

  TPageControl* GetPageControl() const { return pageControl_; }
  // The same as setting Parent to the control; a null control takes the sheet out of its page
  // control.
  void SetPageControl(TPageControl* control);
  int GetPageIndex() const;
  // Moves the tab within its page control and clamps the index; does nothing outside a page
  // control.
  void SetPageIndex(int index);
  bool GetTabVisible() const { return tabVisible_; }
  void SetTabVisible(bool v);
  int GetImageIndex() const { return imageIndex_; }
  // ImageIndex is only stored by its setter.
  void SetImageIndex(int v) { imageIndex_ = v; }

  VCL_OBJECT_PROPERTY(TPageControl, PageControl);
  VCL_PROPERTY(int, PageIndex);
  VCL_PROPERTY(bool, TabVisible);
  VCL_PROPERTY(int, ImageIndex);

  // Overridden to keep pageControl_ and the control's tab list in step with the parent.
  void SetParent(TWinControl* parent) override;

 protected:
  void ApplyText() override;
  void ApplyGeometry() override;

 private:
  friend class TPageControl;
  // Null whenever the sheet's parent is not a TPageControl.
  TPageControl* pageControl_ = nullptr;
  // Kept while the sheet is outside a page control and applied when the sheet is inserted.
  bool tabVisible_ = true;
  int imageIndex_ = -1;
};

using TTabChangingEvent = std::function<void(TObject* Sender, bool& AllowChange)>;

class TPageControl : public TWinControl {
 public:
  using Self = TPageControl;
  explicit TPageControl(TComponent* AOwner);
  ~TPageControl() override;

  // Counts pages_, while GetPages reads the tab order. Both hold the same sheets, but SetPageIndex
  // reorders only the tabs.
  int GetPageCount() const { return static_cast<int>(pages_.size()); }
  TTabSheet* GetPages(int index) const;
  TTabSheet* GetActivePage() const;
  void SetActivePage(TTabSheet* page);
  int GetActivePageIndex() const;
  void SetActivePageIndex(int index);
  // TabIndex is ActivePageIndex under another name.
  int GetTabIndex() const { return GetActivePageIndex(); }
  void SetTabIndex(int index) { SetActivePageIndex(index); }

  VCL_READ_PROPERTY(int, PageCount);
  VCL_READ_INDEXED_PROPERTY(TTabSheet*, Pages);
  VCL_OBJECT_PROPERTY(TTabSheet, ActivePage);
  VCL_PROPERTY(int, ActivePageIndex);
  VCL_PROPERTY(int, TabIndex);

  // Runs when the user chose another page (not when code sets ActivePage).
  TNotifyEvent OnChange;
  // AllowChange starts true, and setting it false keeps the current page. Runs only for changes
  // the user makes.
  TTabChangingEvent OnChanging;

  // Internal.
  void InsertPage(TTabSheet* page);
  // TTabSheet calls InsertPage, RemovePage and PageTextChanged as it joins or leaves and when its
  // caption changes. The tab widget's currentChanged signal drives UserChanged, which calls
  // UserChanging.
  void RemovePage(TTabSheet* page);
  void PageTextChanged(TTabSheet* page);
  void UserChanged(int index);
  bool UserChanging();

 protected:
  void FontChanged() override;

 private:
  // The sheets in insertion order, not owned here.
  std::vector<TTabSheet*> pages_;
  // The last page accepted, reported as ActivePageIndex; -1 until a page is added.
  int lastIndex_ = -1;
};

// ---------------------------------------------------------------------------
// Track bar, progress bar

enum TTrackBarOrientation { trHorizontal, trVertical };
enum TTickStyle { tsNone, tsAuto, tsManual };
// Chooses the side of the slider that gets ticks; the top/left and bottom/right choices follow
// Orientation.
enum TTickMark { tmBottomRight, tmTopLeft, tmBoth };

class TTrackBar : public TWinControl {
 public:
  using Self = TTrackBar;
  explicit TTrackBar(TComponent* AOwner);

  int GetMin() const { return min_; }
  // SetMin and SetMax keep Min at or below Max by moving the other bound, and they re-clamp
  // Position.
  void SetMin(int v);
  int GetMax() const { return max_; }
  void SetMax(int v);
  int GetPosition() const { return position_; }
  // Clamped into the range Min..Max.
  void SetPosition(int v);
  int GetFrequency() const { return frequency_; }
  // Frequency is the tick spacing; LineSize and PageSize are the steps for an arrow key and for a
  // page key.
  void SetFrequency(int v);
  TTrackBarOrientation GetOrientation() const { return orientation_; }
  void SetOrientation(TTrackBarOrientation v);
  TTickStyle GetTickStyle() const { return tickStyle_; }
  void SetTickStyle(TTickStyle v);
  TTickMark GetTickMarks() const { return tickMarks_; }
  void SetTickMarks(TTickMark v);
  int GetLineSize() const { return lineSize_; }
  void SetLineSize(int v);
  int GetPageSize() const { return pageSize_; }
  void SetPageSize(int v);

  VCL_PROPERTY(int, Min);
  VCL_PROPERTY(int, Max);
  VCL_PROPERTY(int, Position);
  VCL_PROPERTY(int, Frequency);
  VCL_PROPERTY(TTrackBarOrientation, Orientation);
  VCL_PROPERTY(TTickStyle, TickStyle);
  VCL_PROPERTY(TTickMark, TickMarks);
  VCL_PROPERTY(int, LineSize);
  VCL_PROPERTY(int, PageSize);

  // Runs whenever Position changes, by the user or by code.
  TNotifyEvent OnChange;

  // Internal: the user moved the thumb.
  void UserMoved(int value);

 private:
  // Copies all the fields to the slider.
  void Apply();
  // The defaults give a range of 0..10 at 0, with ticks every step below a horizontal bar.
  int min_ = 0;
  int max_ = 10;
  int position_ = 0;
  int frequency_ = 1;
  TTrackBarOrientation orientation_ = trHorizontal;
  TTickStyle tickStyle_ = tsAuto;
  TTickMark tickMarks_ = tmBottomRight;
  int lineSize_ = 1;
  int pageSize_ = 2;
};

class TProgressBar : public TWinControl {
 public:
  using Self = TProgressBar;
  explicit TProgressBar(TComponent* AOwner);

  int GetMin() const { return min_; }
  void SetMin(int v);
  int GetMax() const { return max_; }
  void SetMax(int v);
  int GetPosition() const { return position_; }
  // Clamped into the range at the time it is set.
  void SetPosition(int v);
  int GetStep() const { return step_; }
  // Step is only stored by its setter.
  void SetStep(int v) { step_ = v; }
  // Always true; the setter ignores its value.
  bool GetSmooth() const { return true; }
  void SetSmooth(bool) {}

  VCL_PROPERTY(int, Min);
  VCL_PROPERTY(int, Max);
  VCL_PROPERTY(int, Position);
  VCL_PROPERTY(int, Step);
  VCL_PROPERTY(bool, Smooth);

 private:
  void Apply();
  int min_ = 0;
  // max_ may be below min_; the widget then shows the range collapsed to Min.
  int max_ = 100;
  int position_ = 0;
  int step_ = 10;
};

// ---------------------------------------------------------------------------
// Date-time picker

enum TDateTimeKind { dtkDate, dtkTime, dtkDateTime };
// dfLong matters only while Format is empty.
enum TDTDateFormat { dfShort, dfLong };
// dmComboBox gives date kinds a calendar popup; dmUpDown gives none.
enum TDTDateMode { dmComboBox, dmUpDown };

class TDateTimePicker : public TWinControl {
 public:
  using Self = TDateTimePicker;
  explicit TDateTimePicker(TComponent* AOwner);

  TDateTimeKind GetKind() const { return kind_; }
  void SetKind(TDateTimeKind kind);
  TDateTime GetDateTime() const { return value_; }
  // Throws EDateTimeError when the value falls before MinDate's day, or on or after the day
  // following MaxDate; OnChange does not run.
  void SetDateTime(TDateTime value);
  // The date part (whole days) and the time part (the fraction).
  TDateTime GetDate() const;
  // SetDate keeps the time of day, and SetTime keeps the date.
  void SetDate(TDateTime date);
  TDateTime GetTime() const;
  void SetTime(TDateTime time);
  // Display format in the class library's letters ("yyyy/MM/dd", "HH:mm",
  // "H時"); empty for the default of the kind.
  String GetFormat() const { return format_; }
  void SetFormat(const String& format);
  TDTDateFormat GetDateFormat() const { return dateFormat_; }
  void SetDateFormat(TDTDateFormat f);
  TDTDateMode GetDateMode() const { return dateMode_; }
  void SetDateMode(TDTDateMode m);
  TDateTime GetMinDate() const { return minDate_; }
  // 0.0 means no limit; the current value is not checked again against a new limit.
  void SetMinDate(TDateTime d);
  TDateTime GetMaxDate() const { return maxDate_; }
  void SetMaxDate(TDateTime d);
  // Always true; the setter ignores its value.
  bool GetChecked() const { return true; }
  void SetChecked(bool) {}

  VCL_PROPERTY(TDateTimeKind, Kind);
  VCL_PROPERTY(TDateTime, DateTime);
  VCL_PROPERTY(TDateTime, Date);
  VCL_PROPERTY(TDateTime, Time);
  VCL_PROPERTY(String, Format);
  VCL_PROPERTY(TDTDateFormat, DateFormat);
  VCL_PROPERTY(TDTDateMode, DateMode);
  VCL_PROPERTY(TDateTime, MinDate);
  VCL_PROPERTY(TDateTime, MaxDate);
  VCL_PROPERTY(bool, Checked);

  // The text the picker shows.
  String DisplayText() const;

  // Runs when the user changes the value (not when code sets it).
  TNotifyEvent OnChange;

  // Internal: the user changed the value.
  void UserChanged();

 private:
  void Apply();
  TDateTimeKind kind_ = dtkDate;
  // Set to the current date and time by the constructor.
  TDateTime value_;
  String format_;
  TDTDateFormat dateFormat_ = dfShort;
  TDTDateMode dateMode_ = dmComboBox;
  // 0.0 means no limit, for both MinDate and MaxDate.
  TDateTime minDate_ = 0.0;
  TDateTime maxDate_ = 0.0;
};
