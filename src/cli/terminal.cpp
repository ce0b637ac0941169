/*
 * Writes the command line's text and keeps the progress line apart from messages. Print remembers
 * the first failed write to stdout, and FinishStandardOutput, which must come after the last
 * output because it closes stdout, turns it into the exit status. TerminalReporter clears the bar
 * before each message; the next Show draws it again.
 */
#include "cli/terminal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <system_error>

#include "base/paths.h"
#include "platform/console.h"

namespace kelvane {

namespace {
std::atomic<int> standardOutputError{0};  // the first failure to write standard output
}  // namespace

void Print(std::FILE* stream, std::string_view text) {
  if (platform::WriteToConsole(stream, text)) return;
  errno = 0;
  const bool written =
      std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0;
  if (!written && stream == stdout) {
    int none = 0;
    // Succeeds only while the stored value is 0, so the first failure stays. EIO stands in when
    // errno was not set, as 0 would mean success.
    standardOutputError.compare_exchange_strong(none, errno != 0 ? errno : EIO);
  }
}

int FinishStandardOutput(int status) {
  int error = standardOutputError.load();
  errno = 0;
  // Closing flushes what is still buffered, so it can fail by itself; an earlier error takes
  // precedence.
  if (std::fclose(stdout) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  if (error == 0) return status;
  if (error != EPIPE) {
    Print(stderr, "kelvane-cli: cannot write standard output: " +
                      std::generic_category().message(error) + "\n");
  }
  return std::max(status, 1);
}

bool TerminalList::ContainsEntry(std::string_view text) {
  return std::find(entries_.begin(), entries_.end(), text) != entries_.end();
}

std::string TerminalList::EntryText(int position) {
  if (position < 1 || position > EntryCount()) throw Failure("Index out of bounds");
  return entries_[static_cast<std::size_t>(position - 1)];
}

void ProgressLine::Show(double value, const std::string& text) {
  if (!streams_.errIsTerminal || quiet_) return;
  constexpr int kWidth = 30;
  // Rounds to the nearest cell: 50 fills 15 of 30. The clamp keeps both unsigned counts below from
  // wrapping.
  const int filled = std::clamp(static_cast<int>(value / 100.0 * kWidth + 0.5), 0, kWidth);
  char percent[16];
  std::snprintf(percent, sizeof percent, "%5.1f%%", value);
  std::string line("[");
  line.append(static_cast<std::size_t>(filled), '#');
  line.append(static_cast<std::size_t>(kWidth - filled), '.');
  line.append("] ").append(percent).append(" ").append(text);
  Redraw(line);
  shown_ = true;
}

void ProgressLine::Clear() {
  if (!shown_) return;
  Redraw("");
  // Without escapes the cursor is left after the blanking spaces, so it goes back to the first
  // column.
  if (!streams_.errTakesEscapes) Print(streams_.err, "\r");
  shown_ = false;
}

void ProgressLine::Redraw(const std::string& text) {
  // Characters, not bytes: a UTF-8 character's continuation bytes take no column.
  const auto width = static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
  std::string line(streams_.errTakesEscapes ? "\r\x1b[K" : "\r");
  line.append(text);
  // After 40 characters, a line of 35 gets 5 spaces to cover the rest.
  if (!streams_.errTakesEscapes && shownWidth_ > width) line.append(shownWidth_ - width, ' ');
  Print(streams_.err, line);
  shownWidth_ = width;
}

void TerminalReporter::ShowErrorBox(const std::string& message) {
  progress_.Clear();
  boxes_.ShowErrorBox(message);
  ++failures_;
}

void TerminalReporter::Report(const StepFailure& failure) {
  // ShowErrorBox counts the failure itself, so this branch returns before the increment below.
  if (verbose_) {
    ShowErrorBox(failure.BoxText());
    return;
  }
  ++failures_;
  ShowNote("kelvane-cli: " + OneLine(failure.description));
}

void TerminalReporter::ShowFailure(const std::string& line, const StepFailure& failure) {
  if (verbose_) {
    ShowErrorBox(failure.BoxText());
    return;
  }
  ++failures_;
  if (!line.empty()) ShowNote(line);
}

void TerminalReporter::ShowNote(const std::string& line) {
  progress_.Clear();
  Print(streams_.err, line + "\n");
}

}  // namespace kelvane
