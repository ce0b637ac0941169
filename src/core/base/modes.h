#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kelvane {

// How line breaks are rewritten. The values are those of the mode buttons.
enum class RemovalMode : std::int16_t {
  kCollapseBreaks = 1,  // every run of line breaks becomes one (blank lines go)
  kRemoveBreaks = 2,    // every line break goes
  kBreaksToSpaces = 3,  // every line break becomes one space
};

// Everything a mode is known by, in one place: adding a mode is one entry here, one
// rewriter in engine/line_breaks.cpp, and the cases the compiler then asks for.
struct ModeDescription {
  RemovalMode mode;
  // The mode button's design name, which is also its settings key, and the key's value
  // when it was never saved ("1" for the button chosen at the first start).
  std::string_view button;
  std::string_view settingDefault;
  std::string_view caption;  // the mode button's
  std::string_view cliWord;  // kelvane-cli --mode WORD
  std::string_view verb;     // what it does to the line breaks it changes, for the dry run
  // The window's numbered steps for it: Start Removing's test of its button and its run,
  // and start-up's restoring of the button.
  int testStep;
  int runStep;
  int restoreStep;
};

inline constexpr ModeDescription kModes[] = {
    {RemovalMode::kCollapseBreaks, "Option1", "1",
     "Replace all double line breaks with one line break (remove blank lines)", "1", "removed", 118,
     120, 134},
    {RemovalMode::kRemoveBreaks, "Option2", "0", "Replace all line breaks with nothing", "2",
     "removed", 122, 124, 136},
    {RemovalMode::kBreaksToSpaces, "Option3", "0", "Replace all line breaks with a single space",
     "3", "replaced", 126, 128, 138},
};

// The value of a mode, 1 to 3: its place in kModes, counted from 1.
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

// The mode kelvane-cli's --mode word names, if any.
constexpr std::optional<RemovalMode> ModeFromWord(std::string_view word) {
  for (const ModeDescription& described : kModes) {
    if (described.cliWord == word) return described.mode;
  }
  return std::nullopt;
}

// Throws Failure for a value that is no mode.
void RequireValidMode(RemovalMode mode);

}  // namespace kelvane
