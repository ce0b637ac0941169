#include "rewrite/units.h"

#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kelvane {

bool Utf32MarkOf(std::string_view head) {
  return head.substr(0, 4) == std::string_view("\xff\xfe\0\0", 4) ||
         head.substr(0, 4) == std::string_view("\0\0\xfe\xff", 4);
}

std::optional<bool> Utf16MarkOf(std::string_view head) {
  if (head.size() < 2 || Utf32MarkOf(head)) return std::nullopt;
  if (head[0] == '\xff' && head[1] == '\xfe') return false;
  if (head[0] == '\xfe' && head[1] == '\xff') return true;
  return std::nullopt;
}

std::optional<Utf16Form> Utf16FormOf(std::string_view head) {
  if (const std::optional<bool> mark = Utf16MarkOf(head)) return Utf16Form{*mark, true};
  if (Utf32MarkOf(head)) return std::nullopt;
  // Without a mark: where the NUL bytes are. A unit's other byte beside a NUL must be a
  // character of text, and no unit may be 0.
  std::size_t zeros[2] = {0, 0};
  const std::size_t units = head.size() / 2;
  const auto textual = [](unsigned char c) {
    return c >= 0x20 || c == '\t' || c == '\n' || c == '\r' || c == '\f';
  };
  for (std::size_t i = 0; i < units; ++i) {
    const auto first = static_cast<unsigned char>(head[2 * i]);
    const auto second = static_cast<unsigned char>(head[2 * i + 1]);
    if (first == 0 && second == 0) return std::nullopt;
    if (first == 0 && !textual(second)) return std::nullopt;
    if (second == 0 && !textual(first)) return std::nullopt;
    zeros[0] += first == 0;
    zeros[1] += second == 0;
  }
  // A few units whose low byte is 0 (U+0100, U+0400) may stand among a text's letters.
  const auto byOne = [&](std::size_t many, std::size_t few) {
    return many >= 2 && few * 16 <= many;
  };
  if (byOne(zeros[1], zeros[0])) return Utf16Form{false, false};
  if (byOne(zeros[0], zeros[1])) return Utf16Form{true, false};
  return std::nullopt;
}

void ShadowOfUnits(const unsigned char* raw, std::size_t count, bool bigEndian, char* shadow) {
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen units at a time: each 16-bit lane compared with 13 and 10 whole, then the lanes
  // packed to bytes.
  const __m128i cr = _mm_set1_epi16(13);
  const __m128i lf = _mm_set1_epi16(10);
  const __m128i other = _mm_set1_epi16('a');
  const auto lanes = [&](const unsigned char* at) {
    __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    if (bigEndian) units = _mm_or_si128(_mm_slli_epi16(units, 8), _mm_srli_epi16(units, 8));
    const __m128i isCr = _mm_cmpeq_epi16(units, cr);
    const __m128i isLf = _mm_cmpeq_epi16(units, lf);
    const __m128i neither = _mm_andnot_si128(_mm_or_si128(isCr, isLf), other);
    return _mm_or_si128(_mm_or_si128(_mm_and_si128(isCr, cr), _mm_and_si128(isLf, lf)), neither);
  };
  for (; i + 16 <= count; i += 16) {
    const __m128i packed = _mm_packus_epi16(lanes(raw + 2 * i), lanes(raw + 2 * i + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(shadow + i), packed);
  }
#endif
  for (; i < count; ++i) {
    const unsigned unit =
        bigEndian ? (raw[2 * i] << 8 | raw[2 * i + 1]) : (raw[2 * i] | raw[2 * i + 1] << 8);
    shadow[i] = unit == 13 ? '\r' : unit == 10 ? '\n' : 'a';
  }
}

}  // namespace kelvane
