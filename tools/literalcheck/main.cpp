// literalcheck ROOT [FOLDER...]: lists the narrow string and character
// literals with non-ASCII text in the C++ sources below ROOT/FOLDER (all of
// ROOT without folders); exits with 1 when there are any.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "LiteralCheck.h"

namespace fs = std::filesystem;

namespace {

bool IsSource(const fs::path& p) {
  const std::string ext = p.extension().string();
  return ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".cc";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: literalcheck ROOT [FOLDER...]\n";
    return 2;
  }
  const fs::path root = argv[1];
  std::vector<fs::path> folders;
  for (int a = 2; a < argc; ++a) folders.push_back(root / argv[a]);
  if (folders.empty()) folders.push_back(root);
  std::vector<fs::path> files;
  for (const fs::path& folder : folders) {
    if (!fs::exists(folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      if (entry.is_regular_file() && IsSource(entry.path())) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  int count = 0;
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    for (const literalcheck::Finding& f : literalcheck::FindNonAsciiNarrowLiterals(text.str())) {
      std::cout << fs::relative(file, root).string() << ":" << f.line << ": " << f.literal << "\n";
      ++count;
    }
  }
  if (count > 0) {
    std::cout << count
              << " narrow literal(s) with non-ASCII text: write such text as a UnicodeString literal (u\"...\");"
                 " a narrow literal handed to AnsiString is taken as CP932 bytes\n";
    return 1;
  }
  return 0;
}
