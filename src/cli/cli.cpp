#include "cli/cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "base/build_config.h"
#include "base/paths.h"
#include "batch/batch_run.h"
#include "cli/terminal_observer.h"
#include "filelist/drop.h"
#include "folders/folder_walk.h"
#include "platform/console.h"

namespace kelvane {
namespace {

// The usage, its modes filled in from the table of modes: @WORDS@ ("1|2|3") and @MODES@.
constexpr std::string_view kUsage =
    "Usage: kelvane-cli [--mode @WORDS@] [--ext EXT] [OPTION]... --output DIR FILE|FOLDER...\n"
    "       kelvane-cli [--mode @WORDS@] [--ext EXT] [OPTION]... --in-place FILE|FOLDER...\n"
    "       kelvane-cli [--mode @WORDS@] [OPTION]... [-]   (standard input to standard output)\n"
    "\n"
    "Removes line breaks (CR LF) from every FILE, in order, and writes each result under\n"
    "its own file name into the folder DIR, as the window's Start Removing does.\n"
    "A text without a double line break (CR LF CR LF) is written unchanged.\n"
    "A FOLDER stands for the files in it and in every folder below it, as a folder dropped\n"
    "on the window's list does: the folder's own files first, then level by level; names\n"
    "beginning with \"~\" are left out. Unlike the drop, each file the folder listing found is\n"
    "not opened a second time before it is taken. The FILE - is standard input, written to\n"
    "standard output; with no FILE, standard input is read when it is not a terminal.\n"
    "\n"
    "@MODES@"
    "  --ext EXT     Take from each FOLDER only the files matching *.EXT, as the window's\n"
    "                Add All File(s) In Folder does (letter case ignored; * for all files).\n"
    "  -o, --output DIR  The output folder. A FILE that lies in DIR is replaced by its result.\n"
    "\n"
    "Beyond the window:\n"
    "  --line-break crlf|any  What a line break is: CR LF only (the default), or also a lone\n"
    "                CR and a lone LF. With any, mode 1 keeps the first break of each run of\n"
    "                breaks, mode 2 drops every break, mode 3 writes a space for each.\n"
    "  --encoding bytes|auto  How a file is read: as bytes (the default), or as UTF-16 when\n"
    "                it starts with a UTF-16 byte-order mark; the output keeps the encoding.\n"
    "  -n, --dry-run Write and create nothing: one line per file on standard output telling\n"
    "                what the run would do (an output it would refuse too), and a summary.\n"
    "  --skip-binary Leave out files that hold a NUL byte in their first 64 KiB (named on\n"
    "                standard error; not a failure).\n"
    "  --keep-folders  Write a file found below a FOLDER to the same relative path below DIR,\n"
    "                making folders as needed.\n"
    "  --in-place    Write each result over its own FILE (replaced whole, as a FILE in DIR\n"
    "                is), without --output.\n"
    "  -k, --keep-date  Give each output its input's modification time.\n"
    "  -j, --jobs N  Work on N files at once (0: one per core; at most 64); the outputs,\n"
    "                messages and exit status are those of one at a time.\n"
    "  -q, --quiet   No \"Done.\" and no progress bar.\n"
    "  -h, --help    Show this text.\n"
    "  -V, --version Show the version.\n"
    "\n"
    "Exit status: 0 when every file was written, 1 when a failure was reported,\n"
    "2 when the run could not start.\n";

// "1|2|3", or with another separator.
std::string ModeWords(std::string_view separator) {
  std::string words;
  for (const ModeDescription& mode : kModes) {
    if (!words.empty()) words += separator;
    words += mode.cliWord;
  }
  return words;
}

std::string Usage() {
  std::string modes;
  for (const ModeDescription& mode : kModes) {
    std::string option = "  -m, --mode " + std::string(mode.cliWord);
    option.resize(16, ' ');
    modes += option + std::string(mode.caption) + "\n";
    if (&mode == &kModes[0]) modes += "                (the default)\n";
  }
  std::string usage(kUsage);
  for (const auto& [mark, text] :
       {std::pair<std::string, std::string>{"@WORDS@", ModeWords("|")}, {"@MODES@", modes}}) {
    for (std::size_t at; (at = usage.find(mark)) != std::string::npos;) {
      usage.replace(at, mark.size(), text);
    }
  }
  return usage;
}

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
// reported as the drop reports it, and the rest goes on. Each entry from a folder keeps its
// path below that folder, for --keep-folders.
std::vector<RunInput> ExpandArguments(const CliOptions& options, ErrorReporter& reporter,
                                      platform::FileSystem& fileSystem) {
  const TreeListingRules rules{options.extension ? "*." + *options.extension : "*.*", false};
  NoYield noYield;
  std::vector<RunInput> entries;
  for (const std::string& argument : options.arguments) {
    if (argument == "-") {
      entries.push_back({argument, {}, true});
      continue;
    }
    if (!IsFolderPath(argument, fileSystem)) {
      entries.push_back({argument, {}, false});
      continue;
    }
    const std::string folder = WithoutFinalSeparators(argument);
    const std::string prefix = NormalizePath(folder + kSeparator);
    TerminalList found;
    DropFolder(folder, rules, {found, reporter, noYield, fileSystem});
    for (int i = 1; i <= found.EntryCount(); ++i) {
      std::string path = found.EntryText(i);
      std::string below =
          path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : std::string();
      entries.push_back({std::move(path), std::move(below), false});
    }
  }
  return entries;
}

}  // namespace

ParsedArguments ParseArguments(const std::vector<std::string>& args) {
  ParsedArguments parsed;
  CliOptions& options = parsed.options;
  CLI::App app("kelvane-cli");
  app.set_help_flag();  // our own usage text, below
  app.allow_windows_style_options(false);
  std::string mode(kModes[0].cliWord);
  std::string output;
  std::string extension;
  std::string lineBreaks = "crlf";
  std::string encoding = "bytes";
  int jobs = 1;
  app.add_option("-m,--mode", mode);
  app.add_option("-o,--output", output);
  app.add_option("--ext", extension);
  app.add_option("--line-break", lineBreaks);
  app.add_option("--encoding", encoding);
  app.add_option("-j,--jobs", jobs);
  app.add_flag("-n,--dry-run", options.dryRun);
  app.add_flag("--skip-binary", options.skipBinary);
  app.add_flag("--keep-folders", options.keepFolders);
  app.add_flag("-k,--keep-date", options.keepDate);
  app.add_flag("--in-place", options.inPlace);
  app.add_flag("-q,--quiet", options.quiet);
  app.add_flag("-h,--help", options.help);
  app.add_flag("-V,--version", options.version);
  app.add_option("FILE", options.arguments);
  // CLI11 wants the program's name first, and takes the arguments from the back.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& error) {
    parsed.problem = error.what();
    return parsed;
  }
  if (options.help || options.version) return parsed;
  const std::optional<RemovalMode> chosen = ModeFromWord(mode);
  if (!chosen) {
    parsed.problem = "--mode must be one of " + ModeWords(", ");
    return parsed;
  }
  options.mode = *chosen;
  // Paths take the system's own separators, so that "C:/in/a.txt" works on Windows too.
  if (app.count("-o") > 0) options.outputFolder = NativeSeparators(output);
  for (std::string& argument : options.arguments) argument = NativeSeparators(argument);
  if (app.count("--ext") > 0) options.extension = extension;
  if (lineBreaks != "crlf" && lineBreaks != "any") {
    parsed.problem = "--line-break must be crlf or any";
    return parsed;
  }
  options.lineBreaks = lineBreaks == "any" ? LineBreaks::kAny : LineBreaks::kCrLf;
  if (encoding != "bytes" && encoding != "auto") {
    parsed.problem = "--encoding must be bytes or auto";
    return parsed;
  }
  options.encoding = encoding == "auto" ? TextEncoding::kAuto : TextEncoding::kBytes;
  if (jobs < 0) {
    parsed.problem = "--jobs must be 0 or more";
    return parsed;
  }
  options.jobs =
      jobs == 0 ? std::max(1u, std::thread::hardware_concurrency()) : static_cast<unsigned>(jobs);
  if (options.inPlace && (options.outputFolder || options.keepFolders)) {
    parsed.problem = std::string("--in-place writes each output over its own input, so ") +
                     (options.outputFolder ? "--output" : "--keep-folders") +
                     " cannot be given with it";
    return parsed;
  }
  int standardInputs = 0;
  for (const std::string& argument : options.arguments) standardInputs += argument == "-";
  if (standardInputs > 1) {
    parsed.problem = "standard input (-) can be read only once";
    return parsed;
  }
  return parsed;
}

