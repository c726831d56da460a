// The list view: its model, delegate and widget, columns, items and the view.
#include <vcl/ComCtrls.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <algorithm>
#include <cstdlib>

#include <rtl/Exception.h>
#include <rtl/SysUtils.h>

#include "Internal.h"

using vcl_detail::HAlign;
using vcl_detail::ToQ;

namespace {

// Returns a null icon when there is no image list, when the index is outside 0..count-1, or when
// the slot holds no image. Callers take a null icon to mean "no picture", so an index of -1 simply
// shows nothing.
QIcon IconOf(const TImageList* images, int index) {
  if (!images || index < 0 || index >= images->GetCount()) return QIcon();
  vcl_detail::ImageData* data = images->Image(index);
  if (!data || data->image.isNull()) return QIcon();
  return QIcon(QPixmap::fromImage(data->image));
}

// Weighted brightness in 0..255, using weights of 299, 587 and 114 per thousand for red, green and
// blue. White gives 255 and pure red gives 255 × 299 / 1000 = 76.
int Luminance(const QColor& c) { return (c.red() * 299 + c.green() * 587 + c.blue() * 114) / 1000; }

// Blends each channel linearly: a share of 0 gives a and a share of 1 gives b. The result is
// opaque because no alpha is passed.
QColor Mix(const QColor& a, const QColor& b, double share) {
  return QColor::fromRgbF(a.redF() * (1 - share) + b.redF() * share, a.greenF() * (1 - share) + b.greenF() * share,
                          a.blueF() * (1 - share) + b.blueF() * share);
}

// The header's colours follow the list's: a shade of its background, and its
// text colour, or black or white where that would not stand out.
QPalette HeaderPalette(const QColor& back, const QColor& text) {
  // The face lies a quarter of the way from the list's background towards mid grey. A white
  // background gives 255 × 0.75 + 128 × 0.25 ≈ 223 in each channel.
  const QColor face = Mix(back, QColor(128, 128, 128), 0.25);
  QColor ink = text;
  // When the text's brightness is within 110 of the face's, the text is swapped for white on a
  // dark face (below 128) or black otherwise. For example, grey text of brightness 150 on a face
  // of 223 differs by 73, so black is used.
  if (std::abs(Luminance(ink) - Luminance(face)) < 110) ink = Luminance(face) < 128 ? Qt::white : Qt::black;
  QPalette pal;
  // Button, Window and Base all take the face colour, so the header paints the same whichever of
  // these roles the style reads.
  for (QPalette::ColorRole role : {QPalette::Button, QPalette::Window, QPalette::Base}) pal.setColor(role, face);
  for (QPalette::ColorRole role : {QPalette::ButtonText, QPalette::WindowText, QPalette::Text}) pal.setColor(role, ink);
  pal.setColor(QPalette::Light, face.lighter(130));
  pal.setColor(QPalette::Midlight, face.lighter(115));
  pal.setColor(QPalette::Mid, face.darker(130));
  pal.setColor(QPalette::Dark, face.darker(160));
  // Each bevel shade is derived from the face colour, so the header's raised edges match whatever
  // face the background produced.
  pal.setColor(QPalette::Shadow, face.darker(200));
  return pal;
}

}  // namespace

// ---------------------------------------------------------------------------
// The list view's model, delegate and widget

class ListModel : public QAbstractTableModel {
 public:
  // The model keeps no rows of its own and reads the live item and column lists through view_,
  // which it does not own. Every change to those lists must therefore be wrapped in the matching
  // Begin/End call below.
  explicit ListModel(TListView* view) : view_(view) {}

