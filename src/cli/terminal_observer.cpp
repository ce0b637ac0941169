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

void StandardOutput::WriteBytes(const char* data, std::size_t size) {
  try {
    platform::WriteAll(out_, data, size);
  } catch (const platform::ReaderGone&) {
    readerGone_ = true;
    throw;
  }
}

void TerminalObserver::RunRefused(RunRefusal why) {
  refused_ = true;
  Print(streams_.err, std::string(RefusalText(why)) + "\n");
}

void TerminalObserver::EntryStarted(int, const std::string& path) {
  path_ = path;
  filtered_ = filtered_ || path == "-";
  progress_.Show(percent_, DisplayText("Processing: " + (path == "-" ? path : FileNameOf(path))));
}

void TerminalObserver::EntryFailed(int, const StepFailure& failure) {
  // As a filter ends when its reader does: quietly.
  if (path_ == "-" && standardOutput_.readerGone()) {
    readerGone_ = true;
    return;
  }
  reporter_.ShowErrorBox(failure.BoxText());
}

void TerminalObserver::EntryFinished(int, const EntryReport& report) {
  ++files_;
  if (report.outcome == EntryReport::Outcome::kSkipped) {
    reporter_.ShowNote("kelvane-cli: skipped \"" + DisplayText(path_) +
                       "\": it holds NUL bytes (binary)");
  }
  if (dryRun_) TellForecast(report);
}

void TerminalObserver::TellForecast(const EntryReport& report) {
  std::string line = DisplayText(path_) + ": ";
  const auto& forecast = report.forecast;
  if (report.outcome == EntryReport::Outcome::kSkipped) {
    line += "skipped, binary (holds NUL bytes)";
    ++skipped_;
  } else if (!forecast) {
    line += "not read";
    ++unread_;
  } else if (forecast->changes) {
    line += "changes, " + Counted(forecast->breaks, "line break") + " " + Verb();
    ++changing_;
    breaks_ += forecast->breaks;
  } else {
    line += "unchanged, no double line break";
    ++unchanged_;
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
  if (!report.refusal.empty()) {
    line += "; not written: " + report.refusal;
    ++refusedInDryRun_;
  } else if (report.sameOutputAs != 0) {
    line += "; writes the same output as entry " + std::to_string(report.sameOutputAs);
  }
  progress_.Clear();
  Print(streams_.out, line + "\n");
}

void TerminalObserver::RunFinished() {
  if (dryRun_) {
    std::string summary = Counted(files_, "file") + ": " + std::to_string(changing_) +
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
  if (!quiet_ && !filtered_) Print(streams_.out, std::string(kDone) + "\n");
}

int TerminalObserver::ExitStatus() const {
  if (refused_) return 2;
  return reporter_.failures() > 0 || refusedInDryRun_ > 0 || readerGone_ ? 1 : 0;
}

}  // namespace kelvane
