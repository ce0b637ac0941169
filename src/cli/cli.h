#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/terminal.h"

namespace kelvane {

// What the command line asks for.
struct CliOptions {
  int mode = 1;
  std::string outputFolder;
  std::optional<std::string> extension;  // --ext: the pattern "*." + EXT in folders
  std::vector<std::string> arguments;    // FILE and FOLDER, in order
  bool help = false;
};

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