  // The table is flat: only the invisible root has rows.
  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : view_->GetItems()->GetCount();
  }
  // The model shows at least one column even when none is defined, so item captions still appear.
  // TListColumns::Add and Delete depend on this placeholder column.
  int columnCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : std::max(view_->GetColumns()->GetCount(), 1);
  }

  // Column 0 shows the item's caption and picture, and column n shows sub-item n-1.
  QVariant data(const QModelIndex& index, int role) const override {
    const auto& rows = view_->GetItems()->Rows();
    if (!index.isValid() || index.row() >= static_cast<int>(rows.size())) return QVariant();
    const TListItem* item = rows[static_cast<size_t>(index.row())];
    int col = index.column();
    switch (role) {
      case Qt::DisplayRole:
        if (col == 0) return ToQ(item->GetCaption());
        // A column past the last sub-item is blank. For example, with three columns and one
        // sub-item, column 2 shows nothing.
        if (col - 1 < item->GetSubItems()->Count()) return ToQ(item->GetSubItems()->Strings(col - 1));
        return QVariant();
      case Qt::DecorationRole: {
        // A column with no stored sub-image gets -1, which IconOf turns into no picture.
        int image = col == 0 ? item->GetImageIndex()
                             : (col - 1 < static_cast<int>(item->SubImages().size())
                                    ? item->SubImages()[static_cast<size_t>(col - 1)]
                                    : -1);
        QIcon icon = IconOf(view_->GetSmallImages(), image);
        if (icon.isNull()) return QVariant();
        return icon;
      }
      case Qt::CheckStateRole:
        // Only column 0 carries a check state, and only while Checkboxes is on. Returning nothing
        // elsewhere keeps the style from drawing a box there.
        if (col == 0 && view_->GetCheckboxes()) return item->GetChecked() ? Qt::Checked : Qt::Unchecked;
        return QVariant();
      case Qt::TextAlignmentRole: {
        // Cells take the alignment of the column at the same position. The placeholder column,
        // shown when no column is defined, falls back to left.
        TAlignment a =
            col < view_->GetColumns()->GetCount() ? view_->GetColumns()->GetItems(col)->GetAlignment() : taLeftJustify;
        return static_cast<int>(HAlign(a) | Qt::AlignVCenter);
      }
      default: return QVariant();
    }
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    // Only defined columns have header data, so the placeholder column's header stays empty.
    if (orientation != Qt::Horizontal || section >= view_->GetColumns()->GetCount()) return QVariant();
    const TListColumn* c = view_->GetColumns()->GetItems(section);
    switch (role) {
      case Qt::DisplayRole: return ToQ(c->GetCaption());
      case Qt::DecorationRole: {
        QIcon icon = IconOf(view_->GetSmallImages(), c->GetImageIndex());
        if (icon.isNull()) return QVariant();
        return icon;
      }
      case Qt::TextAlignmentRole: return static_cast<int>(HAlign(c->GetAlignment()) | Qt::AlignVCenter);
      default: return QVariant();
    }
  }

  // Every valid cell is enabled and selectable but never editable. Only column 0 is
  // user-checkable, and only with Checkboxes on.
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == 0 && view_->GetCheckboxes()) f |= Qt::ItemIsUserCheckable;
    return f;
  }

  // Only check-state writes are accepted. They go through SetCheckedFrom with notify set, so a
  // click on the box raises OnItemChecked and OnChange just as a key press or a call from code
  // does.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    const auto& rows = view_->GetItems()->Rows();
    if (role != Qt::CheckStateRole || !index.isValid() || index.row() >= static_cast<int>(rows.size())) return false;
    TListItem* item = rows[static_cast<size_t>(index.row())];
    item->SetCheckedFrom(static_cast<Qt::CheckState>(value.toInt()) == Qt::Checked, true);
    return true;
  }

  // These expose Qt's protected notifications to the list classes. Each Begin must be paired with
  // its End around the actual change to the vector the model reads.
  void BeginInsert(int row) { beginInsertRows(QModelIndex(), row, row); }
  void EndInsert() { endInsertRows(); }
  void BeginRemove(int row) { beginRemoveRows(QModelIndex(), row, row); }
  void EndRemove() { endRemoveRows(); }
  void BeginReset() { beginResetModel(); }
  void EndReset() { endResetModel(); }
  void BeginInsertColumn(int col) { beginInsertColumns(QModelIndex(), col, col); }
  void EndInsertColumn() { endInsertColumns(); }
  void BeginRemoveColumn(int col) { beginRemoveColumns(QModelIndex(), col, col); }
  void EndRemoveColumn() { endRemoveColumns(); }
  // Marks the whole row, from column 0 to the last column, for repainting.
  void RowChanged(int row) { emit dataChanged(index(row, 0), index(row, columnCount() - 1)); }
  void AllChanged() {
    // Skipped on an empty list, where index(0, 0) would be invalid.
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
  }
  void HeaderChanged(int col) { emit headerDataChanged(Qt::Horizontal, col, col); }

 private:
  TListView* view_;
};

// Column headers as the system's list draws them: the picture at the left, the
// caption beside it (placed by the column's alignment when both fit), cut at
// the column's edge with an ellipsis.
class ListHeader : public QHeaderView {
 public:
  explicit ListHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}
  // The picture size is used to ask each header icon for its drawn size. SetSmallImages keeps it
  // in step with the image list.
  void SetPictureSize(const QSize& size) { pictureSize_ = size; }

 protected:
  // The style draws only the section's frame and background, because text and icon are cleared
  // first. The picture and caption are then placed by hand, so that they clip and elide like the
  // system's header.
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
    if (!rect.isValid()) return;
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.rect = rect;
    opt.section = logicalIndex;
    opt.text.clear();
    opt.icon = QIcon();
    style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);

    QAbstractItemModel* m = model();
    if (!m) return;
    const QString caption = m->headerData(logicalIndex, Qt::Horizontal, Qt::DisplayRole).toString();
    const QIcon icon = qvariant_cast<QIcon>(m->headerData(logicalIndex, Qt::Horizontal, Qt::DecorationRole));
    const QVariant alignment = m->headerData(logicalIndex, Qt::Horizontal, Qt::TextAlignmentRole);
    // Only the horizontal bits are kept; vertical placement is always centred below.
    const Qt::Alignment horizontal =
        (alignment.isValid() ? Qt::Alignment(alignment.toInt()) : defaultAlignment()) & Qt::AlignHorizontal_Mask;

    painter->save();
    // The content is inset one pixel on each side and clipped to that area, so a long caption
    // cannot spill into the next section.
    const QRect inner = rect.adjusted(1, 0, -1, 0);
    painter->setClipRect(inner);
    const QSize iconSize = icon.isNull() ? QSize() : icon.actualSize(pictureSize_);
    // A 2-pixel gap is left only when there are both a picture and a caption.
    const int gap = icon.isNull() || caption.isEmpty() ? 0 : 2;
    const QFontMetrics metrics(font());
    // The caption gets whatever width the picture leaves. In a section 60 pixels wide, the inner
    // width is 58; a 16-pixel picture and the gap leave 40 pixels, and a wider caption is cut with
    // an ellipsis.
    const int room = std::max(0, inner.width() - iconSize.width() - gap);
    const QString shown = metrics.elidedText(caption, Qt::ElideRight, room);
    const int wanted = iconSize.width() + gap + metrics.horizontalAdvance(shown);
    int x = inner.left();
    // Alignment matters only when the content is narrower than the section; otherwise it starts at
    // the left. For an inner width of 100 and content of 60, right alignment moves x by 40 and
    // centring moves it by 20.
    if (wanted < inner.width()) {
      if (horizontal & Qt::AlignHCenter)
        x += (inner.width() - wanted) / 2;
      else if (horizontal & Qt::AlignRight)
        x += inner.width() - wanted;
    }
    if (!icon.isNull()) {
      // The picture is centred vertically in the full section height.
      icon.paint(painter, QRect(QPoint(x, rect.top() + (rect.height() - iconSize.height()) / 2), iconSize));
      x += iconSize.width() + gap;
    }
    if (!shown.isEmpty()) {
      painter->setPen(palette().color(QPalette::ButtonText));
      // The text runs from x to the inner right edge. It is drawn left-aligned because x has
      // already been placed by the column's alignment.
      painter->drawText(QRect(x, rect.top(), inner.right() + 1 - x, rect.height()),
                        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
    painter->restore();
  }

 private:
  // The 16×16 default matches the icon size the list sets in its constructor.
  QSize pictureSize_{16, 16};
};

