#include "cli/runner.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "base/paths.h"
#include "batch/run_entries.h"
#include "batch/start_removing.h"
#include "engine/file_reading.h"
#include "engine/remove_all_line_break.h"
#include "folders/folder_walk.h"
#include "platform/console.h"
#include "platform/files.h"

namespace kelvane {
namespace {

// What one entry has to say, kept until it is that entry's turn to be told.
class HeldMessages final : public ErrorReporter {
 public:
  void ShowErrorBox(const std::string& message) override { items.push_back({true, message}); }
  void Note(const std::string& line) { items.push_back({false, line}); }

  struct Item {
    bool errorBox;
    std::string text;
  };
  std::vector<Item> items;
};

struct Job {
  CliEntry entry;
  int position = 0;       // in the run, from 1
  std::string output;     // where its result goes (empty for standard input)
  std::string refused;    // why its output may not be written, as the run finds it when planned
  int sameOutputAs = 0;   // an earlier entry that writes the same output
  std::size_t group = 0;  // the first entry whose output may land on the same file as this one's
};

struct Outcome {
  HeldMessages messages;
  std::optional<RemovalForecast> forecast;  // a dry run's finding
  bool skipped = false;                     // binary, left out
  bool readerGone = false;                  // the filter's reader went away: a quiet failure
};

// The most files worked on at once: more threads than this only wait for the disk.
constexpr unsigned kMostJobs = 64;

// Standard output for the filter, written straight to its descriptor (the rewriting
// buffers already); a failure to write is a failure of the run.
class StandardOutput final : public ByteWriter {
 public:
  explicit StandardOutput(std::FILE* out) : out_(out) {}
  void WriteBytes(const char* data, std::size_t size) override {
    try {
      platform::WriteAll(out_, data, size);
    } catch (const platform::ReaderGone&) {
      readerGone_ = true;
      throw;
    }
  }
  bool readerGone() const { return readerGone_; }

 private:
  std::FILE* out_;
  std::atomic<bool> readerGone_ = false;
};

class Runner {
 public:
  Runner(const std::vector<CliEntry>& entries, const CliOptions& options, const CliStreams& streams,
         TerminalReporter& reporter, ProgressLine& progress)
      : options_(options),
        streams_(streams),
        reporter_(reporter),
        progress_(progress),
        removal_{static_cast<RemovalMode>(options.mode), options.lineBreaks, options.encoding},
        standardOutput_(streams.out),
        runEntries_(options.keepFolders) {
    Plan(entries);
  }

  int Run() {
    const std::size_t n = jobs_.size();
    outcomes_.assign(n, {});
    finished_.assign(n, false);
    // Entries whose outputs may land on one file stay in order, in the task of the first of
    // them; others go any way.
    std::vector<std::vector<std::size_t>> tasks;
    std::vector<std::size_t> taskOf(n);
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t first = jobs_[i].group;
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
          Process(jobs_[i], outcomes_[i]);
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
    progress_.Clear();
    Finish();
    const bool quietFailure =
        std::any_of(outcomes_.begin(), outcomes_.end(),
                    [](const Outcome& outcome) { return outcome.readerGone; });
    return reporter_.failures() > 0 || refusedInDryRun_ > 0 || quietFailure ? 1 : 0;
  }

