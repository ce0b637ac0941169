// What flushing each output to disk costs: 10,000 outputs of 4 KiB and one of 64 MiB, each
// written aside and put in place, with and without the flush of the file and its folder,
// in a folder on the disk under test. Prints the time of each way and the ratio.
// Usage: durability_bench FOLDER
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"

namespace {

double Seconds(const std::filesystem::path& folder, int count, std::size_t bytes, bool flush) {
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string block(std::size_t{1} << 16, 'x');
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    auto file = kelvane::platform::ReplacementFile::Open(folder / ("out-" + std::to_string(i)));
    for (std::size_t written = 0; written < bytes; written += block.size()) {
      file.Write(block.data(), std::min(block.size(), bytes - written));
    }
    file.Commit(flush);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: durability_bench FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  struct Load {
    const char* what;
    int count;
    std::size_t bytes;
  };
  for (const Load& load : {Load{"10,000 outputs of 4 KiB", 10000, 4096},
                           Load{"one output of 64 MiB", 1, std::size_t{64} << 20}}) {
    // The better of three for each way, alternating, so that both meet the same disk.
    double plain = 1e9, flushed = 1e9;
    for (int round = 0; round < 3; ++round) {
      plain = std::min(plain, Seconds(folder, load.count, load.bytes, false));
      flushed = std::min(flushed, Seconds(folder, load.count, load.bytes, true));
    }
    std::printf("%s: %.3f s without flushing, %.3f s flushed (%.2f times)\n", load.what, plain,
                flushed, flushed / plain);
  }
  std::filesystem::remove_all(folder);
  return 0;
}
