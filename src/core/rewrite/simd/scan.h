#pragma once

// The scans most of every rewriting's time goes to, each written once over the 16-byte Block
// (simd/block.h) and finished a byte at a time.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "rewrite/output_buffer.h"
#include "rewrite/simd/block.h"

namespace kelvane {

// The first CR or LF in [p, end), or end.
inline const char* FindCrOrLf(const char* p, const char* end) {
  using namespace simd;
  for (; end - p >= static_cast<std::ptrdiff_t>(kBlock); p += kBlock) {
    const Block b = Load(p);
    const Block hits = Equal(b, '\r') | Equal(b, '\n');
    if (AnySet(hits)) return p + FirstSet(hits);
  }
  while (p < end && *p != '\r' && *p != '\n') ++p;
  return p;
}

// Puts [p, the first CR, or CR or LF with alsoLf) into out and returns where it stopped
// (end when there is none). Most of a text is copied here: bytes go to the output in the same
// walk that looks for the breaks, not in a search and then a copy.
template <bool alsoLf>
inline const char* PutUntilBreak(const char* p, const char* end, OutputBuffer& out) {
  using namespace simd;
  if (!out.WritesBytes()) {
    const char* stop =
        alsoLf ? FindCrOrLf(p, end)
               : static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(end - p)));
    if (stop == nullptr) stop = end;
    out.Put(p, static_cast<std::size_t>(stop - p));
    return stop;
  }
  while (p < end) {
    std::size_t size = static_cast<std::size_t>(end - p);
    char* const room = out.Room(size);
    char* o = room;
    const char* const stop = p + size;
    for (; stop - p >= static_cast<std::ptrdiff_t>(kBlock); p += kBlock, o += kBlock) {
      // The whole block is stored, then only the bytes before the break are taken.
      const Block b = Load(p);
      Store(o, b);
      Block hits = Equal(b, '\r');
      if (alsoLf) hits = hits | Equal(b, '\n');
      if (AnySet(hits)) {
        const std::size_t at = FirstSet(hits);
        out.Added(static_cast<std::size_t>(o + at - room));
        return p + at;
      }
    }
    while (p < stop && *p != '\r' && (!alsoLf || *p != '\n')) *o++ = *p++;
    out.Added(static_cast<std::size_t>(o - room));
    if (p < stop) return p;
  }
  return p;
}

// Where the first CR LF CR LF that lies whole in [p, end) begins, or nullptr.
inline const char* FindDoubleBreak(const char* p, const char* end) {
  using namespace simd;
  if (end - p < 4) return nullptr;
  const char* const last = end - 4;  // the last place one can begin
  for (; last - p >= static_cast<std::ptrdiff_t>(kBlock - 1); p += kBlock) {
    const Block first = Equal(Load(p), '\r') & Equal(Load(p + 1), '\n');
    const Block second = Equal(Load(p + 2), '\r') & Equal(Load(p + 3), '\n');
    const Block both = first & second;
    if (AnySet(both)) return p + FirstSet(both);
  }
  for (; p <= last; ++p) {
    if (p[0] == '\r' && p[1] == '\n' && p[2] == '\r' && p[3] == '\n') return p;
  }
  return nullptr;
}

// Where the run of bytes equal to *p that begins at p ends (before end).
inline const char* RunEnd(const char* p, const char* end) {
  using namespace simd;
  const char c = *p;
  // Most runs are a single byte: a CR LF line break.
  if (p + 1 == end || p[1] != c) return p + 1;
  for (; end - p >= static_cast<std::ptrdiff_t>(kBlock); p += kBlock) {
    const Block same = Equal(Load(p), c);
    if (!AllSet(same)) return p + FirstUnset(same);
  }
  while (p < end && *p == c) ++p;
  return p;
}

// How many bytes text starts with that are printable ASCII (space to '~').
inline std::size_t PrintableRun(std::string_view text) {
  using namespace simd;
  std::size_t n = 0;
  for (; n + kBlock <= text.size(); n += kBlock) {
    const Block printable = AsciiBetween(Load(text.data() + n), ' ', '~');
    if (!AllSet(printable)) return n + FirstUnset(printable);
  }
  while (n < text.size()) {
    const auto b = static_cast<unsigned char>(text[n]);
    if (b < 0x20 || b > 0x7E) break;
    ++n;
  }
  return n;
}

// How many bytes text starts with that are ASCII but neither CR nor LF.
inline std::size_t AsciiInLineRun(std::string_view text) {
  using namespace simd;
  std::size_t n = 0;
  for (; n + kBlock <= text.size(); n += kBlock) {
    const Block b = Load(text.data() + n);
    const Block stops = NotAscii(b) | Equal(b, '\r') | Equal(b, '\n');
    if (AnySet(stops)) return n + FirstSet(stops);
  }
  while (n < text.size()) {
    const auto b = static_cast<unsigned char>(text[n]);
    if (b >= 0x80 || b == '\r' || b == '\n') break;
    ++n;
  }
  return n;
}

// The shadow of count UTF-16 units of raw bytes in a byte order: '\r' for the unit 13, '\n'
// for 10, and 'a' for every other unit.
inline void ShadowOfUnits(const unsigned char* raw, std::size_t count, bool bigEndian,
                          char* shadow) {
  using namespace simd;
  const auto shadowOf = [&](const unsigned char* at) {
    Block units = Load(at);
    if (bigEndian) units = SwapUnitBytes(units);
    const Block cr = EqualUnits(units, 13);
    const Block lf = EqualUnits(units, 10);
    return (cr & Units(13)) | (lf & Units(10)) | Clear(Units('a'), cr | lf);
  };
  std::size_t i = 0;
  for (; i + kBlock <= count; i += kBlock) {
    Store(shadow + i, NarrowUnits(shadowOf(raw + 2 * i), shadowOf(raw + 2 * i + kBlock)));
  }
  for (; i < count; ++i) {
    const unsigned unit =
        bigEndian ? (raw[2 * i] << 8 | raw[2 * i + 1]) : (raw[2 * i] | raw[2 * i + 1] << 8);
    shadow[i] = unit == 13 ? '\r' : unit == 10 ? '\n' : 'a';
  }
}

}  // namespace kelvane
