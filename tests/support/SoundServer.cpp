// The sound server through pactl.
#include "support/SoundServer.h"

#include <array>
#include <regex>
#include <sstream>
#include <vector>

#include "support/TestSupport.h"

namespace testsupport {

namespace {

// Names as the server gives them to its sinks: nothing a shell would read.
bool PlainName(const std::string& name) {
  return !name.empty() && std::regex_match(name, std::regex("[A-Za-z0-9_.-]+"));
}

// The first three tab-separated fields of each line of `pactl list short
// WHAT` (index, name, then the driver of a sink or the arguments of a module).
std::vector<std::array<std::string, 3>> ShortList(const std::string& what) {
  std::vector<std::array<std::string, 3>> rows;
  std::istringstream lines(CommandOutput("pactl list short " + what + " 2>/dev/null"));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    auto& row = rows.emplace_back();
    for (std::string& field : row) std::getline(fields, field, '\t');
  }
  return rows;
}

}  // namespace

std::string NullDefaultSink() {
  if (Shell("pactl info") != 0) return "";
  std::string name = CommandOutput("pactl get-default-sink 2>/dev/null");
  while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
  if (!PlainName(name)) return "";
  // "index<TAB>name<TAB>driver<TAB>format<TAB>state" per sink.
  for (const auto& [index, sinkName, driver] : ShortList("sinks"))
    if (sinkName == name) return driver == "module-null-sink.c" ? name : "";
  return "";
}

long SinkVolume(const std::string& sink) {
  if (!PlainName(sink)) return -1;
  // "Volume: front-left: 32768 /  50% / -18.06 dB,   front-right: ..."
  const std::string out = CommandOutput("pactl get-sink-volume " + sink + " 2>/dev/null");
  std::smatch m;
  if (!std::regex_search(out, m, std::regex(R"(Volume:\s*[\w-]+:\s*(\d+)\s*/)"))) return -1;
  return std::stol(m[1].str());
}

bool SetSinkVolume(const std::string& sink, long volume) {
  return PlainName(sink) && volume >= 0 && Shell("pactl set-sink-volume " + sink + " " + std::to_string(volume)) == 0;
}

bool RemoveNullSink(const std::string& sink) {
  if (!PlainName(sink)) return false;
  // "index<TAB>module-null-sink<TAB>sink_name=NAME ..." per module.
  for (const auto& [index, name, args] : ShortList("modules")) {
    if (name != "module-null-sink" || !std::regex_match(index, std::regex("[0-9]+"))) continue;
    std::istringstream words(args);
    for (std::string word; words >> word;)
      if (word == "sink_name=" + sink) return Shell("pactl unload-module " + index) == 0;
  }
  return false;
}

bool AddNullSink(const std::string& sink) {
  return PlainName(sink) && Shell("pactl load-module module-null-sink sink_name=" + sink) == 0 &&
         Shell("pactl set-default-sink " + sink) == 0;
}

}  // namespace testsupport
