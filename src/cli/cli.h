#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/option_table.h"
#include "cli/terminal.h"
#include "engine/remove_all_line_break.h"

namespace kelvane {

// The options, or the problem with them (then problem is not empty).
struct ParsedArguments {
  CliOptions options;
  std::string problem;
};

ParsedArguments ParseArguments(const std::vector<std::string>& args);

// kelvane-cli without main(): args are the arguments after the program name.
// Returns the exit status: 0 all written, 1 a failure was reported, 2 nothing could start.
int RunCli(const std::vector<std::string>& args, const CliStreams& streams);

}  // namespace kelvane
