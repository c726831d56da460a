// Page control, track bar, progress bar and date-time picker.
#include <vcl/ComCtrls.h>

#include <QDateTimeEdit>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>
#include <cmath>

#include <rtl/Exception.h>
#include <rtl/SysUtils.h>

#include "Internal.h"

using vcl_detail::FromQ;
using vcl_detail::ToQ;

// ---------------------------------------------------------------------------
// TTabSheet / TPageControl

namespace {
class PageWidget : public vcl_qt::ControlWidget<QTabWidget> {
 public:
  explicit PageWidget(TPageControl* c) : ControlWidget<QTabWidget>(c) {}
};
}  // namespace

// The comma expression makes sure the Qt application exists before the widget is built, as Qt
// requires. ColorChanged then fills the background at once.
TTabSheet::TTabSheet(TComponent* AOwner)
    : TWinControl(AOwner, (vcl_qt::EnsureApplication(), new vcl_qt::ControlWidget<QWidget>(this))) {
  // The page shows its own colour, the one its labels take from it, rather
  // than the style's lighter pane behind them.
  widget_->setAutoFillBackground(true);
  ColorChanged();
  widget_->setFocusPolicy(Qt::NoFocus);
  SetTabStop(false);
  ApplyFontToWidget();
}

// Removes its tab so the page control keeps no pointer to the dying sheet.
TTabSheet::~TTabSheet() {
  destroying_ = true;
  if (pageControl_) pageControl_->RemovePage(this);
}

void TTabSheet::SetPageControl(TPageControl* control) { SetParent(control); }

// Setting the same parent again does nothing. When leaving a page control the tab is removed
// first, and when joining one the tab is added only after the base class has reparented the sheet.
void TTabSheet::SetParent(TWinControl* parent) {
  if (parent == GetParent()) return;
  if (pageControl_) {
    pageControl_->RemovePage(this);
    pageControl_ = nullptr;
  }
  TWinControl::SetParent(parent);
  if (auto* pc = dynamic_cast<TPageControl*>(parent)) {
    pageControl_ = pc;
    pc->InsertPage(this);
  }
}

// Inside a page control the tab widget places the page, so the sheet's own bounds are not applied.
void TTabSheet::ApplyGeometry() {
  if (!pageControl_) TWinControl::ApplyGeometry();
}

// The caption becomes the tab's label; a sheet outside a page control shows no caption.
void TTabSheet::ApplyText() {
  if (pageControl_) pageControl_->PageTextChanged(this);
}

// Searches in tab order through GetPages; returns -1 when the sheet is outside a page control or
// not found.
int TTabSheet::GetPageIndex() const {
  if (!pageControl_) return -1;
  for (int i = 0; i < pageControl_->GetPageCount(); ++i)
    if (pageControl_->GetPages(i) == this) return i;
  return -1;
}

void TTabSheet::SetPageIndex(int index) {
  if (!pageControl_) return;
  auto* tabs = static_cast<QTabWidget*>(pageControl_->QtWidget());
  int from = tabs->indexOf(widget_);
  if (from < 0) return;
  // For example, with 3 tabs, 7 becomes 2 and -1 becomes 0. Signals are blocked so the move fires
  // neither OnChanging nor OnChange, and pages_ keeps its order.
  index = std::clamp(index, 0, tabs->count() - 1);
  QSignalBlocker block(tabs);
  tabs->tabBar()->moveTab(from, index);
}

// Stored even without a page control, so InsertPage can hide the tab later.
void TTabSheet::SetTabVisible(bool v) {
  tabVisible_ = v;
  if (!pageControl_) return;
  auto* tabs = static_cast<QTabWidget*>(pageControl_->QtWidget());
  int index = tabs->indexOf(widget_);
  QSignalBlocker block(tabs);
  if (index >= 0) tabs->setTabVisible(index, v);
}

TPageControl::TPageControl(TComponent* AOwner)
    : TWinControl(AOwner, (vcl_qt::EnsureApplication(), new PageWidget(this))) {
  auto* tabs = static_cast<QTabWidget*>(widget_);
  tabs->setFocusPolicy(Qt::StrongFocus);
  QObject::connect(tabs, &QTabWidget::currentChanged, [this](int index) {
    if (EventsAllowed()) UserChanged(index);
  });
  SetBounds(0, 0, 289, 193);
  ApplyFontToWidget();
}

