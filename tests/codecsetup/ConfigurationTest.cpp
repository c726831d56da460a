// The full configuration that the registration program writes, compared value by
// value, with its type, against the table in ffdshow-configuration.txt; and a
// second run that changes nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "CodecInstall.h"

namespace {

using codectest::CodecInstall;
using codectest::Dump;

struct Section {
  std::string key;
  bool audioDefaults = false;
  size_t declared = 0;
  std::vector<std::pair<std::string, std::string>> values;  // name, "<type> <value>"
};

std::vector<Section> ReadTable(const std::string& base) {
  std::ifstream in(std::string(CORVALEN_SOURCE_DIR) + "/tests/codecsetup/ffdshow-configuration.txt");
  std::vector<Section> sections;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      Section s;
      std::string header = line.substr(1, line.find(']') - 1);
      const std::string mark = "audio defaults ";
      if (header.starts_with(mark)) {
        s.audioDefaults = true;
        header = header.substr(mark.size());
      }
      s.key = header;
      s.declared = std::stoul(line.substr(line.find(']') + 1));
      sections.push_back(s);
      continue;
    }
    const size_t name = line.find(' ');
    std::string rest = line.substr(name + 1);
    if (rest.find(' ') == std::string::npos) rest += ' ';  // empty text
    const size_t at = rest.find("<base>");
    if (at != std::string::npos) rest.replace(at, 6, base);
    sections.back().values.emplace_back(line.substr(0, name), rest);
  }
  return sections;
}

class Configuration : public ::testing::Test {
 protected:
  CodecInstall install;
};

TEST_F(Configuration, TableHoldsTheKeysValuesAndTypesItDeclares) {
  const std::vector<Section> table = ReadTable(install.base());
  ASSERT_EQ(table.size(), 9u);
  size_t values = 0;
  std::map<std::string, size_t> types;
  for (const Section& s : table) {
    EXPECT_EQ(s.values.size(), s.declared) << s.key;
    std::map<std::string, int> seen;
    for (const auto& [name, value] : s.values) {
      EXPECT_EQ(++seen[name], 1) << s.key << " lists " << name << " twice";
      if (s.audioDefaults) continue;
      ++values;
      ++types[value.substr(0, value.find(' '))];
    }
  }
  // Eight keys with 760 values: 733 DWORDs, 26 texts, one binary; then 30 audio
  // defaults.
  EXPECT_EQ(values, 760u);
  EXPECT_EQ(types["REG_DWORD"], 733u);
  EXPECT_EQ(types["REG_SZ"], 26u);
  EXPECT_EQ(types["REG_BINARY"], 1u);
  EXPECT_TRUE(table.back().audioDefaults);
  EXPECT_EQ(table.back().declared, 30u);
}

TEST_F(Configuration, FullPathWritesEveryValueWithItsTypeAndASecondRunChangesNothing) {
  const CodecInstall::Result run = install.Run("Quenmoor");
  ASSERT_EQ(run.status, 0) << run.log;
  EXPECT_TRUE(run.log.empty()) << run.log;

  // What the table says ffdshow's keys hold afterwards: the eight keys, and the
  // audio defaults over the key they share.
  Dump expected;
  for (const Section& s : ReadTable(install.base()))
    for (const auto& [name, value] : s.values) expected[s.key + "|" + name] = value;
  // Keys without values: GNU, and ffdshow_vfw under HKEY_CURRENT_USER as the parent
  // of its default key.
  expected["HKEY_LOCAL_MACHINE\\SOFTWARE\\GNU|"] = "";
  expected["HKEY_CURRENT_USER\\SOFTWARE\\GNU|"] = "";
  expected["HKEY_CURRENT_USER\\SOFTWARE\\GNU\\ffdshow_vfw|"] = "";

  const Dump written = codectest::DumpRegistry(u"SOFTWARE\\GNU");
  EXPECT_EQ(written.size(), expected.size());
  for (const auto& [path, value] : expected) {
    auto it = written.find(path);
    if (it == written.end())
      ADD_FAILURE() << "missing " << path;
    else
      EXPECT_EQ(it->second, value) << path;
  }
  for (const auto& [path, value] : written)
    if (!expected.contains(path)) ADD_FAILURE() << "not in the table: " << path << " = " << value;

  const Dump everything = codectest::DumpRegistry();
  const CodecInstall::Result again = install.Run("Quenmoor");
  EXPECT_EQ(again.status, 0) << again.log;
  EXPECT_EQ(codectest::DumpRegistry(), everything);
}

}  // namespace
