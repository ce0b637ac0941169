/*
 * Turns UTF-16 bytes into UTF-8 and back, one unit or byte at a time, so that pieces may be cut
 * anywhere. Each direction keeps what a piece leaves unfinished: the decoder half a unit and a
 * high surrogate, the writer the first bytes of a UTF-8 form. Both therefore need their Finish
 * once the last piece is in, or that remainder is lost. Lone surrogates pass through as three-byte
 * forms, which is what lets them return as the same unit.
 */
#include "rewrite/utf16_text.h"

#include <utility>

namespace kelvane {

void AppendUtf8(char32_t code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

namespace {

bool IsHigh(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLow(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

void Utf16Decoder::Feed(const char* bytes, std::size_t size, std::string& out) {
  std::size_t i = 0;
  // A half unit is completed before the rest, which shifts the pairing by one byte; an empty piece
  // leaves it waiting.
  if (half_ && size > 0) {
    const char pair[2] = {*half_, bytes[0]};
    half_.reset();
    i = 1;
    const auto a = static_cast<unsigned char>(pair[0]);
    const auto b = static_cast<unsigned char>(pair[1]);
    Unit(static_cast<std::uint16_t>(bigEndian_ ? a << 8 | b : b << 8 | a), out);
  }
  for (; i + 1 < size; i += 2) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    Unit(static_cast<std::uint16_t>(bigEndian_ ? a << 8 | b : b << 8 | a), out);
  }
  if (i < size) half_ = bytes[i];
}

std::optional<char> Utf16Decoder::Finish(std::string& out) {
  if (high_) AppendUtf8(*high_, out);
  high_.reset();
  return std::exchange(half_, std::nullopt);
}

void Utf16Decoder::Unit(std::uint16_t unit, std::string& out) {
  if (high_) {
    const char32_t high = *high_;
    high_.reset();
    if (IsLow(unit)) {
      // For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      AppendUtf8(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00), out);
      return;
    }
    // The waiting surrogate goes out alone, and this unit is then judged afresh, since it may
    // itself be a high one.
    AppendUtf8(high, out);
  }
  if (IsHigh(unit)) {
    high_ = unit;
    return;
  }
  AppendUtf8(unit, out);
}

Utf8AsUtf16::Utf8AsUtf16(ByteWriter& inner, Utf16Form form)
    : inner_(inner), bigEndian_(form.bigEndian) {
  // The mark only enters out_ here; it reaches inner with the first WriteBytes, or with Finish
  // when the text is empty.
  if (form.marked) Unit(0xFEFF);
}

void Utf8AsUtf16::WriteBytes(const char* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) Byte(static_cast<unsigned char>(data[i]));
  inner_.WriteBytes(out_.data(), out_.size());
  out_.clear();
}

void Utf8AsUtf16::Finish(std::optional<char> oddByte) {
  Loose();
  if (oddByte) out_ += *oddByte;
  inner_.WriteBytes(out_.data(), out_.size());
  out_.clear();
}

void Utf8AsUtf16::Byte(unsigned char b) {
  if (need_ > 0) {
    if ((b & 0xC0) == 0x80) {
      form_[have_++] = b;
      if (have_ < need_) return;
      char32_t code = form_[0] & (need_ == 2 ? 0x1Fu : need_ == 3 ? 0x0Fu : 0x07u);
      for (int k = 1; k < need_; ++k) code = code << 6 | (form_[k] & 0x3Fu);
      have_ = need_ = 0;
      Code(code);
      return;
    }
    // A form broken off gives its bytes as units, then b starts anew: E9 61 becomes the units 00E9
    // and 0061.
    Loose();
  }
  need_ = b >= 0xC0 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF7 ? 4 : 0;
  if (b < 0x80 || need_ == 0) {
    need_ = 0;
    Unit(b);
    return;
  }
  form_[0] = b;
  have_ = 1;
}

void Utf8AsUtf16::Code(char32_t code) {
  if (code >= 0x10000 && code < 0x110000) {
    Unit(static_cast<std::uint16_t>(0xD800 + ((code - 0x10000) >> 10)));
    Unit(static_cast<std::uint16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
  } else if (code < 0x10000) {
    Unit(static_cast<std::uint16_t>(code));
  } else {
    // Past the last code point: not text the reading made; each byte as itself.
    for (int k = 0; k < 4; ++k) Unit(form_[k]);
  }
}

void Utf8AsUtf16::Unit(std::uint16_t unit) {
  const char high = static_cast<char>(unit >> 8);
  const char low = static_cast<char>(unit & 0xFF);
  out_ += bigEndian_ ? high : low;
  out_ += bigEndian_ ? low : high;
}

void Utf8AsUtf16::Loose() {
  for (int k = 0; k < have_; ++k) Unit(form_[k]);
  have_ = need_ = 0;
}

}  // namespace kelvane
