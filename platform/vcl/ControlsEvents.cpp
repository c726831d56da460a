// Event routing from the widgets to the controls, paint hooks, and the
// program's virtual keys, shift states and cursors in Qt terms.
#include <vcl/Controls.h>

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QWidget>

#include <map>
#include <vector>

#include <rtl/Exception.h>
#include <vcl/Forms.h>
#include <vcl/TestHook.h>

#include "Internal.h"

using vcl_detail::ControlAccess;
using vcl_detail::PaintHooks;

namespace vcl_detail {

// The map is allocated on first use and never deleted, so every caller shares one instance that is
// never destroyed while the program runs.
std::map<TControl*, std::function<void(QPainter&)>>& PaintHooks() {
  static auto* hooks = new std::map<TControl*, std::function<void(QPainter&)>>;
  return *hooks;
}

// Letters and digits map onto their ASCII uppercase characters and function keys onto offsets from
// VK_F1: Qt::Key_C gives 'A' + 2 = 'C', and Qt::Key_F3 gives VK_F1 + 2. Keys not handled here give
// 0, which the key handlers treat as having no virtual key.
WORD VirtualKey(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<WORD>('A' + (key - Qt::Key_A));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<WORD>('0' + (key - Qt::Key_0));
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return static_cast<WORD>(VK_F1 + (key - Qt::Key_F1));
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    // Backtab folds into VK_TAB; the Shift that produced it reaches handlers through the shift
    // state instead.
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    default: return 0;
  }
}

// Each flag is tested on its own and added to the set, so Shift held with the left button gives
// {ssShift, ssLeft}. Key handlers pass Qt::NoButton so that only modifiers appear.
TShiftState ShiftFromModifiers(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
  TShiftState s;
  if (modifiers & Qt::ShiftModifier) s << ssShift;
  if (modifiers & Qt::ControlModifier) s << ssCtrl;
  if (modifiers & Qt::AltModifier) s << ssAlt;
  if (buttons & Qt::LeftButton) s << ssLeft;
  if (buttons & Qt::RightButton) s << ssRight;
  if (buttons & Qt::MiddleButton) s << ssMiddle;
  return s;
}

// Several program cursors share one Qt shape (crHourGlass and crSQLWait both become WaitCursor),
// and any cursor not listed falls back to the arrow.
Qt::CursorShape CursorShape(TCursor cursor) {
  switch (cursor) {
    case crNone: return Qt::BlankCursor;
    case crCross: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crSizeNESW: return Qt::SizeBDiagCursor;
    case crSizeNS: return Qt::SizeVerCursor;
    case crSizeNWSE: return Qt::SizeFDiagCursor;
    case crSizeWE: return Qt::SizeHorCursor;
    case crUpArrow: return Qt::UpArrowCursor;
    case crHourGlass:
    case crSQLWait: return Qt::WaitCursor;
    case crDrag:
    case crMultiDrag: return Qt::DragCopyCursor;
    case crNoDrop:
    case crNo: return Qt::ForbiddenCursor;
    case crHSplit: return Qt::SplitHCursor;
    case crVSplit: return Qt::SplitVCursor;
    case crAppStart: return Qt::BusyCursor;
    case crHelp: return Qt::WhatsThisCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    case crSizeAll: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
  }
}

}  // namespace vcl_detail

// ---------------------------------------------------------------------------
// Event routing from the widgets

namespace vcl_detail {

TCustomForm* ControlAccess::FormOf(TControl* c) { return GetParentForm(c); }

// Points the control's canvas at a painter target only for the length of Paint(), reusing an
// existing PainterTarget with the new painter and size. Afterwards the canvas goes back to a
// WidgetTarget, because the painter exists only for the current paint event and must not be drawn
// on later.
void ControlAccess::PaintCustom(TCustomControl* c, QPainter* p, QSize size) {
  auto* target = dynamic_cast<PainterTarget*>(c->canvas_->Target());
  if (!target) {
    c->canvas_->SetTarget(std::make_unique<PainterTarget>(p, size));
  } else {
    target->SetPainter(p, size);
  }
  c->Paint();
  c->canvas_->SetTarget(std::make_unique<WidgetTarget>(c));
}

}  // namespace vcl_detail

