#include "batch/batch_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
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
// time would have told as it went. An output that waits to be put in place with others
// waits here too.
class HeldEvents final : public ErrorReporter {
 public:
  void Report(const StepFailure& failure) override { failures.push_back(failure); }
  void ShowErrorBox(const std::string& message) override { failures.push_back({message, {}, 0}); }
  void Notice(const std::string& text) override { report.notes.push_back(text); }
  std::vector<StepFailure> failures;
  EntryReport report;
  RemovalResult result = RemovalResult::kNotWritten;
  std::optional<WaitingOutput> waiting;
};

// Starts up to count threads running work; fewer where the system allows no more.
template <class Work>
std::vector<std::thread> StartThreads(std::size_t count, const Work& work) {
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < count; ++t) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  return threads;
}

// The teller tells finished entries in order at least this often, or when this many wait.
constexpr auto kTellEvery = std::chrono::milliseconds(20);
constexpr std::size_t kTellBatch = 64;

// Outputs are put in place in batches of at most this many, or as soon as they hold this
// much: one flush to disk for many small files, and not much left unwritten by a large one.
constexpr std::size_t kBatchFiles = 256;
constexpr std::uint64_t kBatchBytes = std::uint64_t{64} << 20;
// Entries held back with them, with or without an output.
constexpr std::size_t kBatchEntries = 1024;

// Entries done but for their outputs, which are put in place together.
struct Batch {
  std::vector<std::pair<std::size_t, std::unique_ptr<HeldEvents>>> entries;
  std::size_t outputs = 0;
  std::uint64_t bytes = 0;
  std::size_t most = static_cast<std::size_t>(-1);  // outputs its file systems let wait
};

class Executor {
 public:
  Executor(const std::vector<PlannedEntry>& entries, const RunOptions& options,
           RunObserver& observer, ByteWriter& standardOutput, RunEntries& runEntries)
      : entries_(entries),
        options_(options),
        observer_(observer),
        standardOutput_(standardOutput),
        runEntries_(runEntries) {
    // An entry followed by another whose output may land on the same file puts its output in
    // place at once, so that the other finds it there.
    followed_.assign(entries_.size(), false);
    std::vector<bool> later(entries_.size(), false);  // by group: an entry of it comes later
    for (std::size_t i = entries_.size(); i-- > 0;) {
      followed_[i] = later[entries_[i].group];
      later[entries_[i].group] = true;
    }
  }

  void Run() {
    const std::size_t n = entries_.size();
    const unsigned jobs = std::min(options_.jobs, kMostJobs);
    // An output waiting in the batch holds up to four files open (itself, its folder, the
    // file it replaces, a folder made for it); each job holds a few more while it works.
    const std::size_t open = platform::MostOpenFiles();
    const std::size_t working = 8 * std::max<std::size_t>(jobs, 1);
    batchFiles_ =
        std::clamp<std::size_t>(open > working ? (open - working) / 4 : 1, 1, kBatchFiles);
    if (jobs <= 1) return RunOneAtATime();
    held_.resize(n);
    // Entries whose outputs may land on one file stay in order, in the task of the first of
    // them (a chain through next); others go any way.
    constexpr std::size_t kEnd = static_cast<std::size_t>(-1);
    std::vector<std::size_t> tasks;  // the first entry of each
    std::vector<std::size_t> next(n, kEnd);
    {
      std::vector<std::size_t> last(n);
      for (std::size_t i = 0; i < n; ++i) {
        const std::size_t first = entries_[i].group;
        if (options_.dryRun || first == i) {
          tasks.push_back(i);
          last[i] = i;
        } else {
          next[last[first]] = i;
          last[first] = i;
        }
      }
    }
    const unsigned workers = static_cast<unsigned>(std::min<std::size_t>(jobs, tasks.size()));
    std::atomic<std::size_t> nextTask = 0;
    const auto work = [&] {
      for (std::size_t t; (t = nextTask++) < tasks.size();) {
        for (std::size_t i = tasks[t]; i != kEnd; i = next[i]) {
          auto held = std::make_unique<HeldEvents>();
          Process(entries_[i], i, *held);
          std::optional<Batch> full;
          {
            std::lock_guard lock(mutex_);
            Hold(shared_, i, std::move(held));
            if (IsFull(shared_)) full = std::exchange(shared_, Batch{});
          }
          if (full) PutInPlace(*full);
        }
      }
      // What this thread added last is put in place before it goes.
      std::optional<Batch> rest;
      {
        std::lock_guard lock(mutex_);
        if (!shared_.entries.empty()) rest = std::exchange(shared_, Batch{});
      }
      if (rest) PutInPlace(*rest);
    };
    // Where the system allows fewer threads, those started do the work.
    std::vector<std::thread> threads = StartThreads(workers > 1 ? workers : 0, work);
    if (threads.empty()) return RunOneAtATime();  // the system allows no thread at all
    for (std::size_t i = 0; i < n; ++i) {
      std::unique_ptr<HeldEvents> held;
      {
        std::unique_lock lock(mutex_);
        awaited_ = i;
        while (held_[i] == nullptr) changed_.wait_for(lock, kTellEvery);
        held = std::move(held_[i]);
      }
      Tell(i, *held);
    }
    for (std::thread& thread : threads) thread.join();
  }