class ListDelegate : public QStyledItemDelegate {
 public:
  // The delegate is created without a parent; TListView's constructor parents it to the widget.
  explicit ListDelegate(TListView* view) : QStyledItemDelegate(nullptr), view_(view) {}

  // Every row is as high as the list's font, its small pictures and its check
  // boxes need, whatever the row shows: the view takes the first row's height
  // for all of them, and the first row may show no picture.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The width comes from the base class, but the height is always the fixed row height.
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(RowHeight(option));
    return size;
  }

  // With OnCustomDrawItem set, the handler runs once per row and may recolour the row or take over
  // its drawing. The check box and grid lines are then drawn over the standard painting.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt = option;
    const auto& rows = view_->GetItems()->Rows();
    if (view_->OnCustomDrawItem && index.row() < static_cast<int>(rows.size())) {
      // The handler runs for column 0, or for any cell of a row other than the one cached last.
      // Later cells of that row reuse the results cached when column 0 was painted.
      if (index.column() == 0 || index.row() != cachedRow_) {
        TListItem* item = rows[static_cast<size_t>(index.row())];
        // The canvas is reset to the list's font and colour before each call. Any font or brush
        // colour the handler sets is read back afterwards as the row's colours.
        TCanvas* canvas = view_->GetCanvas();
        canvas->GetFont()->Assign(view_->GetFont());
        canvas->GetBrush()->SetColor(view_->GetColor());
        TCustomDrawState state;
        if (option.state & QStyle::State_Selected) state << cdsSelected;
        if (option.state & QStyle::State_HasFocus) state << cdsFocused;
        if (item->GetChecked()) state << cdsChecked;
        // defaultDraw starts true; a handler sets it false to take over the drawing itself.
        bool defaultDraw = true;
        vcl_detail::Guard(view_, [&] { view_->OnCustomDrawItem(view_, item, state, defaultDraw); });
        cachedRow_ = index.row();
        defaultDraw_ = defaultDraw;
        textColor_ = canvas->GetFont()->GetColor();
        backColor_ = canvas->GetBrush()->GetColor();
      }
      // When the handler cleared DefaultDraw, nothing more is painted for any cell of that row: no
      // text, no check box and no grid lines.
      if (!defaultDraw_) return;
      // Selected rows keep the selection colours. Otherwise the handler's brush fills the cell if
      // it differs from the list colour, and its font colour becomes the text colour.
      if (!(option.state & QStyle::State_Selected)) {
        if (backColor_ != view_->GetColor()) painter->fillRect(option.rect, vcl_qt::ToQColor(backColor_));
        opt.palette.setColor(QPalette::Text, vcl_qt::ToQColor(textColor_));
      }
    }
    QStyledItemDelegate::paint(painter, opt, index);
    // The check box is drawn again over the standard painting, using the fixed colours from
    // PaintCheckBox.
    if (index.column() == 0 && view_->GetCheckboxes()) PaintCheckBox(painter, opt, index);
    // Each cell gets a line along its bottom and right edges, so adjacent cells join into a grid.
    if (view_->GetGridLines()) {
      painter->save();
      painter->setPen(QColor(160, 160, 160));
      painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
      painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
      painter->restore();
    }
  }

 private:
  // The check box drawn again as the system draws it on any row colour: a
  // light box with a dark tick (the style takes both from the row's colours).
  void PaintCheckBox(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem check = option;
    initStyleOption(&check, index);
    // Returns at once for cells without a check indicator, such as cells of any column past the
    // first.
    if (!(check.features & QStyleOptionViewItem::HasCheckIndicator)) return;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    check.rect = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &check, widget);
    // Focus and any earlier check bits are cleared, and exactly one of On or Off is set from the
    // check state.
    check.state &= ~(QStyle::State_HasFocus | QStyle::State_On | QStyle::State_Off | QStyle::State_NoChange);
    check.state |= check.checkState == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
    // A fixed light palette makes the box look the same on any row colour.
    check.palette.setColor(QPalette::Base, QColor(250, 250, 250));
    check.palette.setColor(QPalette::Window, QColor(200, 200, 200));
    check.palette.setColor(QPalette::Text, Qt::black);
    check.palette.setColor(QPalette::WindowText, Qt::black);
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, painter, widget);
  }

  // The row height is the largest of the font height, the small images' height and, with check
  // boxes, the indicator height, plus 2. For example, a 15-pixel font with 16-pixel images gives
  // 18.
  int RowHeight(const QStyleOptionViewItem& option) const {
    const QWidget* widget = option.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    int height = option.fontMetrics.height();
    if (const TImageList* images = view_->GetSmallImages()) height = std::max(height, images->GetHeight());
    if (view_->GetCheckboxes())
      height = std::max(height, style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, widget));
    return height + 2;
  }

  TListView* view_;
  // cachedRow_ starts at -1 so the first painted cell always runs the handler. These fields are
  // mutable because paint is const.
  mutable int cachedRow_ = -1;
  mutable bool defaultDraw_ = true;
  mutable TColor textColor_ = clWindowText;
  mutable TColor backColor_ = clWindow;
};

