#pragma once

// Texts of 16-bit units. With its encoding left to detection, a text that starts with a
// UTF-16 byte-order mark (FF FE little-endian, FE FF big-endian) is read as units: the
// engine rewrites a shadow of one byte per unit (CR and LF as themselves, every other
// unit as another byte) and the output buffer writes the units each shadow byte stands for,
// so CR and LF are the units 13 and 10, a mode-3 space is the unit 32, and the mark and the
// encoding come through as they were. A last odd byte is kept as it is.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rewrite/line_breaks.h"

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

// The byte order of a text's UTF-16 mark, read from its start.
template <class Text>
std::optional<bool> Utf16Mark(Text& text) {
  return Utf16MarkOf(HeadOf(text, 4));
}

// The shadow of count units of raw bytes in a byte order: '\r' for the unit 13, '\n' for
// 10, and 'a' for every other unit.
void ShadowOfUnits(const unsigned char* raw, std::size_t count, bool bigEndian, char* shadow);

// A text as the engine reads it: its bytes, or the shadow of its units.
template <class Inner>
class UnitText {
 public:
  // order: the byte order of UTF-16 units (true for big-endian), or nothing for bytes.
  UnitText(Inner& inner, std::optional<bool> order) : inner_(inner), order_(order) {}

  bool units() const { return order_.has_value(); }
  Inner& inner() { return inner_; }

  std::size_t Read(char* piece, std::size_t size) {
    if (!order_) return inner_.Read(piece, size);
    raw_.resize(2 * size);
    rawSize_ = 0;
    if (carried_) {
      raw_[0] = carry_;
      rawSize_ = 1;
      carried_ = false;
    }
    bool end = false;
    while (rawSize_ < raw_.size()) {
      const std::size_t n = inner_.Read(raw_.data() + rawSize_, raw_.size() - rawSize_);
      if (n == 0) {
        end = true;
        break;
      }
      rawSize_ += n;
    }
    std::size_t count = rawSize_ / 2;
    if (rawSize_ % 2 != 0) {
      if (end) {
        ++count;  // the last odd byte, kept as it is
      } else {
        carry_ = raw_[--rawSize_];
        carried_ = true;
      }
    }
    const std::size_t whole = rawSize_ / 2;  // units with both bytes
    ShadowOfUnits(reinterpret_cast<const unsigned char*>(raw_.data()), whole, *order_, piece);
    if (count > whole) piece[whole] = 'a';  // the last odd byte
    return count;
  }

  void Rewind() {
    inner_.Rewind();
    carried_ = false;
  }

  std::int64_t Length() const { return order_ ? (inner_.Length() + 1) / 2 : inner_.Length(); }

  // The output is written as the units the last piece read stands for.
  void MapOutput(OutputBuffer& buffer, const char* piece, std::size_t count) {
    if (order_) buffer.MapUnits(piece, count, raw_.data(), rawSize_, *order_);
  }

 private:
  Inner& inner_;
  std::optional<bool> order_;
  std::vector<char> raw_;
  std::size_t rawSize_ = 0;
  char carry_ = 0;
  bool carried_ = false;
};

}  // namespace kelvane
