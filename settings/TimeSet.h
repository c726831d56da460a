// The recorder settings editor "本体設定": four pages that show and change what
// the drive recorder reads from its SD card.
//
//   "イベント設定"   event thresholds (G, speed, engine speed), idling, contact input
//   "動作設定"       picture, cameras, sound, event files, stop timer, vehicle number,
//                   speed and engine-speed coefficients
//   "時刻設定"       the recorder's clock (the file "TIMESET.ini")
//   "本体設置設定"   the mounting of the recorder body
//
// Created once at start-up and reused: the main window's recorder-settings button
// puts the card's folder into FSetPath and shows it without blocking. Every
// showing starts on the first page, sets the pickers to now, rebuilds the choice
// lists, loads "setup.ini" with the G check boxes' handlers held back (FLoaded
// false) and takes the administrator password. The controls keep each other
// consistent through their handlers and rely on the forms layer's rules: a check
// box runs its click when its state changes, also from code; a radio button when
// it becomes checked; setting a list's index, clearing it or adding items runs
// nothing. A "設定" button checks the inputs (messages 29 to 38 and 49, the first
// failing one only), then writes the settings file, at once or after the
// administrator password prompt; "時刻のみ設定" writes the clock file the same way.
// A write computes every value first and writes the file whole; a write that
// fails is reported and leaves the editor open. Main thread only.
//
// Feature files: TimeSetForm (window, lists, showing, IsAllDigits),
// TimeSetControls (paired controls, keys, cancel), TimeSetLoad (loading),
// TimeSetWrite (writing setup.ini), TimeSetApply (checks, the password gate and
// the clock file).
#pragma once

#include <memory>

#include <rtl/IniFiles.h>
#include <rtl/System.h>
#include <vcl/ComCtrls.h>
#include <vcl/ExtCtrls.h>
#include <vcl/Forms.h>
#include <vcl/StdCtrls.h>

#include "settings/RecorderSettings.h"

class TTimeSet : public TForm {
 public:
  explicit TTimeSet(TComponent* Owner);
  ~TTimeSet() override;

  TPageControl* PageControl1;
  TTabSheet* TabSheet1;  // "イベント設定"
  TTabSheet* TabSheet2;  // "動作設定"
  TTabSheet* TabSheet3;  // "時刻設定"
  TTabSheet* TabSheet4;  // "本体設置設定"
  TPanel* PanelEvent;
  TPanel* PaneActionSet;
  TPanel* PanelTimeSet;
  TPanel* PanelSet;

  // "イベント設定"
  TCheckBox* ChkBoxBreak;
  TCheckBox* ChkBoxKasoku;
  TCheckBox* ChkBoxHandle;
  TCheckBox* ChkBoxSpeedBeyond;
  TCheckBox* ChkBoxKaitenBeyond;
  TCheckBox* ChkBoxTimeSet;
  TCheckBox* ChkBoxEventHantei;
  TLabel* Label1;
  TLabel* Label2;
  TLabel* Label3;
  TLabel* Label4;
  TLabel* Label5;
  TLabel* Label6;
  TLabel* Label7;
  TComboBox* CmbBreak;
  TComboBox* CmbKasoku;
  TComboBox* CmbHandle;
  TComboBox* CmbSpeedBeyond;
  TComboBox* CmbKaitenBeyond;
  TEdit* TxtTimeSet;
  TLabel* lblMin;
  TPanel* Panel1;
  TRadioButton* RadioButtonYes;
  TRadioButton* RadioButtonNo;
  TButton* BtnEventSet;
  TButton* BtnEventCancle;

  // "動作設定"
  TLabel* Label9;
  TLabel* Label10;
  TLabel* Label11;
  TLabel* Label12;
  TLabel* Label13;
  TLabel* Label14;
  TLabel* Label15;
  TLabel* Label16;
  TLabel* Label17;
  TLabel* Label18;
  TLabel* Label19;
  TPanel* Panel2;
  TRadioButton* RdbLSet;
  TRadioButton* RdbMSet;
  TRadioButton* RdbHSet;
  TPanel* Panel3;
  TRadioButton* RdbALLCH;
  TRadioButton* Rdb1CH;
  TRadioButton* Rdb2CH;
  TRadioButton* Rdb3CH;
  TRadioButton* Rdb4CH;
  TPanel* Panel4;
  TRadioButton* RdbRecordNo;
  TRadioButton* RdbRecordYes;
  TPanel* Panel5;
  TRadioButton* RdbFileWriteYes;
  TRadioButton* RdbFileWriteNo;
  TPanel* Panel6;
  TRadioButton* RdbWarningNo;
  TRadioButton* RdbWarningYes;
  TComboBox* CmbStopTime;
  TPanel* Panel7;
  TRadioButton* RdbFileNoticeNo;
  TRadioButton* RdbFileNoticeYes;
  TEdit* TxtFileCount;
  TEdit* TxtNumber;
  TEdit* TxTModulus;
  TEdit* TxtKaitenModulus;
  TButton* BtnActionSet;
  TButton* BtnActionCancle;

