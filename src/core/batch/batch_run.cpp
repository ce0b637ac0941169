#include "batch/batch_run.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "base/paths.h"
#include "batch/run_entries.h"
#include "engine/file_reading.h"
#include "folders/folder_walk.h"
#include "platform/file_system.h"
#include "platform/files.h"

namespace kelvane {
namespace {

// What one entry has to tell, kept until it is that entry's turn: what one entry at a
// time would have told as it went.
class HeldEvents final : public ErrorReporter {
 public:
  void Report(const StepFailure& failure) override { failures.push_back(failure); }
  void ShowErrorBox(const std::string& message) override { failures.push_back({message, {}, 0}); }
  std::vector<StepFailure> failures;
  EntryReport report;
};

class Executor {
 public:
  Executor(const std::vector<PlannedEntry>& entries, const RunOptions& options,
           RunObserver& observer, ByteWriter& standardOutput, RunEntries& runEntries)
      : entries_(entries),
        options_(options),
        observer_(observer),
        standardOutput_(standardOutput),
        runEntries_(runEntries) {}

  void Run() {
    const std::size_t n = entries_.size();
    held_.assign(n, {});
    finished_.assign(n, false);
    // Entries whose outputs may land on one file stay in order, in the task of the first of
    // them; others go any way.
    std::vector<std::vector<std::size_t>> tasks;
    std::vector<std::size_t> taskOf(n);
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t first = entries_[i].group;
      if (options_.dryRun || first == i) {
        taskOf[i] = tasks.size();
        tasks.push_back({i});
      } else {
        taskOf[i] = taskOf[first];
        tasks[taskOf[i]].push_back(i);
      }
    }
    const unsigned workers = static_cast<unsigned>(
        std::min<std::size_t>(std::min(options_.jobs, kMostJobs), tasks.size()));
    std::atomic<std::size_t> nextTask = 0;
    const auto work = [&] {
      for (std::size_t t; (t = nextTask++) < tasks.size();) {
        for (const std::size_t i : tasks[t]) {
          Process(entries_[i], held_[i]);
          std::lock_guard lock(mutex_);
          finished_[i] = true;
          changed_.notify_all();
        }
      }
    };
    std::vector<std::thread> threads;
    for (unsigned w = 0; workers > 1 && w < workers; ++w) {
      try {
        threads.emplace_back(work);
      } catch (const std::system_error&) {
        break;  // the system allows no more threads: those started do the work
      }
    }
    if (threads.empty()) work();
    for (std::size_t i = 0; i < n; ++i) {
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return finished_[i]; });
      }
      Tell(i);
    }
    for (std::thread& thread : threads) thread.join();
  }

 private:
  void Process(const PlannedEntry& entry, HeldEvents& held) {
    EntryReport& report = held.report;
    report.refusal = entry.refusal;
    report.sameOutputAs = entry.sameOutputAs;
    // Read once, whatever looks at it: a pipe cannot be read twice.
    std::optional<FileText> text;
    {
      ErrorTrap trap(held, kRemoveAllLineBreakLocation);
      const bool opened = trap.step(100, [&] {
        text.emplace(entry.input.standardInput ? FileText::OpenStandardInput()
                                               : FileText::Open(entry.input.path));
      });
      if (!opened) return;
    }
    if (options_.skipBinary && LooksBinary(*text, options_.removal.encoding)) {
      report.outcome = EntryReport::Outcome::kSkipped;
      return;
    }
    if (options_.dryRun) {
      ErrorTrap trap(held, kRemoveAllLineBreakLocation);
      trap.step(100, [&] { report.forecast = ForecastRemoval(*text, options_.removal); });
      if (report.forecast) report.outcome = EntryReport::Outcome::kForeseen;
      return;
    }
    if (entry.input.standardInput) {
      RemoveAllLineBreakOnto(*text, standardOutput_, options_.removal, held);
      report.outcome =
          held.failures.empty() ? EntryReport::Outcome::kWritten : EntryReport::Outcome::kFailed;
      return;
    }
    const RemovalResult result = RemoveAllLineBreak(*text, entry.input.path, entry.output,
                                                    options_.removal, held, &runEntries_);
    // Its output may have replaced it: that file is the entry's now.
    runEntries_.Ran(entry.input.path, entry.position);
    report.outcome = OutcomeOf(result, static_cast<int>(held.failures.size()));
  }

  // The entry's turn: what it has to tell, in the order it happened.
  void Tell(std::size_t i) {
    const PlannedEntry& entry = entries_[i];
    const HeldEvents& held = held_[i];
    observer_.Progress(static_cast<double>(i + 1) / static_cast<double>(entries_.size()) * 100.0);
    observer_.EntryStarted(entry.position, entry.input.standardInput ? "-" : entry.input.path);
    for (const StepFailure& failure : held.failures) observer_.EntryFailed(entry.position, failure);
    observer_.EntryFinished(entry.position, held.report);
  }

  const std::vector<PlannedEntry>& entries_;
  const RunOptions& options_;
  RunObserver& observer_;
  ByteWriter& standardOutput_;
  RunEntries& runEntries_;
  std::vector<HeldEvents> held_;
  std::vector<bool> finished_;
  std::mutex mutex_;
  std::condition_variable changed_;
};

