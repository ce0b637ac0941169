#include "rewrite/units.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kelvane {

std::optional<bool> Utf16MarkOf(std::string_view head) {
  if (head.size() < 2) return std::nullopt;
  if (head[0] == '\xff' && head[1] == '\xfe') return false;
  if (head[0] == '\xfe' && head[1] == '\xff') return true;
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
