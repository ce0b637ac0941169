#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace kelvane {

struct CliStreams {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  bool errIsTerminal = false;  // draw a progress bar on err
};

// kelvane-cli without main(): args are the arguments after the program name.
// Returns the exit status: 0 all written, 1 a failure was reported, 2 nothing could start.
int RunCli(const std::vector<std::string>& args, const CliStreams& streams);

}  // namespace kelvane
