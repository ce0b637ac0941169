#include "cli/stderr_reporter.h"

namespace kelvane {

std::string MessageAsLines(const std::string& message) {
  std::string lines;
  lines.reserve(message.size() + 1);
  for (std::size_t i = 0; i < message.size(); ++i) {
    const char c = message[i];
    if (c == '\r') {
      if (i + 1 < message.size() && message[i + 1] == '\n') ++i;
      lines.push_back('\n');
    } else {
      lines.push_back(c);
    }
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
