/*
 * Turns the events of a run into terminal text and an exit status. An entry is told by
 * EntryStarted, then its failures, then EntryFinished; the path and failure count set at the start
 * are shared by the later calls, so the events of two entries must not interleave. EntryFinished
 * adds up the totals and, in a dry run, hands the report to TellForecast for its line and its own
 * counts. RunFinished and ExitStatus read those totals, so they belong after the last entry.
 */
#include "cli/terminal_observer.h"

#include "base/paths.h"
#include "platform/console.h"

namespace kelvane {
namespace {

// "1 file", "2 files".
std::string Counted(std::uint64_t n, const std::string& thing) {
  return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

}  // namespace

// The flag is set before the exception goes on, so that EntryFailed can tell a reader that went
// away from any other failure to write.
void StandardOutput::WriteBytes(const char* data, std::size_t size) {
  try {
    platform::WriteAll(out_, data, size);
  } catch (const platform::ReaderGone&) {
    readerGone_ = true;
    throw;
  }
}

void TerminalObserver::RunRefused(RunRefusal why) {
  // ExitStatus looks at this before any total and returns 2.
  refused_ = true;
  std::string line = "kelvane-cli: ";
  switch (why) {
    case RunRefusal::kNoFiles:
      line += "no files to work on: the folders and the list given hold none";
      break;
    case RunRefusal::kNoFolder:
      line += DisplayText(outputFolder_) + ": the output folder does not exist";
      break;
    case RunRefusal::kFolderPathTooLong:
      line += DisplayText(outputFolder_) + ": the output folder's path is too long";
      break;
  }
  Print(streams_.err, line + "\n");
}

void TerminalObserver::EntryStarted(int, const std::string& path) {
  path_ = path;
  // Counted afresh for each entry, as EntryFailed gives the full line to the first failure alone.
  entryFailures_ = 0;
  // Adds 1 for standard input and 0 for a file; RunFinished compares the sum with files_ to know a
  // run that only filtered.
  filters_ += path == "-";
  progress_.Show(percent_, DisplayText("Processing: " + (path == "-" ? path : FileNameOf(path))));
}

void TerminalObserver::EntryFailed(int, const StepFailure& failure) {
  // As a filter ends when its reader does: quietly.
  if (path_ == "-" && standardOutput_.readerGone()) {
    // This failure never reaches reporter_, so its count stays as it was; the flag is what makes
    // ExitStatus return other than 0.
    readerGone_ = true;
    return;
  }
  // The first failure of a file is its cause; the steps after it fail for want of what it
  // would have made ("No output file is open.").
  reporter_.ShowFailure(entryFailures_++ == 0 ? FailureLine(path_, failure.description) : "",
                        failure);
}

namespace {

// Why an entry was left out, in words.
std::string SkippedBecause(const EntryReport& report) {
  // 0 stands for no such entry, which leaves NUL bytes as the reason.
  if (report.sameFileAs == 0) return "it holds NUL bytes (binary)";
  return "it is the same file as entry " + std::to_string(report.sameFileAs) +
         ", with the same output: done once";
}

}  // namespace

void TerminalObserver::EntryFinished(int, const EntryReport& report) {
  ++files_;
  for (const std::string& note : report.notes) {
    reporter_.ShowNote("kelvane-cli: " + DisplayText(path_) + ": " + note);
  }
  switch (report.outcome) {
    case EntryReport::Outcome::kWritten:
      ++written_;
      break;
    case EntryReport::Outcome::kUnchanged:
      ++unchangedWritten_;
      break;
    case EntryReport::Outcome::kSkipped:
      // In a dry run TellForecast counts the skip; counting it here too would make two of one
      // file.
      if (!dryRun_) ++skipped_;
      reporter_.ShowNote("kelvane-cli: " + DisplayText(path_) + ": skipped, " +
                         SkippedBecause(report));
      break;
    case EntryReport::Outcome::kFailed:
      ++failed_;
      break;
    // These add to none of the closing note's four totals, though files_ has counted the entry.
    case EntryReport::Outcome::kForeseen:
    case EntryReport::Outcome::kPassedOver:
      break;
  }
  if (dryRun_) TellForecast(report);
}

// Builds the line from what would happen, then remarks after semicolons. With 3 breaks, 1 kept, 2
// hyphens and Verb() giving "removed", it reads "PATH: changes, 3 line breaks removed, 1 kept for
// structure, 2 hyphens taken away".
void TerminalObserver::TellForecast(const EntryReport& report) {
  std::string line = DisplayText(path_) + ": ";
  const auto& forecast = report.forecast;
  // Tested before the forecast, since a skipped entry without one would otherwise count as not
  // read.
  if (report.outcome == EntryReport::Outcome::kSkipped) {
    line += report.sameFileAs != 0 ? "skipped, " + SkippedBecause(report)
                                   : std::string("skipped, binary (holds NUL bytes)");
    ++skipped_;
  } else if (!forecast) {
    line += "not read";
    ++unread_;
  } else if (forecast->changes) {
    line += "changes, " + Counted(forecast->breaks, "line break") + " " + Verb();
    if (forecast->kept > 0) line += ", " + std::to_string(forecast->kept) + " kept for structure";
    if (forecast->hyphensRemoved > 0) {
      hyphens_ += forecast->hyphensRemoved;
      line += ", " + Counted(forecast->hyphensRemoved, "hyphen") + " taken away";
    }
    ++changing_;
    breaks_ += forecast->breaks;
  } else {
    line += IsLoopMode(mode_) ? "unchanged, no double line break" : "unchanged, nothing to join";
    ++unchanged_;
  }
  if (forecast && forecast->hyphensKeptForMemory) {
    line += "; hyphens kept: too many words to look each one up (--hyphens auto)";
  }
  if (forecast) {
    if (forecast->utf16Mark && !forecast->readAsUnits) {
      line +=
          "; starts with a UTF-16 byte-order mark (read as bytes; --encoding auto "
          "reads it as UTF-16)";
    }
    if (forecast->binary && report.outcome != EntryReport::Outcome::kSkipped) {
      line += "; binary (holds NUL bytes)";
    }
  }
  // Counted besides the outcome, not instead of it: a single file that would change but is refused
  // gives "1 would change, 0 unchanged, 1 refused". It comes before the check_ branch returns, as
  // ExitStatus needs the count there too.
  if (!report.refusal.empty()) {
    line += "; not written: " + report.refusal;
    ++refusedInDryRun_;
  }
  if (check_) {
    // Only a file that would change is named (alone), and one whatever stopped a look at.
    const bool changes = forecast && forecast->changes;
    if (changes || !forecast || !report.refusal.empty()) {
      progress_.Clear();
      Print(streams_.out, (changes && report.refusal.empty() ? DisplayText(path_) : line) + "\n");
    }
    return;
  }
  // An entry skipped as the same file has already said that its output is the same.
  if (report.refusal.empty() && report.sameOutputAs != 0 && report.sameFileAs == 0) {
    line += "; writes the same output as entry " + std::to_string(report.sameOutputAs);
  }
  progress_.Clear();
  Print(streams_.out, line + "\n");
}

void TerminalObserver::RunFinished() {
  if (check_) {
    // Silent where nothing would change; else how many would, on standard error.
    if (changing_ > 0) {
      reporter_.ShowNote("kelvane-cli: " + std::to_string(changing_) + " of " +
                         Counted(files_, "file") + " would change");
    }
    return;
  }
  if (dryRun_) {
    std::string summary = Counted(files_, "file") + ": " + std::to_string(changing_) +
                          " would change, " + std::to_string(unchanged_) + " unchanged";
    if (skipped_ > 0) summary += ", " + std::to_string(skipped_) + " skipped";
    if (unread_ > 0) summary += ", " + std::to_string(unread_) + " not read";
    if (refusedInDryRun_ > 0) summary += ", " + std::to_string(refusedInDryRun_) + " refused";
    summary += "; " + Counted(breaks_, "line break") + " would be " + Verb();
    if (hyphens_ > 0) summary += ", " + Counted(hyphens_, "hyphen") + " taken away";
    summary += ".";
    Print(streams_.out, summary + "\n");
    return;
  }
  // A filter's run says nothing more: its text is the result.
  if (quiet_ || files_ == filters_) return;
  // Sent through reporter_ to standard error, so that in a run mixing files and "-" the filtered
  // text on standard output stays unmixed.
  reporter_.ShowNote("kelvane-cli: " + Counted(files_, "file") + ": " + std::to_string(written_) +
                     " written, " + std::to_string(unchangedWritten_) + " unchanged, " +
                     std::to_string(skipped_) + " skipped, " + std::to_string(failed_) + " failed");
}

int TerminalObserver::ExitStatus() const {
  if (refused_) return 2;
  if (check_) {
    // With check_, 1 means that files would change, so trouble needs a status of its own and is
    // tested first: one changing file and one unread give 2, not 1.
    if (reporter_.failures() > 0 || refusedInDryRun_ > 0 || unread_ > 0 || readerGone_) return 2;
    return changing_ > 0 ? 1 : 0;
  }
  // The conditional binds more loosely than ||, so any one of the three gives 1.
  return reporter_.failures() > 0 || refusedInDryRun_ > 0 || readerGone_ ? 1 : 0;
}

}  // namespace kelvane
