/*
 * Hosts the map page in an embedded Edge browser docked into the main window's map panel. The
 * constructor docks the form and sets the browser's user data folder, and FormCreate sizes the
 * form and starts the navigation. EdgeBrowser1NavigationCompleted then replays the script calls
 * that SendToPage queued while the page could not take them. CaptureTo and
 * EdgeBrowser1CapturePreviewCompleted share FCaptureStream, FCaptureTarget and the
 * FCapturesUnderWay count: each request raises the count and each completion lowers it.
 */
#include "playback/MapControl.h"

#include <cmath>
#include <exception>
#include <memory>
#include <vector>

#include <rtl/Exception.h>
#include <rtl/SysUtils.h>
#include <vcl/Graphics.h>

#include "playback/PlayMain.h"
#include "shellcore/Globals.h"
#include "shellcore/MyLogModule.h"

TMapControl* MapControl = nullptr;

namespace {

// The browser's own folder below the user's cache folder.
const char16_t* const UserDataFolderName = u"WebView2_cache";
// Appended to the page's file address together with a random number, so the address differs from
// start to start.
const char16_t* const PageQuery = u"?rnd=";
// The query's number lies in 0 .. PageQueryRange - 1.
constexpr int PageQueryRange = 100000;

void LogError(const char* where, const UnicodeString& message) {
  MyLogModule->ErrorLog(AnsiString(where) + AnsiString(message));
}

// The number a position text stands for, when it is a finite one.
bool PositionNumber(const AnsiString& text, double& value) {
  // False both for text TryStrToFloat cannot read and for a read value that is infinite or NaN.
  return TryStrToFloat(UnicodeString(text), value) && std::isfinite(value);
}

}  // namespace

bool CarMarkerScript(const AnsiString& latitude, const AnsiString& longitude, float course, UnicodeString& script) {
  double lat = 0, lon = 0;
  const double heading = static_cast<double>(course);
  // The course is checked after widening, and any rejection returns before script is written. For
  // example, "35.5", "139.7" and 90 give CarMarker(35.5, 139.7,90, 'Y').
  if (!PositionNumber(latitude, lat) || !PositionNumber(longitude, lon) || !std::isfinite(heading)) return false;
  script =
      UnicodeString(u"CarMarker(") + FloatToStr(lat) + u", " + FloatToStr(lon) + u"," + FloatToStr(heading) + u", 'Y')";
  return true;
}

TMapControl::TMapControl(TComponent* owner) : TForm(owner) {
  // The form as designed.
  ClientWidth = 440;
  ClientHeight = 322;
  Align = alLeft;
  BorderStyle = bsSingle;
  Caption = "MapControl";
  ShowHint = true;
  Font->Name = "Tahoma";
  EdgeBrowser1 = new TEdgeBrowser(this);
  EdgeBrowser1->Name = "EdgeBrowser1";
  EdgeBrowser1->OnCapturePreviewCompleted = Method(this, &TMapControl::EdgeBrowser1CapturePreviewCompleted);
  EdgeBrowser1->OnNavigationCompleted = Method(this, &TMapControl::EdgeBrowser1NavigationCompleted);
  OnCreate = Method(this, &TMapControl::FormCreate);

  // Made before the try, so the destructor always has a stream to delete, whatever fails below.
  FCaptureStream = new TMemoryStream();
  FCaptureTarget = nullptr;
  try {
    // Without the main window nothing below runs: the form is not docked, and the browser gets
    // neither a parent nor a user data folder. The failure is only logged, and the form is still
    // made visible.
    if (!playmain::Exists()) throw Exception(u"The main window does not exist.");
    ManualDock(playmain::MapPanel(), nullptr, alClient);
    EdgeBrowser1->Parent = this;
    EdgeBrowser1->Align = alClient;
    // The profile and cache stay with the current user (made at the first
    // navigation, closed to others).
    EdgeBrowser1->UserDataFolder = PrivateUserDataFolder(UserDataFolderName);
  } catch (const Exception& e) {
    LogError("TMapControl::TMapControl ERROR:", e.Message);
  }
  Visible = true;
}

TMapControl::~TMapControl() { delete FCaptureStream; }

void TMapControl::FormCreate(TObject*) {
  try {
    Width = playmain::MapPanel()->Width;
    Height = playmain::MapPanel()->Height;
    // The query number comes from Random(100000), giving an address such as "...?rnd=4821".
    UnicodeString address = AppPath + apppaths::MapPageFile + PageQuery + IntToStr(Random(PageQueryRange));
    EdgeBrowser1->Navigate(address);
  } catch (const Exception& e) {
    LogError("TMapControl::FormCreate ERROR:", e.Message);
  }
}

