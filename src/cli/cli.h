#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/terminal.h"
#include "engine/remove_all_line_break.h"

namespace kelvane {

// What the command line asks for. The defaults are the window's behaviour.
struct CliOptions {
  RemovalMode mode = kModes[0].mode;
  std::optional<std::string> outputFolder;
  std::optional<std::string> extension;  // --ext: the pattern "*." + EXT in folders
  std::vector<std::string> arguments;    // FILE, FOLDER and "-", in order
  std::optional<std::string> filesFrom;  // --files-from: a list of more ("-": standard input)
  bool nullSeparated = false;            // the list's names end with NUL, not newline
  LineBreaks lineBreaks = LineBreaks::kCrLf;
  TextEncoding encoding = TextEncoding::kBytes;
  bool dryRun = false;
  bool skipBinary = false;
  bool includeBinary = false;  // in place, binary files are rewritten too
  bool keepFolders = false;
  bool keepDate = false;
  bool inPlace = false;
  bool quiet = false;
  bool verbose = false;  // failures in full, with their routine and line
  unsigned jobs = 1;     // 0 asked for one per core; resolved when parsed
  bool help = false;
  bool version = false;
  std::optional<std::string> completion;  // print the completion script for this shell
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
