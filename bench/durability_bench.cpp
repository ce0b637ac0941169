// What putting outputs in place durably costs: 10,000 outputs of 4 KiB and one of 256 MiB,
// each written aside and flushed to disk before it takes its name, either one at a time
// (each its own flush of file and folder) or in batches of 256 as a run does them (all
// flushed, then all renamed, then the folder once). Prints the time of each way.
// Usage: durability_bench FOLDER
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"

namespace {

using kelvane::platform::ReplacementFile;

ReplacementFile Written(const std::filesystem::path& path, std::size_t bytes) {
  static const std::string block(std::size_t{1} << 16, 'x');
  ReplacementFile file = ReplacementFile::Open(path.string());
  for (std::size_t written = 0; written < bytes; written += block.size()) {
    file.Write(block.data(), std::min(block.size(), bytes - written));
  }
  return file;
}

double Seconds(const std::filesystem::path& folder, int count, std::size_t bytes,
               std::size_t batch) {
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const auto start = std::chrono::steady_clock::now();
  std::vector<ReplacementFile> waiting;
  const auto putInPlace = [&] {
    for (ReplacementFile& file : waiting) file.FlushToDisk();
    for (ReplacementFile& file : waiting) file.PutInPlace();
    kelvane::platform::FolderFlushes folders;
    for (ReplacementFile& file : waiting) file.FlushFolders(folders);
    folders.FlushAll();
    waiting.clear();
  };
  for (int i = 0; i < count; ++i) {
    ReplacementFile file = Written(folder / ("out-" + std::to_string(i)), bytes);
    if (batch <= 1) {
      file.Commit();
      continue;
    }
    file.Seal();
    waiting.push_back(std::move(file));
    if (waiting.size() == batch) putInPlace();
  }
  putInPlace();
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
                           Load{"one output of 256 MiB", 1, std::size_t{256} << 20}}) {
    // The better of three for each way, alternating, so that both meet the same disk.
    double alone = 1e9, batched = 1e9;
    for (int round = 0; round < 3; ++round) {
      alone = std::min(alone, Seconds(folder, load.count, load.bytes, 1));
      batched = std::min(batched, Seconds(folder, load.count, load.bytes, 256));
    }
    std::printf("%s: %.3f s each flushed alone, %.3f s in batches of 256 (%.2f times faster)\n",
                load.what, alone, batched, alone / batched);
  }
  std::filesystem::remove_all(folder);
  return 0;
}
