// The viewer's windows in their order (see ViewerWindows.h). The main window's
// one file that makes the windows of the other folders.
#include "app/ViewerWindows.h"

#include <vcl/Forms.h>

#include "app/MainForm.h"
#include "app/PassWordInput.h"
#include "dialogs/ProgForm.h"
#include "dialogs/SDDlg.h"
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

// Maps each window kind to Application->CreateForm on that form's global.
void Create(W window) {
  switch (window) {
    case W::PassWordInput: return Application->CreateForm(PassWordInput);
    case W::MainForm: return Application->CreateForm(MainForm);
    case W::SDDlg: return Application->CreateForm(SDDlg);
    case W::ProgForm: return Application->CreateForm(ProgForm);
    case W::TimeSet: return Application->CreateForm(TimeSet);
    case W::FormSearch: return Application->CreateForm(FormSearch);
    case W::PlayControl: return Application->CreateForm(PlayControl);
    case W::Form1: return Application->CreateForm(Form1);
    case W::MapControl: return Application->CreateForm(MapControl);
    case W::GraphControl: return Application->CreateForm(GraphControl);
    case W::ListControl: return Application->CreateForm(ListControl);
    case W::PWChange: return Application->CreateForm(PWChange);
    case W::SettenControl: return Application->CreateForm(SettenControl);
    case W::KYTControl: return Application->CreateForm(KYTControl);
    case W::SelFoldDialog: return Application->CreateForm(SelFoldDialog);
    case W::UntenSindanDlg: return Application->CreateForm(UntenSindanDlg);
    case W::NitijiSiteiDlg: return Application->CreateForm(NitijiSiteiDlg);
    case W::ManagePwdControl: return Application->CreateForm(ManagePwdControl);
  }
}

}  // namespace

// All 18 kinds, taken from Order.
TViewerWindows AllViewerWindows() { return TViewerWindows(std::begin(Order), std::end(Order)); }

// Keeps Order's sequence. For example, made = {MainForm, SDDlg} gives the other 16 kinds.
TViewerWindows AllViewerWindowsBut(const TViewerWindows& made) {
  TViewerWindows others;
  for (W window : Order)
    if (!made.count(window)) others.insert(window);
  return others;
}

// The prompt is created ahead of MainForm only when promptFirst is set and the prompt is in the
// set. Otherwise MainForm comes first, as in Order.
void CreateViewerWindows(const TViewerWindows& windows, bool promptFirst) {
  const bool promptNow = promptFirst && windows.count(W::PassWordInput);
  if (promptNow) Create(W::PassWordInput);
  for (W window : Order)
    if (windows.count(window) && !(promptNow && window == W::PassWordInput)) Create(window);
}

// Sets all 18 globals to nullptr; the forms themselves are not touched here.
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
