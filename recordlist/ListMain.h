// What the list and its dialogs ask of the main window: the panel the list
// docks into, the folder box and button, the file buttons, the position timer
// and the map and chart to clear, input on or off, the play-state message, and
// what the list asks of the settings and report windows through it (the delete
// password gate, the windows that keep the keyboard). The one file that talks
// to the main window for this folder is ListMain.cpp.
#pragma once

#include <rtl/System.h>
#include <vcl/ExtCtrls.h>

namespace listmain {

// The panel the list docks into and the main window's client width.
TPanel* ListPanel();
int ClientWidth();
// The folder button's handler bound (the list exists).
void ConnectFileOps();
// The folder box's text; EnableFolderSelect: the folder button and box take a
// new folder; ShowFolderAsHint: the box's hints from its text.
UnicodeString FolderText();
void SetFolderText(const UnicodeString& path);
void EnableFolderSelect(bool on);
void ShowFolderAsHint();
// The file, transport and zoom buttons on or off.
void EnableButtons(bool on);
// Before another folder: the position timer off, the map's trace and the chart
// cleared.
void StopViews();
// The main window's input (and the list's, docked in it); false without one.
bool InputEnabled();
void EnableInput(bool on);
// WM_PLAYSTATE_CHANGED (1 playing, 0 not) to the main window.
void PostPlayState(int playing);
// The delete runs behind the administrator password prompt when a password is
// set.
void RequestGuardedDelete();
// A settings or report window shows and keeps the keyboard.
bool DialogKeepsKeyboard();

}  // namespace listmain