 private:
  void Plan(const std::vector<CliEntry>& entries) {
    const std::string folder = options_.outputFolder.value_or(".");
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (!entries[i].standardInput) runEntries_.Add(entries[i].path, static_cast<int>(i + 1));
    }
    // Which outputs may land on one file: an output that reaches a file now is told apart by
    // that file, one that does not by where it would land (FileKeys::PlaceOf).
    std::map<std::string, std::size_t> firstAt;  // a place, and the first entry writing there
    std::map<std::string, int> firstWriter;      // an output, and the first entry writing it
    for (std::size_t i = 0; i < entries.size(); ++i) {
      Job job{entries[i], static_cast<int>(i + 1), {}, {}, 0, i};
      if (!job.entry.standardInput) {
        const std::string below = options_.keepFolders && !job.entry.belowFolder.empty()
                                      ? job.entry.belowFolder
                                      : FileNameOf(job.entry.path);
        job.output = NormalizePath(folder + kSeparator + below);
        const std::string key = runEntries_.KeyOf(job.output);
        job.refused = runEntries_.Refusal(job.entry.path, job.output, key);
        const auto [writer, firstToWrite] =
            firstWriter.emplace(key.empty() ? "=" + job.output : key, job.position);
        if (!firstToWrite) job.sameOutputAs = writer->second;
        const std::string place = key.empty() ? runEntries_.PlaceOf(job.output) : key;
        job.group = firstAt.emplace(place, i).first->second;
      }
      jobs_.push_back(std::move(job));
    }
  }

  void Process(const Job& job, Outcome& outcome) {
    HeldMessages& messages = outcome.messages;
    const std::string shown = DisplayText(job.entry.standardInput ? "-" : job.entry.path);
    // Read once, whatever looks at it: a pipe cannot be read twice.
    std::optional<FileText> text;
    {
      ErrorTrap trap(messages, kRemoveAllLineBreakLocation);
      const bool opened = trap.step(100, [&] {
        text.emplace(job.entry.standardInput ? FileText::OpenStandardInput()
                                             : FileText::Open(job.entry.path));
      });
      if (!opened) return;
    }
    if (options_.skipBinary && LooksBinary(*text, options_.encoding)) {
      messages.Note("kelvane-cli: skipped \"" + shown + "\": it holds NUL bytes (binary)");
      outcome.skipped = true;
      return;
    }
    if (options_.dryRun) {
      ErrorTrap trap(messages, kRemoveAllLineBreakLocation);
      trap.step(100, [&] { outcome.forecast = ForecastRemoval(*text, removal_); });
      return;
    }
    if (job.entry.standardInput) {
      RemoveAllLineBreakOnto(*text, standardOutput_, removal_, messages);
      if (standardOutput_.readerGone()) {
        // As a filter ends when its reader does: quietly.
        messages.items.clear();
        outcome.readerGone = true;
      }
      return;
    }
    RemoveAllLineBreak(*text, job.entry.path, job.output, removal_, messages, &runEntries_);
    // Its output may have replaced it: that file is the entry's now.
    runEntries_.Ran(job.entry.path, job.position);
  }

  // The entry's turn: its progress, its messages, its line.
  void Tell(std::size_t i) {
    const Job& job = jobs_[i];
    const Outcome& outcome = outcomes_[i];
    const std::string name = job.entry.standardInput ? "-" : FileNameOf(job.entry.path);
    progress_.Show(static_cast<double>(i + 1) / static_cast<double>(jobs_.size()) * 100.0,
                   DisplayText("Processing: " + name));
    for (const HeldMessages::Item& item : outcome.messages.items) {
      if (item.errorBox) {
        reporter_.ShowErrorBox(item.text);
      } else {
        reporter_.ShowNote(item.text);
      }
    }
    if (!options_.dryRun) return;
    const std::string shown = DisplayText(job.entry.standardInput ? "-" : job.entry.path);
    std::string line = shown + ": ";
    if (outcome.skipped) {
      line += "skipped, binary (holds NUL bytes)";
      ++skipped_;
    } else if (!outcome.forecast) {
      line += "not read";
      ++unread_;
    } else if (outcome.forecast->changes) {
      line += "changes, " + Counted(outcome.forecast->breaks, "line break") + " " + Verb();
      ++changing_;
      breaks_ += outcome.forecast->breaks;
    } else {
      line += "unchanged, no double line break";
      ++unchanged_;
    }
    if (outcome.forecast) {
      if (outcome.forecast->utf16Mark && !outcome.forecast->readAsUnits) {
        line +=
            "; starts with a UTF-16 byte-order mark (read as bytes; --encoding auto "
            "reads it as UTF-16)";
      }
      if (outcome.forecast->binary && !outcome.skipped) line += "; binary (holds NUL bytes)";
    }
    if (!job.refused.empty()) {
      line += "; not written: " + job.refused;
      ++refusedInDryRun_;
    } else if (job.sameOutputAs != 0) {
      line += "; writes the same output as entry " + std::to_string(job.sameOutputAs);
    }
    progress_.Clear();
    Print(streams_.out, line + "\n");
  }

