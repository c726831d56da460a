// The viewer's main window: the video, map, list, chart and contact-lamp panels
// that the panel forms dock into, the ten icon buttons with their captions, the
// transport and channel-zoom buttons, the track bar, the volume control, the
// play-time text and the recordings-folder box, in one of three fixed layouts
// chosen from the desktop's work area.
#pragma once

#include <cstdint>

#include <rtl/System.h>
#include <vcl/Dialogs.h>
#include <vcl/ExtCtrls.h>
#include <vcl/Forms.h>
#include <vcl/StdCtrls.h>

// One control's place in a layout; NotApplied marks a value the layout leaves.
struct LayoutBox {
  int Left, Top, Width, Height;
};
constexpr int NotApplied = -1;
constexpr int LayoutGroups = 41;
constexpr int LayoutClasses = 3;

// A screen-size class: the client size and the 41 groups in this order:
// PanelVideo, PanelMap, PanelList, PanelGraph, PanelSetten, the ten icon buttons
// (Tags 1..10), EditPath, ImageTrackRect (its height is the thumb's), ImageTrack
// (width), LabelPlayTime, ImageVolumeRect, ImageVolume (width, height), the seven
// transport buttons, their seven labels, ImageZoom1..4, ImageZoom0, LabelZoom.
struct LayoutRow {
  int ClientWidth, ClientHeight;
  LayoutBox Groups[LayoutGroups];
};
extern const LayoutRow LayoutTable[LayoutClasses];

struct LayoutFonts {
  int IconLabelHeight;
  int WindowFontHeight;
  bool Bold;
};
extern const LayoutFonts LayoutFontTable[LayoutClasses];

// Left indent of an icon's caption label, as a share of the icon's width.
constexpr double IconLabelIndent = 0.0693;
// The work area needs this much more than a class's client size.
constexpr int LayoutMargin = 10;
// The window's text and thumb colour on its black ground.
constexpr TColor CreamColor = TColor(0xF0FBFF);

// The nine play speeds and their labels (five characters each).
struct PlaySpeedRow {
  float speed;
  const char16_t* label;
};
constexpr int PlaySpeedCount = 9;
extern const PlaySpeedRow PlaySpeedTable[PlaySpeedCount];

class TAsfFileInfo;
class TFileList;
class TJPEGImage;

class TMainForm : public TForm {
 public:
  explicit TMainForm(TComponent* owner);
  ~TMainForm() override;

  // Panels the panel forms dock into, and the folder box.
  TPanel* PanelMain;
  TImage* ImageBase;
  TPanel* PanelVideo;
  TPanel* PanelMap;
  TPanel* PanelList;
  TPanel* PanelGraph;
  TPanel* PanelSetten;
  TEdit* EditPath;

  // Icon buttons (Tags 1..10) and their caption labels.
  TImage* Image2Screen;
  TImage* Image4Screen;
  TImage* ImagePassword;
  TImage* ImageScreenShot;
  TImage* ImagePrint;
  TImage* ImageTime;
  TImage* ImageFind;
  TImage* ImageDL;
  TImage* ImageDel;
  TImage* ImageFolderSel;
  TLabel* LabelIcon_1;
  TLabel* LabelIcon_2;
  TLabel* LabelIcon_3;
  TLabel* LabelIcon_4;
  TLabel* LabelIcon_5;
  TLabel* LabelIcon_6;
  TLabel* LabelIcon_7;
  TLabel* LabelIcon_8;
  TLabel* LabelIcon_9;
  TLabel* LabelIcon_10;

  // Transport buttons (Tags 1..7) and their labels.
  TImage* ImageComaPre;
  TImage* ImagePlay;
  TImage* ImageComaNext;
  TImage* ImageStop;
  TImage* ImageSpeedDown;
  TImage* ImageSpeedNone;
  TImage* ImageSpeedUp;
  TLabel* LabelComaPre;
  TLabel* LabelPlay;
  TLabel* LabelComaNext;
  TLabel* LabelStop;
  TLabel* LabelSpeedDown;
  TLabel* LabelSpeed;
  TLabel* LabelSpeedUp;

  // Channel zoom buttons (Tags 8..12) and their label.
  TImage* ImageZoom1;
  TImage* ImageZoom2;
  TImage* ImageZoom3;
  TImage* ImageZoom4;
  TImage* ImageZoom0;
  TLabel* LabelZoom;

  // Track bar, volume and play time.
  TImage* ImageTrackRect;
  TImage* ImageTrack;
  TImage* ImageVolumeRect;
  TImage* ImageVolume;
  TLabel* LabelPlayTime;

  // The picture-less area at the top that drags the window.
  TImage* ImageFormTitle;

  // One-shot repaint request, position synchronisation, focus (never started).
  TTimer* Timer1;
  TTimer* TimerGps;
  TTimer* TimerFocus;
  TSavePictureDialog* SavePictureDialog1;

