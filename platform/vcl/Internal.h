// Shared pieces of the forms layer's sources (not for callers).
#pragma once

#include <QDialog>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <rtl/System.h>
#include <vcl/Controls.h>
#include <vcl/Forms.h>
#include <vcl/Graphics.h>
#include <vcl/QtBridge.h>

namespace vcl_detail {

struct ImageData {
  QImage image;
};

// What a canvas draws on.
class CanvasTarget {
 public:
  virtual ~CanvasTarget() = default;
  // A painter for one drawing operation; End() after it. nullptr: nothing to draw on.
  virtual QPainter* Begin() = 0;
  virtual void End(QPainter* painter) {}
  // The target's pixels in a rectangle (for CopyRect from this canvas).
  virtual QImage Grab(const QRect& rect) = 0;
  virtual QSize Size() const = 0;
  // Direct pixel access, when the target is an image.
  virtual QImage* Pixels() { return nullptr; }
  // Dots per inch of the device (fonts given in points scale with it).
  virtual int Dpi() const { return 96; }
  // After drawing: the owner of the pixels is told.
  virtual void Drawn() {}
};

// Draws into a picture's image (a painter per operation).
class ImageTarget : public CanvasTarget {
 public:
  explicit ImageTarget(TGraphic* graphic) : graphic_(graphic) {}
  QPainter* Begin() override;
  void End(QPainter* painter) override;
  QImage Grab(const QRect& rect) override;
  QSize Size() const override;
  QImage* Pixels() override;
  void Drawn() override;

 private:
  TGraphic* graphic_;
};

// Draws with a painter that someone else holds (paint events, the printer).
class PainterTarget : public CanvasTarget {
 public:
  PainterTarget(QPainter* painter, QSize size, int dpi = 96) : painter_(painter), size_(size), dpi_(dpi) {}
  QPainter* Begin() override { return painter_; }
  QImage Grab(const QRect& rect) override;
  QSize Size() const override { return size_; }
  int Dpi() const override { return dpi_; }
  void SetPainter(QPainter* painter, QSize size) {
    painter_ = painter;
    size_ = size;
  }

 private:
  QPainter* painter_;
  QSize size_;
  int dpi_;
};

// A control's canvas outside its paint event: reading gives what the control
// shows; drawing on it is not kept.
class WidgetTarget : public CanvasTarget {
 public:
  explicit WidgetTarget(TControl* control) : control_(control) {}
  QPainter* Begin() override { return nullptr; }
  QImage Grab(const QRect& rect) override;
  QSize Size() const override;
  void SetControl(TControl* control) { control_ = control; }

 private:
  TControl* control_;
};

inline QString ToQ(const UnicodeString& s) { return vcl_qt::ToQString(s); }
inline UnicodeString FromQ(const QString& s) { return vcl_qt::FromQString(s); }

// Removes the single '&' marks of an accelerator caption ("&&" stays "&").
QString StripAccel(const QString& text);

// Qt's horizontal alignment of a text alignment.
Qt::Alignment HAlign(TAlignment a);

// Text as the Windows edit controls keep it (CR LF line breaks), and back to
// Qt's LF line breaks.
String ToCrLf(const QString& text);
QString FromCrLf(const String& text);

// A control's widget of class W, made once the Qt application exists.
template <class W>
W* MakeWidget(TControl* control) {
  vcl_qt::EnsureApplication();
  return new vcl_qt::ControlWidget<W>(control);
}

// Every form alive, in creation order (the screen's form list).
std::vector<TCustomForm*>& FormList();

// Extra painting after a control's own (see vcl_qt::SetPaintHook).
std::map<TControl*, std::function<void(QPainter&)>>& PaintHooks();

// Qt key codes and modifiers to the virtual keys and shift states of the program.
WORD VirtualKey(int qtKey);
TShiftState ShiftFromModifiers(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);

// Runs handler; an exception reaches Application->HandleException(sender).
void Guard(TObject* sender, const std::function<void()>& handler);

// Schedules fn on the main thread's event loop (from any thread).
void PostToMain(std::function<void()> fn);

// Installs the message pump and the wake-ups; called with the Qt application.
void InstallPump();
// Drains the message core's queue of the main thread now.
void DrainMessages();

// The Qt cursor of a cursor number.
Qt::CursorShape CursorShape(TCursor cursor);

// Enter and Esc not taken by the focused control press the form's default
// or cancel button. True when a button took the key.
bool DialogKey(TCustomForm* form, TWinControl* focused, WORD key);

// A modal box's time on the screen (message boxes, the common dialogs, modal
// forms): the program's stay-on-top windows but the box are plain windows
// while it is up, so that it opens above every window of the program, and stay
// on top again once it has closed, as the system's message functions do. Scopes
// nest; each puts back the windows it lowered.
class ModalBoxScope {
 public:
  explicit ModalBoxScope(const QWidget* box);
  ~ModalBoxScope();
  ModalBoxScope(const ModalBoxScope&) = delete;
  ModalBoxScope& operator=(const ModalBoxScope&) = delete;

