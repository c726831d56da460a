// The player in a test application: an application folder with its own drive,
// registry and installation settings, the filter libraries registered there,
// the dummy recording, a fake mixer, the main window and the message dialog.
// Recordings are synthesized on demand (scrambled with the installation's key).
// A test makes more windows with CreateViewerWindows, in the program's order;
// every window goes, and its form global is null, before and after each test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <media/DShow.h>
#include <media/Mixer.h>
#include <vcl/TestHook.h>

#include "app/AppFixture.h"
#include "app/ViewerWindows.h"
#include "playback/PlayControl.h"
#include "support/TestSupport.h"

namespace playertest {

std::string Bin(const std::string& name);
std::string Lib(const std::string& name);
using testsupport::Shell;
// Writes a recording with asfgen (scrambled with the test installation's key
// base and default decoding password); extra options are appended.
bool MakeRecording(const std::string& path, int seconds, const std::string& extra = "");

// A recording kept for every test process of this build (made once, under a
// lock, in the tests' working folder): its path, empty when asfgen failed.
std::string SharedRecording(const std::string& name, int seconds, const std::string& extra = "");

// The frame number stamped in camera 1 of the picture on show; -1 when none.
int FrameOnShow(IVMRWindowlessControl9* renderer);
// The frame on show at position t (100-ns units) of a 15 fps recording.
int FrameAt(int64_t t, int fps = 15);

class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Creates the main window, the message dialog and the player (its graph).
  void StartPlayer();
  // Waits until the graph has finished its state change.
  void Settle();
  // The frame on show once the graph has settled.
  int Frame();
  std::string File(const std::string& name) const { return app->path() + "/" + name; }

  std::unique_ptr<AppFolder> app;
  std::unique_ptr<vcl_test::DialogHook> hook;
  TPlayControl* player = nullptr;
};

}  // namespace playertest
