// Components and controls: the base of every form and control.
//
// TComponent owns the components created with it as owner and frees them with
// itself. TControl is anything on screen: position and size, alignment, font,
// colour, caption, mouse events. TWinControl can hold other controls, take the
// keyboard focus and has a window handle (HWND) of the message core, created on
// demand, through which messages sent or posted to it reach its WndProc.
//
// Messages: Perform/SendMessage/PostMessage to a control's Handle run
//   WndProc(TMessage&)   -- override to see every message first; it calls
//   Dispatch(TMessage&)  -- override to handle messages by number, or register
//                           handlers with SetMessageHandler(msg, fn);
//   DefaultHandler(TMessage&) -- what the layer does by default.
// A derived class passes what it does not handle on to the inherited function.
//
// Freeing: delete a component, or call Free(), which also runs OnDestroy of a
// form first. Events do not fire while a control is being destroyed.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <rtl/Classes.h>
#include <rtl/System.h>
#include <vcl/Graphics.h>
#include <vcl/Property.h>
#include <vcl/Types.h>
#include <win/Messages.h>
#include <win/WinTypes.h>

class QWidget;

// ---------------------------------------------------------------------------
// Window messages, virtual keys and the window structures the forms use.

struct TMessage {
  UINT Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;
};

// Sent by the forms layer to a form's WndProc: activation (wParam WA_INACTIVE,
// WA_ACTIVE or WA_CLICKACTIVE), keyboard focus of the window, size and position
// changes, the user's resizing (WM_SIZING, lParam a RECT* the handler may
// change; WM_GETMINMAXINFO, lParam a MINMAXINFO*), maximise and minimise
// requests (WM_SYSCOMMAND with SC_MAXIMIZE / SC_MINIMIZE / SC_RESTORE: not
// passing it on to the inherited handler refuses it) and WM_CLOSE.
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_GETMINMAXINFO = 0x0024;
constexpr UINT WM_NCLBUTTONDBLCLK = 0x00A3;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_SIZING = 0x0214;
constexpr UINT WM_MOVING = 0x0216;

constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;
constexpr WPARAM WA_CLICKACTIVE = 2;

constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_MAXIMIZE = 0xF030;
constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WPARAM SC_RESTORE = 0xF120;

constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

// The dragged edge of WM_SIZING.
constexpr WPARAM WMSZ_LEFT = 1;
constexpr WPARAM WMSZ_RIGHT = 2;
constexpr WPARAM WMSZ_TOP = 3;
constexpr WPARAM WMSZ_TOPLEFT = 4;
constexpr WPARAM WMSZ_TOPRIGHT = 5;
constexpr WPARAM WMSZ_BOTTOM = 6;
constexpr WPARAM WMSZ_BOTTOMLEFT = 7;
constexpr WPARAM WMSZ_BOTTOMRIGHT = 8;

struct POINT {
  LONG x = 0;
  LONG y = 0;
};
struct RECT {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
};
struct MINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
};

constexpr WORD VK_LBUTTON = 0x01;
constexpr WORD VK_RBUTTON = 0x02;
constexpr WORD VK_BACK = 0x08;
constexpr WORD VK_TAB = 0x09;
constexpr WORD VK_RETURN = 0x0D;
constexpr WORD VK_SHIFT = 0x10;
constexpr WORD VK_CONTROL = 0x11;
constexpr WORD VK_MENU = 0x12;
constexpr WORD VK_PAUSE = 0x13;
constexpr WORD VK_CAPITAL = 0x14;
constexpr WORD VK_ESCAPE = 0x1B;
constexpr WORD VK_SPACE = 0x20;
constexpr WORD VK_PRIOR = 0x21;
constexpr WORD VK_NEXT = 0x22;
constexpr WORD VK_END = 0x23;
constexpr WORD VK_HOME = 0x24;
constexpr WORD VK_LEFT = 0x25;
constexpr WORD VK_UP = 0x26;
constexpr WORD VK_RIGHT = 0x27;
constexpr WORD VK_DOWN = 0x28;
constexpr WORD VK_INSERT = 0x2D;
constexpr WORD VK_DELETE = 0x2E;
constexpr WORD VK_NUMPAD0 = 0x60;
constexpr WORD VK_F1 = 0x70;
constexpr WORD VK_F2 = 0x71;
constexpr WORD VK_F3 = 0x72;
constexpr WORD VK_F4 = 0x73;
constexpr WORD VK_F5 = 0x74;
constexpr WORD VK_F10 = 0x79;
constexpr WORD VK_F12 = 0x7B;
// Letters and digits use their upper-case ASCII codes ('A', '0').