 private:
  std::vector<QPointer<QWidget>> lowered_;
};

// A dialog's modal loop (exec) within its ModalBoxScope: exec's answer
// (Rejected, without showing it, once the session is ending).
int ExecAbove(QDialog& dialog);

// The end of the session answers every modal box as its cancel, the platform's
// and the program's own alike (message boxes, the common dialogs and the boxes
// they open themselves, modal forms, popup menus): nobody is there to answer.
// EndModalBoxes ends the boxes that are up, nested ones too; a box asked for
// from then on (by the closing itself, say) is answered so at its start,
// without being shown, since ModalBoxesRefused holds.
bool ModalBoxesRefused();
void EndModalBoxes();

// A control disabled while it has its window's keyboard focus keeps the focus,
// as the system's controls do: it gets it back when it is enabled again,
// without OnExit or OnEnter, and stays its form's ActiveControl meanwhile
// (Focused() is false: a disabled control takes no keys). Qt takes the focus
// off a widget it disables, so the window's keeper, a widget of no control,
// holds it meanwhile (FocusKeeper in ControlsKeptFocus.cpp): keys that come
// while the handler that disabled the control still runs (it pumps messages)
// reach the control, in order, once it is enabled again; keys that come once
// the program waits for input again are dropped, but Tab, which moves on to
// the next control. Focus that moves elsewhere meanwhile (a click, Tab,
// SetFocus) stays there: the disabled control sees its exit.
// Called before widget is disabled:
void KeepFocusOnDisable(QWidget* widget);
// Called after widget is enabled: the focus kept for it or a widget inside it
// goes back to that widget, when it can take it.
void GiveKeptFocusBack(QWidget* widget);
// The focus widget as the program sees it: the widget whose focus a keeper
// holds (nullptr when it has gone), or focus itself.
QWidget* ProgramFocus(QWidget* focus);
// True while the focus moves to or from a keeper: the program sees no focus
// change then.
bool MovingKeptFocus();

// Reaches the private parts of the control classes.
class ControlAccess {
 public:
  static TCustomForm* FormOf(TControl* c);
  static void SetWidgetGone(TControl* c) { c->widget_ = nullptr; }
  static bool& Pressed(TControl* c) { return c->pressed_; }
  static bool ClicksOnRelease(TControl* c) { return c->ClicksOnRelease(); }
  static void DoMouseDown(TControl* c, TMouseButton b, TShiftState s, int x, int y) { c->DoMouseDown(b, s, x, y); }
  static void DoMouseUp(TControl* c, TMouseButton b, TShiftState s, int x, int y) { c->DoMouseUp(b, s, x, y); }
  static void DoMouseMove(TControl* c, TShiftState s, int x, int y) { c->DoMouseMove(s, x, y); }
  static void Resized(TControl* c) { c->Resized(); }
  static void ApplyText(TControl* c) { c->ApplyText(); }
  static void SetFormCanvasTarget(TCustomForm* f, QPainter* p, QSize size);
  static void PaintCustom(TCustomControl* c, QPainter* p, QSize size);
  static std::vector<TControl*>& Children(TWinControl* w) { return w->controls_; }
};

// From the application's message loop on: the session's end (SIGTERM, SIGINT,
// SIGHUP, the desktop's logout) ends the application's session (EndSession).
void WatchSessionEnd();

}  // namespace vcl_detail
