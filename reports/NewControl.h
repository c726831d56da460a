// A control of a report window, owned by the window and placed on parent as the
// window's design has it:
//   TEdit* e = NewControl<TEdit>(this, this, "Edit1", 88, 96, 140, 24);
#pragma once

#include <vcl/Controls.h>

template <class T>
T* NewControl(TComponent* owner, TWinControl* parent, const char* name, int left, int top, int width, int height) {
  T* c = new T(owner);
  c->Name = name;
  c->Parent = parent;
  c->SetBounds(left, top, width, height);
  return c;
}
