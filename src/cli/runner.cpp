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
  std::string output;    // where its result goes (empty for standard input)
  std::string refused;   // why its output may not be written, if it may not
  int sameOutputAs = 0;  // an earlier entry that writes the same output path
};

struct Outcome {
  HeldMessages messages;
  std::optional<RemovalForecast> forecast;  // a dry run's finding
  bool skipped = false;                     // binary, left out
};

// Standard output for the filter, written straight to its descriptor (the rewriting
// buffers already); a failure to write is a failure of the run.
class StandardOutput final : public ByteWriter {
 public:
  explicit StandardOutput(std::FILE* out) : out_(out) {}
  void WriteBytes(const char* data, std::size_t size) override {
    platform::WriteAll(out_, data, size);
  }

 private:
  std::FILE* out_;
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
        standardOutput_(streams.out) {
    Plan(entries);
  }

  int Run() {
    const std::size_t n = jobs_.size();
    outcomes_.assign(n, {});
    finished_.assign(n, false);
    // Entries that write one output path stay in order, in the task of the first of them;
    // others go any way.
    std::vector<std::vector<std::size_t>> tasks;
    std::vector<std::size_t> taskOf(n);
    for (std::size_t i = 0; i < n; ++i) {
      const int first = jobs_[i].sameOutputAs;
      if (options_.dryRun || first == 0) {
        taskOf[i] = tasks.size();
        tasks.push_back({i});
      } else {
        taskOf[i] = taskOf[static_cast<std::size_t>(first - 1)];
        tasks[taskOf[i]].push_back(i);
      }
    }
    const unsigned workers =
        static_cast<unsigned>(std::min<std::size_t>(options_.jobs, tasks.size()));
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
    if (workers > 1) {
      for (unsigned w = 0; w < workers; ++w) threads.emplace_back(work);
    } else {
      work();
    }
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
    return reporter_.failures() > 0 ? 1 : 0;
  }

 private:
  void Plan(const std::vector<CliEntry>& entries) {
    const std::string folder = options_.outputFolder.value_or(".");
    RunEntries run;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (!entries[i].standardInput) run.Add(entries[i].path, static_cast<int>(i + 1));
    }
    std::map<std::string, int> firstWriter;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      Job job{entries[i], {}, {}, 0};
      if (!job.entry.standardInput) {
        const std::string below = options_.keepFolders && !job.entry.belowFolder.empty()
                                      ? job.entry.belowFolder
                                      : FileNameOf(job.entry.path);
        job.output = NormalizePath(folder + kSeparator + below);
        job.refused = run.Refusal(job.entry.path, job.output);
        const auto [at, added] = firstWriter.emplace(run.Key(job.output), static_cast<int>(i + 1));
        if (!added) job.sameOutputAs = at->second;
      }
      jobs_.push_back(std::move(job));
    }
  }

  void Process(const Job& job, Outcome& outcome) {
    HeldMessages& messages = outcome.messages;
    const std::string shown = DisplayText(job.entry.standardInput ? "-" : job.entry.path);
    std::optional<FileText> standardInput;
    if (job.entry.standardInput) {
      ErrorTrap trap(messages, kRemoveAllLineBreakLocation);
      if (!trap.step(100, [&] { standardInput.emplace(FileText::OpenStandardInput()); })) return;
    }
    if (options_.skipBinary) {
      bool binary = false;
      if (standardInput) {
        binary = LooksBinary(*standardInput, options_.encoding);
      } else {
        try {
          FileText text = FileText::Open(job.entry.path);
          binary = LooksBinary(text, options_.encoding);
        } catch (...) {
          // not read now: the run reports it
        }
      }
      if (binary) {
        messages.Note("kelvane-cli: skipped \"" + shown + "\": it holds NUL bytes (binary)");
        outcome.skipped = true;
        return;
      }
    }
    if (options_.dryRun) {
      if (standardInput) {
        ErrorTrap trap(messages, kRemoveAllLineBreakLocation);
        trap.step(100, [&] { outcome.forecast = ForecastRemoval(*standardInput, removal_); });
      } else {
        outcome.forecast = ForecastRemoval(job.entry.path, removal_, messages);
      }
      return;
    }
    if (standardInput) {
      RemoveAllLineBreakOnto(*standardInput, standardOutput_, removal_, messages);
      return;
    }
    if (options_.keepFolders) {
      std::error_code ignored;  // a folder that cannot be made fails the opening of the output
      std::filesystem::create_directories(platform::PathOf(job.output).parent_path(), ignored);
    }
    RemoveAllLineBreak(job.entry.path, job.output, removal_, messages, job.refused);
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
    if (job.sameOutputAs != 0) {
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
  std::vector<Job> jobs_;
  std::vector<Outcome> outcomes_;
  std::vector<bool> finished_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t changing_ = 0, unchanged_ = 0, skipped_ = 0, unread_ = 0, breaks_ = 0;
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
  if ((writesFiles || options.outputFolder) &&
      !IsFolderPath(options.outputFolder.value_or(""), platform::NativeFileSystem())) {
    Print(streams.err, std::string(kFolderDoesNotExist) + "\n");
    return 2;
  }
  Runner runner(entries, options, streams, reporter, progress);
  return runner.Run();
}

}  // namespace kelvane
