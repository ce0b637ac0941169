#include "batch/start_removing.h"

#include <optional>
#include <string>
#include <vector>

#include "base/paths.h"
#include "batch/run_entries.h"
#include "engine/remove_all_line_break.h"
#include "folders/folder_walk.h"
#include "platform/files.h"

namespace kelvane {
// The handler's numbered steps, 100 to 140; an error box names the step that failed.
void StartRemoving(const StartRemovingPorts& ports) {
  ErrorTrap trap(ports.reporter, kStartRemovingLocation);
  FileListPort& list = ports.list;
  WindowPort& window = ports.window;
  RunObserver& observer = ports.observer;

  bool noEntries = false;
  trap.step(100, [&] { noEntries = list.EntryCount() == 0; });
  if (noEntries) {
    trap.step(140, [&] { observer.RunRefused(RunRefusal::kNoFiles); });
    return;
  }
  bool noFolder = false;
  std::string folder;
  trap.step(102, [&] {
    folder = window.OutputFolderText();
    noFolder = !IsFolderPath(folder, ports.fileSystem);
  });
  if (noFolder) {
    trap.step(138, [&] {
      observer.RunRefused(platform::IsPathTooLong(folder) ? RunRefusal::kFolderPathTooLong
                                                          : RunRefusal::kNoFolder);
    });
    return;
  }

  // The loop is bounded by the count at its start; entries added meanwhile are not run.
  int startCount = 0;
  const bool counted = trap.step(104, [&] { startCount = list.EntryCount(); });
  RunEntries runEntries;
  for (int i = 1; i <= startCount; ++i) {
    try {
      runEntries.Add(list.EntryText(i), i);
    } catch (...) {
      // the run itself reports it at the entry's turn
    }
  }
  std::string entryPath;
  std::string outputPath;
  platform::FolderFlushes folders;
  // A loop whose bounds failed to read is entered once.
  for (int i = 1; i <= startCount || (!counted && i == 1); ++i) {
    trap.step(110, [&] { entryPath = list.EntryText(i); });
    trap.step(108, [&] {
      const int n = list.EntryCount();
      if (n == 0) throw Failure("Division by zero");
      observer.Progress(static_cast<double>(i) / static_cast<double>(n) * 100.0);
    });
    trap.step(108, [&] { observer.EntryStarted(i, entryPath); });
    trap.step(108, [&] { ports.yield.Yield(); });
    trap.step(106, [&] { observer.Busy(true); });
    if (entryPath.empty()) continue;
    trap.step(114, [&] { observer.Busy(true); });
    trap.step(116, [&] {
      outputPath = NormalizePath(window.OutputFolderText() + kSeparator + FileNameOf(entryPath));
    });
    EntryReport report;
    report.outcome = EntryReport::Outcome::kPassedOver;
    const auto remove = [&](RemovalMode mode) {
      EntryFailures failures(observer, i);
      // Each output is in place before the next entry (the window yields between them),
      // its content on disk before its name; the folders' flush waits for the run's end.
      std::optional<WaitingOutput> waiting;
      const RemovalResult result = RemoveAllLineBreak(entryPath, outputPath, RemovalOptions{mode},
                                                      failures, &runEntries, &waiting);
      if (waiting) {
        std::vector<WaitingEntry> one;
        one.push_back({std::move(*waiting), &failures});
        PutInPlaceTogether(one, &folders);
      }
      report.outcome = OutcomeOf(result, failures.count());
      // Its output may have replaced it: that file is the entry's now.
      runEntries.Ran(entryPath, i);
    };
    // The first selected button's mode runs; a failed test goes on into the step it guards.
    for (const ModeButton& mode : kModeButtons) {
      if (trap.test(mode.testStep, [&] { return window.ModeSelected(mode.mode); })) {
        trap.step(mode.runStep, [&] { remove(mode.mode); });
        break;
      }
    }
    trap.step(130, [&] { observer.EntryFinished(i, report); });
  }

  // The renames of the run reach the disk before it says "Done.".
  folders.FlushAll();
  trap.step(132, [&] { observer.Busy(false); });
  trap.step(134, [&] { observer.Progress(0); });
  trap.step(134, [&] { observer.RunIdle(); });
  trap.step(136, [&] { observer.RunFinished(); });
}

}  // namespace kelvane
