// Forms, the application object and the screen.
//
// A form is a top-level window, or a panel's content once docked into a panel
// (Parent = panel with Align alClient, or ManualDock(panel)). Its events follow
// the class library: OnCreate after the constructor (CreateForm runs it; a form
// made with `new` gets it at its first Show/ShowModal or its handle's first
// message), OnShow/OnHide, OnActivate/OnDeactivate, OnCloseQuery then OnClose
// on Close(), OnDestroy before the form is freed (Free(), its owner freeing it,
// or caFree), OnResize, OnPaint, OnKeyDown/OnKeyPress/OnKeyUp (before the
// focused control's own when KeyPreview is set).
//
// A top-level form is placed when it shows (OnShow first, then its Position),
// and then moved onto the screen's work area when that place would put any of
// it off: whole when it fits, else with its top-left corner on the area, so its
// title bar is always within reach. A top-level form whose Caption is empty is
// titled with the application's Title.
//
// The program's own messages reach a form through its Handle; see
// <vcl/Controls.h> for WndProc / Dispatch / SetMessageHandler. A form's handle
// is made in its constructor, so workers may be given it at once.
//
// Example:
//
//   const UINT WM_GINFO_LOADED = WM_APP + 9;
//   class TPlayer : public TForm {
//    public:
//     explicit TPlayer(TComponent* owner) : TForm(owner) {
//       Timer1 = new TTimer(this);
//       Timer1->Interval = 100;
//       Timer1->OnTimer = Method(this, &TPlayer::Timer1Timer);
//       SetMessageHandler(WM_GINFO_LOADED, [this](TMessage& m) { Loaded(m.WParam); });
//     }
//     void Dispatch(TMessage& m) override {   // or override Dispatch instead
//       if (m.Msg == WM_APP + 5) { Repaint(); return; }
//       TForm::Dispatch(m);
//     }
//     TTimer* Timer1;
//     void Timer1Timer(TObject*) { ... }
//     void Loaded(WPARAM) { ... }
//   };
//   Application->CreateForm(PlayControl);   // TPlayer* PlayControl
#pragma once

#include <functional>
#include <memory>
#include <new>
#include <vector>

#include <rtl/Classes.h>
#include <rtl/Exception.h>
#include <rtl/System.h>
#include <vcl/Controls.h>
#include <vcl/Graphics.h>
#include <vcl/Property.h>
#include <win/Handles.h>
#include <win/Process.h>

enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TPosition {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter,
  poDesktopCenter,
  poMainFormCenter,
  poOwnerFormCenter
};
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = Set<TBorderIcon, biSystemMenu, biHelp>;
enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TPopupMode { pmNone, pmAuto, pmExplicit };

using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;
constexpr TModalResult mrAll = 8;
constexpr TModalResult mrNoToAll = 9;
constexpr TModalResult mrYesToAll = 10;
constexpr TModalResult mrClose = 11;

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

class TCustomForm : public TWinControl {
 public:
  using Self = TCustomForm;
  explicit TCustomForm(TComponent* AOwner);
  ~TCustomForm() override;

  void AfterConstruction() override;
  void BeforeDestruction() override;

