// Runs a fuzz target without libFuzzer: every seed file as it is, then a fixed
// number of random mutations of the seeds (a fixed random seed, so runs repeat).
//   NAME_replay [--runs N] seed files or folders...
// A seed path that does not exist, or seeds that come to no file at all, end the
// run with status 2 before any input is tried.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

uint64_t state = 0x9E3779B97F4A7C15ULL;
uint64_t Next() {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}

std::vector<uint8_t> Mutate(std::vector<uint8_t> in) {
  int edits = 1 + static_cast<int>(Next() % 8);
  for (int e = 0; e < edits; ++e) {
    switch (Next() % 6) {
      case 0:  // flip a byte
        if (!in.empty()) in[Next() % in.size()] ^= static_cast<uint8_t>(1u << (Next() % 8));
        break;
      case 1:  // random byte
        if (!in.empty()) in[Next() % in.size()] = static_cast<uint8_t>(Next());
        break;
      case 2:  // insert bytes
        in.insert(in.begin() + static_cast<long>(in.empty() ? 0 : Next() % (in.size() + 1)), 1 + Next() % 16,
                  static_cast<uint8_t>(Next()));
        break;
      case 3:  // erase a run
        if (!in.empty()) {
          size_t at = Next() % in.size();
          size_t n = std::min<size_t>(in.size() - at, 1 + Next() % 32);
          in.erase(in.begin() + static_cast<long>(at), in.begin() + static_cast<long>(at + n));
        }
        break;
      case 4:  // truncate
        if (!in.empty()) in.resize(Next() % in.size());
        break;
      case 5:  // interesting values
        if (in.size() >= 4) {
          static const uint32_t values[] = {0, 1, 0x7F, 0x80, 0xFF, 0xFFFF, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 3200};
          uint32_t v = values[Next() % (sizeof values / sizeof values[0])];
          std::memcpy(&in[Next() % (in.size() - 3)], &v, 4);
        }
        break;
    }
  }
  return in;
}

}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  long runs = 0;
  std::vector<std::vector<uint8_t>> seeds;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      runs = std::atol(argv[++i]);
      continue;
    }
    std::filesystem::path p(argv[i]);
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(p)) {
      for (auto& e : std::filesystem::recursive_directory_iterator(p))
        if (e.is_regular_file()) files.push_back(e.path());
    } else if (std::filesystem::is_regular_file(p)) {
      files.push_back(p);
    } else {
      std::fprintf(stderr, "no seed file or folder %s\n", argv[i]);
      return 2;
    }
    for (auto& f : files) {
      std::ifstream in(f, std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "cannot read seed %s\n", f.c_str());
        return 2;
      }
      seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  if (seeds.empty()) {
    std::fprintf(stderr, "no seeds given\n");
    return 2;
  }
  for (auto& s : seeds) LLVMFuzzerTestOneInput(s.data(), s.size());
  for (long r = 0; r < runs; ++r) {
    auto m = Mutate(seeds[static_cast<size_t>(Next() % seeds.size())]);
    LLVMFuzzerTestOneInput(m.data(), m.size());
  }
  std::printf("replayed %zu seeds and %ld mutations\n", seeds.size(), runs);
  return 0;
}
