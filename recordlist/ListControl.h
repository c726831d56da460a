// The recording list at the side of the main window (docked into its PanelList).
//
// It owns the scanned recordings (FFileList), shows them in ListView1 (one row
// per entry, oldest first, with the event kind read from the recorder's file
// name), and decides which recording plays: PlaySelListFiles hands the current
// row's recording (FPlayFilePath) to the player. The current row FCurrentRow is
// held apart from the list view's selection; selecting it again never replays
// it. The player asks for the next and the previous row (PlayNextFile,
// PlayPrevFile), both wrapping around the ends of the list.
//
// Row layout (sub-item N is column N + 1): column 0 the check box; sub-item 0
// the played mark (image 1); sub-item 1 the event icon (image 0); sub-item 2 the
// second event icon (image 5, codes 8 to F); sub-item 3 the start text
// YYYY/MM/DD hh:mm:ss; sub-item 4 the event text; sub-item 5 the length; sub-item
// 6 "0"; sub-item 7 "file_id", the entry's index in FFileList.
//
// Everything runs on the main thread. The first scan waits for StartupUnlocked.
#pragma once

#include <cstdint>
#include <vector>

#include <rtl/DateTime.h>
#include <rtl/System.h>
#include <vcl/ComCtrls.h>
#include <vcl/Controls.h>
#include <vcl/ExtCtrls.h>
#include <vcl/Forms.h>
#include <vcl/ImgList.h>

#include "recording/AsfHeader.h"
#include "recordlist/FileList.h"

class TProgressRun;

// Columns of ListView1 and the sub-items they show.
namespace listcols {
constexpr int Check = 0;
constexpr int Played = 1;
constexpr int Event = 2;
constexpr int Event2 = 3;
constexpr int Start = 4;
constexpr int EventText = 5;
constexpr int Length = 6;
constexpr int FrameLength = 7;
constexpr int FileId = 8;
constexpr int Count = 9;
// The sub-item of a column (column - 1).
constexpr int SubItem(int column) { return column - 1; }
}  // namespace listcols

// Pictures of ImageList1.
namespace listimages {
constexpr int EventIcon = 0;
constexpr int PlayedMark = 1;
constexpr int FilterOn = 4;
constexpr int Event2Icon = 5;
constexpr int None = -1;
}  // namespace listimages

class TListControl : public TForm {
 public:
  explicit TListControl(TComponent* owner);
  ~TListControl() override;

  TListView* ListView1;
  TImageList* ImageList1;
  TTimer* TimerInit;  // 100 ms; the first scan once StartupUnlocked

  // Check state the next click on column 0 gives every row.
  bool FCheckAll = false;
  // List only names with "SAV" / with "SAV8" to "SAVF"; cleared by every refresh.
  bool FEventFilter = false;
  bool FEvent2Filter = false;
  // Which of the two event filters FillList applies: 1 or 2.
  int32_t FFilterMode = 0;
  // The folder whose recordings are shown.
  UnicodeString FFolderPath;
  // The current row (its recording was last handed to the player); -1 none.
  int FCurrentRow = -1;
  // The day filter (on when FTimeFilter): its day, its start hour and its end
  // hour less one as decimal texts, "-1" for none.
  TDateTime FFilterDate;
  UnicodeString FFilterFromHour;
  UnicodeString FFilterToHour;
  // The recording handed to the player.
  UnicodeString FPlayFilePath;
  // A copy or AVI target that already exists (shown by the overwrite questions).
  UnicodeString FExistFilePath;
  // Target folder of the copy command.
  UnicodeString FCopyPath;
  // The row last checked: the anchor of a Shift range check; -1 none.
  int FShiftAnchor = -1;
  // The scanned recordings (owned).
  TFileList* FFileList = nullptr;
  bool FTimeFilter = false;

  // Construction and refresh.
  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void TimerInitTimer(TObject* Sender);
  // Rescans path, sorts, applies the day filter and refills the list (playing
  // its first row), or shows the blank picture when nothing is found.
  void ListRefresh(UnicodeString path);
  // Fits the form to PanelList and sizes the date column by the main window's width.
  void AdjustLayout();
  // The main window's folder button and path box follow the play state.
  void EnableFolderSelect(bool on);
  void ListView1CustomDrawItem(TListView* Sender, TListItem* Item, TCustomDrawState State, bool& DefaultDraw);