  TFormBorderStyle GetBorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TFormBorderStyle style);
  TBorderIcons GetBorderIcons() const { return borderIcons_; }
  void SetBorderIcons(TBorderIcons icons);
  TFormStyle GetFormStyle() const { return formStyle_; }
  void SetFormStyle(TFormStyle style);
  TPosition GetPosition() const { return position_; }
  void SetPosition(TPosition position) { position_ = position; }
  TWindowState GetWindowState() const { return windowState_; }
  void SetWindowState(TWindowState state);
  TModalResult GetModalResult() const { return modalResult_; }
  void SetModalResult(TModalResult result);
  bool GetKeyPreview() const { return keyPreview_; }
  void SetKeyPreview(bool v) { keyPreview_ = v; }
  TCanvas* GetCanvas() const { return canvas_.get(); }
  TWinControl* GetActiveControl() const;
  void SetActiveControl(TWinControl* control);
  bool GetActive() const;
  TPopupMode GetPopupMode() const { return popupMode_; }
  void SetPopupMode(TPopupMode m);
  // The form this one stays in front of: a window of that window (transient
  // for it), as a pop-out picture is, whichever of the two is clicked. Setting
  // one makes PopupMode pmExplicit; pmNone forgets it. pmAuto alone places
  // nothing.
  TCustomForm* GetPopupParent() const { return popupParent_; }
  void SetPopupParent(TCustomForm* parent);
  int GetPixelsPerInch() const { return 96; }
  void SetPixelsPerInch(int) {}
  TIcon* GetIcon() const { return icon_.get(); }
  void SetIcon(TIcon* icon) { icon_->Assign(icon); }
  int GetClientWidth() const override;
  void SetClientWidth(int v) override;
  int GetClientHeight() const override;
  void SetClientHeight(int v) override;
  void SetVisible(bool visible) override;
  void SetParent(TWinControl* parent) override;
  // A top-level form keeps the size limits its WM_GETMINMAXINFO gives.
  void SetBounds(int left, int top, int width, int height) override;

  // The window's tool-window style (WS_EX_TOOLWINDOW): no task bar entry.
  bool GetToolWindow() const { return toolWindow_; }
  void SetToolWindow(bool on);

  VCL_PROPERTY(TFormBorderStyle, BorderStyle);
  VCL_PROPERTY(bool, ToolWindow);
  VCL_PROPERTY(TBorderIcons, BorderIcons);
  VCL_PROPERTY(TFormStyle, FormStyle);
  VCL_PROPERTY(TPosition, Position);
  VCL_PROPERTY(TWindowState, WindowState);
  VCL_PROPERTY(TModalResult, ModalResult);
  VCL_PROPERTY(bool, KeyPreview);
  VCL_READ_OBJECT_PROPERTY(TCanvas, Canvas);
  VCL_OBJECT_PROPERTY(TWinControl, ActiveControl);
  VCL_READ_PROPERTY(bool, Active);
  VCL_PROPERTY(TPopupMode, PopupMode);
  VCL_OBJECT_PROPERTY(TCustomForm, PopupParent);
  VCL_PROPERTY(int, PixelsPerInch);
  VCL_OBJECT_PROPERTY(TIcon, Icon);

  // Shows the form modally and returns its ModalResult once a button or code
  // set it (mrCancel when closed otherwise or the application ends). Raises
  // EInvalidOperation for a visible form. Once the session is ending it is
  // mrCancel: the form showing ends so, and one asked for is not shown.
  virtual TModalResult ShowModal();
  // Asks OnCloseQuery, then OnClose; hides, frees or minimises by the close
  // action. Closing the main form ends the application.
  void Close();
  bool CloseQuery();
  // Frees the form once the current event has finished.
  void Release();
  // Shows the form and brings it to the front (OnCreate runs first when the
  // form was made with new and has not had it yet). Setting Visible while the
  // form is being built shows it once OnCreate has run.
  void Show();
  void BringToFront();
  void SetFocus() override;

  // True while ShowModal runs for this form.
  bool IsModal() const { return modal_; }

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TNotifyEvent OnPaint;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;

  void DefaultHandler(TMessage& Message) override;

  // Internal hooks of the window.
  void DoShow();
  void DoHide();
  void DoActivate(bool active, bool byMouse);
  void DoPaint(void* painter);
  // The user asked to close the window (its close box).
  void CloseRequested();
  void WindowStateRequested(TWindowState state);
  void UserResized(int clientWidth, int clientHeight);
  void UserMoved(int x, int y);

 protected:
  void ApplyGeometry() override;
  void ApplyText() override;
  void VisibleChanged() override;
  void Resized() override;
  bool IsTopLevel() const { return GetParent() == nullptr; }
  void ApplyWindowFlags();
  // Frame sizes of a top-level window by its border style.
  void FrameExtents(int& left, int& top, int& right, int& bottom) const;
  void PlaceForShow();
  // A window about to show is moved onto the screen's work area (whole, when it
  // fits; else its top-left corner, so that its title bar can be reached).
  void KeepOnWorkArea();
  void ApplyPopupParent();
  void Notification(TComponent* component, TOperation operation) override;
  // Size limits (outer) from WM_GETMINMAXINFO.
  MINMAXINFO TrackLimits();

 private:
  void CloseModal();
  void HideWindow();
  TFormBorderStyle borderStyle_ = bsSizeable;
  TBorderIcons borderIcons_;
  TFormStyle formStyle_ = fsNormal;
  TPosition position_ = poDesigned;
  TWindowState windowState_ = wsNormal;
  TModalResult modalResult_ = mrNone;
  bool keyPreview_ = false;
  bool toolWindow_ = false;
  bool modal_ = false;
  bool shownOnce_ = false;
  bool createFired_ = false;
  bool defaultHandled_ = false;
  TPopupMode popupMode_ = pmNone;
  TCustomForm* popupParent_ = nullptr;
  TWindowState restoreState_ = wsNormal;
  std::unique_ptr<TCanvas> canvas_;
  std::unique_ptr<TIcon> icon_;
  friend class vcl_detail::ControlAccess;
};

