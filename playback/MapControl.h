// The map view: the main window's map panel shows the map page
// "<app>/Icon/googleMap.html" in the embedded browser. The position
// synchronisation hands it the vehicle's positions (SetCarPos, the page's
// CarMarker), the main window clears the page's trace before another folder is
// listed (ClearCarTrace), and the training sheet asks for a picture of it
// (CaptureTo).
//
// Positions reach the page as numbers this program writes ('.' as the decimal
// separator, up to 15 significant digits), never as the recording's text: a
// text that is not a finite number sends nothing. Calls made while the page is
// still loading wait for it and reach it, in order, once it has loaded (the
// newest MaxPendingCalls of them): the start-up position is not lost. SetCarPos
// and ClearCarTrace are true when the call was handed to the page or waits for
// it.
//
// CaptureUnderWay is true from CaptureTo until that capture has ended (its
// picture arrived, or it failed). Every capture ends: one asked for while the
// page loads ends once the load has ended, however long that takes. The
// training sheet's print waits for it.
//
// The browser keeps its profile and cache in the current user's own folder.
#pragma once

#include <cstddef>
#include <vector>

#include <browser/EdgeBrowser.h>
#include <rtl/Classes.h>
#include <rtl/System.h>
#include <vcl/ExtCtrls.h>
#include <vcl/Forms.h>

class TMapControl : public TForm {
 public:
  explicit TMapControl(TComponent* owner);
  ~TMapControl() override;

  TEdgeBrowser* EdgeBrowser1;
  // The capture buffer (owned) and the image the last CaptureTo named.
  TMemoryStream* FCaptureStream = nullptr;
  TImage* FCaptureTarget = nullptr;

  void FormCreate(TObject* Sender);
  // Fits the form to the main window's map panel.
  void AdjustLayout();
  // Sends the position to the page's CarMarker; false when it is no position.
  bool SetCarPos(const AnsiString& latitude, const AnsiString& longitude, float course);
  // Asks the page to forget its trace.
  bool ClearCarTrace();
  // Starts a capture of the page; the picture replaces target's when it arrives.
  void CaptureTo(TImage* target);
  bool CaptureUnderWay() const { return FCapturesUnderWay > 0; }
  void EdgeBrowser1CapturePreviewCompleted(TObject* Sender, HRESULT AResult);
  // The page has loaded: the calls that waited for it are sent.
  void EdgeBrowser1NavigationCompleted(TObject* Sender, bool IsSuccess);

  static constexpr size_t MaxPendingCalls = 1000;

 private:
  struct PendingCall {
    UnicodeString script;
    const char* where;  // the log line's start when the page rejects the call
  };
  // Hands script to the page, or keeps it until the page has loaded.
  bool SendToPage(const UnicodeString& script, const char* where);
  std::vector<PendingCall> FPendingCalls;
  int FCapturesUnderWay = 0;
};

extern TMapControl* MapControl;

// The page call for one position:
//   CarMarker(<latitude>, <longitude>,<course>, 'Y')
// with each number written by FloatToStr (the course widened from its float,
// so 45.1 reads 45.0999984741211). False, and script unchanged, when a text is
// not a number or a value is not finite.
bool CarMarkerScript(const AnsiString& latitude, const AnsiString& longitude, float course, UnicodeString& script);
