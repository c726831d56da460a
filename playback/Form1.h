// The enlarged video window: a freely sizable top-level window with a filter
// graph of its own on the recording the player plays, silent, shown while the
// player keeps its own graph for sound, position and the synchronized views.
// It is a window of the main window: it stays in front of it, also when the
// main window is clicked; untitled, it is titled with the application's title.
//
// The player opens it (its picture's double-click: OpenMediaFile at the player's
// position), follows every run, pause, seek and stop on it while it shows
// (the Follow* routines, which do nothing while it is hidden), and reopens it
// on the next recording. The main window's play and stop buttons post it
// WM_FORM1_PLAY and WM_FORM1_STOP. The client keeps 4:3 (8:3 for the
// two-camera picture, DisplayMode 2) while the user resizes it; a double-click
// on its frame fills the screen and back; maximise and minimise are its own.
//
// Closing it releases its whole graph, the data-decoder filter included, and
// gives the picture back to the player. Main thread only.
#pragma once

#include <cstdint>

#include <media/DShow.h>
#include <rtl/System.h>
#include <vcl/ExtCtrls.h>
#include <vcl/Forms.h>

class TForm1 : public TForm {
 public:
  explicit TForm1(TComponent* owner);
  ~TForm1() override;

  TPanel* Panel1;

  IGraphBuilder* FGraph = nullptr;
  IBaseFilter* FDataDecoder = nullptr;
  IMediaControl* FMediaControl = nullptr;
  IMediaEventEx* FMediaEvent = nullptr;
  IVideoWindow* FVideoWindow = nullptr;
  IBasicAudio* FBasicAudio = nullptr;
  IMediaSeeking* FMediaSeeking = nullptr;
  HRESULT FLastResult = S_OK;

  // Builds the window's graph on the recording, at the player's hand-over
  // position, running or paused as the player is. Failures reach the caller.
  void OpenMediaFile(const UnicodeString& path);
  // Places the video window for a display mode (2, 4, 11..14) in the client.
  void ShowChanel(int mode);
  // Releases the graph's interfaces and the data-decoder filter.
  void ReleaseGraph();

  // The player's moves mirrored on the window's graph while it shows.
  void FollowRun();
  void FollowPause();
  // Waits (at most 5 s) until the paused window shows the picture of its position.
  void FollowCue();
  void FollowStop();
  void FollowStopWhenReady();
  void FollowSeek(int64_t position);

  void FormShow(TObject* Sender);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void Dispatch(TMessage& Message) override;
  void WndProc(TMessage& Message) override;

 private:
  // The video window as a child filling the client, in the display mode; the
  // graph runs again when the player runs.
  void FitVideoWindow(bool runAtOtherSpeeds = false);
  void FillScreenToggle();
  void Maximize();
  void Minimize();
  bool FComInitialized = false;
  // The decoding password handed to the data decoder: at most 7 bytes.
  char FDecodePass[8] = {};
  int FDecodePassLength = 0;
};

extern TForm1* Form1;
// True while the window fills the screen after a double-click on its frame,
// and the place it had before.
extern bool Form1ScreenFilled;
extern TRect Form1SavedBounds;

// The window's geometry rules, in outer window pixels (frame included).
namespace form1geometry {
// Frame overheads: horizontal and vertical.
constexpr int FrameWidth = 16;
constexpr int FrameHeight = 38;
// The proposed rectangle while an edge (WMSZ_*) is dragged, changed so that
// the client keeps its proportions for the display mode.
RECT Sizing(RECT proposed, WPARAM edge, int mode);
// The smallest and largest tracking sizes on a screen.
POINT MinTrackSize(int mode);
POINT MaxTrackSize(int screenWidth, int screenHeight, int mode);
// The place that fills a screen of the given size and work-area height
// (double-click on the frame), and the maximised place.
TRect FilledBounds(int screenWidth, int screenHeight, int workAreaHeight, int mode);
TRect MaximizedBounds(int screenWidth, int screenHeight, int workAreaHeight, int mode);
// The video window's place in a client of w x h for a display mode.
TRect VideoPlace(int w, int h, int mode);
}  // namespace form1geometry
