// literalcheck ROOT FOLDER... | literalcheck ROOT @LIST: lists the narrow string
// and character literals with non-ASCII text in the C++ sources of the folders
// (relative to ROOT; "." is ROOT itself), each folder for its own files: a
// subfolder is a folder of its own. @LIST names a file that lists the folders
// one a line (the configure writes every folder of the tree with code). Exits with 1 when
// there are any such literals, with 2 when a folder is missing or none is given.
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

// The folders the arguments name, a list file's lines in its place.
bool ReadFolders(int argc, char** argv, std::vector<std::string>& folders) {
  for (int a = 2; a < argc; ++a) {
    const std::string arg = argv[a];
    if (arg.empty() || arg[0] != '@') {
      folders.push_back(arg);
      continue;
    }
    std::ifstream list(arg.substr(1));
    if (!list) {
      std::cerr << "literalcheck: cannot read the folder list " << arg.substr(1) << "\n";
      return false;
    }
    for (std::string line; std::getline(list, line);)
      if (!line.empty()) folders.push_back(line);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: literalcheck ROOT FOLDER... | literalcheck ROOT @LIST\n";
    return 2;
  }
  const fs::path root = argv[1];
  std::vector<std::string> folders;
  if (!ReadFolders(argc, argv, folders)) return 2;
  if (folders.empty()) {
    std::cerr << "literalcheck: no folder to check\n";
    return 2;
  }
  std::vector<fs::path> files;
  for (const std::string& folder : folders) {
    const fs::path dir = root / folder;
    if (!fs::is_directory(dir)) {
      std::cerr << "literalcheck: no folder " << dir.string() << "\n";
      return 2;
    }
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.is_regular_file() && IsSource(entry.path())) files.push_back(entry.path().lexically_normal());
  }
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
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
  std::cout << "no narrow literal with non-ASCII text in " << files.size() << " files of " << folders.size()
            << " folders\n";
  return 0;
}
