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

// The message on one line: each run of line breaks a space, control characters escaped.
std::string OneLine(std::string_view message);

// A file's failure as the GNU tools tell one: "kelvane-cli: PATH: what went wrong". The
// description's own mention of path, quoted, is left out, as it would say it twice.
std::string FailureLine(const std::string& path, std::string_view description);

}  // namespace kelvane
