// The viewer's windows: each made once by the application (which owns and frees
// it), in the one order that the program entry, the benchmarks and the tests
// all use, so that each window finds the windows it needs already made:
//
//   1. the start-up password prompt and the main window: the prompt first when
//      a password is asked for (the first window made is the application's main
//      window, and closing it ends the program), else the main window first;
//   2. the message dialog, the progress window, the recorder settings editor,
//      the search dialog;
//   3. the player, which builds its one graph (it may ask the application to
//      end or restart; the loop takes that later), the enlarged window, the map;
//   4. the chart before the list, whose first listing draws the chart;
//   5. the viewer settings dialog, the contact lamps, the training sheet, the
//      folder dialog, the diagnosis window, the date-range dialog (which
//      connects the main window's icon buttons) and the administrator password
//      prompt.
//
// The panel forms dock into the main window's panels in their constructors.
// A caller may make them in steps, each step after the windows made before:
//
//   CreateViewerWindows(StartWindows, promptFirst);
//   CreateViewerWindows(AllViewerWindowsBut(StartWindows));
//
// ForgetViewerWindows sets every form global back to null once the application
// has freed the windows.
#pragma once

#include <set>

enum class TViewerWindow {
  PassWordInput,
  MainForm,
  SDDlg,
  ProgForm,
  TimeSet,
  FormSearch,
  PlayControl,
  Form1,
  MapControl,
  GraphControl,
  ListControl,
  PWChange,
  SettenControl,
  KYTControl,
  SelFoldDialog,
  UntenSindanDlg,
  NitijiSiteiDlg,
  ManagePwdControl,
};

using TViewerWindows = std::set<TViewerWindow>;

// The prompt and the main window, which the program makes first.
inline const TViewerWindows StartWindows{TViewerWindow::PassWordInput, TViewerWindow::MainForm};

// Every window of the viewer; every one but those given.
TViewerWindows AllViewerWindows();
TViewerWindows AllViewerWindowsBut(const TViewerWindows& made);
// Makes each of the windows, in the order above; the prompt before the main
// window when promptFirst.
void CreateViewerWindows(const TViewerWindows& windows, bool promptFirst = false);
void ForgetViewerWindows();
