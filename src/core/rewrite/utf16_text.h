#pragma once

// A UTF-16 text read as UTF-8, and UTF-8 written back as UTF-16, for the modes that rewrite
// lines: their rules look at characters, and they read them from UTF-8. A surrogate without
// its pair travels as its three-byte form (which is not UTF-8, so such a text has ASCII
// letters only) and comes back as it was; the byte-order mark (where there is one) is not
// read and is written back first; a last odd byte is not read and is written back last. So a text
// the rules leave alone comes back byte for byte.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "rewrite/breaks/line_breaks.h"
#include "rewrite/units.h"

namespace kelvane {

// Appends the UTF-8 form of code (below 0x110000; a surrogate gets its three-byte form).
void AppendUtf8(char32_t code, std::string& out);

// The UTF-8 of the units of a UTF-16 text, fed as bytes in pieces in a byte order.
class Utf16Decoder {
 public:
  explicit Utf16Decoder(bool bigEndian) : bigEndian_(bigEndian) {}
  void Feed(const char* bytes, std::size_t size, std::string& out);
  // At the text's end: a surrogate still waiting for its pair goes out alone, and an odd
  // byte is told.
  std::optional<char> Finish(std::string& out);

 private:
  void Unit(std::uint16_t unit, std::string& out);
  bool bigEndian_;
  std::optional<char> half_;           // the first byte of a unit cut by a piece's end
  std::optional<std::uint16_t> high_;  // a high surrogate waiting for its low one
};

// Writes UTF-8 (and the three-byte forms of lone surrogates) onto inner as UTF-16 units of a
// form, its mark first where it has one. A byte that starts no such form (from --join-with's \xHH)
// is written as the unit of its value.
class Utf8AsUtf16 final : public ByteWriter {
 public:
  Utf8AsUtf16(ByteWriter& inner, Utf16Form form);
  void WriteBytes(const char* data, std::size_t size) override;
  // Writes what is left of a cut form, then the text's last odd byte.
  void Finish(std::optional<char> oddByte);

 private:
  void Byte(unsigned char b);
  void Code(char32_t code);
  void Unit(std::uint16_t unit);
  void Loose();  // the bytes of a form cut short, each as a unit

  ByteWriter& inner_;
  bool bigEndian_;
  std::string out_;
  unsigned char form_[4] = {};
  int have_ = 0;
  int need_ = 0;
};

}  // namespace kelvane
