// The keyboard focus of a disabled control, kept where it is as the system
// keeps it (see Internal.h).
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <deque>
#include <memory>

#include "Internal.h"

namespace vcl_detail {

namespace {

bool g_movingKeptFocus = false;

// Gives a widget Qt's focus without the program seeing the focus leave or come.
void MoveFocusUnseen(QWidget* to) {
  const bool was = g_movingKeptFocus;
  g_movingKeptFocus = true;
  to->setFocus(Qt::OtherFocusReason);
  g_movingKeptFocus = was;
}

bool IsKey(const QEvent* e) { return e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease; }

// Tab or Shift+Tab (without Ctrl or Alt): +1 or -1; 0 for other keys.
int TabStep(const QEvent* e) {
  if (e->type() != QEvent::KeyPress) return 0;
  const auto* key = static_cast<const QKeyEvent*>(e);
  if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return 0;
  if (key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier))) return -1;
  return key->key() == Qt::Key_Tab ? 1 : 0;
}

// The control a Tab step from `from` reaches in its window; nullptr when none.
QWidget* TabNeighbour(QWidget* from, int step) {
  for (QWidget* w = from;;) {
    w = step > 0 ? w->nextInFocusChain() : w->previousInFocusChain();
    if (!w || w == from) return nullptr;
    if (w->window() == from->window() && w->isEnabled() && w->isVisible() && (w->focusPolicy() & Qt::TabFocus))
      return w;
  }
}

// A top-level window's stand-in for its focus control while that control is
// disabled: it holds Qt's focus for it (Qt takes the focus off a widget it
// disables and gives none to a disabled one) and takes the keys meant for it.
// Keys that the disabling handler lets through (it pumps messages) wait: once
// the control is enabled again this one gives the focus back and replays them
// to it, in order, from the event loop (before any newer key of the window,
// never inside the handler that enabled the control). Once the program is
// idle with the control still disabled, its keys are dropped, as a disabled
// control takes none; Tab still moves on to the next control.
class FocusKeeper : public QWidget {
 public:
  explicit FocusKeeper(QWidget* window) : QWidget(window) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(0, 0, 0, 0);
    show();
    if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
      connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
        if (!Kept()) return;
        idle_ = true;
        keys_.clear();
      });
    }
  }
  ~FocusKeeper() override {
    if (filtering_ && qApp) qApp->removeEventFilter(this);
  }

  static FocusKeeper* Of(QWidget* window, bool make) {
    for (QObject* child : window->children())
      if (auto* keeper = dynamic_cast<FocusKeeper*>(child)) return keeper;
    return make ? new FocusKeeper(window) : nullptr;
  }

  // The disabled control's widget whose focus this one holds; nullptr when none.
  QWidget* Kept() const { return window()->focusWidget() == this ? kept_.data() : nullptr; }

  void Keep(QWidget* focus) {
    // Keys left from an earlier hold whose focus went elsewhere are no one's.
    if (!replayPending_) keys_.clear();
    idle_ = false;
    kept_ = focus;
    MoveFocusUnseen(this);
    if (window()->focusWidget() != this) kept_ = nullptr;
  }

  void GiveBack() {
    QWidget* kept = Kept();
    if (!kept || !kept->isEnabled() || !kept->isVisible()) return;
    kept_ = nullptr;
    idle_ = false;
    MoveFocusUnseen(kept);
    if (!keys_.empty()) ScheduleReplay();
  }

 protected:
  bool event(QEvent* e) override {
    if (!IsKey(e)) return QWidget::event(e);
    e->accept();
    if (const int step = TabStep(e); step != 0 && idle_ && kept_) {
      if (QWidget* next = TabNeighbour(kept_, step))
        next->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    }
    Take(e);
    return true;
  }

  // While keys wait for their replay, newer keys of this window wait behind them.
  bool eventFilter(QObject* object, QEvent* e) override {
    if (replaying_ || !IsKey(e) || keys_.empty() || !object->isWidgetType()) return false;
    if (static_cast<QWidget*>(object)->window() != window()) return false;
    e->accept();
    Take(e);
    return true;
  }

  void focusOutEvent(QFocusEvent* e) override {
    QWidget::focusOutEvent(e);
    // Another control took the focus (a click, Tab, the program): the disabled
    // control sees its exit, and the keys typed to it are dropped. A window
    // that goes inactive keeps this one as its focus.
    if (g_movingKeptFocus || window()->focusWidget() == this) return;
    QPointer<QWidget> kept = kept_;
    kept_ = nullptr;
    if (!replayPending_) keys_.clear();
    if (auto* holder = dynamic_cast<vcl_qt::ControlHolder*>(kept.data())) vcl_qt::events::FocusOut(holder, e->reason());
  }

 private:
  void Take(QEvent* e) {
    if (idle_ || (!kept_ && !replayPending_)) return;
    keys_.emplace_back(static_cast<QKeyEvent*>(e->clone()));
  }

  void ScheduleReplay() {
    if (replayPending_) return;
    replayPending_ = true;
    if (!filtering_) {
      qApp->installEventFilter(this);
      filtering_ = true;
    }
    QMetaObject::invokeMethod(
        this, [this] { Replay(); }, Qt::QueuedConnection);
  }

  void Replay() {
    QPointer<FocusKeeper> self(this);
    // A replayed key that disables its control again leaves the rest waiting
    // for it.
    while (!keys_.empty() && !Kept()) {
      std::unique_ptr<QKeyEvent> key = std::move(keys_.front());
      keys_.pop_front();
      QWidget* target = window()->focusWidget();
      if (!target || target == this) continue;
      replaying_ = true;
      QApplication::sendEvent(target, key.get());
      if (!self) return;
      replaying_ = false;
    }
    replayPending_ = false;
    if (filtering_) {
      qApp->removeEventFilter(this);
      filtering_ = false;
    }
  }

  QPointer<QWidget> kept_;
  std::deque<std::unique_ptr<QKeyEvent>> keys_;
  bool idle_ = false;  // the program went idle while the control was disabled
  bool replayPending_ = false;
  bool replaying_ = false;
  bool filtering_ = false;
};

}  // namespace

void KeepFocusOnDisable(QWidget* widget) {
  QWidget* window = widget->window();
  if (window == widget || !window->isEnabled()) return;
  QWidget* focus = window->focusWidget();
  if (!focus || !focus->isEnabled() || dynamic_cast<FocusKeeper*>(focus)) return;
  if (focus != widget && !widget->isAncestorOf(focus)) return;
  FocusKeeper::Of(window, true)->Keep(focus);
}

void GiveKeptFocusBack(QWidget* widget) {
  if (FocusKeeper* keeper = FocusKeeper::Of(widget->window(), false)) keeper->GiveBack();
}

QWidget* ProgramFocus(QWidget* focus) {
  if (auto* keeper = dynamic_cast<FocusKeeper*>(focus)) return keeper->Kept();
  return focus;
}

bool MovingKeptFocus() { return g_movingKeptFocus; }

}  // namespace vcl_detail
