// The recording list in a test application: an application folder whose card
// folder lies on a removable drive, the filter libraries registered, the dummy
// recording, a fake mixer, and the main window, message dialog, progress
// window, player and list created in the program's order. Recordings are
// synthesized into the card (or written as bare headers for the scan).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <vcl/TestHook.h>

#include "app/AppFixture.h"
#include "playback/PlayControl.h"
#include "recordlist/ListControl.h"
#include "support/TestSupport.h"

namespace listtest {

// What a row shows.
struct Row {
  std::string start;      // sub-item 3
  std::string eventText;  // sub-item 4
  int played;             // image of sub-item 0
  int event;              // image of sub-item 1
  int event2;             // image of sub-item 2
  std::string name;       // the file name of its entry
  bool checked;
};

class ListTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Creates the windows; the list's first scan waits for StartupUnlocked.
  void StartList(bool unlocked = true);
  // A playable recording in the card's DATA folder (2 s, 15 fps, scrambled).
  std::string Record(const std::string& name, const std::string& start, int seconds = 2, const std::string& extra = "");
  // A file holding just the scan's header fields.
  std::string Header(const std::string& name, const std::string& start);
  // Rescans the list's folder as every caller of the refresh does.
  void Refresh();

  std::vector<Row> Rows() const;
  std::vector<std::string> Names() const;
  std::string CurrentName() const;
  // The recording the player has open (the list's path handed over).
  std::string Playing() const;

  std::string Data(const std::string& name = "") const { return card_ + "/DATA" + (name.empty() ? "" : "/" + name); }
  void WriteIni(const std::string& lines);

  std::unique_ptr<AppFolder> app;
  std::unique_ptr<vcl_test::DialogHook> hook;
  TListControl* list = nullptr;
  TPlayControl* player = nullptr;

 private:
  std::string card_;
};

}  // namespace listtest
