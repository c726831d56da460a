#include "settings/SettingsForms.h"

#include <win/Handles.h>
#include <win/Messages.h>

#include "app/core/MyLogModule.h"
#include "playback/PlayControl.h"

namespace settingsforms {

namespace {

template <class T>
T* Place(T* control, TWinControl* parent, const char* name, int left, int top, int width, int height) {
  control->Name = name;
  control->Parent = parent;
  control->SetBounds(left, top, width, height);
  return control;
}

}  // namespace

TLabel* NewLabel(TComponent* owner, TWinControl* parent, const char* name, const char16_t* caption, int left, int top,
                 int width, int height) {
  TLabel* label = Place(new TLabel(owner), parent, name, left, top, width, height);
  label->Caption = caption;
  return label;
}

TEdit* NewEdit(TComponent* owner, TWinControl* parent, const char* name, int left, int top, int width, int height) {
  TEdit* edit = Place(new TEdit(owner), parent, name, left, top, width, height);
  edit->Text = u"";
  return edit;
}

TButton* NewButton(TComponent* owner, TWinControl* parent, const char* name, const char16_t* caption, int left, int top,
                   int width, int height, TNotifyEvent onClick) {
  TButton* button = Place(new TButton(owner), parent, name, left, top, width, height);
  button->Caption = caption;
  button->OnClick = std::move(onClick);
  return button;
}

TCheckBox* NewCheckBox(TComponent* owner, TWinControl* parent, const char* name, const char16_t* caption, int left,
                       int top, int width, int height) {
  TCheckBox* box = Place(new TCheckBox(owner), parent, name, left, top, width, height);
  box->Caption = caption;
  return box;
}

TRadioButton* NewRadioButton(TComponent* owner, TWinControl* parent, const char* name, const char16_t* caption,
                             int left, int top, int width, int height) {
  TRadioButton* button = Place(new TRadioButton(owner), parent, name, left, top, width, height);
  button->Caption = caption;
  return button;
}

TComboBox* NewDropDownList(TComponent* owner, TWinControl* parent, const char* name, int left, int top, int width,
                           int height) {
  TComboBox* list = Place(new TComboBox(owner), parent, name, left, top, width, height);
  list->Style = csDropDownList;
  return list;
}

TPanel* NewPanel(TComponent* owner, TWinControl* parent, const char* name, int left, int top, int width, int height) {
  TPanel* panel = Place(new TPanel(owner), parent, name, left, top, width, height);
  panel->BevelOuter = bvNone;
  panel->Caption = u"";
  panel->TabStop = false;
  return panel;
}

void LogFailure(const char* where, const Exception& e) { LogHandlerFailure(where, e); }

void ReportWriteFailure(const char* where, const Exception& e) {
  MessageBox(nullptr, e.Message, UnicodeString(u"エラー"), MB_OK | MB_ICONERROR);
  LogFailure(where, e);
}

void PostPlayerRepaint() {
  if (PlayControl) PostMessage(PlayControl->Handle, WM_VIDEO_REPAINT, 1, 0);
}

}  // namespace settingsforms
