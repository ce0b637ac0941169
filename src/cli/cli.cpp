#include "cli/cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "base/build_config.h"
#include "base/paths.h"
#include "batch/batch_run.h"
#include "cli/option_table.h"
#include "cli/stderr_reporter.h"
#include "cli/terminal_observer.h"
#include "filelist/drop.h"
#include "folders/folder_walk.h"
#include "platform/console.h"

namespace kelvane {
namespace {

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
// Names from firstListed on came from --files-from's list. A file the user named is opened
// through any link; one a folder or a list led to only through the user's own (or root's).
std::vector<RunInput> ExpandArguments(const CliOptions& options, std::vector<std::string> arguments,
                                      std::size_t firstListed, TerminalReporter& reporter,
                                      platform::FileSystem& fileSystem) {
  using Links = platform::InputFile::Links;
  TreeListingRules rules{options.extension ? "*." + *options.extension : "*.*", false, {}};
  // In place, the folders of version control hold what their tools alone may rewrite.
  if (options.inPlace) rules.passedOver = {".git", ".hg", ".svn"};
  // The output folder is not walked into where it lies inside a FOLDER: the next run would
  // take its outputs for inputs (and --keep-folders nest outputs of outputs in it).
  std::optional<platform::FileIdentity> output;
  if (options.outputFolder) {
    try {
      output = platform::StatPath(*options.outputFolder).identity;
    } catch (const Failure&) {
      // not there yet: nothing of it to leave out
    }
  }
  bool told = false;
  if (output) {
    rules.leaveOut = [&](const std::string& folder) {
      try {
        if (platform::StatPath(folder).identity != *output) return false;
      } catch (const Failure&) {
        return false;  // the walk finds out for itself
      }
      if (!std::exchange(told, true)) {
        reporter.ShowNote("kelvane-cli: " + DisplayText(WithoutFinalSeparators(folder)) +
                          ": left out: it is the output folder (--output), which lies inside a "
                          "FOLDER that is read");
      }
      return true;
    };
  }
  NoYield noYield;
  std::vector<RunInput> entries;
  entries.reserve(arguments.size());
  for (std::size_t at = 0; at < arguments.size(); ++at) {
    std::string& argument = arguments[at];
    const bool listed = at >= firstListed;
    if (argument == "-") {
      entries.push_back({std::move(argument), {}, true});
      continue;
    }
    if (!IsFolderPath(argument, fileSystem)) {
      entries.push_back(
          {std::move(argument), {}, false, listed ? Links::kOwnOnThePath : Links::kAny});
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
      entries.push_back({std::move(path), std::move(below), false,
                         listed ? Links::kOwnOnThePath : Links::kOwnAtTheEnd});
    }
  }
  return entries;
}

// Appends the names of a list (a file, "-" for standard input) to names: one per line, or
// each ending with a NUL. Empty lines are passed over; a last name without its end counts.
// A listed "-" is a file of that name, not standard input. Throws Failure for a list that
// cannot be a list of names, before anything is run: a device (/dev/zero would never end),
// a name longer than any path the system takes, or an empty name in a NUL-separated list
// (which find -print0 never writes: the list is not what it seems).
void ReadFileList(const std::string& list, bool nullSeparated, std::vector<std::string>& names) {
  platform::InputFile file =
      list == "-" ? platform::InputFile::StandardInput() : platform::InputFile::Open(list);
  if (file.State().kind == platform::FileKind::kDevice && !file.IsTerminal()) {
    throw Failure("Cannot read the list \"" + DisplayText(list) +
                  "\": it is a device, not a file or a pipe");
  }
  const char end = nullSeparated ? '\0' : '\n';
  std::vector<char> buffer(1 << 16);
  std::string name;
  std::size_t count = 0;
  const auto refuse = [&](const std::string& why) {
    throw Failure("The list \"" + DisplayText(list) + "\" is read no further: name " +
                  std::to_string(count + 1) + " " + why + ". Nothing was run.");
  };
  const auto take = [&](bool ended) {
#ifdef _WIN32
    // A list written on Windows ends its lines with CR LF, and no Windows name holds a CR.
    if (!nullSeparated && !name.empty() && name.back() == '\r') name.pop_back();
#endif
    if (name.empty()) {
      if (nullSeparated && ended) refuse("is empty (two NUL bytes in a row)");
      return;
    }
    if (name == "-") name = std::string(".") + kSeparator + "-";
    names.push_back(NativeSeparators(name));
    ++count;
    name.clear();
  };
  while (const std::size_t n = file.Read(buffer.data(), buffer.size())) {
    for (const char *at = buffer.data(), *stop = at + n; at < stop;) {
      const char* found = static_cast<const char*>(std::memchr(at, end, stop - at));
      name.append(at, found ? found : stop);
      if (name.size() > platform::kLongestPath) {
        refuse("is longer than any path the system takes (" +
               std::to_string(platform::kLongestPath) + " bytes)");
      }
      if (!found) break;
      take(true);
      at = found + 1;
    }
  }
  take(false);
}

}  // namespace

ParsedArguments ParseArguments(const std::vector<std::string>& args) {
  ParsedArguments parsed;
  CliOptions& options = parsed.options;
  CLI::App app("kelvane-cli");
  app.set_help_flag();  // our own usage text
  app.allow_windows_style_options(false);
  // Every option from the one table; nodes of a map stay where they are.
  std::map<std::string_view, std::string> values;
  std::map<std::string_view, bool> flags;
  for (const CliOption& option : CliOptionTable()) {
    std::string names(option.longName);
    if (!option.shortName.empty()) names = std::string(option.shortName) + "," + names;
    if (option.kind == ValueKind::kNone) {
      app.add_flag(names, flags[option.longName]);
    } else {
      app.add_option(names, values[option.longName]);
    }
  }
  app.add_option("FILE", options.arguments);
  // CLI11 wants the program's name first, and takes the arguments from the back.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& error) {
    parsed.problem = error.what();
    return parsed;
  }
  std::vector<std::string> arguments;
  for (const std::string& argument : options.arguments) {
    for (std::string& name : platform::ExpandWildcards(NativeSeparators(argument))) {
      arguments.push_back(std::move(name));
    }
  }
  options.arguments = std::move(arguments);
  const auto given = [&](const CliOption& option) -> std::optional<std::string> {
    if (app.count(std::string(option.longName)) == 0) return std::nullopt;
    return option.kind == ValueKind::kNone ? std::string() : values[option.longName];
  };
  // What answers alone (--help) is taken first: then nothing else is looked at.
  bool answer = false;
  for (const CliOption& option : CliOptionTable()) {
    if (!option.answersAlone) continue;
    const std::optional<std::string> value = given(option);
    if (!value) continue;
    answer = true;
    parsed.problem = option.take(value, options);
    if (!parsed.problem.empty()) return parsed;
  }
  if (answer) return parsed;
  for (const CliOption& option : CliOptionTable()) {
    if (option.answersAlone) continue;
    parsed.problem = option.take(given(option), options);
    if (!parsed.problem.empty()) return parsed;
  }
  // An option for one mode, given with another: that mode's options are named.
  for (const CliOption& option : CliOptionTable()) {
    if (option.forMode.empty() || !given(option)) continue;
    if (ModeFromWord(option.forMode) == options.mode) continue;
    std::vector<std::string_view> names;
    for (const CliOption& other : CliOptionTable()) {
      if (other.forMode == option.forMode) names.push_back(other.longName);
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i > 0) parsed.problem += i + 1 == names.size() ? " and " : ", ";
      parsed.problem += names[i];
    }
    parsed.problem += std::string(names.size() == 1 ? " is" : " are") + " for --mode " +
                      std::string(option.forMode);
    return parsed;
  }
  for (const CliOption& option : CliOptionTable()) {
    if (option.check == nullptr) continue;
    parsed.problem = option.check(options);
    if (!parsed.problem.empty()) return parsed;
  }
  return parsed;
}

