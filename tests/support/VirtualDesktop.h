// A virtual display of its own for a test: an X server on a free display
// number that the server chooses, with a window manager on it, and what the
// test asks of it (the managed windows' stacking, the active window, a click).
// Kept apart from the test's own headers, whose names Xlib's would clash with.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testdesktop {

class VirtualDesktop {
 public:
  // A screen of width x height. Ready() false (with Why()) when no X server or
  // window manager could be started. The server lives as long as this process:
  // a program's connection to it stays open to its end, and a server that went
  // first would end the program.
  VirtualDesktop(int width, int height);
  ~VirtualDesktop();
  VirtualDesktop(const VirtualDesktop&) = delete;
  VirtualDesktop& operator=(const VirtualDesktop&) = delete;

  bool Ready() const { return why_.empty(); }
  const std::string& Why() const { return why_; }
  // The display's name (":12").
  const std::string& Name() const { return name_; }
  // Sends the windows this program opens from now on to the display (through
  // its X server, not the headless platform).
  void TakeThisProgramsWindows() const;

  // The managed windows, bottom to top.
  std::vector<unsigned long> Stacking() const;
  unsigned long Active() const;
  // Whether a managed window's _NET_WM_STATE holds a state ("_NET_WM_STATE_ABOVE").
  bool HasState(unsigned long window, const char* state) const;
  // A click of the first button at a point of the screen.
  void Click(int x, int y) const;
  // A press and release of a key, by its X name ("Down", "Up", "a"), to the
  // window that has the keyboard.
  void Key(const char* name) const;
  // A point of a window on the screen.
  void OnScreen(unsigned long window, int x, int y, int* screenX, int* screenY) const;

 private:
  bool ManagerRunning() const;
  // The values of a window's list property of 32-bit items of one type
  // (windows, atoms); none where it has none.
  std::vector<unsigned long> ListProperty(unsigned long window, const char* property, unsigned long type) const;
  std::vector<unsigned long> WindowList(const char* property) const;

  std::string why_, name_, wmEnv_;
  pid_t server_ = -1, manager_ = -1;
  void* display_ = nullptr;
};

// The one virtual desktop of a test program, of the size its first use asks
// for, started then and kept to the program's end: the program's Qt
// application connects to one display for its whole life, so every test of the
// program shares it.
VirtualDesktop& SharedDesktop(int width = 1366, int height = 768);

}  // namespace testdesktop