// ---------------------------------------------------------------------------
// Enumerations and event types

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
enum TAnchorKind { akLeft, akTop, akRight, akBottom };
using TAnchors = Set<TAnchorKind, akLeft, akBottom>;
enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TShiftStateItem { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = Set<TShiftStateItem, ssShift, ssDouble>;
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TVerticalAlignment { taAlignTop, taAlignBottom, taVerticalCenter };
enum TTextLayout { tlTop, tlCenter, tlBottom };
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
using TBorderStyle = TFormBorderStyle;
enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
enum TOperation { opInsert, opRemove };
enum TComponentStateItem { csLoading, csReading, csWriting, csDestroying, csDesigning };
using TComponentState = Set<TComponentStateItem, csLoading, csDesigning>;

class TControl;
class TWinControl;

using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = std::function<void(TObject* Sender, WORD& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject* Sender, char16_t& Key)>;
using TMessageHandler = std::function<void(TMessage& Message)>;

// ---------------------------------------------------------------------------
// TComponent

class TComponent : public TPersistent {
 public:
  using Self = TComponent;
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* GetOwner() const { return owner_; }
  int GetComponentCount() const { return static_cast<int>(components_.size()); }
  String GetName() const { return name_; }
  void SetName(const String& name) { name_ = name; }
  int GetTag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }

  VCL_READ_OBJECT_PROPERTY(TComponent, Owner);
  VCL_READ_PROPERTY(int, ComponentCount);
  VCL_PROPERTY(String, Name);
  VCL_PROPERTY(int, Tag);

  TComponent* FindComponent(const String& name) const;
  void InsertComponent(TComponent* component);
  void RemoveComponent(TComponent* component);
  // Frees every owned component, the last one first.
  void DestroyComponents();
  // Asks to be told (Notification opRemove) when component is freed.
  void FreeNotification(TComponent* component);
  void RemoveFreeNotification(TComponent* component);

  // Runs once after the most derived constructor (Application->CreateForm and
  // the layer's own triggers call it); a form fires OnCreate here.
  virtual void AfterConstruction();
  // Runs before destruction (Free, an owner's DestroyComponents); a form fires
  // OnDestroy here, while the derived object still exists.
  virtual void BeforeDestruction();
  // BeforeDestruction, then delete.
  void Free();
  bool Destroying() const { return state_.Contains(csDestroying); }

  // The class name as the program spells it ("TMainForm").
  String ClassName() const;

 protected:
  virtual void Notification(TComponent* component, TOperation operation);
  void MarkDestroying() { state_ << csDestroying; }
  bool constructed_ = false;

 private:
  TComponent* owner_ = nullptr;
  std::vector<TComponent*> components_;
  std::vector<TComponent*> freeNotifies_;
  String name_;
  int tag_ = 0;
  TComponentState state_;
  bool beforeDestructionDone_ = false;
};

// ---------------------------------------------------------------------------
// TControl

namespace vcl_detail {
class ControlAccess;
}

class TControl : public TComponent {
 public:
  using Self = TControl;
  ~TControl() override;