class TForm : public TCustomForm {
 public:
  using Self = TForm;
  explicit TForm(TComponent* AOwner) : TCustomForm(AOwner) {}
};

// ---------------------------------------------------------------------------
// The application

using TExceptionEvent = std::function<void(TObject* Sender, const Exception* E)>;

namespace vcl_test {
void ResetApplication();
}

class TApplication : public TComponent {
 public:
  using Self = TApplication;
  explicit TApplication(TComponent* AOwner);
  ~TApplication() override;

  void Initialize();
  // Creates a form (or data module) owned by the application. ref is set before
  // the constructor runs, so the constructor may use the global already. The
  // first form created becomes MainForm.
  template <class T>
  void CreateForm(T*& ref);
  // Shows the main form and runs the message loop until Terminate (or
  // PostQuitMessage). From then on SIGTERM, SIGINT, SIGHUP and the desktop's
  // logout end the session (EndSession). An exception from an event is shown and the loop goes on.
  void Run();
  void Terminate();
  bool GetTerminated() const { return terminated_; }
  // The end of the session: SessionEnding is set, every modal box (message
  // box, common dialog, modal form, nested or not) is answered as its cancel,
  // those that are up and those asked for from then on, which are not shown;
  // then the main form is asked to close as its close box does (a posted
  // WM_CLOSE). Its closing then asks the user nothing: nobody is there to
  // answer. Only the first call counts.
  void EndSession();
  bool GetSessionEnding() const { return sessionEnding_; }
  // Runs what is pending (window messages, timers, repaints) and returns.
  void ProcessMessages();
  // Waits for at least one event and runs it.
  void HandleMessage();

  TCustomForm* GetMainForm() const { return mainForm_; }
  String GetTitle() const { return title_; }
  void SetTitle(const String& title);
  HWND GetHandle();
  bool GetShowMainForm() const { return showMainForm_; }
  void SetShowMainForm(bool v) { showMainForm_ = v; }
  String GetExeName() const;
  bool GetActive() const;

  VCL_READ_PROPERTY(bool, Terminated);
  VCL_READ_PROPERTY(bool, SessionEnding);
  VCL_READ_OBJECT_PROPERTY(TCustomForm, MainForm);
  VCL_PROPERTY(String, Title);
  VCL_READ_PROPERTY(HWND, Handle);
  VCL_PROPERTY(bool, ShowMainForm);
  VCL_READ_PROPERTY(String, ExeName);
  VCL_READ_PROPERTY(bool, Active);

