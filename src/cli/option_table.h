#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
  // CR LF for the removal loop's modes, any for those that rewrite lines, unless given.
  std::optional<LineBreaks> lineBreaks;
  TextEncoding encoding = TextEncoding::kBytes;
  ParagraphOptions paragraphs;  // unwrap's and join's rules
  bool dryRun = false;
  bool check = false;  // a dry run that names only the files that would change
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

// What an option's value is, for the shells' completions.
enum class ValueKind {
  kNone,    // a flag
  kWords,   // one of the words listed
  kFolder,  // a folder's path
  kFile,    // a file's path ("-" for standard input)
  kText,    // anything; nothing to offer
};

// One option of kelvane-cli. The parser, --help (and the man page made from it) and the
// shells' completions are all made from this table, so none of them can leave one out.
struct CliOption {
  std::string_view shortName;  // "-m", or empty
  std::string_view longName;   // "--mode"
  std::string_view value;      // the value's name in the usage ("DIR"), empty for a flag
  ValueKind kind;
  std::string_view words;    // kWords: the values offered, separated by spaces
  std::string_view summary;  // one line for the completion menus
  std::string_view help;     // the usage's text, lines separated by "\n"
  bool beyondWindow;         // listed under "Beyond the window:"
  // Takes the option into options: its value, or for a flag "" when it was given; nullopt
  // when it was not. Returns what is wrong with the value, or nothing.
  std::string (*take)(const std::optional<std::string>& value, CliOptions& options);
  // Once every option is taken: what is wrong with it beside the others, or nothing. Null
  // where nothing can be.
  std::string (*check)(const CliOptions& options) = nullptr;
  // It asks for a text instead of a run (--help): taken first, and then nothing else is.
  bool answersAlone = false;
  // The --mode word of the only mode it is for (unwrap's rules, join's string), or empty: given
  // with another mode, the options of that mode are named.
  std::string_view forMode = {};
};

std::span<const CliOption> CliOptionTable();

// The usage, as --help prints it.
std::string Usage();

// The completion script for "bash", "zsh" or "fish"; empty for another shell.
std::string CompletionScript(std::string_view shell);

// The table's --mode words with separator between ("1|2|3|unwrap|join").
std::string ModeWords(std::string_view separator);

}  // namespace kelvane