class ListWidget : public vcl_qt::ControlWidget<QTreeView> {
 public:
  // The custom header is installed here, before TListView's constructor sets the model and
  // configures the header.
  explicit ListWidget(TListView* view) : ControlWidget<QTreeView>(view) { setHeader(new ListHeader(this)); }

  // A row is brought into view up and down only (a click, a key, MakeVisible);
  // the list moves sideways only when it is scrolled, as the system's report
  // view does.
  void scrollTo(const QModelIndex& index, ScrollHint hint) override {
    // The horizontal position is saved and restored around the base scroll, so only the vertical
    // position follows the row.
    QScrollBar* sideways = horizontalScrollBar();
    const int x = sideways->value();
    ControlWidget<QTreeView>::scrollTo(index, hint);
    sideways->setValue(x);
  }

 protected:
  // Clearing happens before the base handler, which then processes the press normally.
  void mousePressEvent(QMouseEvent* e) override {
    // A press on the empty part of the list leaves no row selected, as the
    // system's list does.
    if (selectionModel() && !indexAt(e->position().toPoint()).isValid() && e->button() == Qt::LeftButton)
      selectionModel()->clearSelection();
    ControlWidget<QTreeView>::mousePressEvent(e);
  }
  void keyPressEvent(QKeyEvent* e) override {
    auto* view = static_cast<TListView*>(Live());
    // With check boxes on, Space toggles the current row's check instead of the default key
    // handling.
    if (view && e->key() == Qt::Key_Space && view->GetCheckboxes() && currentIndex().isValid()) {
      QKeyEvent* replacement = nullptr;
      // When KeyPress returns true, the key counts as handled and the check is left alone. Any
      // replacement event it hands back is deleted on both paths.
      if (vcl_qt::events::KeyPress(this, e, &replacement)) {
        delete replacement;
        return;
      }
      delete replacement;
      int row = currentIndex().row();
      // The row is checked against the item count before the item is fetched.
      if (row < view->GetItems()->GetCount()) {
        TListItem* item = view->GetItems()->GetItem(row);
        item->SetCheckedFrom(!item->GetChecked(), true);
      }
      return;
    }
    ControlWidget<QTreeView>::keyPressEvent(e);
  }
};

struct TListView::Impl {
  // The widget belongs to the control. The model and delegate are parented to it, so Qt deletes
  // them along with it.
  ListWidget* widget = nullptr;
  ListModel* model = nullptr;
  ListDelegate* delegate = nullptr;
  bool notifying = true;
};

// ---------------------------------------------------------------------------
// TListColumn / TListColumns

TListColumn::TListColumn(TListColumns* owner) : owner_(owner) {}

// Each column setter that changes what the header shows calls ColumnChanged, which repaints that
// header section.
void TListColumn::SetCaption(const String& caption) {
  caption_ = caption;
  owner_->ColumnChanged(this);
}

// While the column is shown, its width comes from the live header, which the user may have
// dragged. Otherwise the stored width_ is returned.
int TListColumn::GetWidth() const {
  TListView* view = owner_->GetOwner();
  int index = GetIndex();
  if (view && view->View() && index >= 0) {
    QHeaderView* header = view->View()->widget->header();
    if (index < header->count()) return header->sectionSize(index);
  }
  return width_;
}

void TListColumn::SetWidth(int width) {
  // Negative widths are clamped to 0. The value is always stored, and the live header section is
  // resized when one exists.
  width_ = std::max(width, 0);
  TListView* view = owner_->GetOwner();
  int index = GetIndex();
  if (view && view->View() && index >= 0) {
    QHeaderView* header = view->View()->widget->header();
    if (index < header->count()) header->resizeSection(index, width_);
  }
}

void TListColumn::SetAlignment(TAlignment a) {
  alignment_ = a;
  owner_->ColumnChanged(this);
}

void TListColumn::SetImageIndex(int index) {
  imageIndex_ = index;
  owner_->ColumnChanged(this);
}

// This is a linear search through the owner's columns; it gives -1 when the column is not found.
int TListColumn::GetIndex() const { return owner_->IndexOf(this); }

TListColumns::TListColumns(TListView* owner) : owner_(owner) {}
TListColumns::~TListColumns() = default;

int TListColumns::IndexOf(const TListColumn* column) const {
  for (size_t i = 0; i < columns_.size(); ++i)
    if (columns_[i].get() == column) return static_cast<int>(i);
  return -1;
}

// Adds a column at the end, keeps the model's column count in step and resizes the new header
// section to the column's stored width.
TListColumn* TListColumns::Add() {
  auto* impl = owner_->View();
  int col = static_cast<int>(columns_.size());
  // The model shows one column while none is defined.
  bool grows = col >= 1;
  if (impl && grows) impl->model->BeginInsertColumn(col);
  columns_.push_back(std::make_unique<TListColumn>(this));
  if (impl && grows) impl->model->EndInsertColumn();
  TListColumn* c = columns_.back().get();
  if (impl) {
    // The header is refreshed even when no column was inserted, because the placeholder section
    // now has a caption.
    impl->model->HeaderChanged(col);
    impl->widget->header()->resizeSection(col, c->width_);
  }
  return c;
}

