#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kelvane {

// How line breaks are rewritten. The values of the first three are those of the window's
// mode buttons.
enum class RemovalMode : std::int16_t {
  kCollapseBreaks = 1,  // every run of line breaks becomes one (blank lines go)
  kRemoveBreaks = 2,    // every line break goes
  kBreaksToSpaces = 3,  // every line break becomes one space
  kUnwrap = 4,          // the lines of each paragraph joined, the paragraphs kept
  kJoin = 5,            // every line joined into one
};

// Everything the engine and kelvane-cli know a mode by, in one place: adding a mode is one
// entry here, one rewriting in rewrite/, and the cases the compiler then asks for. The
// window's buttons are a table of their own (kModeButtons): a mode needs no button.
struct ModeDescription {
  RemovalMode mode;
  std::string_view caption;  // what it does, in the window's words where it has a button
  std::string_view cliWord;  // kelvane-cli --mode WORD (its number is taken too)
  std::string_view verb;     // what it does to the line breaks it changes, for the dry run
  // A mode of the removal loop: it acts only on a text with a double line break (CR LF CR LF
  // by default), and an empty file reads as the words "empty file". The others rewrite lines.
  bool loop;
};

inline constexpr ModeDescription kModes[] = {
    {RemovalMode::kCollapseBreaks,
     "Replace all double line breaks with one line break (remove blank lines)", "1", "removed",
     true},
    {RemovalMode::kRemoveBreaks, "Replace all line breaks with nothing", "2", "removed", true},
    {RemovalMode::kBreaksToSpaces, "Replace all line breaks with a single space", "3", "replaced",
     true},
    {RemovalMode::kUnwrap, "Join the lines of each paragraph, keep the paragraphs", "unwrap",
     "joined", false},
    {RemovalMode::kJoin, "Join every line into one", "join", "joined", false},
};

// The window's mode buttons, in their order: each chooses a mode.
struct ModeButton {
  RemovalMode mode;
  // The button's design name, which is also its settings key, and the key's value when it
  // was never saved ("1" for the button chosen at the first start).
  std::string_view button;
  std::string_view settingDefault;
  // The window's numbered steps for it: Start Removing's test of its button and its run,
  // and start-up's restoring of the button.
  int testStep;
  int runStep;
  int restoreStep;
};

inline constexpr ModeButton kModeButtons[] = {
    {RemovalMode::kCollapseBreaks, "Option1", "1", 118, 120, 134},
    {RemovalMode::kRemoveBreaks, "Option2", "0", 122, 124, 136},
    {RemovalMode::kBreaksToSpaces, "Option3", "0", 126, 128, 138},
};

// The value of a mode: its number (kelvane-cli's word for it, the window's button's value).
constexpr int ModeNumber(RemovalMode mode) { return static_cast<int>(mode); }

constexpr bool IsValidMode(RemovalMode mode) {
  for (const ModeDescription& described : kModes) {
    if (described.mode == mode) return true;
  }
  return false;
}

// The description of a valid mode.
constexpr const ModeDescription& Describe(RemovalMode mode) {
  for (const ModeDescription& described : kModes) {
    if (described.mode == mode) return described;
  }
  return kModes[0];
}

// Whether mode is one of the removal loop's (ModeDescription::loop).
constexpr bool IsLoopMode(RemovalMode mode) { return Describe(mode).loop; }

// The mode kelvane-cli's --mode word names, or its number, if any.
constexpr std::optional<RemovalMode> ModeFromWord(std::string_view word) {
  for (const ModeDescription& described : kModes) {
    if (described.cliWord == word) return described.mode;
    const int number = ModeNumber(described.mode);
    if (word.size() == 1 && word[0] == static_cast<char>('0' + number)) return described.mode;
  }
  return std::nullopt;
}

// Throws Failure for a value that is no mode.
void RequireValidMode(RemovalMode mode);

}  // namespace kelvane