  // Rows, event filters and check marks.
  // Rebuilds the rows under the event filters; selects and plays the row of
  // entry selectId (the first row when it is not listed).
  void FillList(int selectId);
  void ListView1ColumnClick(TObject* Sender, TListColumn* Column);
  void ListView1KeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void ListView1KeyUp(TObject* Sender, WORD& Key, TShiftState Shift);
  void ListView1ItemChecked(TObject* Sender, TListItem* Item);
  // The number of rows whose check box is set.
  int GetCheckedCnt();

  // Play selection and navigation.
  // Hands the current row's recording to the player; true without a selected row.
  bool PlaySelListFiles(bool newFile);
  void ListView1Click(TObject* Sender);
  void ListView1SelectItem(TObject* Sender, TListItem* Item, bool Selected);
  // The next row (after the last the first) / the previous row (before the first
  // the last), played even when it is the same row.
  void PlayNextFile();
  void PlayPrevFile();
  // The proposed still name: YYMMDDhhmmss of the start, "_", the file's base name, ".jpg".
  void GetScreeshotFileName(UnicodeString& name);

  // File operations and the folder choice (ListControlSearch, ListControlCopy,
  // ListControlDelete, ListControlAvi, ListControlFolder).
  void ImageFindClick();
  void ImageDownLoadClick();
  // The delete button: the administrator password gate, then DoDeleteFile.
  void RequestDeleteFile();
  void DoDeleteFile();
  // After the played row was deleted: the row that took its place plays.
  void PlayFileDeleted();
  void ImageConvertAVIClick();
  // What the converter is given of a temporary copy: its header, the video
  // bitrate (kbit/s) and the frame rate, the recording's own.
  struct CopyRates {
    asfheader::Header header;
    uint32_t kbps = 0;
    asfheader::Rate fps;
  };
  // How one converter run ended.
  struct ConverterRun {
    bool Stopped = false;   // the stop button ended it (child killed, output removed)
    uint32_t ExitCode = 0;  // the converter's exit status otherwise
    CopyRates Rates;        // what the converter was given
  };
  // Converts one unscrambled temporary copy into outputPath with the converter,
  // its wait polling the export's run (the stop kills the converter); false
  // when it could not be started (drive not ready, no pipe, no process).
  bool RunFfmpeg(UnicodeString tempPath, UnicodeString outputPath, const TProgressRun& progress,
                 ConverterRun* run = nullptr);
  // The 88-byte fixed part of the Extended Stream Properties of a recording's
  // picture stream; true when the header gives one.
  bool GetVideoExtStreamProp(UnicodeString path, uint8_t* block);
  // The converter behind the application folder's link, and its argument list.
  static UnicodeString ConverterPath();
  std::vector<UnicodeString> ConverterArguments(const UnicodeString& tempPath, const UnicodeString& outputPath,
                                                const CopyRates& rates);
  CopyRates RatesOfCopy(const UnicodeString& tempPath);
  // Whether the converter's AVI of a temporary copy holds at least one picture
  // and no more than the copy plays at the rate it was given (rates), and one
  // more (fileops::MostAviPictures); an output that is no AVI the export can
  // read is the converter's own.
  bool AviHoldsWhatPlays(const UnicodeString& tempPath, const UnicodeString& aviPath, const CopyRates& rates);
  // The main window's path box changed; the list follows once typing pauses.
  void Edit2Change();
  void TimerPathChangeTimer(TObject* Sender);
  TTimer* TimerPathChange = nullptr;
  void ImageFolderClick();

  // The file_id of a row: its entry's index in FFileList. Raises EConvertError
  // for a text that is no number, EListError for a row that does not exist.
  int FileIdOfRow(int row) const;
  // The entry of a row; nullptr when the row or its entry does not exist.
  TFindData* EntryOfRow(int row) const;

 private:
  // Shared by the file operations (ListControlProgress): the repaint request
  // to the player; a step of a run, done of total, that lets the stop button be
  // seen, and its poll (true: stop).
  void PostVideoRepaint();
  bool StepProgress(TProgressRun& progress, int done, int total);
  // Ends a run of a file operation: hides the progress window and, when asked,
  // asks the player to repaint.
  void EndRun(TProgressRun& progress, bool repaint);
  // The overwrite question (message 12 or 13) about an existing target.
  enum class OverwriteAnswer { Replace, Skip, Cancel };
  OverwriteAnswer AskOverwrite(const UnicodeString& target, int message);
  void BuildControls();
  void ApplyDayFilter();
  void MoveCurrentRow(int step);
  void SetPlayedMark(int row, int image);
};

extern TListControl* ListControl;
// Shift held in the list (set by its key-down, cleared by any key-up).
extern bool ShiftKeyHeld;