// Without this, each sheet's destructor would call RemovePage on a control whose own destructor
// has already run.
TPageControl::~TPageControl() {
  destroying_ = true;
  MarkDestroying();
  // The pages go with the base class; they no longer reach this one.
  for (TTabSheet* page : pages_) page->pageControl_ = nullptr;
  pages_.clear();
}

void TPageControl::InsertPage(TTabSheet* page) {
  auto* tabs = static_cast<QTabWidget*>(widget_);
  // Blocked so that adding the first tab, which makes it current, does not reach UserChanged;
  // lastIndex_ is resynced by hand instead.
  QSignalBlocker block(tabs);
  pages_.push_back(page);
  tabs->addTab(page->QtWidget(), ToQ(page->GetCaption()));
  if (!page->GetTabVisible()) tabs->setTabVisible(tabs->indexOf(page->QtWidget()), false);
  lastIndex_ = tabs->currentIndex();
}

void TPageControl::RemovePage(TTabSheet* page) {
  auto* tabs = static_cast<QTabWidget*>(widget_);
  // Dropped from pages_ first, even when the widgets are already gone during teardown.
  pages_.erase(std::remove(pages_.begin(), pages_.end(), page), pages_.end());
  if (!tabs || !page->QtWidget()) return;
  QSignalBlocker block(tabs);
  int index = tabs->indexOf(page->QtWidget());
  if (index >= 0) tabs->removeTab(index);
  lastIndex_ = tabs->currentIndex();
}

void TPageControl::PageTextChanged(TTabSheet* page) {
  auto* tabs = static_cast<QTabWidget*>(widget_);
  int index = tabs->indexOf(page->QtWidget());
  if (index >= 0) tabs->setTabText(index, ToQ(page->GetCaption()));
}

// Reads the tab order, not pages_. The result is null if the tab's widget belongs to no TTabSheet.
TTabSheet* TPageControl::GetPages(int index) const {
  auto* tabs = static_cast<QTabWidget*>(widget_);
  if (index < 0 || index >= tabs->count()) throw EListError("List index out of bounds (" + IntToStr(index) + ")");
  return dynamic_cast<TTabSheet*>(vcl_qt::ControlOf(tabs->widget(index)));
}

// Returns the last accepted page, so the old page is still reported while a change is being
// vetoed. Returns -1 before any page is added.
int TPageControl::GetActivePageIndex() const { return lastIndex_; }

TTabSheet* TPageControl::GetActivePage() const {
  int index = GetActivePageIndex();
  auto* tabs = static_cast<QTabWidget*>(widget_);
  return index >= 0 && index < tabs->count() ? GetPages(index) : nullptr;
}

// A null page, or a page not in this control, is ignored. Changes made by code fire neither
// OnChanging nor OnChange.
void TPageControl::SetActivePage(TTabSheet* page) {
  if (!page) return;
  auto* tabs = static_cast<QTabWidget*>(widget_);
  int index = tabs->indexOf(page->QtWidget());
  if (index < 0) return;
  QSignalBlocker block(tabs);
  tabs->setCurrentIndex(index);
  lastIndex_ = index;
}

void TPageControl::SetActivePageIndex(int index) {
  auto* tabs = static_cast<QTabWidget*>(widget_);
  // An index out of range is ignored rather than raising an exception.
  if (index < 0 || index >= tabs->count()) return;
  QSignalBlocker block(tabs);
  tabs->setCurrentIndex(index);
  lastIndex_ = index;
}

bool TPageControl::UserChanging() {
  bool allow = true;
  if (OnChanging) Fire([&] { OnChanging(this, allow); });
  return allow;
}

void TPageControl::UserChanged(int index) {
  auto* tabs = static_cast<QTabWidget*>(widget_);
  // For example, moving the tab bar from page 1 to page 2 calls this with 2. If OnChanging
  // refuses, tab 1 is restored with signals blocked and lastIndex_ stays 1.
  if (index == lastIndex_) return;
  if (!UserChanging()) {
    QSignalBlocker block(tabs);
    tabs->setCurrentIndex(lastIndex_);
    return;
  }
  lastIndex_ = index;
  if (OnChange) Fire([&] { OnChange(this); });
}

void TPageControl::FontChanged() { TWinControl::FontChanged(); }

// ---------------------------------------------------------------------------
// TTrackBar