namespace vcl_qt {

// Tells the control that its widget is being destroyed.
ControlHolder::~ControlHolder() {
  if (control_) ControlAccess::SetWidgetGone(control_);
}

// Yields the control only while it exists and accepts events. The handlers below call this again
// after running program code, since a handler may destroy the control or block its events.
TControl* ControlHolder::Live() const {
  if (!control_ || !control_->EventsAllowed()) return nullptr;
  return control_;
}

// Widgets that are not ControlHolders give nullptr.
TControl* ControlOf(const QWidget* widget) {
  auto* holder = dynamic_cast<const ControlHolder*>(widget);
  return holder ? holder->Control() : nullptr;
}

// An empty hook removes the entry instead of being stored, so Painted finds no hook for the
// control. update() schedules a repaint so that the change shows.
void SetPaintHook(TControl* control, std::function<void(QPainter&)> hook) {
  if (hook)
    PaintHooks()[control] = std::move(hook);
  else
    PaintHooks().erase(control);
  if (control && control->QtWidget()) control->QtWidget()->update();
}

namespace events {

namespace {
// Any button other than right or middle is reported as left.
TMouseButton ButtonOf(Qt::MouseButton b) {
  switch (b) {
    case Qt::RightButton: return mbRight;
    case Qt::MiddleButton: return mbMiddle;
    default: return mbLeft;
  }
}
}  // namespace

// A left press sets the Pressed flag that MouseRelease checks to decide whether the release is a
// click.
void MousePress(ControlHolder* holder, QMouseEvent* e) {
  TControl* c = holder->Live();
  if (!c) return;
  TShiftState shift = vcl_detail::ShiftFromModifiers(e->modifiers(), e->buttons());
  QPoint p = e->position().toPoint();
  if (e->button() == Qt::LeftButton) ControlAccess::Pressed(c) = true;
  ControlAccess::DoMouseDown(c, ButtonOf(e->button()), shift, p.x(), p.y());
}

void MouseRelease(ControlHolder* holder, QMouseEvent* e) {
  TControl* c = holder->Live();
  if (!c) return;
  TShiftState shift = vcl_detail::ShiftFromModifiers(e->modifiers(), e->buttons());
  QPoint p = e->position().toPoint();
  bool click = false;
  if (e->button() == Qt::LeftButton) {
    bool& pressed = ControlAccess::Pressed(c);
    // A click needs a left press on this control and a release inside its bounds: with a width of
    // 80, a release at x = 79 clicks and one at x = 80 does not.
    click = pressed && p.x() >= 0 && p.y() >= 0 && p.x() < c->GetWidth() && p.y() < c->GetHeight();
    // Cleared whether or not a click fired, so a later release without a new press never clicks.
    pressed = false;
  }
  if (click) {
    if (ControlAccess::ClicksOnRelease(c)) c->Click();
    // Click may run program code that frees the control or blocks its events, so the control is
    // looked up again before the mouse-up is sent.
    c = holder->Live();
    if (!c) return;
  }
  ControlAccess::DoMouseUp(c, ButtonOf(e->button()), shift, p.x(), p.y());
}

// The double-click reaches the control as DblClick followed by a mouse-down that carries ssDouble.
// Clearing Pressed first keeps the release that follows from also firing Click.
void MouseDoubleClick(ControlHolder* holder, QMouseEvent* e) {
  TControl* c = holder->Live();
  if (!c) return;
  TShiftState shift = vcl_detail::ShiftFromModifiers(e->modifiers(), e->buttons());
  shift << ssDouble;
  QPoint p = e->position().toPoint();
  if (e->button() == Qt::LeftButton) {
    ControlAccess::Pressed(c) = false;
    c->DblClick();
    c = holder->Live();
    if (!c) return;
  }
  ControlAccess::DoMouseDown(c, ButtonOf(e->button()), shift, p.x(), p.y());
}

// Returns before converting anything when no OnMouseMove handler is set.
void MouseMove(ControlHolder* holder, QMouseEvent* e) {
  TControl* c = holder->Live();
  if (!c || !c->OnMouseMove) return;
  TShiftState shift = vcl_detail::ShiftFromModifiers(e->modifiers(), e->buttons());
  QPoint p = e->position().toPoint();
  ControlAccess::DoMouseMove(c, shift, p.x(), p.y());
}

void Enter(ControlHolder* holder) {
  TControl* c = holder->Live();
  if (c && c->OnMouseEnter) vcl_detail::Guard(c, [&] { c->OnMouseEnter(c); });
}

void Leave(ControlHolder* holder) {
  TControl* c = holder->Live();
  if (c && c->OnMouseLeave) vcl_detail::Guard(c, [&] { c->OnMouseLeave(c); });
}

// The form's key preview handles KeyDown first, but only when KeyPreview is on and the focus is a
// child of the form; the control handles it next. The typed character then takes the same two
// steps through KeyPress. Any handler may destroy the control, so Live() is checked after each
// one, and a control that is gone counts as handled.
bool KeyPress(ControlHolder* holder, QKeyEvent* e, QKeyEvent** replacement) {
  auto* c = dynamic_cast<TWinControl*>(holder->Live());
  if (!c) return false;
  e->accept();
  WORD key = vcl_detail::VirtualKey(e->key());
  TShiftState shift = vcl_detail::ShiftFromModifiers(e->modifiers(), Qt::NoButton);
  TCustomForm* form = GetParentForm(c);
  if (key != 0) {
    if (form && form != c && form->GetKeyPreview() && form->DoKeyDown(key, shift)) return true;
    if (!holder->Live()) return true;
    if (c->DoKeyDown(key, shift)) return true;
    if (!holder->Live()) return true;
  }
  QString text = e->text();
  // Only text of exactly one UTF-16 unit goes through KeyPress; empty or longer text skips this
  // step.
  if (text.size() == 1) {
    char16_t ch = text.at(0).unicode();
    char16_t original = ch;
    if (form && form != c && form->GetKeyPreview() && form->DoKeyPress(ch)) return true;
    if (!holder->Live()) return true;
    if (c->DoKeyPress(ch)) return true;
    if (!holder->Live()) return true;
    // When a KeyPress handler changed the character, for example from 'a' to 'A', a new event with
    // the same key and modifiers but the new text is returned through replacement. It is allocated
    // here and left for the caller.
    if (ch != original) *replacement = new QKeyEvent(e->type(), e->key(), e->modifiers(), QString(QChar(ch)));
  }
  // Return and Escape that no earlier handler consumed are offered to the form through DialogKey.
  if (form && (key == VK_RETURN || key == VK_ESCAPE) && vcl_detail::DialogKey(form, c, key)) return true;
  return false;
}

// Releases without a virtual key return false at once. Other releases go to the form's preview and
// then to the control, as in KeyPress, but with no character step.
bool KeyRelease(ControlHolder* holder, QKeyEvent* e) {
  auto* c = dynamic_cast<TWinControl*>(holder->Live());
  if (!c) return false;
  e->accept();
  WORD key = vcl_detail::VirtualKey(e->key());
  if (key == 0) return false;
  TShiftState shift = vcl_detail::ShiftFromModifiers(e->modifiers(), Qt::NoButton);
  TCustomForm* form = GetParentForm(c);
  if (form && form != c && form->GetKeyPreview() && form->DoKeyUp(key, shift)) return true;
  if (!holder->Live()) return true;
  return c->DoKeyUp(key, shift);
}

// Focus changes caused by window activation or popups, and moves made by MoveFocusUnseen, are not
// reported to the program as Enter or Exit.
void FocusIn(ControlHolder* holder, Qt::FocusReason reason) {
  if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason || vcl_detail::MovingKeptFocus()) return;
  if (auto* c = dynamic_cast<TWinControl*>(holder->Live())) c->DoEnter();
}

void FocusOut(ControlHolder* holder, Qt::FocusReason reason) {
  if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason || vcl_detail::MovingKeptFocus()) return;
  if (auto* c = dynamic_cast<TWinControl*>(holder->Live())) c->DoExit();
}

