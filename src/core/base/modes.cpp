#include "base/modes.h"

#include <string>

#include "base/error_trap.h"

namespace kelvane {

void RequireValidMode(RemovalMode mode) {
  if (IsValidMode(mode)) return;
  // "1, 2, 3, unwrap and join": every word of the table
  std::string words;
  for (std::size_t i = 0; i < std::size(kModes); ++i) {
    // With five modes the words read "1, 2, 3, unwrap and join".
    if (i > 0) words += i + 1 == std::size(kModes) ? " and " : ", ";
    words += kModes[i].cliWord;
  }
  throw Failure("Removal mode " + std::to_string(ModeNumber(mode)) + " is not one of " + words +
                ".");
}

}  // namespace kelvane
