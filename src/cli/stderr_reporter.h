#pragma once

#include <cstdio>
#include <string>

#include "base/error_trap.h"

namespace kelvane {

// The command line's error box: the title, then the message with its line breaks as a
// message box draws them (CR LF and a lone CR each start a new line; a terminal would
// otherwise overwrite the location line with the support line).
class StderrReporter : public ErrorReporter {
 public:
  explicit StderrReporter(std::FILE* out = stderr) : out_(out) {}
  void ShowErrorBox(const std::string& message) override;

 private:
  std::FILE* out_;
};

// The message as lines of text, each line break a "\n".
std::string MessageAsLines(const std::string& message);

}  // namespace kelvane