TTrackBar::TTrackBar(TComponent* AOwner)
    : TWinControl(AOwner, (vcl_qt::EnsureApplication(), new vcl_qt::ControlWidget<QSlider>(this))) {
  auto* s = static_cast<QSlider*>(widget_);
  s->setFocusPolicy(Qt::StrongFocus);
  QObject::connect(s, &QSlider::valueChanged, [this](int v) {
    if (EventsAllowed()) UserMoved(v);
  });
  Apply();
  SetBounds(0, 0, 150, 45);
}

// Pushes every stored setting to the slider with signals blocked, so none of these changes comes
// back as UserMoved.
void TTrackBar::Apply() {
  auto* s = qobject_cast<QSlider*>(widget_);
  if (!s) return;
  QSignalBlocker block(s);
  s->setOrientation(orientation_ == trVertical ? Qt::Vertical : Qt::Horizontal);
  s->setRange(min_, max_);
  s->setValue(position_);
  s->setTickInterval(frequency_);
  s->setSingleStep(lineSize_);
  s->setPageStep(pageSize_);
  QSlider::TickPosition ticks = QSlider::NoTicks;
  // tsAuto and tsManual both draw ticks every Frequency steps; tsNone draws none.
  if (tickStyle_ != tsNone) {
    bool horizontal = orientation_ == trHorizontal;
    switch (tickMarks_) {
      case tmBottomRight: ticks = horizontal ? QSlider::TicksBelow : QSlider::TicksRight; break;
      case tmTopLeft: ticks = horizontal ? QSlider::TicksAbove : QSlider::TicksLeft; break;
      case tmBoth: ticks = QSlider::TicksBothSides; break;
    }
  }
  s->setTickPosition(ticks);
}

void TTrackBar::UserMoved(int value) {
  // A value already held fires nothing.
  if (value == position_) return;
  position_ = value;
  if (OnChange) Fire([&] { OnChange(this); });
}

// Keeps min_ at or below max_ by moving max_, then re-clamps Position, which can fire OnChange.
// With a range of 0..10 at position 3, SetMin(5) moves Position to 5, and SetMin(20) makes the
// range 20..20.
void TTrackBar::SetMin(int v) {
  min_ = v;
  if (max_ < min_) max_ = min_;
  SetPosition(position_);
  Apply();
}
// The mirror of SetMin: lowering Max below Min pulls Min down.
void TTrackBar::SetMax(int v) {
  max_ = v;
  if (min_ > max_) min_ = max_;
  SetPosition(position_);
  Apply();
}
// Clamped into the range, and OnChange runs only when the value differs. For example, 12 on a
// range of 0..10 becomes 10 and fires only if Position was not already 10.
void TTrackBar::SetPosition(int v) {
  v = std::clamp(v, min_, max_);
  bool changed = v != position_;
  position_ = v;
  Apply();
  if (changed && OnChange) Fire([&] { OnChange(this); });
}
void TTrackBar::SetFrequency(int v) {
  frequency_ = v;
  Apply();
}
void TTrackBar::SetOrientation(TTrackBarOrientation v) {
  orientation_ = v;
  Apply();
}
void TTrackBar::SetTickStyle(TTickStyle v) {
  tickStyle_ = v;
  Apply();
}
void TTrackBar::SetTickMarks(TTickMark v) {
  tickMarks_ = v;
  Apply();
}
void TTrackBar::SetLineSize(int v) {
  lineSize_ = v;
  Apply();
}
void TTrackBar::SetPageSize(int v) {
  pageSize_ = v;
  Apply();
}

// ---------------------------------------------------------------------------
// TProgressBar

TProgressBar::TProgressBar(TComponent* AOwner)
    : TWinControl(AOwner, (vcl_qt::EnsureApplication(), new vcl_qt::ControlWidget<QProgressBar>(this))) {
  auto* p = static_cast<QProgressBar*>(widget_);
  p->setTextVisible(false);
  p->setFocusPolicy(Qt::NoFocus);
  SetTabStop(false);
  Apply();
  SetBounds(0, 0, 150, 17);
}

// An inverted range collapses to Min for the widget, while max_ keeps the value that was set. For
// example, Min 50 and Max 20 show a 50..50 bar.
void TProgressBar::Apply() {
  auto* p = qobject_cast<QProgressBar*>(widget_);
  if (!p) return;
  p->setRange(min_, std::max(min_, max_));
  p->setValue(std::clamp(position_, min_, std::max(min_, max_)));
}