  // Geometry (relative to the parent's client area; for a form, the outer
  // window on the screen).
  int GetLeft() const { return left_; }
  void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
  int GetTop() const { return top_; }
  void SetTop(int v) { SetBounds(left_, v, width_, height_); }
  int GetWidth() const { return width_; }
  void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
  int GetHeight() const { return height_; }
  void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
  virtual int GetClientWidth() const;
  virtual void SetClientWidth(int v);
  virtual int GetClientHeight() const;
  virtual void SetClientHeight(int v);
  TRect GetBoundsRect() const { return Bounds(left_, top_, width_, height_); }
  void SetBoundsRect(TRect r) { SetBounds(r.Left, r.Top, r.Width(), r.Height()); }
  TRect GetClientRect() const { return Rect(0, 0, GetClientWidth(), GetClientHeight()); }
  virtual void SetBounds(int left, int top, int width, int height);

  TAlign GetAlign() const { return align_; }
  void SetAlign(TAlign align);
  TAnchors GetAnchors() const { return anchors_; }
  void SetAnchors(TAnchors anchors);
  bool GetVisible() const { return visible_; }
  virtual void SetVisible(bool visible);
  // Visible, and every parent too.
  bool GetShowing() const;
  bool GetEnabled() const { return enabled_; }
  virtual void SetEnabled(bool enabled);
  String GetHint() const { return hint_; }
  void SetHint(const String& hint);
  bool GetShowHint() const { return showHint_; }
  void SetShowHint(bool show);
  bool GetParentShowHint() const { return parentShowHint_; }
  void SetParentShowHint(bool v);
  TCursor GetCursor() const { return cursor_; }
  void SetCursor(TCursor cursor);
  TWinControl* GetParent() const { return parent_; }
  virtual void SetParent(TWinControl* parent);
  TColor GetColor() const { return color_; }
  void SetColor(TColor color);
  bool GetParentColor() const { return parentColor_; }
  void SetParentColor(bool v);
  TFont* GetFont() const { return font_.get(); }
  void SetFont(TFont* font) { font_->Assign(font); }
  bool GetParentFont() const { return parentFont_; }
  void SetParentFont(bool v);
  // Caption and Text are the same text.
  String GetText() const { return text_; }
  void SetText(const String& text);
  String GetCaption() const { return text_; }
  void SetCaption(const String& text) { SetText(text); }

  VCL_PROPERTY(int, Left);
  VCL_PROPERTY(int, Top);
  VCL_PROPERTY(int, Width);
  VCL_PROPERTY(int, Height);
  VCL_PROPERTY(int, ClientWidth);
  VCL_PROPERTY(int, ClientHeight);
  VCL_PROPERTY(TRect, BoundsRect);
  VCL_READ_PROPERTY(TRect, ClientRect);
  VCL_PROPERTY(TAlign, Align);
  VCL_PROPERTY(TAnchors, Anchors);
  VCL_PROPERTY(bool, Visible);
  VCL_READ_PROPERTY(bool, Showing);
  VCL_PROPERTY(bool, Enabled);
  VCL_PROPERTY(String, Hint);
  VCL_PROPERTY(bool, ShowHint);
  VCL_PROPERTY(bool, ParentShowHint);
  VCL_PROPERTY(TCursor, Cursor);
  VCL_OBJECT_PROPERTY(TWinControl, Parent);
  VCL_PROPERTY(TColor, Color);
  VCL_PROPERTY(bool, ParentColor);
  VCL_OBJECT_PROPERTY(TFont, Font);
  VCL_PROPERTY(bool, ParentFont);
  VCL_PROPERTY(String, Text);
  VCL_PROPERTY(String, Caption);

  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  void BringToFront();
  void SendToBack();
  // Draw again: Invalidate asks for it, Repaint/Refresh/Update do it now.
  void Invalidate();
  void Repaint();
  void Refresh() { Repaint(); }
  void Update();
  TPoint ClientToScreen(const TPoint& p) const;
  TPoint ScreenToClient(const TPoint& p) const;
  // Runs OnClick (a button also sets its form's ModalResult).
  virtual void Click();
  virtual void DblClick();

  // Runs the message through WndProc on this thread and returns its Result.
  LRESULT Perform(UINT msg, WPARAM wParam, LPARAM lParam);
  virtual void WndProc(TMessage& Message);
  virtual void Dispatch(TMessage& Message);
  virtual void DefaultHandler(TMessage& Message);
  // A handler for one message number, run by Dispatch (an empty function removes it).
  void SetMessageHandler(UINT msg, TMessageHandler handler);

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TNotifyEvent OnResize;