  // Work area as last taken.
  int FWorkAreaWidth = 0;
  int FWorkAreaHeight = 0;
  // Thumb ranges of the current layout.
  int FTrackMinX = 0;
  int FTrackMaxX = 0;
  int FVolumeMinX = 0;
  int FVolumeMaxX = 0;
  // The icon labels by Tag - 1, and their font height in the current layout.
  TLabel* FIconLabels[10] = {};
  int FIconFontHeight = 0;
  // From the settings file: 1 two-camera recorder, 2 four-camera recorder.
  int FScreenMode = 0;
  // The start-up password in plain.
  AnsiString FPassword;
  UnicodeString FStillFolder;
  double FTrackScale = 1e-13;
  bool FTrackDragging = false;
  bool FVolumeDragging = false;
  bool FSpeedTimerWasOn = false;
  bool FFocusLost = false;
  bool FTitleDragging = false;
  int FTitleDragX = 0;
  int FTitleDragY = 0;
  int64_t FLastGpsTime = -1;
  int64_t FLastGraphPos = -1;
  float FLastMapLatitude = 0;
  float FLastMapLongitude = 0;

  void FormCreate(TObject* Sender);
  void FormResize(TObject* Sender);
  // Closing: while a long operation shows the progress window, the user is
  // asked (message 27) and "はい" stops it; the session's end stops it without
  // asking. The program then ends once the operation has unwound.
  void FormClose(TObject* Sender, TCloseAction& Action);
  // Enables or disables the file, transport and zoom buttons.
  void EnableButtons(bool on);
  void SelectLayout();
  void PlaceControls(const LayoutRow& row);
  void InitButtons();
  void OnApplicationRestore(TObject* Sender);
  void LoadViewerIni();
  // Saves FPassword as the stored start-up password (and the version); raises
  // when it is not saved.
  void SaveViewerIni();

  // The transport and zoom buttons by Tag 1..12.
  TImage* TaggedButton(int tag) const;

  // --- transport, speeds, track bar and volume (MainFormTransport.cpp) -----
  // The track-bar thumb stands for the play position in 100-ns units, 64-bit
  // throughout: SetTrackScale takes the recording's length, SetTrackPos a
  // fraction of it (at most the right end), GetTrackPos gives the position the
  // thumb's place stands for.
  void SetTrackScale(int64_t duration);
  void SetTrackPos(double fraction);
  int64_t GetTrackPos();
  // The speed buttons' states and LabelSpeed after a speed change.
  void UpdateSpeedButtons();
  // Places the volume thumb for a level of 0..30.
  void SetVolumeThumb(int level);
  // Before another folder or recording is loaded: the position timer off and
  // the map's trace cleared; the chart cleared.
  void StopGpsAndClearMap();
  void ClearGraph();
  void ImageComaPreClick(TObject* Sender);
  void ImagePlayClick(TObject* Sender);
  void ImageComaNextClick(TObject* Sender);
  void ImageStopClick(TObject* Sender);
  void ImageSpeedDownClick(TObject* Sender);
  void ImageSpeedNoneClick(TObject* Sender);
  void ImageSpeedUpClick(TObject* Sender);
  void ImageBtnMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void ImageBtnMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void ImageTrackRectMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void ImageTrackRectMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void ImageTrackRectMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void ImageVolumeRectMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void ImageVolumeRectMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void ImageVolumeRectMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  // Binds the handlers above (construction).
  void ConnectTransport();
  // The player exists: the speed buttons and label follow its speed.
  void ConnectPlayer();
  // Hands the icon buttons, the folder text and the key handler to the windows
  // they open (called by those windows once they exist).
  void ConnectIcons();
  void ImageScreen2Click(TObject* Sender);  // driving diagnosis
  // The training sheet: a snapshot of the map into its ImageMap, then the sheet.
  void ImageScreen4Click(TObject* Sender);
  void ImagePasswordClick(TObject* Sender);    // still image
  void ImageScreenShotClick(TObject* Sender);  // AVI export
  void ImageFindClick(TObject* Sender);
  void ImageDLClick(TObject* Sender);
  void ImageDelClick(TObject* Sender);
  void EditPathChange(TObject* Sender);
  void FormKeyUp(TObject* Sender, WORD& Key, TShiftState Shift);

  // The settings buttons (MainFormSettings.cpp): the recorder settings editor
  // for a chosen SD-card folder, and the viewer settings dialog.
  void ImageTimeClick(TObject* Sender);
  void ImagePrintClick(TObject* Sender);
  // --- messages, repaint timer and zoom buttons (MainFormMessages.cpp) -----
  // WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS and WM_PLAYSTATE_CHANGED are handled
  // here and not passed on.
  void OnActivate(TMessage& Message);
  void OnPlayStateChanged(TMessage& Message);
  void OnWmSetFocus();
  void Timer1Timer(TObject* Sender);
  void ImageZoom1Click(TObject* Sender);
  void ImageZoom2Click(TObject* Sender);
  void ImageZoom3Click(TObject* Sender);
  void ImageZoom4Click(TObject* Sender);
  void ImageZoom0Click(TObject* Sender);
  // Binds the handlers above (construction).
  void ConnectMessages();

