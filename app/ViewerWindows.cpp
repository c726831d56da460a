// The viewer's windows in their order (see ViewerWindows.h). The main window's
// one file that makes the windows of the other folders.
#include "app/ViewerWindows.h"

#include <vcl/Forms.h>

#include "app/MainForm.h"
#include "app/PassWordInput.h"
#include "app/ProgForm.h"
#include "app/SDDlg.h"
#include "playback/Form1.h"
#include "playback/GraphControl.h"
#include "playback/MapControl.h"
#include "playback/PlayControl.h"
#include "playback/SettenControl.h"
#include "recordlist/FormSearch.h"
#include "recordlist/ListControl.h"
#include "recordlist/SelFoldDialog.h"
#include "reports/KYTSheet.h"
#include "reports/NitijiSiteiDlg.h"
#include "reports/UntenSindanDlg.h"
#include "settings/ManagePwdControl.h"
#include "settings/PWChange.h"
#include "settings/TimeSet.h"

namespace {

using W = TViewerWindow;

// The order with the main window first.
const W Order[] = {W::MainForm,       W::PassWordInput,  W::SDDlg,           W::ProgForm,   W::TimeSet,
                   W::FormSearch,     W::PlayControl,    W::Form1,           W::MapControl, W::GraphControl,
                   W::ListControl,    W::PWChange,       W::SettenControl,   W::KYTControl, W::SelFoldDialog,
                   W::UntenSindanDlg, W::NitijiSiteiDlg, W::ManagePwdControl};

template <class T>
void Make(T*& global) {
  if (!global) Application->CreateForm(global);
}

void Create(W window) {
  switch (window) {
    case W::PassWordInput: return Make(PassWordInput);
    case W::MainForm: return Make(MainForm);
    case W::SDDlg: return Make(SDDlg);
    case W::ProgForm: return Make(ProgForm);
    case W::TimeSet: return Make(TimeSet);
    case W::FormSearch: return Make(FormSearch);
    case W::PlayControl: return Make(PlayControl);
    case W::Form1: return Make(Form1);
    case W::MapControl: return Make(MapControl);
    case W::GraphControl: return Make(GraphControl);
    case W::ListControl: return Make(ListControl);
    case W::PWChange: return Make(PWChange);
    case W::SettenControl: return Make(SettenControl);
    case W::KYTControl: return Make(KYTControl);
    case W::SelFoldDialog: return Make(SelFoldDialog);
    case W::UntenSindanDlg: return Make(UntenSindanDlg);
    case W::NitijiSiteiDlg: return Make(NitijiSiteiDlg);
    case W::ManagePwdControl: return Make(ManagePwdControl);
  }
}

}  // namespace

TViewerWindows AllViewerWindows() { return TViewerWindows(std::begin(Order), std::end(Order)); }

void CreateViewerWindows(const TViewerWindows& windows, bool promptFirst) {
  if (promptFirst && windows.count(W::PassWordInput)) Create(W::PassWordInput);
  for (W window : Order)
    if (windows.count(window)) Create(window);
}

void ForgetViewerWindows() {
  PassWordInput = nullptr;
  MainForm = nullptr;
  SDDlg = nullptr;
  ProgForm = nullptr;
  TimeSet = nullptr;
  FormSearch = nullptr;
  PlayControl = nullptr;
  Form1 = nullptr;
  MapControl = nullptr;
  GraphControl = nullptr;
  ListControl = nullptr;
  PWChange = nullptr;
  SettenControl = nullptr;
  KYTControl = nullptr;
  SelFoldDialog = nullptr;
  UntenSindanDlg = nullptr;
  NitijiSiteiDlg = nullptr;
  ManagePwdControl = nullptr;
}
