// The forms layer's Qt side, for the other platform layers only (media, chart,
// browser); the program's own code never includes this header.
//
// - QtWidget(): every TControl has a QWidget (TControl::QtWidget()); a layer
//   that draws into a panel makes a child widget of it, or paints through
//   SetPaintHook.
// - ControlWidget<W>: wraps a Qt widget class so that it delivers the mouse,
//   key, focus and resize events to its TControl; use it for the widget of a
//   control class of your own (derive from TWinControl / TCustomControl and pass
//   the widget to the protected constructor).
// - Pictures: the QImage behind a TGraphic, and conversions of colours and fonts.
#pragma once

#include <QColor>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QFont>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPen>
#include <QResizeEvent>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

#include <vcl/Controls.h>
#include <vcl/Graphics.h>

class QPainter;

namespace vcl_qt {

// Makes sure the Qt application object exists (the forms layer makes it on
// first use, on the main thread).
void EnsureApplication();
bool IsMainThread();

// Text between the runtime's UTF-16 strings and Qt's.
inline QString ToQString(const UnicodeString& s) { return QString::fromUtf16(s.c_str(), s.Length()); }
inline UnicodeString FromQString(const QString& s) {
  return UnicodeString(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<int>(s.size()));
}

QColor ToQColor(TColor color);
TColor FromQColor(const QColor& color);
// The font as Qt draws it (Japanese names mapped to the installed fonts).
QFont ToQFont(const TFont* font);
// The pen as a canvas draws with it (psClear: no pen).
QPen ToQPen(const TPen* pen);

// The pixels of a picture. A TJPEGImage or TPngImage decodes on load, so this
// is always the full picture; changing it through SetImage marks it changed.
const QImage& Image(const TGraphic* graphic);
void SetImage(TGraphic* graphic, const QImage& image);

// The control a widget belongs to (nullptr for other widgets).
TControl* ControlOf(const QWidget* widget);
// Runs after the control's own painting, with a painter on its widget.
void SetPaintHook(TControl* control, std::function<void(QPainter&)> hook);
// A canvas drawing with the given painter (valid while the painter is).
std::unique_ptr<TCanvas> CanvasOnPainter(QPainter* painter, int width, int height);

// Event routing of ControlWidget.
class ControlHolder {
 public:
  explicit ControlHolder(TControl* control) : control_(control) {}
  virtual ~ControlHolder();
  TControl* Control() const { return control_; }
  void Detach() { control_ = nullptr; }
  // The control when events may reach it.
  TControl* Live() const;
  // Set while a double click is being handled, so that the press the widget
  // class makes of it is not reported twice.
  bool inDoubleClick_ = false;

 private:
  TControl* control_;
};

namespace events {
void MousePress(ControlHolder* holder, QMouseEvent* e);
void MouseRelease(ControlHolder* holder, QMouseEvent* e);
void MouseDoubleClick(ControlHolder* holder, QMouseEvent* e);
void MouseMove(ControlHolder* holder, QMouseEvent* e);
void Enter(ControlHolder* holder);
void Leave(ControlHolder* holder);
// True when a handler took the key.
bool KeyPress(ControlHolder* holder, QKeyEvent* e, QKeyEvent** replacement);
bool KeyRelease(ControlHolder* holder, QKeyEvent* e);
void FocusIn(ControlHolder* holder, Qt::FocusReason reason);
void FocusOut(ControlHolder* holder, Qt::FocusReason reason);
void Resized(ControlHolder* holder);
void Painted(ControlHolder* holder, QWidget* widget);
}  // namespace events

template <class W>
class ControlWidget : public W, public ControlHolder {
 public:
  template <class... A>
  explicit ControlWidget(TControl* control, A&&... args) : W(std::forward<A>(args)...), ControlHolder(control) {
    W::setMouseTracking(true);
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    W::mousePressEvent(e);
    if (!inDoubleClick_) events::MousePress(this, e);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    W::mouseReleaseEvent(e);
    events::MouseRelease(this, e);
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    inDoubleClick_ = true;
    W::mouseDoubleClickEvent(e);
    inDoubleClick_ = false;
    events::MouseDoubleClick(this, e);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    W::mouseMoveEvent(e);
    events::MouseMove(this, e);
  }
  void enterEvent(QEnterEvent* e) override {
    W::enterEvent(e);
    events::Enter(this);
  }
  void leaveEvent(QEvent* e) override {
    W::leaveEvent(e);
    events::Leave(this);
  }
  void keyPressEvent(QKeyEvent* e) override {
    QKeyEvent* replacement = nullptr;
    if (events::KeyPress(this, e, &replacement)) return;
    if (replacement) {
      W::keyPressEvent(replacement);
      delete replacement;
    } else {
      W::keyPressEvent(e);
    }
    // A key the control does not use goes no further (the form sees it only
    // through KeyPreview).
    e->accept();
  }
  void keyReleaseEvent(QKeyEvent* e) override {
    if (events::KeyRelease(this, e)) return;
    W::keyReleaseEvent(e);
    e->accept();
  }
  void focusInEvent(QFocusEvent* e) override {
    W::focusInEvent(e);
    events::FocusIn(this, e->reason());
  }
  void focusOutEvent(QFocusEvent* e) override {
    W::focusOutEvent(e);
    events::FocusOut(this, e->reason());
  }
  void resizeEvent(QResizeEvent* e) override {
    W::resizeEvent(e);
    events::Resized(this);
  }
  void paintEvent(QPaintEvent* e) override {
    W::paintEvent(e);
    events::Painted(this, this);
  }
};

}  // namespace vcl_qt