  // "1 file", "2 files".
  static std::string Counted(std::uint64_t n, const std::string& thing) {
    return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
  }
  // What the mode does to the line breaks it changes.
  const char* Verb() const { return options_.mode == 3 ? "replaced" : "removed"; }

  void Finish() {
    if (options_.dryRun) {
      std::string summary = Counted(jobs_.size(), "file") + ": " + std::to_string(changing_) +
                            " would change, " + std::to_string(unchanged_) + " unchanged";
      if (skipped_ > 0) summary += ", " + std::to_string(skipped_) + " skipped";
      if (unread_ > 0) summary += ", " + std::to_string(unread_) + " not read";
      if (refusedInDryRun_ > 0) summary += ", " + std::to_string(refusedInDryRun_) + " refused";
      summary += "; " + Counted(breaks_, "line break") + " would be " + Verb() + ".";
      Print(streams_.out, summary + "\n");
      return;
    }
    std::fflush(streams_.out);
    // Standard output holds the filtered text alone.
    const bool filtered = std::any_of(jobs_.begin(), jobs_.end(),
                                      [](const Job& job) { return job.entry.standardInput; });
    if (!options_.quiet && !filtered) Print(streams_.out, std::string(kDone) + "\n");
  }

  const CliOptions& options_;
  const CliStreams& streams_;
  TerminalReporter& reporter_;
  ProgressLine& progress_;
  RemovalOptions removal_;
  StandardOutput standardOutput_;
  RunEntries runEntries_;
  std::vector<Job> jobs_;
  std::vector<Outcome> outcomes_;
  std::vector<bool> finished_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t changing_ = 0, unchanged_ = 0, skipped_ = 0, unread_ = 0, breaks_ = 0;
  std::uint64_t refusedInDryRun_ = 0;
};

}  // namespace

int RunWithOptions(const std::vector<CliEntry>& entries, const CliOptions& options,
                   const CliStreams& streams, TerminalReporter& reporter, ProgressLine& progress) {
  // The window's two refusals, in its order.
  if (entries.empty()) {
    Print(streams.err, std::string(kNoFilesAdded) + "\n");
    return 2;
  }
  const bool writesFiles =
      !options.dryRun && std::any_of(entries.begin(), entries.end(),
                                     [](const CliEntry& entry) { return !entry.standardInput; });
  const std::string folder = options.outputFolder.value_or("");
  if ((writesFiles || options.outputFolder) &&
      !IsFolderPath(folder, platform::NativeFileSystem())) {
    Print(streams.err, std::string(NotAFolderMessage(folder)) + "\n");
    return 2;
  }
  // What the run reads and writes besides files must be there.
  const bool filters = std::any_of(entries.begin(), entries.end(),
                                   [](const CliEntry& entry) { return entry.standardInput; });
  if (filters && streams.inputClosed) {
    Print(streams.err, "kelvane-cli: -: standard input is closed, so there is nothing to read\n");
    return 2;
  }
  if ((filters || options.dryRun) && streams.outputClosed) {
    Print(streams.err, std::string("kelvane-cli: standard output is closed, so the ") +
                           (options.dryRun ? "report" : "text") + " would be lost\n");
    return 2;
  }
  if (filters && !options.dryRun && platform::InputIsOutput()) {
    // It would read its own output without end.
    Print(streams.err, "kelvane-cli: -: input file is output file\n");
    return 1;
  }
  Runner runner(entries, options, streams, reporter, progress);
  return runner.Run();
}

}  // namespace kelvane
