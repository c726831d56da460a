// What the file operations share: the progress steps that let the stop button
// be seen and poll it, the end of a run, the overwrite question and the repaint
// request.
#include <vcl/Forms.h>
#include <win/Messages.h>
#include "recordlist/ListPlayer.h"

#include "dialogs/ProgForm.h"
#include "dialogs/SDDlg.h"
#include "recordlist/ListControl.h"

void TListControl::PostVideoRepaint() { listplayer::RepaintVideo(); }

void TListControl::EndRun(TProgressRun& progress, bool repaint) {
  progress.End();
  if (repaint) PostVideoRepaint();
}

TListControl::OverwriteAnswer TListControl::AskOverwrite(const UnicodeString& target, int message) {
  FExistFilePath = target;
  const int answer = SDDlg->ShowMsg(message);
  return answer == 1 ? OverwriteAnswer::Replace : answer == 3 ? OverwriteAnswer::Cancel : OverwriteAnswer::Skip;
}

bool TListControl::StepProgress(TProgressRun& progress, int done, int total) {
  progress.Show(done, total, 1);
  Application->ProcessMessages();
  Application->ProcessMessages();
  return progress.Stopped();
}