  // The Qt widget behind the control, for platform layers (<vcl/QtBridge.h>).
  QWidget* QtWidget() const { return widget_; }
  // A windowless control (label, image, shape...): it always lies under the
  // windowed controls of its parent, as the class library draws it.
  virtual bool IsGraphic() const { return false; }
  // True while events may reach the program's handlers.
  bool EventsAllowed() const;

 protected:
  // The control's widget is made by the derived class and handed over here.
  TControl(TComponent* AOwner, QWidget* widget);

  // A left press and release inside clicks, unless the widget clicks by itself.
  virtual bool ClicksOnRelease() const { return true; }
  // Hooks of the widget's events.
  virtual void DoMouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual void DoMouseUp(TMouseButton button, TShiftState shift, int x, int y);
  virtual void DoMouseMove(TShiftState shift, int x, int y);
  virtual void Resized();
  // After the font changed (the widget's font is already set).
  virtual void FontChanged() {}
  // After the text changed (the widget shows it).
  virtual void TextChanged() {}
  virtual void ColorChanged();
  virtual void EnabledChanged() {}
  virtual void VisibleChanged() {}
  // Applies the text to the widget (labels, buttons, forms override).
  virtual void ApplyText() {}
  // Geometry as the widget should take it (forms subtract their frame).
  virtual void ApplyGeometry();
  void UpdateHint();
  void ApplyFontToWidget();
  // Called by the owning parent after it changed its font or colour.
  void ParentFontChanged();
  void ParentColorChanged();
  // Runs a handler, turning an escaping exception into Application's handling.
  void Fire(const std::function<void()>& handler);
  void SetVisibleFlag(bool v) { visible_ = v; }
  // The widget's text changed by the user: keeps Text and runs TextChanged.
  void SetTextFromWidget(const String& text) {
    if (text == text_) return;
    text_ = text;
    TextChanged();
  }
  void SetBoundsFields(int left, int top, int width, int height);

  QWidget* widget_ = nullptr;
  bool destroying_ = false;

 private:
  friend class TWinControl;
  friend class vcl_detail::ControlAccess;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  // Anchor distances to the parent's right and bottom edges.
  int anchorRight_ = 0, anchorBottom_ = 0;
  TAlign align_ = alNone;
  TAnchors anchors_;
  bool visible_ = true;
  bool enabled_ = true;
  String hint_;
  bool showHint_ = false;
  bool parentShowHint_ = true;
  TCursor cursor_ = crDefault;
  TWinControl* parent_ = nullptr;
  TColor color_ = clBtnFace;
  bool parentColor_ = false;
  std::unique_ptr<TFont> font_;
  bool parentFont_ = true;
  bool applyingParentFont_ = false;
  String text_;
  bool pressed_ = false;  // left button went down inside: a release inside clicks
  std::map<UINT, TMessageHandler> handlers_;
};

// A control without a window of its own (TLabel, TImage, TShape).
class TGraphicControl : public TControl {
 public:
  using Self = TGraphicControl;
  bool IsGraphic() const override { return true; }
  // Valid while the control paints (Paint()).
  TCanvas* GetCanvas() const { return canvas_.get(); }
  VCL_READ_OBJECT_PROPERTY(TCanvas, Canvas);

 protected:
  TGraphicControl(TComponent* AOwner, QWidget* widget);
  ~TGraphicControl() override;
  std::unique_ptr<TCanvas> canvas_;
};

// ---------------------------------------------------------------------------
// TWinControl

class TWinControl : public TControl {
 public:
  using Self = TWinControl;
  ~TWinControl() override;