int RunCli(const std::vector<std::string>& args, const CliStreams& streams) {
  const ParsedArguments parsed = ParseArguments(args);
  if (!parsed.problem.empty()) return UsageError(streams, parsed.problem);
  CliOptions options = parsed.options;
  if (options.help) {
    Print(streams.out, Usage());
    return 0;
  }
  if (options.version) {
    Print(streams.out, std::string("kelvane-cli ") + build::kVersion + "\n");
    return 0;
  }

  // As the filters do: no FILE means standard input, unless that is a terminal, where
  // nobody meant to type the text.
  if (options.arguments.empty()) {
    if (streams.inIsTerminal) {
      Print(streams.err, Usage());
      return 2;
    }
    options.arguments.push_back("-");
  }
  const bool namesFiles = std::any_of(options.arguments.begin(), options.arguments.end(),
                                      [](const std::string& argument) { return argument != "-"; });
  if (namesFiles && !options.outputFolder && !options.dryRun && !options.inPlace) {
    Print(streams.err,
          "kelvane-cli: no output folder: give --output DIR, the folder to write the results "
          "into, or --in-place\nTry 'kelvane-cli --help'.\n");
    return 2;
  }

  ProgressLine progress(streams, options.quiet);
  TerminalReporter reporter(streams, progress);
  const std::vector<RunInput> inputs =
      ExpandArguments(options, reporter, platform::NativeFileSystem());

  RunOptions run;
  run.removal = {options.mode, options.lineBreaks, options.encoding, options.keepDate};
  run.inPlace = options.inPlace;
  run.outputFolder = options.outputFolder;
  run.dryRun = options.dryRun;
  run.skipBinary = options.skipBinary;
  run.keepFolders = options.keepFolders;
  run.jobs = options.jobs;
  // What the run reads and writes besides files must be there.
  const bool filters = std::any_of(inputs.begin(), inputs.end(),
                                   [](const RunInput& input) { return input.standardInput; });
  if (!inputs.empty() && filters && streams.inputClosed) {
    Print(streams.err, "kelvane-cli: -: standard input is closed, so there is nothing to read\n");
    return 2;
  }
  if (!inputs.empty() && (filters || options.dryRun) && streams.outputClosed) {
    Print(streams.err, std::string("kelvane-cli: standard output is closed, so the ") +
                           (options.dryRun ? "report" : "text") + " would be lost\n");
    return 2;
  }
  if (filters && !options.dryRun && platform::InputIsOutput()) {
    // It would read its own output without end.
    Print(streams.err, "kelvane-cli: -: input file is output file\n");
    return 1;
  }
  StandardOutput standardOutput(streams.out);
  TerminalObserver observer(streams, progress, reporter, standardOutput, run.removal.mode,
                            options.dryRun, options.quiet);
  RunBatch(inputs, run, observer, standardOutput);
  return observer.ExitStatus();
}

}  // namespace kelvane
