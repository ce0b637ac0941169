#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kelvane {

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
};

std::span<const CliOption> CliOptionTable();

// The usage, as --help prints it.
std::string Usage();

// The completion script for "bash", "zsh" or "fish"; empty for another shell.
std::string CompletionScript(std::string_view shell);

// "1|2|3", or with another separator.
std::string ModeWords(std::string_view separator);

}  // namespace kelvane