// A form receives its new size through UserResized. Any other control calls SetBounds only when
// the widget's size differs from its stored size, so a resize that already matches causes no
// further SetBounds.
void Resized(ControlHolder* holder) {
  TControl* c = holder->Live();
  if (!c || !c->QtWidget()) return;
  if (auto* form = dynamic_cast<TCustomForm*>(c)) {
    QSize s = c->QtWidget()->size();
    form->UserResized(s.width(), s.height());
    return;
  }
  QSize s = c->QtWidget()->size();
  if (s.width() != c->GetWidth() || s.height() != c->GetHeight()) {
    c->SetBounds(c->GetLeft(), c->GetTop(), s.width(), s.height());
  }
}

// Paint order is the custom control's Paint, then the form's OnPaint, then the paint hook on top.
// A QPainter is opened only when at least one of these applies, and save and restore keep each
// step's painter settings from reaching the next step.
void Painted(ControlHolder* holder, QWidget* widget) {
  TControl* c = holder->Live();
  if (!c) return;
  auto hook = PaintHooks().find(c);
  bool custom = dynamic_cast<TCustomControl*>(c) != nullptr;
  auto* form = dynamic_cast<TCustomForm*>(c);
  bool formPaint = form && form->OnPaint;
  if (hook == PaintHooks().end() && !custom && !formPaint) return;
  QPainter painter(widget);
  if (custom) {
    painter.save();
    ControlAccess::PaintCustom(static_cast<TCustomControl*>(c), &painter, widget->size());
    painter.restore();
  }
  if (formPaint) {
    painter.save();
    form->DoPaint(&painter);
    painter.restore();
  }
  // Looked up again because Paint or OnPaint may have added or removed hooks.
  hook = PaintHooks().find(c);
  if (hook != PaintHooks().end()) hook->second(painter);
}

}  // namespace events
}  // namespace vcl_qt