void TListColumns::Delete(int index) {
  // An out-of-range index throws EListError and leaves the list unchanged.
  if (index < 0 || index >= GetCount()) throw EListError("List index out of bounds (" + IntToStr(index) + ")");
  auto* impl = owner_->View();
  // Deleting the last remaining column announces no removal, because the model keeps its
  // placeholder column.
  bool shrinks = GetCount() > 1;
  if (impl && shrinks) impl->model->BeginRemoveColumn(index);
  columns_.erase(columns_.begin() + index);
  if (impl && shrinks) impl->model->EndRemoveColumn();
}

void TListColumns::Clear() {
  auto* impl = owner_->View();
  // A full reset is used because the column count falls to the placeholder's single column.
  if (impl) impl->model->BeginReset();
  columns_.clear();
  if (impl) impl->model->EndReset();
}

TListColumn* TListColumns::GetItems(int index) const {
  if (index < 0 || index >= GetCount()) throw EListError("List index out of bounds (" + IntToStr(index) + ")");
  return columns_[static_cast<size_t>(index)].get();
}

void TListColumns::ColumnChanged(TListColumn* column) {
  // Refreshes the header section at the column's current position.
  if (auto* impl = owner_->View()) impl->model->HeaderChanged(IndexOf(column));
}

// ---------------------------------------------------------------------------
// TListItem

TListItem::TListItem(TListItems* owner) : owner_(owner), subItems_(std::make_unique<TStringList>()) {
  // Whenever the sub-items change, subImages_ is grown with -1 entries to match their count, so
  // indexes line up. It is never shrunk here. The owner's row is then repainted.
  subItems_->OnChange = [this](TObject*) {
    if (subImages_.size() < static_cast<size_t>(subItems_->Count()))
      subImages_.resize(static_cast<size_t>(subItems_->Count()), -1);
    if (owner_) owner_->RowChanged(this);
  };
}

// Detaches the handler, which captures this, before subItems_ is destroyed along with the item.
TListItem::~TListItem() { subItems_->OnChange = nullptr; }

void TListItem::SetCaption(const String& caption) {
  // An unchanged caption causes no repaint.
  if (caption == caption_) return;
  caption_ = caption;
  if (owner_) owner_->RowChanged(this);
}

TStrings* TListItem::GetSubItems() const { return subItems_.get(); }
// Copies the given strings into the item's own list; the pointer passed in is not kept.
void TListItem::SetSubItems(TStrings* items) { subItems_->Assign(items); }

int TListItem::GetSubItemImages(int index) const {
  if (index < 0) throw EListError("List index out of bounds (" + IntToStr(index) + ")");
  // An index past the stored sub-images reads as -1, meaning no picture.
  return static_cast<size_t>(index) < subImages_.size() ? subImages_[static_cast<size_t>(index)] : -1;
}

void TListItem::SetSubItemImages(int index, int image) {
  if (index < 0) throw EListError("List index out of bounds (" + IntToStr(index) + ")");
  // Grows the list, padding with -1. Setting index 3 on an empty list gives [-1, -1, -1, image].
  if (static_cast<size_t>(index) >= subImages_.size()) subImages_.resize(static_cast<size_t>(index) + 1, -1);
  if (subImages_[static_cast<size_t>(index)] == image) return;
  subImages_[static_cast<size_t>(index)] = image;
  if (owner_) owner_->RowChanged(this);
}

void TListItem::SetImageIndex(int index) {
  if (index == imageIndex_) return;
  imageIndex_ = index;
  if (owner_) owner_->RowChanged(this);
}

void TListItem::SetChecked(bool checked) { SetCheckedFrom(checked, true); }

// Only a real change does anything. Items without an owner just store the value. notify decides
// whether OnItemChecked and OnChange follow the repaint.
void TListItem::SetCheckedFrom(bool checked, bool notify) {
  if (checked == checked_) return;
  checked_ = checked;
  if (!owner_) return;
  owner_->RowChanged(this);
  if (notify && owner_->GetOwner()) owner_->GetOwner()->NotifyChecked(this);
}

int TListItem::GetIndex() const {
  if (!owner_) return -1;
  const auto& rows = owner_->Rows();
  // indexHint_ is trusted only if the row at that position is still this item. Inserts or deletes
  // before it make the hint stale, and the code then falls back to a linear search and stores the
  // result.
  if (indexHint_ >= 0 && indexHint_ < static_cast<int>(rows.size()) && rows[static_cast<size_t>(indexHint_)] == this)
    return indexHint_;
  indexHint_ = owner_->IndexOf(this);
  return indexHint_;
}

TListView* TListItem::GetListView() const { return owner_ ? owner_->GetOwner() : nullptr; }

bool TListItem::GetSelected() const {
  TListView* view = GetListView();
  int row = GetIndex();
  if (!view || !view->View() || row < 0) return false;
  // Selection is not stored on the item; it is read from the widget's selection model.
  return view->View()->widget->selectionModel()->isRowSelected(row, QModelIndex());
}

