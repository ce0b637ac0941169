#include "cli/cli.h"

#include <string_view>

#include "base/paths.h"
#include "batch/start_removing.h"
#include "filelist/drop.h"
#include "folders/folder_walk.h"

namespace kelvane {
namespace {

constexpr std::string_view kUsage =
    "Usage: kelvane-cli [--mode 1|2|3] [--ext EXT] --output DIR FILE|FOLDER...\n"
    "\n"
    "Removes line breaks (CR LF) from every FILE, in order, and writes each result under\n"
    "its own file name into the folder DIR, as the window's Start Removing does.\n"
    "A text without a double line break (CR LF CR LF) is written unchanged.\n"
    "A FOLDER stands for the files in it and in every folder below it, as a folder dropped\n"
    "on the window's list does: the folder's own files first, then level by level; names\n"
    "beginning with \"~\" are left out. Unlike the drop, each file the folder listing found is\n"
    "not opened a second time before it is taken.\n"
    "\n"
    "  --mode 1      Replace all double line breaks with one line break (remove blank lines)\n"
    "                (the default)\n"
    "  --mode 2      Replace all line breaks with nothing\n"
    "  --mode 3      Replace all line breaks with a single space\n"
    "  --ext EXT     Take from each FOLDER only the files matching *.EXT, as the window's\n"
    "                Add All File(s) In Folder does (letter case ignored; * for all files).\n"
    "  --output DIR  The output folder. A FILE that lies in DIR is replaced by its result.\n"
    "  --help        Show this text.\n"
    "\n"
    "Exit status: 0 when every file was written, 1 when a failure was reported,\n"
    "2 when the run could not start.\n";

int UsageError(const CliStreams& streams, const std::string& problem) {
  Print(streams.err, "kelvane-cli: " + DisplayText(problem) + "\nTry 'kelvane-cli --help'.\n");
  return 2;
}

// A folder argument without its final separators, as the walk wants it; the root stays.
std::string WithoutFinalSeparators(std::string folder) {
  while (folder.size() > 1 && folder.back() == kSeparator) folder.pop_back();
  return folder;
}

// Puts the arguments into the list in order: a file as it is, a folder as a dropped folder
// is listed, but without opening each file a second time. A folder that fails part way is
// reported as the drop reports it, and the rest goes on.
void ExpandArguments(const CliOptions& options, const DropPorts& ports) {
  const TreeListingRules rules{options.extension ? "*." + *options.extension : "*.*", false};
  for (const std::string& argument : options.arguments) {
    if (IsFolderPath(argument, ports.fileSystem)) {
      DropFolder(WithoutFinalSeparators(argument), rules, ports);
    } else {
      ports.list.AddEntry(argument);
    }
  }
}

}  // namespace

ParsedArguments ParseArguments(const std::vector<std::string>& args) {
  ParsedArguments parsed;
  CliOptions& options = parsed.options;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      options.arguments.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      options.help = true;
      return parsed;
    }
    std::string name = arg;
    std::optional<std::string> value;
    if (const std::size_t equals = arg.find('='); equals != std::string::npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
    }
    if (name != "--mode" && name != "--output" && name != "--ext") {
      parsed.problem = "unknown option '" + arg + "'";
      return parsed;
    }
    if (!value) {
      if (i + 1 >= args.size()) {
        parsed.problem = "option '" + name + "' needs a value";
        return parsed;
      }
      value = args[++i];
    }
    if (name == "--mode") {
      if (*value != "1" && *value != "2" && *value != "3") {
        parsed.problem = "--mode must be 1, 2 or 3";
        return parsed;
      }
      options.mode = (*value)[0] - '0';
    } else if (name == "--ext") {
      options.extension = *value;
    } else {
      options.outputFolder = *value;
    }
  }
  return parsed;
}

int RunCli(const std::vector<std::string>& args, const CliStreams& streams) {
  const ParsedArguments parsed = ParseArguments(args);
  if (!parsed.problem.empty()) return UsageError(streams, parsed.problem);
  const CliOptions& options = parsed.options;
  if (options.help) {
    Print(streams.out, kUsage);
    return 0;
  }

  ProgressLine progress(streams);
  TerminalReporter reporter(streams, progress);
  TerminalList list;
  TerminalWindow window(streams, progress, options.mode, options.outputFolder);
  NoYield noYield;
  platform::FileSystem& fileSystem = platform::NativeFileSystem();

  ExpandArguments(options, {list, reporter, noYield, fileSystem});
  // The window's own Start Removing, over the terminal.
  PushButton2_Click({list, window, reporter, noYield, fileSystem});
  if (window.refused()) return 2;
  return reporter.failures() > 0 ? 1 : 0;
}

}  // namespace kelvane