  // The window handle of the message core, made on first use (on the main thread).
  HWND GetHandle();
  int GetControlCount() const { return static_cast<int>(controls_.size()); }
  TControl* GetControls(int index) const;
  int GetTabOrder() const;
  void SetTabOrder(int order);
  bool GetTabStop() const { return tabStop_; }
  void SetTabStop(bool v);
  bool GetDoubleBuffered() const { return doubleBuffered_; }
  void SetDoubleBuffered(bool v) { doubleBuffered_ = v; }
  bool GetParentBackground() const { return parentBackground_; }
  virtual void SetParentBackground(bool v);

  VCL_READ_PROPERTY(HWND, Handle);
  VCL_READ_PROPERTY(int, ControlCount);
  VCL_READ_INDEXED_PROPERTY(TControl*, Controls);
  VCL_PROPERTY(int, TabOrder);
  VCL_PROPERTY(bool, TabStop);
  VCL_PROPERTY(bool, DoubleBuffered);
  VCL_PROPERTY(bool, ParentBackground);

  // Raises EInvalidOperation "Cannot focus a disabled or invisible window"
  // when the control cannot take the focus.
  virtual void SetFocus();
  bool Focused() const;
  bool CanFocus() const;
  // Arranges the aligned and anchored children in the client area.
  void Realign();
  // Docks this control into site: it becomes a child of site, aligned
  // (alClient when align is alNone) and shown.
  void ManualDock(TWinControl* site, TControl* dropControl = nullptr, TAlign align = alNone);

  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TKeyPressEvent OnKeyPress;
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;

  // Internal: key and focus hooks, called by the widget. Return true when the
  // key was taken (set to 0) by a handler.
  virtual bool DoKeyDown(WORD& key, TShiftState shift);
  virtual bool DoKeyUp(WORD& key, TShiftState shift);
  virtual bool DoKeyPress(char16_t& key);
  virtual void DoEnter();
  virtual void DoExit();

 protected:
  TWinControl(TComponent* AOwner, QWidget* widget);
  // The widget that holds the children (a page's stack, a group box...).
  virtual QWidget* ClientWidget() const;
  // Client area origin of children inside ClientWidget().
  virtual TRect AlignRect() const;
  void AlignControls();
  void Resized() override;
  void FontChanged() override;
  void ColorChanged() override;
  void EnabledChanged() override;

 private:
  friend class TControl;
  friend class vcl_detail::ControlAccess;
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);
  void ApplyTabOrder();
  void RestackGraphic(TControl* control);
  std::vector<TControl*> controls_;
  std::vector<TWinControl*> tabList_;
  HWND hwnd_ = nullptr;
  bool tabStop_ = true;
  bool doubleBuffered_ = false;
  bool parentBackground_ = false;
  bool aligning_ = false;
};

// A windowed control with a canvas to paint on (override Paint).
class TCustomControl : public TWinControl {
 public:
  using Self = TCustomControl;
  explicit TCustomControl(TComponent* AOwner);
  ~TCustomControl() override;
  TCanvas* GetCanvas() const { return canvas_.get(); }
  VCL_READ_OBJECT_PROPERTY(TCanvas, Canvas);
  TNotifyEvent OnPaint;

 protected:
  TCustomControl(TComponent* AOwner, QWidget* widget);
  virtual void Paint();

 private:
  friend class vcl_detail::ControlAccess;
  std::unique_ptr<TCanvas> canvas_;
};

// The canvas of a control outside its paint event: as a CopyRect source it
// gives what the control shows on the screen.
//   TControlCanvas* c = new TControlCanvas; c->Control = Panel1;
//   bmp->Canvas->CopyRect(Rect(0, 0, w, h), c, Rect(0, 0, w, h));
class TControlCanvas : public TCanvas {
 public:
  using Self = TControlCanvas;
  TControlCanvas();
  TControl* GetControl() const { return control_; }
  void SetControl(TControl* control);
  VCL_OBJECT_PROPERTY(TControl, Control);

 private:
  TControl* control_ = nullptr;
};

// The windowed control behind a handle made by TWinControl::Handle; nullptr for
// handles of other objects.
TWinControl* FindControl(HWND handle);
// The form a control lies on (nullptr when none).
class TCustomForm;
TCustomForm* GetParentForm(TControl* control);