  // A message box owned by the main form; returns IDOK, IDCANCEL, IDYES...
  int MessageBox(const String& text, const String& caption, int flags = MB_OK);
  // The standard exception box: the message (a "." added unless it ends in
  // one) under the application's title, with the error icon.
  void ShowException(const Exception* e);
  void ShowException(const std::exception& e);
  // Handles the exception being caught (call inside a catch block): OnException
  // when set, else ShowException. An exception of another kind shows an empty text.
  void HandleException(TObject* sender);
  void Minimize();
  void Restore();
  void BringToFront();

  TNotifyEvent OnRestore;
  TNotifyEvent OnMinimize;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TExceptionEvent OnException;

  // Internal: sets MainForm when it is the first form.
  void FormCreated(TComponent* component);
  void FormDestroyed(TCustomForm* form);
  void NotifyWindowState(TCustomForm* form, TWindowState oldState, TWindowState newState);

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend void vcl_test::ResetApplication();
  bool terminated_ = false;
  bool sessionEnding_ = false;
  TCustomForm* mainForm_ = nullptr;
  String title_;
  HWND hwnd_ = nullptr;
  bool showMainForm_ = true;
  bool minimized_ = false;
};

template <class T>
void TApplication::CreateForm(T*& ref) {
  void* memory = ::operator new(sizeof(T));
  ref = static_cast<T*>(memory);
  T* object = nullptr;
  try {
    object = new (memory) T(this);
  } catch (...) {
    ref = nullptr;
    ::operator delete(memory);
    throw;
  }
  ref = object;
  FormCreated(object);
  object->AfterConstruction();
}

// The application object; exists before main() runs.
extern TApplication* Application;

// ---------------------------------------------------------------------------
// The screen

class TScreen : public TComponent {
 public:
  using Self = TScreen;
  explicit TScreen(TComponent* AOwner);

  int GetWidth() const;
  int GetHeight() const;
  // The desktop without the task bar and docks.
  TRect GetWorkAreaRect() const;
  int GetWorkAreaHeight() const { return GetWorkAreaRect().Height(); }
  int GetPixelsPerInch() const { return 96; }
  TCursor GetCursor() const { return cursor_; }
  // Any cursor but crDefault shows over the whole application.
  void SetCursor(TCursor cursor);
  TCustomForm* GetForms(int index) const;
  TWinControl* GetActiveControl() const;

  VCL_READ_PROPERTY(int, Width);
  VCL_READ_PROPERTY(int, Height);
  VCL_READ_PROPERTY(TRect, WorkAreaRect);
  VCL_READ_PROPERTY(int, WorkAreaHeight);
  VCL_READ_PROPERTY(int, PixelsPerInch);
  VCL_PROPERTY(TCursor, Cursor);
  VCL_READ_INDEXED_PROPERTY(TCustomForm*, Forms);
  VCL_READ_OBJECT_PROPERTY(TWinControl, ActiveControl);

 private:
  TCursor cursor_ = crDefault;
};

extern TScreen* Screen;

// ---------------------------------------------------------------------------
// The system's window functions, for the windows of this layer (the handles
// of forms and windowed controls).

// A window's outer rectangle on the screen.
BOOL GetWindowRect(HWND handle, RECT* rect);
BOOL IsWindowVisible(HWND handle);
// Shows a form in front and activates it.
BOOL SetForegroundWindow(HWND handle);
// SW_HIDE, SW_SHOW / SW_SHOWNORMAL, SW_SHOWMINIMIZED / SW_MINIMIZE, SW_SHOWMAXIMIZED.
BOOL ShowWindow(HWND handle, int command);

constexpr UINT SPI_GETWORKAREA = 0x0030;
// SPI_GETWORKAREA: the desktop's work area into the RECT at pvParam.
BOOL SystemParametersInfo(UINT action, UINT uiParam, void* pvParam, UINT winIni);

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
int GetSystemMetrics(int index);