void TProgressBar::SetMin(int v) {
  min_ = v;
  Apply();
}
void TProgressBar::SetMax(int v) {
  max_ = v;
  Apply();
}
void TProgressBar::SetPosition(int v) {
  // The bar keeps a position inside its range, as the system's does.
  position_ = std::clamp(v, min_, std::max(min_, max_));
  Apply();
}

// ---------------------------------------------------------------------------
// TDateTimePicker

namespace {

// TDateTime counts days from 1899-12-30, and the fraction is the time of day. The fraction is
// rounded to milliseconds, and rounding up to a full day moves to the next midnight. A negative
// value such as -1.25 floors to day -2 with a fraction of 0.75, giving 1899-12-28 18:00.
QDateTime ToQDateTime(TDateTime value) {
  double v = value.Val;
  double day = std::floor(v);
  double frac = v - day;
  qint64 ms = static_cast<qint64>(std::llround(frac * 86400000.0));
  if (ms >= 86400000) {
    day += 1;
    ms -= 86400000;
  }
  QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(day));
  QTime time = QTime(0, 0).addMSecs(static_cast<int>(ms));
  return QDateTime(date, time);
}

// The inverse of ToQDateTime, to millisecond precision: days before 1899-12-30 come out negative,
// so 1899-12-28 18:00 gives -1.25.
TDateTime FromQDateTime(const QDateTime& dt) {
  qint64 days = QDate(1899, 12, 30).daysTo(dt.date());
  double frac = dt.time().msecsSinceStartOfDay() / 86400000.0;
  return TDateTime(static_cast<double>(days) + frac);
}

// The picker's format letters as Qt's.
QString QtFormat(const QString& format) {
  QString out;
  // Quoted text is copied with its quotes, and an unclosed quote takes the rest of the string.
  // Other letters are handled by runs: three or more y become yyyy and fewer become yy; t becomes
  // A and tt or more become AP; g is dropped; anything else is kept. For example, "yyy/M/d tt"
  // becomes "yyyy/M/d AP".
  for (qsizetype i = 0; i < format.size();) {
    QChar c = format[i];
    if (c == u'\'') {
      qsizetype end = format.indexOf(u'\'', i + 1);
      if (end < 0) end = format.size() - 1;
      out += format.mid(i, end - i + 1);
      i = end + 1;
      continue;
    }
    qsizetype run = 1;
    while (i + run < format.size() && format[i + run] == c) ++run;
    QString token(run, c);
    if (c == u'y') {
      token = run >= 3 ? QStringLiteral("yyyy") : QStringLiteral("yy");
    } else if (c == u't') {
      token = run >= 2 ? QStringLiteral("AP") : QStringLiteral("A");
    } else if (c == u'g') {
      token.clear();
    }
    out += token;
    i += run;
  }
  return out;
}

}  // namespace

TDateTimePicker::TDateTimePicker(TComponent* AOwner)
    : TWinControl(AOwner, (vcl_qt::EnsureApplication(), new vcl_qt::ControlWidget<QDateTimeEdit>(this))) {
  auto* e = static_cast<QDateTimeEdit*>(widget_);
  e->setFocusPolicy(Qt::StrongFocus);
  // Uses local time; the picker starts at the current date and time.
  e->setTimeSpec(Qt::LocalTime);
  value_ = TDateTime::CurrentDateTime();
  QObject::connect(e, &QDateTimeEdit::dateTimeChanged, [this](const QDateTime&) {
    if (EventsAllowed()) UserChanged();
  });
  Apply();
  SetBounds(0, 0, 186, 23);
  ApplyFontToWidget();
}

