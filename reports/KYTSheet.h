// The hazard-prediction training sheet (caption "KYTシート"): one moment of the
// recording on show written up for a safety-training talk. Showing it takes the
// video still, the chart strip and the contact lamps from the main window, lays
// the window out for the screen-size class, empties the entry fields and asks
// the map view for a picture of its page, which replaces the map picture the
// main window put in ImageMap when it arrives. Nothing of the sheet is stored.
//
//   KYTControl->ImageMap->Picture->Assign(mapSnapshot);
//   KYTControl->Show();   // FormShow fills the rest
//
// The memos keep to 5 (MemoContent) and 6 lines (MemoDanger, MemoDrive) as
// they show them wrapped: a change that goes over is undone whole, the caret
// going back to the one position the three memos share (FCaretPos).
// Printing (BtnPrintClick) first checks the entry date (message 44 for a month
// or day that is not ASCII digits, 45 for one that is no day of the year, 29
// February included), then draws the sheet at three times its size onto one
// portrait page. While the map page's picture is still on its way the print
// waits for it, however long the page takes to load (the map view ends every
// capture, with the picture or without it), the window going on and the print
// button disabled; hiding the sheet or showing it anew drops a print that
// waits. A print failure is logged and shown (message 5).
// Every handler logs a failure as "TKYTControl::<handler> ERROR:<message>" and
// returns; a failed frame grab leaves the still empty.
#pragma once

#include <memory>

#include <rtl/System.h>
#include <vcl/Dialogs.h>
#include <vcl/ExtCtrls.h>
#include <vcl/Forms.h>
#include <vcl/Graphics.h>
#include <vcl/StdCtrls.h>

// The frame lines of the printed sheet, in page-picture pixels: two rules
// under the header's date group and name group, a box around the situation
// (Box[0]) and one around each answer (Box[1], Box[2]).
struct KytFrameLines {
  TPoint Rule1From, Rule1To, Rule2From, Rule2To;
  TRect Box[3];
};

class TKYTControl : public TForm {
 public:
  explicit TKYTControl(TComponent* owner);
  ~TKYTControl() override;

  TLabel *LableDate, *LableMon, *LableDay, *LableName, *LableContent, *LableDrive, *LableTitle;
  TImage *ImageMap, *ImageGraph, *ImageSetten;
  TLabel* LableDanger;
  TEdit *TxtMon, *TxtDay, *TxtName;
  TMemo *MemoContent, *MemoDrive;
  TButton *BtnPrint, *BtnClose;
  TMemo* MemoDanger;
  TPanel* PanleImage;
  TImage* Image;
  TPrintDialog* PrintDialog1;
  // Polls for the map's picture while a print waits for it.
  TTimer* PrintWait;

  // The still of the last showing; none before the first and after FormClose.
  std::unique_ptr<TJPEGImage> FStill;
  // [SYSTEM] screen of the settings file at the last showing: 2 two cameras.
  int FScreen = 4;
  bool FCheckChanges = true;
  UnicodeString FContentText, FDangerText, FDriveText;
  int FCaretPos = 0;

  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void BtnCloseClick(TObject* Sender);
  void BtnPrintClick(TObject* Sender);
  void MemoContentChange(TObject* Sender);
  void MemoDangerChange(TObject* Sender);
  void MemoDriveChange(TObject* Sender);
  void MemoContentMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void MemoDangerMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void MemoDriveMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);

  // The sheet drawn at three times its outer size, control by control, with
  // its frame lines. The situation's heading and five lines print between the
  // header and the still and the map: one memo pitch apart below the heading's
  // place where that holds them, else closer (not closer than a printed line's
  // height, or the memo pitch where that is less) with the heading higher.
  std::unique_ptr<TBitmap> PagePicture();
  // The frame lines of the page for the controls' current places, in
  // page-picture pixels. Class 2 keeps the fixed lines its layout was drawn
  // for, moved only where they would cut into what they frame; in classes 0
  // and 1 each line is placed by what it frames, with the margins the fixed
  // lines keep in class 2: the rules under the printed date and name, box 1
  // from above the situation's printed heading to just below its memo (above
  // the still and the map), boxes 2 and 3 from above their printed headings
  // to where a seventh line of their memos would begin. In every class box 1
  // ends below the fifth printed line and boxes 2 and 3 below the sixth, and
  // in class 2 boxes 2 and 3 keep clear of the headings between them. False
  // for a class that has none (outside 0 to 2).
  bool FrameLines(KytFrameLines& lines);

 private:
  void BuildControls();
  void FillPictures();
  void LayOut();
  void TakeStill();
  void PrintSheet();
  void PrintWaitTimer(TObject* Sender);
  void StopPrintWait();
  // Keeps memo within maxLines display lines against its last accepted text.
  void LimitLines(const char* handler, TMemo* memo, int maxLines, UnicodeString& accepted);
  void KeepCaret(const char* handler, TMemo* memo);
};

extern TKYTControl* KYTControl;

// ---------------------------------------------------------------------------
// The print-out's rules.

// The entry date's check: the first failing step, in the order month digits,
// month range, day digits, day range. Digits are ASCII '0'..'9' in the system
// code page (full-width digits fail); the day must exist in that month of a
// year with a 29 February (the sheet has no year).
enum class KytDateCheck { Ok, MonthNotDigits, MonthInvalid, DayNotDigits, DayInvalid };
KytDateCheck CheckKytDate(const UnicodeString& month, const UnicodeString& day);

// Where the page picture (W x H) goes on the page: four times its size when
// that fits the printable area, else the largest size of its proportions that
// does; then 90 per cent of that (truncated), centred across the page (offset 0
// when less than 2 pixels are left) and drawn into
// (o + 1, 201) - (o + w - 1, h + 199).
TRect KytPrintRect(int pictureWidth, int pictureHeight, int pageWidth, int pageHeight);

// Line pitch of the memos on the page, in window pixels, by class.
int KytMemoPitch(int layoutIndex);
