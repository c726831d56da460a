// What the file operations share: the progress steps that let the stop button
// be seen, the end of a run, the overwrite question and the repaint request.
#include <vcl/Forms.h>
#include <win/Messages.h>
#include "recordlist/ListPlayer.h"

#include "dialogs/ProgForm.h"
#include "dialogs/SDDlg.h"
#include "recordlist/ListControl.h"

void TListControl::PostVideoRepaint() { listplayer::RepaintVideo(); }

void TListControl::EndRun(bool repaint) {
  ProgForm->Hide();
  if (repaint) PostVideoRepaint();
}

TListControl::OverwriteAnswer TListControl::AskOverwrite(const UnicodeString& target, int message) {
  FExistFilePath = target;
  const int answer = SDDlg->ShowMsg(message);
  return answer == 1 ? OverwriteAnswer::Replace : answer == 3 ? OverwriteAnswer::Cancel : OverwriteAnswer::Skip;
}

void TListControl::StepProgress(int done, int total) {
  ProgForm->SetProgress(done, total, 1);
  Application->ProcessMessages();
  Application->ProcessMessages();
}