void TMapControl::AdjustLayout() {
  Width = playmain::MapPanel()->Width;
  Height = playmain::MapPanel()->Height;
}

bool TMapControl::SetCarPos(const AnsiString& latitude, const AnsiString& longitude, float course) {
  try {
    UnicodeString script;
    // Text that is not a finite number is logged with both texts and sends nothing, and the caller
    // gets false.
    if (!CarMarkerScript(latitude, longitude, course, script)) {
      LogError("TMapControl::SetCarPos ERROR:", UnicodeString(u"no position in \"") + UnicodeString(latitude) +
                                                    u"\", \"" + UnicodeString(longitude) + u"\"");
      return false;
    }
    return SendToPage(script, "TMapControl::SetCarPos ERROR:");
  } catch (const Exception& e) {
    LogError("TMapControl::SetCarPos ERROR:", e.Message);
    return false;
  }
}

bool TMapControl::ClearCarTrace() {
  try {
    return SendToPage(u"ClearCarTrace()", "TMapControl::ClearCarTrace ERROR:");
  } catch (const Exception& e) {
    LogError("TMapControl::ClearCarTrace ERROR:", e.Message);
    return false;
  }
}

bool TMapControl::SendToPage(const UnicodeString& script, const char* where) {
  // A call goes straight to the page only when nothing is waiting, so it cannot overtake older
  // queued calls; a call ExecuteScript refuses is queued as well. The callback logs the page's
  // answer under where, which must outlive the call, as the string literals passed here do.
  if (FPendingCalls.empty() && EdgeBrowser1->ExecuteScript(script, [where](HRESULT result, const String& answer) {
        if (FAILED(result)) LogError(where, answer);
      }))
    return true;
  FPendingCalls.push_back({script, where});
  // The queue is capped: a 1001st entry pushes out the oldest, so only the newest 1000 calls are
  // replayed. True is returned whether the call was sent or queued.
  if (FPendingCalls.size() > MaxPendingCalls) FPendingCalls.erase(FPendingCalls.begin());
  return true;
}

void TMapControl::EdgeBrowser1NavigationCompleted(TObject*, bool IsSuccess) {
  // A failed load leaves the queue untouched, so its calls wait for a later successful navigation.
  if (!IsSuccess) {
    LogError("TMapControl::EdgeBrowser1NavigationCompleted ERROR:", u"the map page could not be loaded");
    return;
  }
  std::vector<PendingCall> calls;
  // Swapped out first so that the replayed SendToPage sees an empty queue and executes. A call the
  // browser still refuses lands in the fresh queue, in its old order.
  calls.swap(FPendingCalls);
  for (const PendingCall& call : calls) SendToPage(call.script, call.where);
}

void TMapControl::CaptureTo(TImage* target) {
  // A later CaptureTo replaces the target, so the picture goes to the image named last.
  FCaptureTarget = target;
  // An empty buffer: a capture that fails cannot hand out an older picture.
  FCaptureStream->Clear();
  // Raised before the request and lowered again if CapturePreview throws, so CaptureUnderWay does
  // not stay true for a capture that never started.
  ++FCapturesUnderWay;
  try {
    EdgeBrowser1->CapturePreview(FCaptureStream, cpfPng);
  } catch (...) {
    --FCapturesUnderWay;
    throw;
  }
}

void TMapControl::EdgeBrowser1CapturePreviewCompleted(TObject*, HRESULT AResult) {
  // Lowered only while above zero, so an extra completion cannot drive the count negative. It is
  // lowered even when no target is set or the capture failed.
  if (FCapturesUnderWay > 0) --FCapturesUnderWay;
  if (!FCaptureTarget) return;
  // A failed capture leaves the target's picture as it is.
  if (FAILED(AResult) || FCaptureStream->Size() == 0) {
    LogError("TMapControl::EdgeBrowser1CapturePreviewCompleted ERROR:", u"the map page could not be captured");
    return;
  }
  FCaptureStream->SetPosition(0);
  auto png = std::make_unique<TPngImage>();
  png->LoadFromStream(FCaptureStream);
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->PixelFormat = pf24bit;
  // The PNG is stretched into a 24-bit bitmap of the target's current size: a 200 by 150 image
  // gets a 200 by 150 picture, whatever the page's size.
  bitmap->SetSize(FCaptureTarget->Width, FCaptureTarget->Height);
  bitmap->Canvas->StretchDraw(Rect(0, 0, FCaptureTarget->Width, FCaptureTarget->Height), png.get());
  FCaptureTarget->Picture->Assign(bitmap.get());
  // Taken: a capture still under way writes its picture from the start.
  FCaptureStream->Clear();
}