std::vector<PlannedEntry> Plan(const std::vector<RunInput>& inputs, const RunOptions& options,
                               RunEntries& runEntries) {
  const std::string folder = options.outputFolder.value_or(".");
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (!inputs[i].standardInput) runEntries.Add(inputs[i].path, static_cast<int>(i + 1));
  }
  // Which outputs may land on one file: an output that reaches a file now is told apart by
  // that file, one that does not by where it would land (FileKeys::PlaceOf).
  std::map<std::string, std::size_t> firstAt;  // a place, and the first entry writing there
  std::map<std::string, int> firstWriter;      // an output, and the first entry writing it
  std::vector<PlannedEntry> entries;
  entries.reserve(inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    PlannedEntry entry{inputs[i], static_cast<int>(i + 1), {}, {}, 0, i};
    if (!entry.input.standardInput) {
      const std::string below = options.keepFolders && !entry.input.belowFolder.empty()
                                    ? entry.input.belowFolder
                                    : FileNameOf(entry.input.path);
      entry.output = options.inPlace ? NormalizePath(entry.input.path)
                                     : NormalizePath(folder + kSeparator + below);
      const std::string key = runEntries.KeyOf(entry.output);
      entry.refusal = runEntries.Refusal(entry.input.path, entry.output, key);
      const auto [writer, firstToWrite] =
          firstWriter.emplace(key.empty() ? "=" + entry.output : key, entry.position);
      if (!firstToWrite) entry.sameOutputAs = writer->second;
      const std::string place = key.empty() ? runEntries.PlaceOf(entry.output) : key;
      entry.group = firstAt.emplace(place, i).first->second;
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace

std::vector<PlannedEntry> PlanRun(const std::vector<RunInput>& inputs, const RunOptions& options) {
  RunEntries runEntries(options.keepFolders);
  return Plan(inputs, options, runEntries);
}

void RunBatch(const std::vector<RunInput>& inputs, const RunOptions& options, RunObserver& observer,
              ByteWriter& standardOutput) {
  // The window's two refusals, in its order.
  if (inputs.empty()) {
    observer.RunRefused(RunRefusal::kNoFiles);
    return;
  }
  const bool writesFiles =
      !options.dryRun && std::any_of(inputs.begin(), inputs.end(),
                                     [](const RunInput& input) { return !input.standardInput; });
  const std::string folder = options.outputFolder.value_or("");
  if (((writesFiles && !options.inPlace) || options.outputFolder) &&
      !IsFolderPath(folder, platform::NativeFileSystem())) {
    observer.RunRefused(platform::IsPathTooLong(folder) ? RunRefusal::kFolderPathTooLong
                                                        : RunRefusal::kNoFolder);
    return;
  }
  RunEntries runEntries(options.keepFolders);
  const std::vector<PlannedEntry> entries = Plan(inputs, options, runEntries);
  observer.Busy(true);
  Executor(entries, options, observer, standardOutput, runEntries).Run();
  observer.Busy(false);
  observer.RunIdle();
  observer.RunFinished();
}

}  // namespace kelvane