// ---------------------------------------------------------------------------
// Paint counting for tests

namespace vcl_test {

namespace {

// Builds the name of the nearest control, using its class name when it has no name. If the painted
// widget is not itself a control, "/" and the painted widget's Qt class are appended, so a
// QScrollBar inside a control named Memo1 gives "Memo1/QScrollBar". With no control above it, only
// the Qt class name is returned.
String NameOf(const QWidget* widget) {
  QString part;
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (TControl* c = vcl_qt::ControlOf(w)) {
      String name = c->GetName().IsEmpty() ? c->ClassName() : c->GetName();
      return part.isEmpty() ? name : name + u"/" + vcl_detail::FromQ(part);
    }
    if (part.isEmpty()) part = QString::fromLatin1(w->metaObject()->className());
  }
  return vcl_detail::FromQ(part);
}

}  // namespace

struct PaintCounter::Impl : QObject {
  std::vector<String> painted;
  // Records the paint events of widgets and returns false so that painting goes on as usual.
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Paint && object->isWidgetType())
      painted.push_back(NameOf(static_cast<QWidget*>(object)));
    return false;
  }
};

// The filter is installed on the application so that it sees paints across the application, which
// needs the application object to exist first.
PaintCounter::PaintCounter() : impl_(new Impl) {
  vcl_qt::EnsureApplication();
  qApp->installEventFilter(impl_);
}

PaintCounter::~PaintCounter() {
  // qApp may already be gone at this point, and then removing the filter is skipped.
  if (qApp) qApp->removeEventFilter(impl_);
  delete impl_;
}

int PaintCounter::Count() const { return static_cast<int>(impl_->painted.size()); }

// Returns a copy, which the caller can keep while further paints are recorded.
std::vector<String> PaintCounter::Painted() const { return impl_->painted; }

}  // namespace vcl_test
