// Walks a folder tree and lists its files as a dropped folder is added (or, with a
// pattern, as Add All File(s) In Folder does), and prints how many files it found.
// Usage: kelvane-walk DIR [PATTERN]
#include <cstdio>
#include <string>

#include "cli/stderr_reporter.h"
#include "folders/folder_walk.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kelvane-walk DIR [PATTERN]\n");
    return 2;
  }
  kelvane::StderrReporter reporter(stderr);
  kelvane::NoYield yield;
  const auto files = kelvane::FilesInFolderTree(
      argv[1], argc > 2 ? argv[2] : "*.*", reporter, yield,
      [](const std::string& problem) { std::fprintf(stderr, "%s\n", problem.c_str()); });
  std::printf("%zu\n", files.size());
  return 0;
}
