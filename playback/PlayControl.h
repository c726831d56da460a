// The player: the form docked into the main window's video panel that owns the
// one filter graph of the run and plays the list's recordings through it.
//
// Construction builds the graph once (registered decoders found by friendly
// name, the stock filters, the windowless renderer clipped to Panel9), starts
// the registration program by absolute path first when running as
// administrator, initialises the registered data-decoder library with the
// decoding password and proves the chain with the dummy recording; a chain that
// cannot be built restarts the viewer (three times in a row at most) or ends it
// with a numbered message.
//
// Per recording: PlayFile (called by the list) asks the loader for the
// telemetry, puts a new "ASF Reader" into the graph, links the fixed chain by
// pin name (the reader's first picture and first sound pin found by their
// kind, whatever the order of the streams in the file) and cues the first
// frame (or the last step, FOpenAtEnd); playback
// continues when the player was running or paused. The transport keeps
// PlayState (0 stopped, 1 paused, 2 running) and posts WM_PLAYSTATE_CHANGED to
// the main window; play speeds other than 1 pause the graph and step it from
// TimerSpeed by FFrameStep x speed every 200 ms. The end of a recording asks the
// list for the next row, once per recording whatever number of completion
// events arrive.
//
// Positions are 100-ns units, 64-bit throughout (graph, seek bar, time text).
// The state of the player lives in this class; its routines are split over
// feature files (PlayGraph, PlayPlumbing, PlayChain, PlayTransport, PlayOpen,
// PlaySeek, PlayDisplay, PlayStill, PlayVolume, PlayList).
//
// Everything runs on the main thread; the loader's worker answers with sent
// messages handled there.
#pragma once

#include <cstdint>

#include <media/BaseClasses.h>
#include <media/DShow.h>
#include <rtl/System.h>
#include <vcl/Dialogs.h>
#include <vcl/ExtCtrls.h>
#include <vcl/Forms.h>
#include <vcl/Graphics.h>
#include <vcl/StdCtrls.h>

#include "recording/AsfFileInfo.h"
#include "recording/DataLoad.h"

// Messages of the player and the main window (lParam 0 unless said).
constexpr UINT WM_GRAPHNOTIFY = WM_APP + 1;        // graph -> player: events are waiting
constexpr UINT WM_PLAYSTATE_CHANGED = WM_APP + 3;  // player/list -> main window: 1 playing, 0 not
constexpr UINT WM_VIDEO_REPAINT = WM_APP + 5;      // anyone -> player: repaint the picture
constexpr UINT WM_FORM1_PLAY = WM_APP + 10;        // main window -> enlarged window
constexpr UINT WM_FORM1_STOP = WM_APP + 11;

// The player's own result codes (negative: failure).
constexpr HRESULT PLAY_E_NOFILE = -9900;    // the recording file does not exist
constexpr HRESULT PLAY_E_NOSOURCE = -9901;  // no "ASF Reader" could be added for it

// Play state, one of the three below. Written by RunMedia, PauseMedia and
// StopMedia only, after the graph accepted the command.
constexpr int kPlayStopped = 0;
constexpr int kPlayPaused = 1;
constexpr int kPlayRunning = 2;
extern int PlayState;
// Length of the cued recording (100-ns units); 0 for the dummy.
extern int64_t MediaDuration;
// 4 the whole frame, 2 the two-camera picture, 11..14 camera 1..4 enlarged.
// Written by ShowChanel only.
extern int DisplayMode;

// Connects outName of source to inName of destination directly (no
// intelligent connect), loosening a half-made link first. S_OK without change
// when both pins are already connected. Logs a failed link and the media types
// of both pins. E_FAIL when the application drive is not ready.
HRESULT ConnectFiltersByName(IGraphBuilder* graph, IBaseFilter* source, const UnicodeString& outName,
                             IBaseFilter* destination, const UnicodeString& inName, const AM_MEDIA_TYPE* mediaType);

class TPlayControl : public TForm {
 public:
  explicit TPlayControl(TComponent* owner);
  ~TPlayControl() override;

