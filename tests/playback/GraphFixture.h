// The chart strip docked in a main window of a chosen screen-size class, with
// an application folder and a captured log; containers filled by hand.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <rtl/IniFiles.h>
#include <vcl/Forms.h>
#include <vcl/TestHook.h>

#include "app/AppFixture.h"
#include "app/MainForm.h"
#include "app/ViewerReset.h"
#include "app/ViewerWindows.h"
#include "playback/GraphControl.h"
#include "recording/AsfFileInfo.h"
#include "recording/TelemetryRecords.h"
#include "shellcore/Globals.h"
#include "shellcore/MyLogModule.h"
#include "shellcore/ViewerIni.h"
#include "tools/AsfWalk.h"

// An application folder with a logger of its own as the program's logger.
class GraphLog {
 public:
  GraphLog() : log_(std::make_unique<TMyLogModule>()) { MyLogModule = log_.get(); }
  ~GraphLog() { MyLogModule = TMyLogModule::Closed(); }
  const AppFolder& app() const { return app_; }
  // The texts of the lines written at Error level, in order.
  std::vector<std::string> Errors() const {
    std::vector<std::string> out;
    for (int i = 0; i < log_->LineCount(); ++i) {
      const std::string line = log_->Line(i).Utf8();
      const size_t label = line.find(" [E  R  R  O  R]");
      if (label == std::string::npos) continue;
      const size_t text = line.find_first_not_of(' ', line.find(']', label) + 1);
      out.push_back(text == std::string::npos ? std::string() : line.substr(text));
    }
    return out;
  }

 private:
  AppFolder app_;
  std::unique_ptr<TMyLogModule> log_;
};

// Runs asfgen with the arguments (plus --quiet) into dir/name; the file's path.
inline std::string MakeRecording(const std::string& dir, const std::string& name, std::vector<std::string> args) {
  const std::string path = dir + "/" + name;
  args.push_back("--quiet");
  args.push_back(path);
  std::string out;
  EXPECT_EQ(asftest::RunAsfgen(args, &out), 0) << out;
  return path;
}

class GraphTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetViewerState(); }
  void TearDown() override { ResetViewerState(); }

  // The main window for a work area that picks the class, then the chart.
  void Create(int layoutClass = 0) {
    const LayoutRow& row = LayoutTable[layoutClass];
    vcl_test::SetScreenSize(row.ClientWidth + LayoutMargin, row.ClientHeight + LayoutMargin + 40,
                            Rect(0, 0, row.ClientWidth + LayoutMargin, row.ClientHeight + LayoutMargin));
    CreateViewerWindows({TViewerWindow::MainForm, TViewerWindow::GraphControl});
  }

  TIniFile Settings() const { return TIniFile(apppaths::ViewerIni()); }
  TChartSeries* Curve(int index) const { return GraphControl->ChartSD->Series[index]; }
  TChartAxis* TimeAxis() const { return GraphControl->ChartSD->BottomAxis; }

  // Exactly one line at Error level, beginning with the handler's text.
  void ExpectOneError(const std::string& start) const {
    auto errors = log.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind(start, 0), 0u) << errors[0];
  }

  GraphLog log;
};

inline constexpr double kMsDay = 86400000.0;
// A time-axis value in ms, rounded.
inline long long Ms(double days) { return static_cast<long long>(days * kMsDay + 0.5); }
