#pragma once

// Texts of 16-bit units. With its encoding left to detection, a UTF-16 text (by its mark, FF
// FE little-endian or FE FF big-endian, or by its NUL bytes) is read as units: the loop's
// modes rewrite a shadow of one byte per unit (CR and LF as themselves, every other unit as
// another byte; ShadowOfUnits in simd/scan.h) and the output buffer writes the units each
// shadow byte stands for, so CR and LF are the units 13 and 10, a mode-3 space is the unit 32,
// and the mark and the encoding come through as they were; the modes of lines read its
// characters (utf16_text.h). A last odd byte is kept as it is. The session does both.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

// How a text's bytes are taken: as bytes (the window's rule), or as UTF-16 when it starts
// with a byte-order mark.
enum class TextEncoding { kBytes, kAuto };

// The byte order of the UTF-16 mark a text's first bytes hold: true for big-endian,
// nothing for a text without the mark (or with a UTF-32 mark, which starts as one).
std::optional<bool> Utf16MarkOf(std::string_view head);

// Whether a text's first bytes are a UTF-32 byte-order mark (FF FE 00 00, 00 00 FE FF).
bool Utf32MarkOf(std::string_view head);

// How a text read as UTF-16 is: its byte order, and whether it starts with the mark.
struct Utf16Form {
  bool bigEndian = false;
  bool marked = true;
  bool operator==(const Utf16Form&) const = default;
};

// How much of a text's start tells whether it is UTF-16.
inline constexpr std::size_t kEncodingHead = 4096;

// Whether a text is UTF-16, from its first bytes (up to kEncodingHead of them): by its mark,
// or, without one, by its NUL bytes, the high bytes of its Latin letters, spaces and line
// breaks: all in one place of the two of a unit, each beside a character that is no control
// but TAB, CR, LF or FF, and no unit 0. Nothing for another text (a UTF-32 one among them).
std::optional<Utf16Form> Utf16FormOf(std::string_view head);

// The first bytes of a text (read from its start, which is then read again from the
// beginning), up to size of them.
template <class Text>
std::string HeadOf(Text& text, std::size_t size) {
  std::string head(size, '\0');
  std::size_t n = 0;
  while (n < size) {
    const std::size_t got = text.Read(head.data() + n, size - n);
    if (got == 0) break;
    n += got;
  }
  text.Rewind();
  head.resize(n);
  return head;
}

}  // namespace kelvane
