#pragma once

#include <cstddef>
#include <string_view>

namespace kelvane {

// True when the name holds a character the folder walk refuses: in the system's single-byte
// code page (platform/code_page.h) a code below 32 (a double-byte character's negative code
// among them), from 127 to 159, or 63 ("?"), which is also what a character outside the
// code page becomes. Names are UTF-8 bytes; a byte sequence that is
// not UTF-8 cannot be converted either and counts as 63. An empty name gives false.
bool HasUnsafeNameChar(std::string_view name);

// Windows wildcard rules: letters compare without regard to case, "*" stands for any run
// of characters, "?" for exactly one, and a pattern ending in ".*" also matches a name
// without that last dot and extension, so "*.*" matches every name.
bool MatchesWildcard(std::string_view name, std::string_view pattern);

// The number of characters in a UTF-8 text, as the length limits count them; a byte that
// does not belong to a character counts as one.
std::size_t CharacterCount(std::string_view text);

}  // namespace kelvane