 private:
  // Each entry is told once its output is in place, in order.
  void RunOneAtATime() {
    oneAtATime_ = true;
    Batch batch;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      auto held = std::make_unique<HeldEvents>();
      Process(entries_[i], i, *held);
      Hold(batch, i, std::move(held));
      if (IsFull(batch)) PutInPlace(std::exchange(batch, Batch{}));
    }
    PutInPlace(batch);
  }

  void Hold(Batch& batch, std::size_t i, std::unique_ptr<HeldEvents> held) {
    if (held->waiting) {
      ++batch.outputs;
      batch.bytes += held->waiting->file.Size();
      batch.most = std::min(batch.most, held->waiting->file.MostWaiting());
    }
    batch.entries.emplace_back(i, std::move(held));
  }

  bool IsFull(const Batch& batch) const {
    return batch.outputs >= std::min(batchFiles_, batch.most) || batch.bytes >= kBatchBytes ||
           batch.entries.size() >= kBatchEntries;
  }

  // Puts a batch's outputs in place, then tells its entries (one at a time) or hands them
  // to the teller.
  void PutInPlace(Batch&& batch) { PutInPlace(batch); }
  void PutInPlace(Batch& batch) {
    std::vector<WaitingEntry> outputs;
    outputs.reserve(batch.outputs);
    for (auto& [i, held] : batch.entries) {
      if (held->waiting) outputs.push_back({std::move(*held->waiting), held.get()});
    }
    if (!outputs.empty()) PutInPlaceTogether(outputs);
    outputs.clear();  // every output's folder is closed before the entries are told
    for (auto& [i, held] : batch.entries) {
      if (held->waiting) {
        held->waiting.reset();
        Finish(entries_[i], *held);
      }
      if (oneAtATime_) {
        Tell(i, *held);
        continue;
      }
      std::lock_guard lock(mutex_);
      held_[i] = std::move(held);
      // The teller is woken when a batch of entries can be told from its turn on, or by
      // its own clock: a wake per entry costs more than the entry's own work when files
      // are small, and a wake while its turn's entry is still running is for nothing.
      ++finished_;
      if (finished_ == entries_.size() ||
          (held_[awaited_] != nullptr && finished_ >= awaited_ + kTellBatch)) {
        changed_.notify_one();
      }
    }
    batch.entries.clear();
  }

  void Process(const PlannedEntry& entry, std::size_t i, HeldEvents& held) {
    EntryReport& report = held.report;
    report.refusal = entry.refusal;
    report.sameOutputAs = entry.sameOutputAs;
    // Read and written once, by the earlier entry: read again by another of its names, a
    // file system's cache may still tell that name's old size (FUSE), and the file would seem
    // to change while it is read.
    if (entry.sameFileAs != 0) {
      report.sameFileAs = entry.sameFileAs;
      report.outcome = EntryReport::Outcome::kSkipped;
      return;
    }
    const std::string output = entry.input.standardInput ? "" : OutputOf(entry.input, options_);
    // Read once, whatever looks at it: a pipe cannot be read twice.
    std::optional<FileText> text;
    {
      ErrorTrap trap(held, kRemoveAllLineBreakLocation);
      const bool opened = trap.step(100, [&] {
        text.emplace(entry.input.standardInput
                         ? FileText::OpenStandardInput()
                         : FileText::Open(entry.input.path, entry.input.links, !options_.inPlace));
      });
      if (!opened) return;
    }
    if (options_.skipBinary && LooksBinary(*text, options_.removal.encoding)) {
      report.outcome = EntryReport::Outcome::kSkipped;
      return;
    }
    WatchForNul(entry, *text);
    if (options_.dryRun) {
      ErrorTrap trap(held, kRemoveAllLineBreakLocation);
      trap.step(100, [&] {
        report.forecast =
            ForecastRemoval(*text, OptionsForFile(options_.removal, entry.input.path));
      });
      if (SkippedAsBinary(*text, held)) return;
      if (!report.forecast) return;
      report.outcome = EntryReport::Outcome::kForeseen;
      // What the output's path would refuse, looked at as the run would (a file the mode
      // leaves as it is, whose output is itself, is not written at all).
      if (report.refusal.empty() && !entry.input.standardInput &&
          (report.forecast->changes || !runEntries_.IsInputsOwnFile(entry.input.path, output))) {
        report.refusal = platform::ReplacementFile::RefusalOf(output, runEntries_.MakesFolders());
      }
      return;
    }
    if (entry.input.standardInput) {
      RemoveAllLineBreakOnto(*text, standardOutput_, options_.removal, held);
      report.outcome =
          held.failures.empty() ? EntryReport::Outcome::kWritten : EntryReport::Outcome::kFailed;
      return;
    }
    held.result = RemoveAllLineBreak(*text, entry.input.path, output, options_.removal, held,
                                     &runEntries_, followed_[i] ? nullptr : &held.waiting);
    if (SkippedAsBinary(*text, held)) return;
    if (!held.waiting) Finish(entry, held);
  }

  // A text holding a NUL byte anywhere is binary. --skip-binary (and --in-place) leave such a
  // file out, whatever its first 64 KiB showed; unwrap and join, which rewrite text, leave it
  // as it was unless asked (its reading fails, with the reason). A stream is looked at only
  // in its head by --skip-binary: what was written of it cannot be taken back. A UTF-16 text
  // read as characters holds NULs by nature.
  void WatchForNul(const PlannedEntry& entry, FileText& text) const {
    const bool rewritesLines = !IsLoopMode(options_.removal.mode);
    const bool skips = options_.skipBinary && !entry.input.standardInput;
    if (!skips && !(rewritesLines && !options_.includeBinary)) return;
    if (options_.removal.encoding == TextEncoding::kAuto && !text.Empty()) {
      try {
        // UTF-32 is refused as such by the rewriting, which says so.
        const std::string head = HeadOf(text, kEncodingHead);
        if (Utf16FormOf(head) || Utf32MarkOf(head)) return;
      } catch (const Failure&) {
        return;  // its reading fails again, and says why
      }
    }
    text.RefuseNul();
  }

  // Whether the entry met a NUL byte with --skip-binary: it is then left out, not failed.
  bool SkippedAsBinary(const FileText& text, HeldEvents& held) const {
    if (!text.HeldNul() || !options_.skipBinary) return false;
    held.failures.clear();
    held.report.forecast.reset();
    held.result = RemovalResult::kNotWritten;
    held.report.outcome = EntryReport::Outcome::kSkipped;
    return true;
  }

  // The entry's end, once its output is in place (or failed).
  void Finish(const PlannedEntry& entry, HeldEvents& held) {
    // Its output may have replaced it: that file is the entry's now.
    runEntries_.Ran(entry.input.path, entry.position);
    held.report.outcome = OutcomeOf(held.result, static_cast<int>(held.failures.size()));
  }

  // The entry's turn: what it has to tell, in the order it happened.
  void Tell(std::size_t i, const HeldEvents& held) {
    const PlannedEntry& entry = entries_[i];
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
  std::vector<bool> followed_;  // whether a later entry's output may land on the same file
  std::size_t batchFiles_ = kBatchFiles;
  bool oneAtATime_ = false;
  Batch shared_;                                   // the threads' batch, under mutex_
  std::vector<std::unique_ptr<HeldEvents>> held_;  // an entry's, from its end to its turn
  std::size_t awaited_ = 0;                        // the entry whose turn it is
  std::size_t finished_ = 0;                       // entries done, told or not
  std::mutex mutex_;                               // over held_, awaited_, finished_, shared_
  std::condition_variable changed_;
};

