// A control made for a window built in code: owned by owner, placed on parent
// with the name and bounds of the window's design.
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
