// The screen (its size and work area, as Qt reports them or as tests and
// CORVALEN_SCREEN set them) and the window functions on form handles.
#include <vcl/Forms.h>

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QScreen>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include <rtl/Classes.h>
#include <rtl/Exception.h>
#include <rtl/SysUtils.h>
#include <win/Handles.h>
#include <win/Messages.h>

#include "Internal.h"
#include "TestHookInternal.h"
using vcl_detail::FormList;

// Created during static initialisation, like Application.
TScreen* Screen = new TScreen(nullptr);

namespace {

// The screen size, as the test hook or CORVALEN_SCREEN ("1920x1080" or
// "1920x1080:0,0,1920,1040") sets it, or as Qt reports it.
std::optional<QSize> g_screenSize;
// Stored in Qt's inclusive form, converted from the right/bottom-exclusive values the environment
// and TRect use.
std::optional<QRect> g_workArea;
// The environment is parsed at most once per process.
bool g_screenEnvRead = false;

// Fills only values the test hook has not set. "1920x1080:0,0,1920,1040" gives a 1920x1080 screen
// and a work area from (0,0) to (1919,1039). "1920x1080" alone sets only the size.
void ReadScreenEnv() {
  if (g_screenEnvRead) return;
  g_screenEnvRead = true;
  const char* env = std::getenv("CORVALEN_SCREEN");
  if (!env || !*env) return;
  int w = 0, h = 0, l = 0, t = 0, r = 0, b = 0;
  int n = std::sscanf(env, "%dx%d:%d,%d,%d,%d", &w, &h, &l, &t, &r, &b);
  // A width and a height above zero are needed; the work area also needs all six numbers.
  if (n >= 2 && w > 0 && h > 0) {
    if (!g_screenSize) g_screenSize = QSize(w, h);
    if (n == 6 && !g_workArea) g_workArea = QRect(QPoint(l, t), QPoint(r - 1, b - 1));
  }
}

}  // namespace

namespace vcl_detail {

void SetScreenOverride(int width, int height, const TRect* workArea) {
  // Read first so that the environment read is used up; values reset here are not filled in again
  // later from CORVALEN_SCREEN.
  ReadScreenEnv();
  if (width > 0 && height > 0)
    g_screenSize = QSize(width, height);
  else
    g_screenSize.reset();
  // A null workArea removes the work-area override.
  if (workArea)
    g_workArea = QRect(workArea->Left, workArea->Top, workArea->Width(), workArea->Height());
  else
    g_workArea.reset();
}

}  // namespace vcl_detail

// ---------------------------------------------------------------------------
// TScreen

TScreen::TScreen(TComponent* AOwner) : TComponent(AOwner) {}

// The override wins; otherwise the primary screen is used, and the result is 0 when Qt reports no
// screen.
int TScreen::GetWidth() const {
  ReadScreenEnv();
  if (g_screenSize) return g_screenSize->width();
  vcl_qt::EnsureApplication();
  QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->geometry().width() : 0;
}

int TScreen::GetHeight() const {
  ReadScreenEnv();
  if (g_screenSize) return g_screenSize->height();
  vcl_qt::EnsureApplication();
  QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->geometry().height() : 0;
}

// Chosen in order: the overridden work area, the whole overridden screen, then Qt's available
// geometry of the primary screen.
TRect TScreen::GetWorkAreaRect() const {
  ReadScreenEnv();
  if (g_workArea) return Bounds(g_workArea->x(), g_workArea->y(), g_workArea->width(), g_workArea->height());
  if (g_screenSize) return Rect(0, 0, g_screenSize->width(), g_screenSize->height());
  vcl_qt::EnsureApplication();
  QScreen* s = QGuiApplication::primaryScreen();
  QRect r = s ? s->availableGeometry() : QRect();
  return Bounds(r.x(), r.y(), r.width(), r.height());
}

void TScreen::SetCursor(TCursor cursor) {
  vcl_qt::EnsureApplication();
  // Qt stacks override cursors. The one this class pushed is popped before a new one is pushed, so
  // at most one of its cursors is on the stack, and crDefault leaves none.
  if (cursor_ != crDefault) QApplication::restoreOverrideCursor();
  cursor_ = cursor;
  if (cursor != crDefault) QApplication::setOverrideCursor(QCursor(vcl_detail::CursorShape(cursor)));
}