  // --- icon label effects and the title drag (MainFormIconEffects.cpp) ------
  void ImageIconMouseEnter(TObject* Sender);
  void ImageIconMouseLeave(TObject* Sender);
  void ImageIconMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void ImageIconMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void ImageFormTitleMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void ImageFormTitleMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void ImageFormTitleMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  // Binds the handlers above (construction).
  void ConnectIconEffects();

  // --- position synchronisation (MainFormSync.cpp) -------------------------
  void TimerGpsTimer(TObject* Sender);
  // One tick on the player's container: the cursor at the thumb's position,
  // the readouts and the map from the records around it. Nothing while the
  // position stands or the container is not loaded.
  void SyncViews(TAsfFileInfo* info);

  // --- what the other windows set on the main window (MainFormState.cpp) ---
  // The position timer from the start (FLastGpsTime, FLastGraphPos cleared) and
  // off; the play button's hint; the track bar on.
  void StartPositionSync();
  void StopPositionTimer();
  void SetPlayButtonHint(const UnicodeString& hint);
  void EnableTrackBar();
  // The five channel zoom buttons together.
  void EnableZoomButtons(bool on);
  // FScreenMode for a two- or four-camera recorder, the zoom buttons of the
  // third and fourth camera with it, and a repaint requested.
  void SetScreenMode(bool twoCameras);
  // The start-up password in plain (FPassword).
  void SetPassword(const AnsiString& password);
  // The folder box: its text, its hint and text hint from the text, and whether
  // the folder button and the box take a new folder.
  void SetFolderText(const UnicodeString& path);
  void ShowFolderAsHint();
  void EnableFolderSelect(bool on);
  // The driving diagnosis button (Image2Screen).
  void EnableDiagnosisButton(bool on);
  // The whole window's input (Enabled), off while a list operation runs.
  void EnableInput(bool on);

  // --- what the windows ask of each other through the main window ---------
  // The player's side (MainFormTransport.cpp): WM_PLAYSTATE_CHANGED to this
  // window (1 playing, 0 not); WM_VIDEO_REPAINT to the player (1 with its
  // background); the player's display mode; the lamps and the chart after the
  // viewer settings changed (the chart redrawn unless a load is under way); the
  // map page's picture and the player's still for the training sheet.
  void NotifyPlayState(int playing);
  void RepaintVideo(int full);
  void PlayerShowChanel(int mode);
  void ReloadLampSettings();
  void RedrawChartFromStart();
  void CaptureMapTo(TImage* target);
  bool MapCaptureUnderWay() const;
  void SaveStillForSheet(TJPEGImage* jpeg);
  // The list's side (MainFormList.cpp): its delete of the checked rows, its
  // recordings and its folder.
  void ListDeleteFile();
  TFileList* ListFileList() const;
  UnicodeString ListFolderPath() const;
  // The settings windows' side (MainFormSettings.cpp): the delete behind the
  // administrator password prompt; a settings window shows.
  void RequestGuardedDelete();
  bool SettingsWindowShowing() const;
  // The report windows' side (MainFormIcons.cpp): a report window shows.
  bool ReportWindowShowing() const;

  // True once a close has been accepted while a long operation ran: the window
  // is hidden and the program ends when the operation has unwound.
  bool FClosing = false;

  // The list's side (built with the list's file operations): the folder
  // button, which acts only while the application folder's drive is ready.
  void ImageFolderSelClick(TObject* Sender);
  void ConnectFileOps();

 private:
  // The position the thumb stands for, in whole milliseconds.
  int64_t TrackPosMs();
  // The track-bar thumb moved to the pointer (x in ImageTrackRect's
  // coordinates); the clamped x in the thumb's parent.
  int MoveTrackThumb(int x);
  int MoveVolumeThumb(int x);
  // The speed-stepping, position and repaint timers off (closing).
  void StopTimers();
  // A row of the recording list is selected.
  bool ListRowSelected() const;
  void BuildControls();
  void BindSettingsButtons();
  void DrawThumb(TImage* thumb);

  // The player and its views as the main window's own files use them
  // (MainFormTransport.cpp); each does nothing (false, nullptr) without them.
  bool PlayerExists() const;
  // The player's WM_PLAYSTATE_CHANGED.
  static UINT PlayStateMessage();
  void FitViews();
  void ClosePlayer();
  void StopSpeedTimer();
  void PlayerRePositions();
  bool VideoWindowShowing() const;
  bool PlayerPrepared() const;
  int PlayerVolume() const;
  bool PlayerPlaying() const;
  bool PlayerSaveStill(const UnicodeString& name);
  TAsfFileInfo* PlayerContainer() const;
  TControl* MapView() const;
  void ChartSetPos(int64_t t);
  void ChartSetSpeed(const AnsiString& text);
  void ChartSetEngine(const AnsiString& text);
  bool MapSetCarPos(const AnsiString& latitude, const AnsiString& longitude, float course);
  // The list as the main window's own files use it (MainFormList.cpp).
  void FitList();
  void CloseList();
  void FocusList();
  void FocusListIfShowing();
  bool ListStillName(UnicodeString& name);
};

extern TMainForm* MainForm;