  // --- form -------------------------------------------------------------
  TPanel* Panel1;        // black, behind the picture
  TPanel* Panel9;        // the renderer's clipping window
  TTimer* Timer1;        // 100 ms: position polling at speed 1
  TTimer* TimerSpeed;    // 200 ms: speed steps
  TTimer* TimerRefresh;  // never started
  TPrintDialog* PrintDialog1;

  void FormCreate(TObject* Sender);
  void FormPaint(TObject* Sender);
  void Panel9DblClick(TObject* Sender);
  void Dispatch(TMessage& Message) override;

  // --- graph building and plumbing ----------------------------------------
  // 1 found (and, with a graph, added under that name), 0 otherwise. Without a
  // graph only tests the registration; filter is then left alone. With a graph,
  // *filter is nullptr unless the filter was added.
  static int AddFilterFromFriendlyName(IGraphBuilder* graph, IBaseFilter** filter, const UnicodeString& name);
  static HRESULT InitializeWindowlessVMR(IGraphBuilder* graph, IBaseFilter** renderer, IVMRWindowlessControl9** control,
                                         HWND window);
  static HRESULT GetPinByName(IBaseFilter* filter, const UnicodeString& name, PIN_DIRECTION direction, IPin** pin);
  // The name of the first pin of filter, in its pin order, of the direction
  // whose media is of majorType (its first offered type): the source's picture
  // or sound pin whatever the order of the streams in the file (the reader
  // names its pins by kind and place: "Raw Video 0", or "Raw Video 1" behind a
  // sound stream). Empty when there is none, the filter is missing or the
  // application drive is not ready: a link by that name then fails as for any
  // missing pin.
  static UnicodeString GetPinNameByMajorType(IBaseFilter* filter, PIN_DIRECTION direction, REFGUID majorType);

  // --- filter chain (source replaced per recording) -----------------------
  HRESULT RenderWMFile(const UnicodeString& path);
  HRESULT RenderOutputPins(IGraphBuilder* graph, IBaseFilter* source);
  HRESULT RenderDummyFile(const UnicodeString& path);
  HRESULT PrepareDummyMedia();
  HRESULT PrepareMedia(const UnicodeString& path);
  bool TestPinConnect();
  // Stops and releases the whole graph (also when the drive has gone); the
  // graph's streaming threads have ended when it returns.
  HRESULT FreeGraph();
  void RetailOutput(const char* format, ...);

  // --- transport ------------------------------------------------------------
  HRESULT RunMedia();
  HRESULT PauseMedia();
  HRESULT StopMedia();
  void ImagePlayClick(TObject* Sender);
  void ImageStopClick(TObject* Sender);
  void Timer1Timer(TObject* Sender);

  // --- opening and the position display -----------------------------------
  // Opens the list's FPlayFilePath; true when it is cued.
  bool PlayFile(bool newFile);
  void ConfigureSeekbar();
  void ReadMediaPosition();
  void UpdatePosition(int64_t position);
  void OnGInfoLoadEnd();

  // --- seeking, frame steps, speeds ---------------------------------------
  void HandleTrackbar(int64_t position);
  void ImageComaPreClick(TObject* Sender);
  void ImageComaNextClick(TObject* Sender);
  void PlayPrevFrame();
  void PlayNextFrame(bool byStep);
  void ImageSpeedUpClick(TObject* Sender);
  void ImageSpeedDownClick(TObject* Sender);
  void ImageSpeedNoneClick(TObject* Sender);
  void ChangePlaySpeed(float speed);
  void TimerSpeedTimer(TObject* Sender);
  void RePositions();

  // --- display modes and repaint -------------------------------------------
  void ShowChanel(int mode);
  void AdjustLayout();
  void OnVideoRepaint();
  void PaintVideo();
  void EnableZoomButtons(bool on);

  // --- still capture --------------------------------------------------------
  // Writes the picture on show, cut to DisplayMode, as a JPEG of quality 100.
  bool SaveBMP(const UnicodeString& fileName);
  bool SaveBmpForKYT(TJPEGImage* jpeg);

  // --- master volume (levels 0..30) ----------------------------------------
  int GetVolume();
  bool SetVolume(int level);
  int InitMasterVolumeControl();
  bool IGetMasterVolume(int* level);

