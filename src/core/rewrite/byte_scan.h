#pragma once

// Looking for line-break bytes, sixteen bytes at a time where the processor allows: what most
// of every rewriting's time goes to.

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "rewrite/output_buffer.h"

namespace kelvane {

// The first CR or LF in [p, end), or end.
inline const char* FindCrOrLf(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  while (end - p >= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int mask =
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)));
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < end && *p != '\r' && *p != '\n') ++p;
  return p;
}

// Puts [p, the first CR, or CR or LF with alsoLf) into out and returns where it stopped
// (end when there is none). Most of a text is copied here: bytes go to the output in the same
// walk that looks for the breaks, not in a search and then a copy.
template <bool alsoLf>
inline const char* PutUntilBreak(const char* p, const char* end, OutputBuffer& out) {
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
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    while (stop - p >= 16) {
      // The whole block is stored, then only the bytes before the break are taken.
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), block);
      __m128i hits = _mm_cmpeq_epi8(block, cr);
      if (alsoLf) hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, lf));
      const int mask = _mm_movemask_epi8(hits);
      if (mask != 0) {
        const int at = __builtin_ctz(static_cast<unsigned>(mask));
        out.Added(static_cast<std::size_t>(o + at - room));
        return p + at;
      }
      p += 16;
      o += 16;
    }
#endif
    while (p < stop && *p != '\r' && (!alsoLf || *p != '\n')) *o++ = *p++;
    out.Added(static_cast<std::size_t>(o - room));
    if (p < stop) return p;
  }
  return p;
}

// Where the first CR LF CR LF that lies whole in [p, end) begins, or nullptr.
inline const char* FindDoubleBreak(const char* p, const char* end) {
  if (end - p < 4) return nullptr;
  const char* const last = end - 4;  // the last place one can begin
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const auto at = [](const char* q) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
  };
  while (last - p >= 15) {
    const __m128i first = _mm_and_si128(_mm_cmpeq_epi8(at(p), cr), _mm_cmpeq_epi8(at(p + 1), lf));
    const __m128i second =
        _mm_and_si128(_mm_cmpeq_epi8(at(p + 2), cr), _mm_cmpeq_epi8(at(p + 3), lf));
    const int mask = _mm_movemask_epi8(_mm_and_si128(first, second));
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  for (; p <= last; ++p) {
    if (p[0] == '\r' && p[1] == '\n' && p[2] == '\r' && p[3] == '\n') return p;
  }
  return nullptr;
}

}  // namespace kelvane