  // "時刻設定"
  TLabel* LabelDate;
  TDateTimePicker* DateTimePicker1;
  TLabel* LabelTime;
  TDateTimePicker* DateTimePicker2;
  TButton* BtnDateTimeSet;
  TButton* BtnDateTimeCancle;

  // "本体設置設定"
  TLabel* Label20;
  TComboBox* CmbSetDirection;
  TLabel* Label21;
  TComboBox* CmbMoveDirection;
  TPanel* PanelImage;
  TImage* ImageSet;
  TButton* BtnSet;
  TButton* BtnCalcle;

  // The card's folder as the main window's folder dialog gave it.
  UnicodeString FSetPath;
  // The accessor of the last load or write on FIniFileName.
  std::unique_ptr<TCustomIniFile> FIniFile;
  // FSetPath followed by "/setup.ini", set by every showing.
  UnicodeString FIniFileName;
  // False while a showing loads the file: the G check boxes' handlers wait.
  bool FLoaded = false;
  // The administrator password as read at the last showing ("" for none).
  AnsiString FPassword;

  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void SetBreakList();
  void SetKasokuList();
  void SetHanleList();
  void SetSpeedBeyondList();
  void SetKaitenBeyondList();
  void SetDirectionList();
  void SetMoveDirectionList();
  // True for a text of one or more bytes '0'..'9' up to its zero byte.
  static bool IsAllDigits(const char* text);

  // Loading.
  void LoadFromFile();
  void SetComBoxValue(int value, int kind);

  // Paired controls, keys and cancel.
  void CmbBreakSelect(TObject* Sender);
  void CmbKasokuSelect(TObject* Sender);
  void CmbHandleSelect(TObject* Sender);
  void CmbSpeedBeyondSelect(TObject* Sender);
  void CmbKaitenBeyondSelect(TObject* Sender);
  void CmbSetDirectionSelect(TObject* Sender);
  void ChkBoxBreakClick(TObject* Sender);
  void ChkBoxKasokuClick(TObject* Sender);
  void ChkBoxHandleClick(TObject* Sender);
  void ChkBoxSpeedBeyondClick(TObject* Sender);
  void ChkBoxKaitenBeyondClick(TObject* Sender);
  void ChkBoxTimeSetClick(TObject* Sender);
  void ChkBoxEventHanteiClick(TObject* Sender);
  void RdbFileNoticeYesClick(TObject* Sender);
  void RdbFileNoticeNoClick(TObject* Sender);
  void BtnEventCancleClick(TObject* Sender);
  void BtnActionCancleClick(TObject* Sender);
  void BtnDateTimeCancleClick(TObject* Sender);
  void BtnCalcleClick(TObject* Sender);
  void ChkBoxBreakKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void RdbLSetKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);

  // Writing "setup.ini" from the controls as they stand (their checks are
  // repeated first: the prompt may accept a password after they changed).
  void DataWrite();

  // Checks, the password gate and the clock file.
  void BtnEventSetClick(TObject* Sender);
  void BtnActionSetClick(TObject* Sender);
  void BtnSetClick(TObject* Sender);
  void BtnDateTimeSetClick(TObject* Sender);
  void AllSet();
  void TimeSet();

  // The controls' state as the file's choices.
  TRecorderChoices Choices() const;

 private:
  void BuildControls();
  void DrawRecorderBody();
  // The input checks in their order: the first that fails is reported (its page
  // shown, its field focused, its message) and false returned.
  bool CheckInputs();
  // The "設定" button of the page showing (none for "時刻設定").
  TButton* PageSetButton() const;
  // The clock file's 18-byte record from the pickers.
  AnsiString ClockRecord() const;
};

extern TTimeSet* TimeSet;
