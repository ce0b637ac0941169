/*
 * Splits dropped paths into files, which are added to the list directly, and folders, which go
 * through the tree walk, and turns an exception from either into an error report so that the next
 * path still gets its turn.
 */
#include "filelist/drop.h"

namespace kelvane {
namespace {

// Call this only from inside a catch block, because the text comes from the exception being
// handled.
void ReportDropFailure(ErrorReporter& reporter) {
  ErrorBox(reporter, DescribeCurrentException(), kDropOnListLocation, 0);
}

}  // namespace

TreeListingRules DropRules() { return {"*.*", true, {}}; }

void DropFolder(const std::string& folder, const TreeListingRules& rules, const DropPorts& ports) {
  PassFailures untrapped;
  try {
    ListFolderTree(folder, rules, untrapped,
                   {ports.list, ports.reporter, ports.yield, ports.fileSystem});
  } catch (...) {
    ReportDropFailure(ports.reporter);
  }
}

void DropPaths(const std::vector<std::string>& paths, const DropPorts& ports) {
  for (const std::string& dropped : paths) {
    bool folder = false;
    try {
      // A dropped item that is gone by now cannot be looked at: that fails here.
      folder = (ports.fileSystem.AttributeWord(dropped) & platform::kDirectoryAttribute) != 0;
      if (!folder) ports.list.AddEntry(dropped);
    } catch (...) {
      ReportDropFailure(ports.reporter);
      continue;
    }
    if (folder) DropFolder(dropped, DropRules(), ports);
  }
}

}  // namespace kelvane