  // --- graph members (null when absent; FMediaControl null: no graph) ------
  IGraphBuilder* FGraphBuilder = nullptr;
  IMediaControl* FMediaControl = nullptr;
  IMediaSeeking* FMediaSeeking = nullptr;
  IMediaEventEx* FMediaEvent = nullptr;
  IBasicVideo* FBasicVideo = nullptr;
  IBasicAudio* FBasicAudio = nullptr;
  IMediaPosition* FMediaPosition = nullptr;
  IVMRWindowlessControl9* FWindowlessControl = nullptr;
  IBaseFilter* FVmr9Filter = nullptr;
  IBaseFilter* FSourceFilter = nullptr;
  IBaseFilter* FDataDecoder = nullptr;
  IBaseFilter* FVideoDecoder = nullptr;
  IBaseFilter* FAudioDecoder = nullptr;
  IBaseFilter* FAudioRenderer = nullptr;
  IBaseFilter* FInfTee = nullptr;
  IBaseFilter* FAviDecompressor = nullptr;
  IBaseFilter* FColorConverter = nullptr;

  // --- playback state -------------------------------------------------------
  bool FNotPlaying = true;
  bool FStopClicked = false;
  bool FFileLoaded = false;     // a real recording (not the dummy) is rendered
  bool FMediaPrepared = false;  // a recording has been cued once
  bool FOpenAtEnd = false;      // cue the next recording one step before its end
  bool FSteppedPastEnd = false;
  float FPlaySpeed = 1.0f;
  int FFrameStep = 2000000;  // 0.2 s
  int64_t FLastTrackPos = 0;
  int64_t FTotalSeconds = 0;
  UnicodeString FTotalTimeText;
  TLabel* FPlayTimeLabel = nullptr;
  int64_t FSyncPosition = 0;
  int64_t FHandOverPosition = 0;
  int FVideoWidth = 0;
  int FVideoHeight = 0;

  // --- volume ---------------------------------------------------------------
  int FVolume = 0;
  uint32_t FVolumeMin = 0;
  uint32_t FVolumeMax = 0;
  uint32_t FVolumeControlId = 0;

  // --- telemetry ------------------------------------------------------------
  TDataLoad* FDataLoad = nullptr;
  TAsfFileInfo* FAsfFileInfo = nullptr;
  // A recording opened while the loader was busy: its load is asked for once
  // the running one has answered.
  bool FLoadPending = false;
  // True from the end of a recording until the next one is opened: further
  // completion events of the same recording are dropped.
  bool FCompleteHandled = false;
  // The recording's preroll (ms, from its header): other writers count every
  // presentation time from it, so its telemetry lines carry times that much
  // after their pictures'. The loader's records are put on the pictures' time
  // (this much earlier) when they are handed over, before any view reads them.
  int32_t FPrerollMs = 0;
  // From the telemetry request of the recording opened until its records are
  // handed over: the lamps, which poll on their own, leave the container alone.
  bool FTelemetryAwaited = false;

 private:
  void IninGraph();
  void LoadDataDecoderLibrary();
  void StartRegistrationProgram();
  void RequestTelemetry();
  void OnGInfoAnswer(bool loaded, LPARAM requestId);
  // Moves every record of the container FPrerollMs earlier.
  void AlignRecordTimes();
  void OnGraphNotify();
  // Fetches and drops every event queued on the graph.
  void DropGraphEvents();
  void FrameButton(bool forward);
  void RetryTelemetry();
  static UINT ReloadMessage();
  HRESULT SeekTo(int64_t position);
  // Runs the graph, and the enlarged window's, from the picture at the
  // position: both are paused and show it first, then both clocks start
  // together, so the frame cued is the first seen and every frame after it
  // comes at its time, however long the chain takes to start.
  HRESULT RunCued();
  void ReleaseSource();
  // The recording list, as far as the player uses it.
  bool ListExists() const;
  bool ListHasSelection() const;
  UnicodeString ListPlayFilePath() const;
  UnicodeString ListSelectedLength() const;
  void ListPlayNext();
  void ListPlayPrev();
  void ListEnableFolderSelect(bool on);
};

extern TPlayControl* PlayControl;