// Runs look(i) for every i below n, on as many threads as the run has jobs (the calling
// one among them): the plan's looks at files are most of its time over many small files.
template <class Look>
void LookAtEach(std::size_t n, unsigned jobs, Look look) {
  std::atomic<std::size_t> next = 0;
  const auto work = [&] {
    for (std::size_t i; (i = next++) < n;) look(i);
  };
  // A thread is worth starting for a few hundred looks, not for fewer.
  constexpr std::size_t kLooksPerThread = 256;
  const std::size_t helpers =
      std::min<std::size_t>(std::min(jobs, kMostJobs), n / kLooksPerThread + 1) - 1;
  std::vector<std::thread> threads = StartThreads(helpers, work);
  work();  // the calling thread does its share, or all of it where no helper started
  for (std::thread& thread : threads) thread.join();
}

std::vector<PlannedEntry> Plan(std::vector<RunInput> inputs, const RunOptions& options,
                               RunEntries& runEntries) {
  // What each entry's file and output reach now, looked at in parallel; what is made of it
  // goes in entry order.
  struct Looks {
    std::string output;
    std::string inputKey;
    std::string outputKey;
    std::string place;  // where the output lands, when it reaches nothing yet
  };
  std::vector<Looks> looks(inputs.size());
  LookAtEach(inputs.size(), std::max(options.jobs, 1u), [&](std::size_t i) {
    if (inputs[i].standardInput) return;
    Looks& look = looks[i];
    look.inputKey = runEntries.KeyOf(inputs[i].path);
    look.output = OutputOf(inputs[i], options);
    look.outputKey = runEntries.KeyOf(look.output);
    if (look.outputKey.empty()) look.place = runEntries.PlaceOf(look.output);
  });
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (!inputs[i].standardInput) runEntries.AddKey(looks[i].inputKey, static_cast<int>(i + 1));
  }
  // Which outputs may land on one file: an output that reaches a file now is told apart by
  // that file, one that does not by where it would land (FileKeys::PlaceOf). Places are
  // kept as hashes: two that met by chance would only run one after the other.
  std::unordered_map<std::uint64_t, std::size_t> firstAt;  // a place's first entry
  // A file's first entry, by its key and where its output lands.
  std::unordered_map<std::string, std::pair<int, std::uint64_t>> firstOfFile;
  std::map<std::string, int> firstWriter;  // a dry run's: an output, and its first entry
  std::vector<PlannedEntry> entries;
  entries.reserve(inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    PlannedEntry entry{std::move(inputs[i]), static_cast<int>(i + 1), i, {}, 0};
    if (!entry.input.standardInput) {
      const std::string& output = looks[i].output;
      const std::string& key = looks[i].outputKey;
      if (options.dryRun) {
        entry.refusal = runEntries.Refusal(entry.input.path, output, key);
        const auto [writer, firstToWrite] =
            firstWriter.emplace(key.empty() ? "=" + output : key, entry.position);
        if (!firstToWrite) entry.sameOutputAs = writer->second;
      }
      const std::string& place = key.empty() ? looks[i].place : key;
      const std::uint64_t placeHash = std::hash<std::string>{}(place);
      entry.group = firstAt.emplace(placeHash, i).first->second;
      if (const std::string& file = looks[i].inputKey; !file.empty()) {
        const auto [first, isFirst] = firstOfFile.try_emplace(file, entry.position, placeHash);
        if (!isFirst && first->second.second == placeHash) entry.sameFileAs = first->second.first;
      }
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace

std::string OutputOf(const RunInput& input, const RunOptions& options) {
  if (options.inPlace) return NormalizePath(input.path);
  const std::string below = options.keepFolders && !input.belowFolder.empty()
                                ? input.belowFolder
                                : FileNameOf(input.path);
  return NormalizePath(options.outputFolder.value_or(".") + kSeparator + below);
}

std::vector<PlannedEntry> PlanRun(std::vector<RunInput> inputs, const RunOptions& options) {
  RunEntries runEntries(options.keepFolders);
  return Plan(std::move(inputs), options, runEntries);
}

void RunBatch(std::vector<RunInput> inputs, const RunOptions& options, RunObserver& observer,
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
  const std::vector<PlannedEntry> entries = Plan(std::move(inputs), options, runEntries);
  observer.Busy(true);
  Executor(entries, options, observer, standardOutput, runEntries).Run();
  observer.Busy(false);
  observer.RunIdle();
  observer.RunFinished();
}

}  // namespace kelvane
