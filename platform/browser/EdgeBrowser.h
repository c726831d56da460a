// The embedded browser control: a windowed control that shows one web page,
// runs scripts in it and hands out a picture of it.
//
// - UserDataFolder: where the browser keeps its profile and cache. Set it before
//   the first Navigate; it is taken then and kept. The folder is made for the
//   current user alone (mode 0700, missing parents made too); a folder that
//   belongs to someone else, is a link or can be opened by others is not used,
//   and the browser then keeps nothing on disk. Empty: nothing on disk.
// - Navigate(address): loads a page. The address is a URI ("file:///...",
//   "https://...") or an absolute file path, optionally followed by "?query".
//   Anything else raises EBrowserError. The page loads in the background;
//   OnNavigationCompleted(Sender, IsSuccess) fires on the main thread when it
//   has loaded (or failed to). The first navigation starts the browser engine
//   a second later, from the main thread's loop (its start holds that thread
//   for a while); a later address asked for meanwhile is the one loaded.
// - ExecuteScript(script, done): runs the script text in the loaded page as a
//   top-level script would run. False (and done is never called) when no page
//   has finished loading. done, when given, runs later on the main thread with
//   S_OK and the script's value as JSON text ("null" for no value), or E_FAIL
//   and the text of the exception the script raised.
// - CapturePreview(stream, format): writes a picture of what the page shows at
//   the stream's position, then fires OnCapturePreviewCompleted(Sender, result)
//   later on the main thread: S_OK, or E_FAIL with nothing written when no page
//   has loaded (none asked for, or its load failed) or the picture cannot be
//   made. The picture is taken once the view shows what the page drew after
//   the request (after its load when it is still loading); a view that shows
//   nothing new for a few seconds is taken as it is. Nothing waits meanwhile:
//   the window goes on. The stream must live until the event.
//
// Events run like the forms layer's: an exception escaping a handler goes to
// Application->HandleException. Nothing reaches a control being destroyed.
//
// Headless runs need QT_QPA_PLATFORM=offscreen and
// QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu; as root QTWEBENGINE_DISABLE_SANDBOX=1.
#pragma once

#include <functional>
#include <memory>

#include <rtl/Classes.h>
#include <rtl/Exception.h>
#include <rtl/System.h>
#include <vcl/Controls.h>
#include <win/WinTypes.h>

class EBrowserError : public Exception {
 public:
  using Exception::Exception;
};

enum TCapturePreviewFormat { cpfPng };

using TCapturePreviewCompletedEvent = std::function<void(TObject* Sender, HRESULT AResult)>;
using TExecuteScriptCompletedEvent = std::function<void(HRESULT AResult, const String& AResultJson)>;
using TNavigationCompletedEvent = std::function<void(TObject* Sender, bool IsSuccess)>;

class TEdgeBrowser : public TWinControl {
 public:
  using Self = TEdgeBrowser;
  explicit TEdgeBrowser(TComponent* AOwner);
  ~TEdgeBrowser() override;

  String GetUserDataFolder() const { return userDataFolder_; }
  void SetUserDataFolder(const String& folder);
  VCL_PROPERTY(String, UserDataFolder);

  void Navigate(const String& address);
  bool ExecuteScript(const String& script, TExecuteScriptCompletedEvent done = nullptr);
  void CapturePreview(TStream* stream, TCapturePreviewFormat format);

  TCapturePreviewCompletedEvent OnCapturePreviewCompleted;
  TNavigationCompletedEvent OnNavigationCompleted;

  struct Impl;

 private:
  String userDataFolder_;
  std::unique_ptr<Impl> impl_;
};

// The folder for a browser's profile and cache that belongs to the current user:
// name below "corvalen" in the user's cache folder ($XDG_CACHE_HOME, else
// ~/.cache); empty when the user has neither. Only the name is given; nothing
// is made here.
String PrivateUserDataFolder(const String& name);
