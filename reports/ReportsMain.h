// What the report windows ask of the main window, and of the map, the player
// and the list through it: the chart and lamp panels and the window's height
// the training sheet copies, the map page's picture and the player's still,
// the icon buttons' binding, the diagnosis button, the list's recordings and
// folder. The one file that talks to the main window for this folder is
// ReportsMain.cpp; each call does nothing (nullptr, empty) without a main window.
#pragma once

#include <rtl/System.h>
#include <vcl/ExtCtrls.h>
#include <vcl/Graphics.h>

class TFileList;

namespace reportsmain {

bool Exists();
// The chart and lamp panels; the main window's height.
TPanel* GraphPanel();
TPanel* LampPanel();
int Height();
// The map page's picture into target (under way until it has ended); the
// player's picture as a still.
void CaptureMapTo(TImage* target);
bool MapCaptureUnderWay();
void SaveStillForSheet(TJPEGImage* jpeg);
// The icon buttons bound to the windows they open (the report windows exist).
void ConnectIcons();
void EnableDiagnosisButton(bool on);
// The list's recordings (nullptr without the list) and folder (empty).
TFileList* ListFileList();
UnicodeString ListFolderPath();

}  // namespace reportsmain
