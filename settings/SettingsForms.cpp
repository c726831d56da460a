/*
 * Makes the settings windows' controls through NewControl with the given owner, parent, name and
 * bounds, then sets the one or two properties each kind needs before handing the pointer back. The
 * failure helpers write the log line through LogHandlerFailure. A failed write shows the
 * exception's message to the user before that line is logged. The player repaint goes through
 * settingsmain, so it does nothing without a main window.
 */
#include "settings/SettingsForms.h"
#include "settings/SettingsMain.h"

#include <vcl/NewControl.h>
#include <win/Handles.h>
#include <win/Messages.h>

#include "shellcore/MyLogModule.h"

namespace settingsforms {

TLabel* NewLabel(TComponent* owner, TWinControl* parent, const char* name, const char16_t* caption, int left, int top,
                 int width, int height) {
  TLabel* label = NewControl<TLabel>(owner, parent, name, left, top, width, height);
  label->Caption = caption;
  return label;
}

TEdit* NewEdit(TComponent* owner, TWinControl* parent, const char* name, int left, int top, int width, int height) {
  TEdit* edit = NewControl<TEdit>(owner, parent, name, left, top, width, height);
  edit->Text = u"";
  return edit;
}

TButton* NewButton(TComponent* owner, TWinControl* parent, const char* name, const char16_t* caption, int left, int top,
                   int width, int height, TNotifyEvent onClick) {
  TButton* button = NewControl<TButton>(owner, parent, name, left, top, width, height);
  button->Caption = caption;
  button->OnClick = std::move(onClick);
  return button;
}

TCheckBox* NewCheckBox(TComponent* owner, TWinControl* parent, const char* name, const char16_t* caption, int left,
                       int top, int width, int height) {
  TCheckBox* box = NewControl<TCheckBox>(owner, parent, name, left, top, width, height);
  box->Caption = caption;
  return box;
}

TRadioButton* NewRadioButton(TComponent* owner, TWinControl* parent, const char* name, const char16_t* caption,
                             int left, int top, int width, int height) {
  TRadioButton* button = NewControl<TRadioButton>(owner, parent, name, left, top, width, height);
  button->Caption = caption;
  return button;
}

TComboBox* NewDropDownList(TComponent* owner, TWinControl* parent, const char* name, int left, int top, int width,
                           int height) {
  TComboBox* list = NewControl<TComboBox>(owner, parent, name, left, top, width, height);
  // The drop-down-list style lets the user pick only listed items and never type one, so ItemIndex
  // is the whole choice, with -1 meaning nothing is picked.
  list->Style = csDropDownList;
  return list;
}

TPanel* NewPanel(TComponent* owner, TWinControl* parent, const char* name, int left, int top, int width, int height) {
  TPanel* panel = NewControl<TPanel>(owner, parent, name, left, top, width, height);
  // No bevel, no caption and out of the tab order, so the panel only groups and positions its
  // children, such as a set of radio buttons.
  panel->BevelOuter = bvNone;
  panel->Caption = u"";
  panel->TabStop = false;
  return panel;
}

void LogFailure(const char* where, const Exception& e) { LogHandlerFailure(where, e); }

void ReportWriteFailure(const char* where, const Exception& e) {
  // The box has no owner window and blocks until OK is pressed, and only then is the log line
  // written.
  MessageBox(nullptr, e.Message, UnicodeString(u"エラー"), MB_OK | MB_ICONERROR);
  LogFailure(where, e);
}

void PostPlayerRepaint() { settingsmain::RepaintVideo(); }

}  // namespace settingsforms
