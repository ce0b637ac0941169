#pragma once

#include <string>
#include <string_view>

namespace kelvane {

#ifdef _WIN32
inline constexpr char kSeparator = '\\';
#else
inline constexpr char kSeparator = '/';
#endif

// The path with the separators the system writes: on Windows every "/" becomes "\", which
// the system takes as the same; elsewhere the path as it is.
std::string NativeSeparators(std::string_view path);

// The text after the last separator (on Windows "/" counts as one too); all of path when it holds
// none; empty for a path ending in a separator.
std::string FileNameOf(std::string_view path, char separator = kSeparator);

// Collapses doubled separators (on Windows after turning "/" into "\"), left to right without
// overlap (three become two, four become two). With "\" a leading run becomes exactly two, as a
// network path begins; with "/" a leading run becomes one.
std::string NormalizePath(std::string_view path, char separator = kSeparator);

// The UTF-8 character at text[at]: its code point and its length in bytes (1 to 4), or
// length 0 where the bytes there are no whole, well-formed character (a lone or cut byte, an
// overlong form, a surrogate).
struct Utf8Character {
  char32_t code = 0;
  int length = 0;
};
Utf8Character Utf8CharacterAt(std::string_view text, std::size_t at);

// Appends the UTF-8 bytes of code.
void AppendUtf8(std::string& text, char32_t code);

// A text as it is safe to show on a terminal or in a message: control characters, the
// controls of writing direction, and bytes that are not UTF-8, become escapes ("\e", "\t",
// "\n", "\r", "\x07", "\xc2\x9b", "\xe2\x80\xae"), so a crafted file name cannot move a
// terminal's cursor, retitle it, fake lines or show its letters in another order. The file
// itself keeps its name.
std::string DisplayText(std::string_view text);

}  // namespace kelvane
