#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "base/error_trap.h"
#include "cli/stderr_reporter.h"
#include "ports/file_list_port.h"

namespace kelvane {

// Where the command line writes: the results' word on out, everything else on err, and a
// progress bar on err when it is a terminal.
struct CliStreams {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  bool errIsTerminal = false;
  // The terminal on err moves its cursor by escape sequences; else the progress line is
  // redrawn over itself with spaces.
  bool errTakesEscapes = true;
  // Standard input and output were closed when the program started (they read and write
  // the null device since).
  bool inputClosed = false;
  bool outputClosed = false;
  // Standard input is a terminal: with no FILE there is then nothing to filter.
  bool inIsTerminal = false;
};

// The file list of a run: the arguments, in order, and the files of their folders.
class TerminalList final : public FileListPort {
 public:
  void AddEntry(std::string text) override { entries_.push_back(std::move(text)); }
  bool ContainsEntry(std::string_view text) override;
  int EntryCount() override { return static_cast<int>(entries_.size()); }
  std::string EntryText(int position) override;

 private:
  std::vector<std::string> entries_;
};

// The progress bar line on a terminal, kept clear of the error boxes printed between.
class ProgressLine {
 public:
  // quiet: never shown.
  ProgressLine(const CliStreams& streams, bool quiet = false) : streams_(streams), quiet_(quiet) {}
  void Show(double value, const std::string& text);
  void Clear();

 private:
  // Puts text where the line was: by an escape that clears it, or by spaces over what
  // the last line showed beyond text.
  void Redraw(const std::string& text);

  const CliStreams& streams_;
  bool quiet_;
  bool shown_ = false;
  std::size_t shownWidth_ = 0;  // characters of the line last shown
};

// Failures on err, counted, with the progress line cleared first: one line each in the
// GNU tools' form, or with verbose the window's whole error box (routine and line).
class TerminalReporter final : public ErrorReporter {
 public:
  TerminalReporter(const CliStreams& streams, ProgressLine& progress, bool verbose = false)
      : streams_(streams), progress_(progress), boxes_(streams.err), verbose_(verbose) {}
  void ShowErrorBox(const std::string& message) override;
  // A failure outside any file's rewriting (a folder that cannot be listed).
  void Report(const StepFailure& failure) override;
  // A file's failure: line, or the box when verbose. A failure that follows from one
  // already told for the file is counted without its line (line empty).
  void ShowFailure(const std::string& line, const StepFailure& failure);
  // A line on err that is no failure (a file left out on purpose, the summary).
  void ShowNote(const std::string& line);
  int failures() const { return failures_; }

 private:
  const CliStreams& streams_;
  ProgressLine& progress_;
  StderrReporter boxes_;
  bool verbose_;
  int failures_ = 0;
};

// Writes text and flushes it. A failure to write standard output is kept for
// FinishStandardOutput; one on another stream is a message lost.
void Print(std::FILE* stream, std::string_view text);

// At the end of the program: standard output flushed and closed, as the GNU tools do, so that
// a failure to write it (a full disk) is not a success. Returns the exit status, at least 1
// after such a failure, which is told on standard error unless the reader just went away.
int FinishStandardOutput(int status);

}  // namespace kelvane