void TDateTimePicker::Apply() {
  auto* e = qobject_cast<QDateTimeEdit*>(widget_);
  if (!e) return;
  QSignalBlocker block(e);
  QString fmt = ToQ(format_);
  // An empty Format picks a default by Kind. dtkDateTime falls to the date formats, and dfLong
  // chooses the one with quoted year, month and day markers.
  if (fmt.isEmpty()) {
    if (kind_ == dtkTime)
      fmt = QStringLiteral("H:mm:ss");
    else if (dateFormat_ == dfLong)
      fmt = QString::fromUtf16(u"yyyy'年'M'月'd'日'");
    else
      fmt = QStringLiteral("yyyy/MM/dd");
  } else {
    fmt = QtFormat(fmt);
  }
  // A calendar pops up only for date kinds in combo mode.
  e->setCalendarPopup(kind_ != dtkTime && dateMode_ == dmComboBox);
  // A limit of 0.0 means none, so a limit of exactly 1899-12-30 00:00 cannot be set.
  if (minDate_.Val != 0.0)
    e->setMinimumDateTime(ToQDateTime(minDate_));
  else
    e->clearMinimumDateTime();
  // The maximum is widened to about 23:59:59.136 of its day so the whole last day can still be
  // chosen. For example, MaxDate 45000.3 allows values up to 45000.99999.
  if (maxDate_.Val != 0.0)
    e->setMaximumDateTime(ToQDateTime(std::floor(maxDate_.Val) + 0.99999));
  else
    e->clearMaximumDateTime();
  e->setDisplayFormat(fmt);
  // Set after the limits, so Qt may clamp what it shows while value_ keeps the stored value.
  e->setDateTime(ToQDateTime(value_));
  // The control's text is taken from the widget so it matches what is shown.
  SetTextFromWidget(FromQ(e->text()));
}

void TDateTimePicker::UserChanged() {
  auto* e = static_cast<QDateTimeEdit*>(widget_);
  TDateTime shown = FromQDateTime(e->dateTime());
  // The parts the format does not show keep their value.
  QDateTimeEdit::Sections sections = e->displayedSections();
  bool hasDate = sections & (QDateTimeEdit::YearSection | QDateTimeEdit::MonthSection | QDateTimeEdit::DaySection);
  bool hasTime = sections & (QDateTimeEdit::HourSection | QDateTimeEdit::MinuteSection | QDateTimeEdit::SecondSection);
  // For example, take a value of 45000.5 with format H:mm, and the user sets 18:00. The date stays
  // 45000, the time becomes 0.75, and the result is 45000.75.
  double date = hasDate ? std::floor(shown.Val) : std::floor(value_.Val);
  double time = hasTime ? shown.Val - std::floor(shown.Val) : value_.Val - std::floor(value_.Val);
  value_ = TDateTime(date + time);
  SetTextFromWidget(FromQ(e->text()));
  if (OnChange) Fire([&] { OnChange(this); });
}

void TDateTimePicker::SetKind(TDateTimeKind kind) {
  kind_ = kind;
  Apply();
}

void TDateTimePicker::SetDateTime(TDateTime value) {
  // Limits are checked by whole days. With MinDate 44999.7 any time on day 44999 passes, and with
  // MaxDate 45000.3 the value must stay below 45001. No OnChange runs.
  if (minDate_.Val != 0.0 && value.Val < std::floor(minDate_.Val)) throw EDateTimeError("Date is less than minimum");
  if (maxDate_.Val != 0.0 && value.Val >= std::floor(maxDate_.Val) + 1) throw EDateTimeError("Date exceeds maximum");
  value_ = value;
  Apply();
}

TDateTime TDateTimePicker::GetDate() const { return TDateTime(std::floor(value_.Val)); }
void TDateTimePicker::SetDate(TDateTime date) {
  // Keeps the current time of day.
  SetDateTime(TDateTime(std::floor(date.Val) + (value_.Val - std::floor(value_.Val))));
}
TDateTime TDateTimePicker::GetTime() const { return TDateTime(value_.Val - std::floor(value_.Val)); }
void TDateTimePicker::SetTime(TDateTime time) {
  // Keeps the current date and uses only the fraction of time, so 1.25 sets 06:00.
  SetDateTime(TDateTime(std::floor(value_.Val) + (time.Val - std::floor(time.Val))));
}

void TDateTimePicker::SetFormat(const String& format) {
  format_ = format;
  Apply();
}
void TDateTimePicker::SetDateFormat(TDTDateFormat f) {
  dateFormat_ = f;
  Apply();
}
void TDateTimePicker::SetDateMode(TDTDateMode m) {
  dateMode_ = m;
  Apply();
}
void TDateTimePicker::SetMinDate(TDateTime d) {
  minDate_ = d;
  // The stored value is left as it is; Apply lets the widget clamp only what it shows.
  Apply();
}
void TDateTimePicker::SetMaxDate(TDateTime d) {
  maxDate_ = d;
  Apply();
}

String TDateTimePicker::DisplayText() const {
  // Read from the widget each time; returns empty if the widget is not a QDateTimeEdit.
  auto* e = qobject_cast<QDateTimeEdit*>(widget_);
  return e ? FromQ(e->text()) : String();
}