int RunCli(const std::vector<std::string>& args, const CliStreams& streams) {
  const ParsedArguments parsed = ParseArguments(args);
  if (!parsed.problem.empty()) return UsageError(streams, parsed.problem);
  CliOptions options = parsed.options;
  if ((options.help || options.version || options.completion) && streams.outputClosed) {
    // What was asked for is the text itself: with nowhere to put it, that is a failure, as
    // the GNU tools' --help is.
    Print(streams.err, "kelvane-cli: write error: standard output is closed\n");
    return 2;
  }
  if (options.help) {
    Print(streams.out, Usage());
    return 0;
  }
  if (options.version) {
    Print(streams.out, std::string("kelvane-cli ") + build::kVersion + "\n");
    return 0;
  }

  if (options.completion) {
    Print(streams.out, CompletionScript(*options.completion));
    return 0;
  }
  const std::size_t firstListed = options.arguments.size();
  if (options.filesFrom) {
    if (options.filesFrom == "-" && streams.inputClosed) {
      Print(streams.err, "kelvane-cli: -: standard input is closed, so there is no list to read\n");
      return 2;
    }
    try {
      ReadFileList(*options.filesFrom, options.nullSeparated, options.arguments);
    } catch (const Failure& failure) {
      Print(streams.err, FailureLine(*options.filesFrom, failure.what()) + "\n");
      return 2;
    }
  } else if (options.arguments.empty()) {
    // As the filters do: no FILE means standard input, unless that is a terminal, where
    // nobody meant to type the text.
    if (streams.inIsTerminal) {
      Print(streams.err, Usage());
      return 2;
    }
    if (options.inPlace) {
      return UsageError(streams, "--in-place rewrites files where they are: give FILE or FOLDER");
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
  TerminalReporter reporter(streams, progress, options.verbose);
  std::vector<RunInput> inputs = ExpandArguments(options, std::move(options.arguments), firstListed,
                                                 reporter, platform::NativeFileSystem());

  RunOptions run;
  run.removal = {
      options.mode,
      options.lineBreaks.value_or(IsLoopMode(options.mode) ? LineBreaks::kCrLf : LineBreaks::kAny),
      options.encoding, options.keepDate, options.paragraphs};
  run.inPlace = options.inPlace;
  run.outputFolder = options.outputFolder;
  run.dryRun = options.dryRun;
  // Rewritten in place, a database or an index with a CR LF in it would be destroyed.
  run.skipBinary = options.skipBinary || (options.inPlace && !options.includeBinary);
  run.includeBinary = options.includeBinary;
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
                            options.dryRun, options.quiet, options.outputFolder.value_or(""),
                            options.check);
  RunBatch(std::move(inputs), run, observer, standardOutput);
  return observer.ExitStatus();
}

}  // namespace kelvane
