#include "cli/terminal.h"

#include <algorithm>

#include "base/paths.h"
#include "batch/start_removing.h"

namespace kelvane {

void Print(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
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
  const int filled = std::clamp(static_cast<int>(value / 100.0 * kWidth + 0.5), 0, kWidth);
  char percent[16];
  std::snprintf(percent, sizeof percent, "%5.1f%%", value);
  Print(streams_.err, "\r\x1b[K[" + std::string(static_cast<std::size_t>(filled), '#') +
                          std::string(static_cast<std::size_t>(kWidth - filled), '.') + "] " +
                          percent + " " + text);
  shown_ = true;
}

void ProgressLine::Clear() {
  if (!shown_) return;
  Print(streams_.err, "\r\x1b[K");
  shown_ = false;
}

void TerminalReporter::ShowErrorBox(const std::string& message) {
  progress_.Clear();
  boxes_.ShowErrorBox(message);
  ++failures_;
}

void TerminalReporter::ShowNote(const std::string& line) {
  progress_.Clear();
  Print(streams_.err, line + "\n");
}

void TerminalWindow::ShowMessage(const std::string& text) {
  progress_.Clear();
  if (text == kDone) {
    if (!quiet_) Print(streams_.out, text + "\n");
    return;
  }
  refused_ = true;
  Print(streams_.err, text + "\n");
}

void TerminalWindow::SetBarText(const std::string& text) {
  // The idle text ends the run: the line goes.
  if (text == kIdleBarText) {
    progress_.Clear();
  } else {
    progress_.Show(barValue_, DisplayText(text));
  }
}

}  // namespace kelvane
