#include "cli/stderr_reporter.h"

#include "base/paths.h"

namespace kelvane {

std::string MessageAsLines(const std::string& message) {
  // Line breaks as a message box draws them; any other control character escaped, so that
  // nothing in a message can steer the terminal.
  std::string lines;
  lines.reserve(message.size() + 1);
  std::size_t start = 0;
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

void StderrReporter::ShowErrorBox(const std::string& message) {
  std::string text(kErrorBoxTitle);
  text.append("\n");
  text.append(MessageAsLines(message));
  text.append("\n\n");
  std::fwrite(text.data(), 1, text.size(), out_);
  std::fflush(out_);
}

}  // namespace kelvane