void TListItem::SetSelected(bool selected) {
  TListView* view = GetListView();
  int row = GetIndex();
  if (!view || !view->View() || row < 0) return;
  auto* impl = view->View();
  QItemSelectionModel* sel = impl->widget->selectionModel();
  QModelIndex index = impl->model->index(row, 0);
  // With multi-select, the row is added to the selection; otherwise it replaces the selection. The
  // current row moves only when there is none, so focus does not jump.
  if (selected) {
    sel->select(index, (view->GetMultiSelect() ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect) |
                           QItemSelectionModel::Rows);
    if (!sel->currentIndex().isValid()) sel->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  } else {
    sel->select(index, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
  }
}

bool TListItem::GetFocused() const {
  TListView* view = GetListView();
  int row = GetIndex();
  if (!view || !view->View() || row < 0) return false;
  return view->View()->widget->currentIndex().row() == row;
}

void TListItem::SetFocused(bool focused) {
  TListView* view = GetListView();
  int row = GetIndex();
  if (!view || !view->View() || row < 0) return;
  auto* impl = view->View();
  // Focusing makes the row current without changing the selection. Unfocusing clears the current
  // index only when this row holds it.
  if (focused)
    impl->widget->selectionModel()->setCurrentIndex(impl->model->index(row, 0), QItemSelectionModel::NoUpdate);
  else if (impl->widget->currentIndex().row() == row)
    impl->widget->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

void TListItem::Delete() {
  // An item with no owner deletes itself. Otherwise the owner removes it, fires OnDeletion and
  // frees it. In both cases the item must not be used after this call.
  if (!owner_) {
    delete this;
    return;
  }
  owner_->Delete(GetIndex());
}

void TListItem::MakeVisible(bool partialOK) {
  TListView* view = GetListView();
  int row = GetIndex();
  if (!view || !view->View() || row < 0) return;
  auto* impl = view->View();
  QModelIndex index = impl->model->index(row, 0);
  // With partialOK, any part of the row inside the viewport counts as visible. Otherwise scrollTo
  // is called, which in ListWidget moves the list only vertically.
  if (partialOK) {
    QRect r = impl->widget->visualRect(index);
    if (r.isValid() && r.intersects(impl->widget->viewport()->rect())) return;
  }
  impl->widget->scrollTo(index, QAbstractItemView::EnsureVisible);
}

void TListItem::Update() {
  if (owner_) owner_->RowChanged(this);
}

// ---------------------------------------------------------------------------
// TListItems

TListItems::TListItems(TListView* owner) : owner_(owner) {}

TListItems::~TListItems() {
  // The list owns its items as raw pointers. owner_ is cleared before each delete so nothing the
  // item does while being destroyed reaches back into this list.
  for (TListItem* item : items_) {
    item->owner_ = nullptr;
    delete item;
  }
}

TListItem* TListItems::Add() { return Insert(GetCount()); }

TListItem* TListItems::Insert(int index) {
  auto* item = new TListItem(this);
  return AddItem(item, index);
}

TListItem* TListItems::AddItem(TListItem* item, int index) {
  // An out-of-range index appends, so -1 or count + 5 both become count. The list takes ownership
  // of the item.
  if (index < 0 || index > GetCount()) index = GetCount();
  item->owner_ = this;
  auto* impl = owner_ ? owner_->View() : nullptr;
  if (impl) impl->model->BeginInsert(index);
  items_.insert(items_.begin() + index, item);
  // The hint is exact at insertion; GetIndex checks it before trusting it later.
  item->indexHint_ = index;
  if (impl) impl->model->EndInsert();
  return item;
}

void TListItems::Delete(int index) {
  if (index < 0 || index >= GetCount()) throw EListError("List index out of bounds (" + IntToStr(index) + ")");
  TListItem* item = items_[static_cast<size_t>(index)];
  auto* impl = owner_ ? owner_->View() : nullptr;
  if (impl) {
    // The selection model's signals are blocked during removal, so no selection notifications fire
    // for the vanishing row.
    QSignalBlocker block(impl->widget->selectionModel());
    impl->model->BeginRemove(index);
    items_.erase(items_.begin() + index);
    impl->model->EndRemove();
  } else {
    items_.erase(items_.begin() + index);
  }
  // OnDeletion runs after the item has left the list but before it is freed. During the handler,
  // GetIndex returns -1.
  if (owner_ && owner_->OnDeletion) vcl_detail::Guard(owner_, [&] { owner_->OnDeletion(owner_, item); });
  item->owner_ = nullptr;
  delete item;
}

void TListItems::Clear() {
  auto* impl = owner_ ? owner_->View() : nullptr;
  std::vector<TListItem*> old;
  if (impl) {
    // All items are swapped out under a single model reset. OnDeletion then fires for each old
    // item in its former order before that item is freed.
    QSignalBlocker block(impl->widget->selectionModel());
    impl->model->BeginReset();
    old.swap(items_);
    impl->model->EndReset();
  } else {
    old.swap(items_);
  }
  for (TListItem* item : old) {
    if (owner_ && owner_->OnDeletion) vcl_detail::Guard(owner_, [&] { owner_->OnDeletion(owner_, item); });
    item->owner_ = nullptr;
    delete item;
  }
}

void TListItems::BeginUpdate() {
  // Calls nest; only the outermost BeginUpdate stops the widget from painting.
  if (updateCount_++ == 0 && owner_ && owner_->View()) owner_->View()->widget->setUpdatesEnabled(false);
}

void TListItems::EndUpdate() {
  // An EndUpdate without a matching BeginUpdate is ignored.
  if (updateCount_ == 0) return;
  if (--updateCount_ == 0 && owner_ && owner_->View()) {
    auto* impl = owner_->View();
    // Row changes deferred during the update are announced once, for every cell, before painting
    // resumes.
    if (resetPending_) impl->model->AllChanged();
    resetPending_ = false;
    impl->widget->setUpdatesEnabled(true);
  }
}

TListItem* TListItems::GetItem(int index) const {
  if (index < 0 || index >= GetCount()) throw EListError("List index out of bounds (" + IntToStr(index) + ")");
  return items_[static_cast<size_t>(index)];
}

int TListItems::IndexOf(const TListItem* item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void TListItems::RowChanged(const TListItem* item) {
  auto* impl = owner_ ? owner_->View() : nullptr;
  if (!impl) return;
  // While an update is open, row changes are only recorded and are announced together by
  // EndUpdate.
  if (updateCount_ > 0) {
    resetPending_ = true;
    return;
  }
  int row = item->GetIndex();
  if (row >= 0) impl->model->RowChanged(row);
}

// ---------------------------------------------------------------------------
// TListView

TListView::TListView(TComponent* AOwner)
    : TWinControl(AOwner, (vcl_qt::EnsureApplication(), new ListWidget(this))),
      impl_(std::make_unique<Impl>()),
      columns_(std::make_unique<TListColumns>(this)),
      items_(std::make_unique<TListItems>(this)),
      canvas_(std::make_unique<TCanvas>()) {
  // EnsureApplication is called through the comma expression in the base initialiser, so it runs
  // before the ListWidget is constructed. The widget is then taken from the base class.
  impl_->widget = static_cast<ListWidget*>(widget_);
  impl_->model = new ListModel(this);
  impl_->delegate = new ListDelegate(this);
  ListWidget* w = impl_->widget;
  // Parenting both to the widget makes Qt delete them with it.
  impl_->model->setParent(w);
  impl_->delegate->setParent(w);
  w->setModel(impl_->model);
  w->setItemDelegate(impl_->delegate);
  w->setRootIsDecorated(false);
  // Uniform heights suit the delegate, which gives every row the same height.
  w->setUniformRowHeights(true);
  w->setItemsExpandable(false);
  w->setAllColumnsShowFocus(true);
  w->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Single selection is the default; SetMultiSelect switches to extended selection.
  w->setSelectionMode(QAbstractItemView::SingleSelection);
  w->setEditTriggers(QAbstractItemView::NoEditTriggers);
  w->setFocusPolicy(Qt::StrongFocus);
  w->setIconSize(QSize(16, 16));
  QHeaderView* header = w->header();
  // A minimum of 0 lets a column be as narrow as SetWidth allows, since it clamps to 0.
  header->setMinimumSectionSize(0);
  // No stretching, so every column keeps the width it was given.
  header->setStretchLastSection(false);
  header->setSectionsClickable(true);
  header->setSectionsMovable(false);
  header->setSectionResizeMode(QHeaderView::Interactive);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // A header click reaches ColumnClicked only when EventsAllowed; ColumnClicked then checks
  // ColumnClick and the column index.
  QObject::connect(header, &QHeaderView::sectionClicked, [this](int section) {
    if (EventsAllowed()) ColumnClicked(section);
  });
  // Selection changes are turned into one notification per item. Only column-0 indexes are counted
  // so each row is reported once, deselections are reported before selections, and each group runs
  // in ascending row order.
  QObject::connect(w->selectionModel(), &QItemSelectionModel::selectionChanged,
                   [this](const QItemSelection& selected, const QItemSelection& deselected) {
                     if (!EventsAllowed()) return;
                     std::vector<int> off, on;
                     for (const QModelIndex& i : deselected.indexes())
                       if (i.column() == 0) off.push_back(i.row());
                     for (const QModelIndex& i : selected.indexes())
                       if (i.column() == 0) on.push_back(i.row());
                     std::sort(off.begin(), off.end());
                     std::sort(on.begin(), on.end());
                     // Look the rows up again after each handler: it may change the list.
                     for (int row : off)
                       if (row < items_->GetCount()) NotifySelection(items_->GetItem(row), false);
                     for (int row : on)
                       if (row < items_->GetCount()) NotifySelection(items_->GetItem(row), true);
                   });
  // The default size is 250×150.
  SetBounds(0, 0, 250, 150);
  ApplyFontToWidget();
}

TListView::~TListView() {
  // Signals are blocked before Clear, so freeing the items raises no selection notifications,
  // although OnDeletion still fires for each item.
  destroying_ = true;
  MarkDestroying();
  if (impl_->widget) impl_->widget->selectionModel()->blockSignals(true);
  items_->Clear();
}

void TListView::NotifySelection(TListItem* item, bool selected) {
  // OnSelectItem is fired without the EventsAllowed check, while OnChange requires it.
  // NotifyChecked follows the same pattern.
  if (OnSelectItem) Fire([&] { OnSelectItem(this, item, selected); });
  if (OnChange && EventsAllowed()) Fire([&] { OnChange(this, item, ctState); });
}

void TListView::NotifyChecked(TListItem* item) {
  if (OnItemChecked) Fire([&] { OnItemChecked(this, item); });
  if (OnChange && EventsAllowed()) Fire([&] { OnChange(this, item, ctState); });
}

void TListView::ColumnClicked(int index) {
  // Ignored when ColumnClick is off or the section is not a defined column, such as the
  // placeholder column.
  if (!columnClick_ || index < 0 || index >= columns_->GetCount()) return;
  if (OnColumnClick) Fire([&] { OnColumnClick(this, columns_->GetItems(index)); });
}

void TListView::SetCheckboxes(bool v) {
  checkboxes_ = v;
  // All rows are refreshed so the check boxes appear or vanish at once.
  impl_->model->AllChanged();
}

void TListView::SetRowSelect(bool v) {
  rowSelect_ = v;
  impl_->widget->setAllColumnsShowFocus(true);
}

void TListView::SetMultiSelect(bool v) {
  multiSelect_ = v;
  // Multi-select maps to Qt's extended selection, which allows Shift and Ctrl ranges.
  impl_->widget->setSelectionMode(v ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void TListView::SetGridLines(bool v) {
  gridLines_ = v;
  // Only a repaint is needed, because the delegate reads the flag each time it paints.
  impl_->widget->viewport()->update();
}

void TListView::SetColumnClick(bool v) {
  columnClick_ = v;
  impl_->widget->header()->setSectionsClickable(v);
}

void TListView::SetSmallImages(TImageList* images) {
  // The free notification moves to the new image list, so Notification can clear the pointer if
  // that list is destroyed. Passing nullptr leaves both icon sizes as they were.
  if (smallImages_) smallImages_->RemoveFreeNotification(this);
  smallImages_ = images;
  if (images) {
    images->FreeNotification(this);
    impl_->widget->setIconSize(QSize(images->GetWidth(), images->GetHeight()));
    static_cast<ListHeader*>(impl_->widget->header())->SetPictureSize(QSize(images->GetWidth(), images->GetHeight()));
  }
  impl_->model->AllChanged();
  // Rows and every header section are refreshed so their pictures are looked up again.
  for (int i = 0; i < columns_->GetCount(); ++i) impl_->model->HeaderChanged(i);
}

void TListView::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  // Only removals matter; the matching pointer is cleared without a repaint.
  if (operation != opRemove) return;
  if (component == smallImages_) smallImages_ = nullptr;
  if (component == largeImages_) largeImages_ = nullptr;
  if (component == stateImages_) stateImages_ = nullptr;
}

int TListView::GetItemIndex() const {
  // Returns the index of the lowest selected row, or -1 when nothing is selected.
  TListItem* item = GetSelected();
  return item ? item->GetIndex() : -1;
}

void TListView::SetItemIndex(int index) {
  // An index outside the list, such as -1, clears the selection instead of throwing.
  if (index < 0 || index >= items_->GetCount()) {
    ClearSelection();
    return;
  }
  TListItem* item = items_->GetItem(index);
  QModelIndex mi = impl_->model->index(index, 0);
  // Replaces the selection and makes the row current.
  impl_->widget->selectionModel()->select(mi, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  impl_->widget->selectionModel()->setCurrentIndex(mi, QItemSelectionModel::NoUpdate);
  (void)item;
}

TListItem* TListView::GetSelected() const {
  QModelIndexList rows = impl_->widget->selectionModel()->selectedRows(0);
  int best = -1;
  // With several rows selected, the one with the lowest row number is returned.
  for (const QModelIndex& i : rows)
    if (best < 0 || i.row() < best) best = i.row();
  if (best < 0 || best >= items_->GetCount()) return nullptr;
  return items_->GetItem(best);
}

void TListView::SetSelected(TListItem* item) {
  if (!item) {
    ClearSelection();
    return;
  }
  int row = item->GetIndex();
  // An item that is not in this list, whose GetIndex is -1, is ignored.
  if (row < 0) return;
  SetItemIndex(row);
}

int TListView::GetSelCount() const { return static_cast<int>(impl_->widget->selectionModel()->selectedRows(0).size()); }

TListItem* TListView::GetTopItem() const {
  // The top item is the row under point (1, 1) of the viewport.
  QModelIndex i = impl_->widget->indexAt(QPoint(1, 1));
  return i.isValid() && i.row() < items_->GetCount() ? items_->GetItem(i.row()) : nullptr;
}

void TListView::Scroll(int dx, int dy) {
  QTreeView* w = impl_->widget;
  int rowHeight = w->sizeHintForRow(0);
  // Falls back to 16 pixels when no row height is known. In per-item mode, dy is converted from
  // pixels to rows with integer division, so dy = 40 with 18-pixel rows moves 2 rows.
  if (rowHeight <= 0) rowHeight = 16;
  QScrollBar* v = w->verticalScrollBar();
  if (w->verticalScrollMode() == QAbstractItemView::ScrollPerItem)
    v->setValue(v->value() + dy / rowHeight);
  else
    v->setValue(v->value() + dy);
  w->horizontalScrollBar()->setValue(w->horizontalScrollBar()->value() + dx);
}

TListItem* TListView::GetItemAt(int x, int y) const {
  // x and y are viewport coordinates; a point below the last row returns nullptr.
  QModelIndex i = impl_->widget->indexAt(QPoint(x, y));
  return i.isValid() && i.row() < items_->GetCount() ? items_->GetItem(i.row()) : nullptr;
}

void TListView::ClearSelection() { impl_->widget->selectionModel()->clearSelection(); }

void TListView::SelectAll() {
  // Does nothing in single-selection mode.
  if (multiSelect_) impl_->widget->selectAll();
}

void TListView::AddItem(const String& caption, TObject* data) {
  TListItem* item = items_->Add();
  item->SetCaption(caption);
  item->SetData(data);
}

void TListView::ColorChanged() {
  QPalette pal = widget_->palette();
  // clBtnFace is treated as clWindow, so a list left at the default colour paints like a window.
  // The viewport gets the palette as well, because it paints the rows.
  QColor c = vcl_qt::ToQColor(GetColor() == clBtnFace ? clWindow : GetColor());
  pal.setColor(QPalette::Base, c);
  pal.setColor(QPalette::Window, c);
  widget_->setPalette(pal);
  impl_->widget->viewport()->setPalette(pal);
  ColourHeader();
}

void TListView::FontChanged() {
  TWinControl::FontChanged();
  QPalette pal = widget_->palette();
  // The font colour becomes the row text colour, and the header is recoloured to match.
  pal.setColor(QPalette::Text, vcl_qt::ToQColor(GetFont()->GetColor()));
  widget_->setPalette(pal);
  ColourHeader();
}

void TListView::ColourHeader() {
  // Uses the same clBtnFace-to-clWindow mapping as ColorChanged, so the header's shade follows the
  // colour the rows actually show.
  const QColor back = vcl_qt::ToQColor(GetColor() == clBtnFace ? clWindow : GetColor());
  impl_->widget->header()->setPalette(HeaderPalette(back, vcl_qt::ToQColor(GetFont()->GetColor())));
}
