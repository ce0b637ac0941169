#pragma once

namespace kelvane::platform {

// The code of one character in the system's single-byte code page: 0 to 255, 63 ("?") for a
// character the page cannot represent, and a negative number for one that takes two bytes
// in a double-byte page. Linux has no such page: Latin-1 stands for it. On Windows it is the
// ANSI code page, without best-fit mappings (an "é" never becomes an "e").
int SystemCodeOf(char32_t character);

}  // namespace kelvane::platform
