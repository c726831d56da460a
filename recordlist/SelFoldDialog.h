// The folder dialog "ファイルの参照": the folder the recording list shows, and
// optionally one day and a range of hours of it.
//
// Shown without blocking by the main window's folder button; every showing
// starts from the main window's path box, while the day and hours keep their
// last values. OK checks the hour pair first (an end of "指定しない" with a start
// set, a start set with no end, a start after the end: each refused with its
// message, the dialog staying open and nothing handed over), then hands the
// folder, the filter switch, the day and the hours to the list, hides and
// reloads the list (TListControl::ImageFolderClick).
//
// The hours handed over: the start hour i - 1 for start item i, the end item's
// hour less one for end item k ("-1" for "指定しない" on both); "5時" to "6時"
// is one hour, "5時" to "5時" is refused.
//
// Created once at start-up; main thread only.
#pragma once

#include <rtl/System.h>
#include <vcl/ComCtrls.h>
#include <vcl/Forms.h>
#include <vcl/StdCtrls.h>

class TSelFoldDialog : public TForm {
 public:
  explicit TSelFoldDialog(TComponent* owner);
  ~TSelFoldDialog() override;

  TCheckBox* ChkNewTimeShow;
  TDateTimePicker* DateTimePicker1;
  TLabel* Label7;
  TComboBox* ComboBox1;  // start hour: "指定しない", "0時" .. "23時"
  TLabel* Label1;
  TComboBox* ComboBox2;  // end hour: "指定しない", "1時" .. "24時"
  TLabel* LablePath;
  TEdit* TxtPath;
  TButton* BtnSansyou;
  TButton* BtnOk;
  TButton* BtnCancle;

  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void BtnSansyouClick(TObject* Sender);
  void BtnOkClick(TObject* Sender);
  void BtnCancleClick(TObject* Sender);

 private:
  void BuildControls();
};

extern TSelFoldDialog* SelFoldDialog;
