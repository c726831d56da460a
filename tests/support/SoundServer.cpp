// The sound server through pactl.
#include "support/SoundServer.h"

#include <regex>
#include <sstream>

#include "support/TestSupport.h"

namespace testsupport {

namespace {

// Names as the server gives them to its sinks: nothing a shell would read.
bool PlainName(const std::string& name) {
  return !name.empty() && std::regex_match(name, std::regex("[A-Za-z0-9_.-]+"));
}

}  // namespace

std::string NullDefaultSink() {
  if (Shell("pactl info") != 0) return "";
  std::string name = CommandOutput("pactl get-default-sink 2>/dev/null");
  while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
  if (!PlainName(name)) return "";
  // "index<TAB>name<TAB>driver<TAB>format<TAB>state" per sink.
  std::istringstream sinks(CommandOutput("pactl list short sinks 2>/dev/null"));
  for (std::string line; std::getline(sinks, line);) {
    std::istringstream fields(line);
    std::string index, sinkName, driver;
    std::getline(fields, index, '\t');
    std::getline(fields, sinkName, '\t');
    std::getline(fields, driver, '\t');
    if (sinkName == name) return driver == "module-null-sink.c" ? name : "";
  }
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
  std::istringstream modules(CommandOutput("pactl list short modules 2>/dev/null"));
  for (std::string line; std::getline(modules, line);) {
    std::istringstream fields(line);
    std::string index, name, args;
    std::getline(fields, index, '\t');
    std::getline(fields, name, '\t');
    std::getline(fields, args, '\t');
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
