#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

#include "batch/run_observer.h"
#include "cli/terminal.h"
#include "rewrite/breaks/line_breaks.h"

namespace kelvane {

// Standard output for the filter, written straight to its descriptor (the rewriting
// buffers already). It notes when its reader went away.
class StandardOutput final : public ByteWriter {
 public:
  explicit StandardOutput(std::FILE* out) : out_(out) {}
  void WriteBytes(const char* data, std::size_t size) override;
  bool readerGone() const { return readerGone_; }

 private:
  std::FILE* out_;
  std::atomic<bool> readerGone_ = false;
};

// A run as a terminal shows it: the refusals and failures on standard error, one line each,
// a progress bar there when it is a terminal and a summary line at the end; the dry run's
// report on standard output, which otherwise holds the filter's text alone.
class TerminalObserver final : public RunObserver {
 public:
  TerminalObserver(const CliStreams& streams, ProgressLine& progress, TerminalReporter& reporter,
                   const StandardOutput& standardOutput, RemovalMode mode, bool dryRun, bool quiet,
                   std::string outputFolder, bool check = false)
      : streams_(streams),
        progress_(progress),
        reporter_(reporter),
        standardOutput_(standardOutput),
        mode_(mode),
        dryRun_(dryRun),
        quiet_(quiet),
        outputFolder_(std::move(outputFolder)),
        check_(check) {}

  void RunRefused(RunRefusal why) override;
  void Busy(bool) override {}
  void Progress(double percent) override { percent_ = percent; }
  void EntryStarted(int position, const std::string& path) override;
  void EntryFailed(int position, const StepFailure& failure) override;
  void EntryFinished(int position, const EntryReport& report) override;
  void RunIdle() override { progress_.Clear(); }
  void RunFinished() override;

  // The exit status: 0 all written, 1 a failure, 2 the run did not start; with check, 1 where
  // a file would change and 2 for a failure.
  int ExitStatus() const;

 private:
  void TellForecast(const EntryReport& report);
  // What the mode does to the line breaks it changes.
  std::string Verb() const { return std::string(Describe(mode_).verb); }

  const CliStreams& streams_;
  ProgressLine& progress_;
  TerminalReporter& reporter_;
  const StandardOutput& standardOutput_;
  RemovalMode mode_;
  bool dryRun_;
  bool quiet_;
  std::string outputFolder_;  // for the refusals' messages
  bool check_;                // the dry run names only the files that would change
  double percent_ = 0;
  std::string path_;  // the entry at hand ("-" for standard input)
  bool refused_ = false;
  std::uint64_t filters_ = 0;  // entries that were standard input
  int entryFailures_ = 0;      // the failures of the entry at hand
  bool readerGone_ = false;    // a quiet failure: the filter's reader went away
  std::uint64_t files_ = 0, changing_ = 0, unchanged_ = 0, skipped_ = 0, unread_ = 0;
  std::uint64_t refusedInDryRun_ = 0, breaks_ = 0, hyphens_ = 0;
  std::uint64_t written_ = 0, unchangedWritten_ = 0, failed_ = 0;
};

}  // namespace kelvane
