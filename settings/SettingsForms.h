// Small helpers shared by the settings windows: making their controls, the
// handlers' failure log line, the report of a write that failed, and the repaint
// request to the player.
#pragma once

#include <rtl/Exception.h>
#include <rtl/System.h>
#include <vcl/ExtCtrls.h>
#include <vcl/StdCtrls.h>

namespace settingsforms {

TLabel* NewLabel(TComponent* owner, TWinControl* parent, const char* name, const char16_t* caption, int left, int top,
                 int width, int height);
TEdit* NewEdit(TComponent* owner, TWinControl* parent, const char* name, int left, int top, int width, int height);
TButton* NewButton(TComponent* owner, TWinControl* parent, const char* name, const char16_t* caption, int left, int top,
                   int width, int height, TNotifyEvent onClick);
TCheckBox* NewCheckBox(TComponent* owner, TWinControl* parent, const char* name, const char16_t* caption, int left,
                       int top, int width, int height);
TRadioButton* NewRadioButton(TComponent* owner, TWinControl* parent, const char* name, const char16_t* caption,
                             int left, int top, int width, int height);
TComboBox* NewDropDownList(TComponent* owner, TWinControl* parent, const char* name, int left, int top, int width,
                           int height);
// A panel without bevel or caption that groups controls.
TPanel* NewPanel(TComponent* owner, TWinControl* parent, const char* name, int left, int top, int width, int height);

// The handlers' common failure line: "<where> ERROR:" and the message, at Error level.
void LogFailure(const char* where, const Exception& e);
// A file that could not be written: the message in an error box for the user
// (who must know the change did not happen), then the failure line.
void ReportWriteFailure(const char* where, const Exception& e);
// Asks the player to repaint its picture (posted; wParam 1).
void PostPlayerRepaint();

}  // namespace settingsforms
