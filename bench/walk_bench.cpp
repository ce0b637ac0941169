// Walks a folder tree and lists its files as a folder dropped on the window's list is added
// (each listed file tested again, as the drop does), or with --cli as kelvane-cli takes a
// FOLDER argument (without that second test); prints how many files it found.
// Usage: kelvane-walk [--cli] DIR [PATTERN]
#include <cstdio>
#include <string>
#include <vector>

#include "cli/stderr_reporter.h"
#include "cli/terminal.h"
#include "filelist/drop.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool cli = false;
  if (!args.empty() && args.front() == "--cli") {
    cli = true;
    args.erase(args.begin());
  }
  if (args.empty() || args.size() > 2) {
    std::fprintf(stderr, "usage: kelvane-walk [--cli] DIR [PATTERN]\n");
    return 2;
  }
  kelvane::StderrReporter reporter(stderr);
  kelvane::NoYield yield;
  kelvane::TerminalList list;
  kelvane::TreeListingRules rules = kelvane::DropRules();
  if (args.size() > 1) rules.pattern = args[1];
  rules.retestEachFile = !cli;
  kelvane::DropFolder(args[0], rules,
                      {list, reporter, yield, kelvane::platform::NativeFileSystem()});
  std::printf("%d\n", list.EntryCount());
  return 0;
}