TCustomForm* TScreen::GetForms(int index) const {
  const auto& list = FormList();
  // Out-of-range indices, negative ones included, throw EListError and do not return null.
  if (index < 0 || index >= static_cast<int>(list.size()))
    throw EListError("List index out of bounds (" + IntToStr(index) + ")");
  return list[static_cast<size_t>(index)];
}

TWinControl* TScreen::GetActiveControl() const {
  if (!QCoreApplication::instance()) return nullptr;
  // Walks up from the focused widget to the nearest one that belongs to a TWinControl; a widget
  // inside a composite control thus reports that control.
  for (QWidget* w = vcl_detail::ProgramFocus(QApplication::focusWidget()); w; w = w->parentWidget())
    if (auto* c = dynamic_cast<TWinControl*>(vcl_qt::ControlOf(w))) return c;
  return nullptr;
}

BOOL GetWindowRect(HWND handle, RECT* rect) {
  TWinControl* c = FindControl(handle);
  if (!c || !rect) return FALSE;
  // A top-level control's Left and Top are already screen positions; a child's client origin is
  // converted to screen coordinates.
  if (!c->GetParent()) {
    rect->left = c->GetLeft();
    rect->top = c->GetTop();
  } else {
    TPoint p = c->ClientToScreen(TPoint(0, 0));
    rect->left = p.X;
    rect->top = p.Y;
  }
  // Right and bottom are exclusive: a control at (10,20) of size 100x50 gives (10,20,110,70).
  rect->right = rect->left + c->GetWidth();
  rect->bottom = rect->top + c->GetHeight();
  return TRUE;
}

BOOL IsWindowVisible(HWND handle) {
  TWinControl* c = FindControl(handle);
  return c && c->GetShowing() ? TRUE : FALSE;
}

BOOL SetForegroundWindow(HWND handle) {
  // Only forms can be brought forward; any other handle gives FALSE.
  auto* form = dynamic_cast<TCustomForm*>(FindControl(handle));
  if (!form) return FALSE;
  if (QWidget* w = form->QtWidget()) {
    // Raising is skipped without a display, but the window is still activated.
    if (!vcl_detail::Headless()) w->window()->raise();
    w->window()->activateWindow();
  }
  return TRUE;
}

BOOL ShowWindow(HWND handle, int command) {
  TWinControl* c = FindControl(handle);
  if (!c) return FALSE;
  // Returns the visibility the control had before the command, not whether the command did
  // anything.
  BOOL wasVisible = c->GetVisible() ? TRUE : FALSE;
  auto* form = dynamic_cast<TCustomForm*>(c);
  switch (command) {
    case SW_HIDE: c->SetVisible(false); break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
      if (form) form->SetWindowState(wsMinimized);
      c->SetVisible(true);
      break;
    case SW_SHOWMAXIMIZED:
      if (form) form->SetWindowState(wsMaximized);
      c->SetVisible(true);
      break;
    default:
      // Only SW_SHOWNORMAL brings a minimized or maximized form back to normal; other show
      // commands keep its state.
      if (form && form->GetWindowState() != wsNormal && command == SW_SHOWNORMAL) form->SetWindowState(wsNormal);
      c->SetVisible(true);
      break;
  }
  return wasVisible;
}

BOOL SystemParametersInfo(UINT action, UINT, void* pvParam, UINT) {
  // Only the work-area query is answered; any other action, or a null output pointer, gives FALSE.
  if (action != SPI_GETWORKAREA || !pvParam) return FALSE;
  TRect r = Screen->GetWorkAreaRect();
  auto* rect = static_cast<RECT*>(pvParam);
  rect->left = r.Left;
  rect->top = r.Top;
  rect->right = r.Right;
  rect->bottom = r.Bottom;
  return TRUE;
}

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN: return Screen->GetWidth();
    case SM_CYSCREEN: return Screen->GetHeight();
    // Metrics other than the screen size report 0.
    default: return 0;
  }
}
