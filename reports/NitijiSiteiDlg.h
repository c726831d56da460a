// The date-range dialog (caption "日時指定") that starts a driving diagnosis:
// either the recordings that start in a period of days, optionally narrowed to
// whole hours, or a report saved earlier. On OK it checks the choice, hands it
// to the diagnosis window and shows that window; on an error it shows the
// message (MessageLog, level 2) and stays open.
//
// The period chooses from every recording of the list window's last scan, in
// list order, leaving out recordings deleted since.
#pragma once

#include <vector>

#include <rtl/Classes.h>
#include <vcl/ComCtrls.h>
#include <vcl/Dialogs.h>
#include <vcl/Forms.h>
#include <vcl/StdCtrls.h>

#include "reports/DiagnosisPeriod.h"

class TFileList;

// The recordings of list whose start lies in the period (Key1 <= start < Key2),
// in list order, deleted ones left out: their paths and recorded seconds (each
// duration truncated to whole seconds). Returns the seconds' total.
int ChoosePeriodRecordings(const TFileList* list, const TDiagnosisPeriod& period, TStringList* paths,
                           std::vector<int>* seconds);

class TNitijiSiteiDlg : public TForm {
 public:
  explicit TNitijiSiteiDlg(TComponent* owner);

  TRadioButton *RadioButton1, *RadioButton2;
  TLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6;
  TDateTimePicker *DateTimePicker1, *DateTimePicker3;
  TComboBox *ComboBox1, *ComboBox2;
  TButton *Button1, *Button2;
  TOpenDialog* OpenDialog1;

  int FDayStartHour = 0;

  void FormShow(TObject* Sender);
  void Button1Click(TObject* Sender);
  void Button2Click(TObject* Sender);

 private:
  void Fail(const UnicodeString& text);
};

extern TNitijiSiteiDlg* NitijiSiteiDlg;
