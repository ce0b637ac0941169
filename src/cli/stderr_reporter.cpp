/*
 * Makes failure messages fit for a terminal, as a titled box of several lines or as one line.
 * ShowErrorBox keeps the line structure through MessageAsLines, while FailureLine passes its
 * shortened description to OneLine. Both helpers split at CR and LF first, so DisplayText gets
 * only the text between breaks.
 */
#include "cli/stderr_reporter.h"

#include "base/paths.h"
#include "cli/terminal.h"

namespace kelvane {

std::string MessageAsLines(const std::string& message) {
  // Line breaks as a message box draws them; any other control character escaped, so that
  // nothing in a message can steer the terminal.
  std::string lines;
  lines.reserve(message.size() + 1);
  std::size_t start = 0;
  // i also takes the value one past the end, so the text after the last break is appended too.
  for (std::size_t i = 0; i <= message.size(); ++i) {
    if (i < message.size() && message[i] != '\r' && message[i] != '\n') continue;
    lines.append(DisplayText(std::string_view(message).substr(start, i - start)));
    if (i == message.size()) break;
    if (message[i] == '\r' && i + 1 < message.size() && message[i + 1] == '\n') ++i;
    lines.push_back('\n');
    start = i + 1;
  }
  return lines;
}

std::string OneLine(std::string_view message) {
  std::string line;
  line.reserve(message.size());
  for (std::size_t i = 0; i < message.size();) {
    const std::size_t breaks = message.find_first_of("\r\n", i);
    const std::size_t end = breaks == std::string_view::npos ? message.size() : breaks;
    line.append(DisplayText(message.substr(i, end - i)));
    if (end == message.size()) break;
    i = message.find_first_not_of("\r\n", end);
    if (i == std::string_view::npos) break;
    // Leading breaks add no space and trailing ones have ended the loop: "\na\r\n\nb\n" becomes "a
    // b".
    if (!line.empty() && line.back() != ' ') line.push_back(' ');
  }
  return line;
}

std::string FailureLine(const std::string& path, std::string_view description) {
  std::string what(description);
  const std::string quoted = "\"" + path + "\"";
  // The colon form goes first; the bare one would match inside it and leave the colon behind.
  for (const std::string& mention : {": " + quoted, " " + quoted}) {
    if (const std::size_t at = what.find(mention); at != std::string::npos) {
      what.erase(at, mention.size());
      break;
    }
  }
  return "kelvane-cli: " + DisplayText(path) + ": " + OneLine(what);
}

void StderrReporter::ShowErrorBox(const std::string& message) {
  std::string text(kErrorBoxTitle);
  text.append("\n");
  text.append(MessageAsLines(message));
  text.append("\n\n");
  Print(out_, text);
}

}  // namespace kelvane
