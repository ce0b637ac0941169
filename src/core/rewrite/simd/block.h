#pragma once

// Sixteen bytes looked at together: the one type every scan of the rewrite layer is written
// over (simd/scan.h), with a version for SSE2 (x86-64, and WebAssembly SIMD through
// emscripten's SSE2 headers), one for NEON (ARM) and a plain one for any other processor.
// A comparison gives a Block whose bytes are all ones where it holds and zero elsewhere.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__) && !defined(KELVANE_SCALAR_BLOCKS)
#define KELVANE_BLOCKS_SSE2 1
#include <emmintrin.h>
#elif (defined(__ARM_NEON) || defined(__aarch64__)) && !defined(KELVANE_SCALAR_BLOCKS)
#define KELVANE_BLOCKS_NEON 1
#include <arm_neon.h>
#endif

namespace kelvane::simd {

inline constexpr std::size_t kBlock = 16;

#if defined(KELVANE_BLOCKS_SSE2)

struct Block {
  __m128i v;
};
inline Block Load(const void* p) { return {_mm_loadu_si128(static_cast<const __m128i*>(p))}; }
inline void Store(void* p, Block b) { _mm_storeu_si128(static_cast<__m128i*>(p), b.v); }
inline Block Equal(Block b, char c) { return {_mm_cmpeq_epi8(b.v, _mm_set1_epi8(c))}; }
inline Block Equal(Block a, Block b) { return {_mm_cmpeq_epi8(a.v, b.v)}; }
// Bytes from lo to hi, both ASCII: as signed bytes, every byte from 0x80 up is below both.
inline Block AsciiBetween(Block b, char lo, char hi) {
  return {_mm_and_si128(_mm_cmpgt_epi8(b.v, _mm_set1_epi8(static_cast<char>(lo - 1))),
                        _mm_cmplt_epi8(b.v, _mm_set1_epi8(static_cast<char>(hi + 1))))};
}
inline Block NotAscii(Block b) { return {_mm_cmplt_epi8(b.v, _mm_setzero_si128())}; }
inline Block operator|(Block a, Block b) { return {_mm_or_si128(a.v, b.v)}; }
inline Block operator&(Block a, Block b) { return {_mm_and_si128(a.v, b.v)}; }
// a with the bytes where mask holds cleared.
inline Block Clear(Block a, Block mask) { return {_mm_andnot_si128(mask.v, a.v)}; }
inline Block Not(Block a) { return {_mm_xor_si128(a.v, _mm_set1_epi8(-1))}; }
// Whether any byte holds, or every one; where the first byte that holds (one does), or the
// first that does not (one does not), is.
inline unsigned Bits(Block b) { return static_cast<unsigned>(_mm_movemask_epi8(b.v)); }
inline bool AnySet(Block b) { return Bits(b) != 0; }
inline bool AllSet(Block b) { return Bits(b) == 0xFFFF; }
inline std::size_t FirstSet(Block b) { return static_cast<std::size_t>(__builtin_ctz(Bits(b))); }
inline std::size_t FirstUnset(Block b) { return static_cast<std::size_t>(__builtin_ctz(~Bits(b))); }
// As eight 16-bit units: each unit's two bytes swapped, each unit compared with a value,
// every unit set to a value, and two blocks of units narrowed to one of bytes (each unit
// above 255 becoming 255).
inline Block SwapUnitBytes(Block b) {
  return {_mm_or_si128(_mm_slli_epi16(b.v, 8), _mm_srli_epi16(b.v, 8))};
}
inline Block EqualUnits(Block b, std::uint16_t unit) {
  return {_mm_cmpeq_epi16(b.v, _mm_set1_epi16(static_cast<short>(unit)))};
}
inline Block Units(std::uint16_t unit) { return {_mm_set1_epi16(static_cast<short>(unit))}; }
inline Block NarrowUnits(Block low, Block high) { return {_mm_packus_epi16(low.v, high.v)}; }

#elif defined(KELVANE_BLOCKS_NEON)

struct Block {
  uint8x16_t v;
};
inline Block Load(const void* p) { return {vld1q_u8(static_cast<const std::uint8_t*>(p))}; }
inline void Store(void* p, Block b) { vst1q_u8(static_cast<std::uint8_t*>(p), b.v); }
inline Block Equal(Block b, char c) {
  return {vceqq_u8(b.v, vdupq_n_u8(static_cast<std::uint8_t>(c)))};
}
inline Block Equal(Block a, Block b) { return {vceqq_u8(a.v, b.v)}; }
inline Block AsciiBetween(Block b, char lo, char hi) {
  return {vandq_u8(vcgeq_u8(b.v, vdupq_n_u8(static_cast<std::uint8_t>(lo))),
                   vcleq_u8(b.v, vdupq_n_u8(static_cast<std::uint8_t>(hi))))};
}
inline Block NotAscii(Block b) { return {vcgeq_u8(b.v, vdupq_n_u8(0x80))}; }
inline Block operator|(Block a, Block b) { return {vorrq_u8(a.v, b.v)}; }
inline Block operator&(Block a, Block b) { return {vandq_u8(a.v, b.v)}; }
inline Block Clear(Block a, Block mask) { return {vbicq_u8(a.v, mask.v)}; }
inline Block Not(Block a) { return {vmvnq_u8(a.v)}; }
inline bool AnySet(Block b) { return vmaxvq_u8(b.v) != 0; }
inline bool AllSet(Block b) { return vminvq_u8(b.v) == 0xFF; }
inline std::size_t FirstSet(Block b) {
  // Four bits a byte, in order: the narrowing shift keeps the middle of each 16-bit lane.
  const std::uint64_t bits =
      vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(b.v), 4)), 0);
  return static_cast<std::size_t>(__builtin_ctzll(bits)) / 4;
}
inline std::size_t FirstUnset(Block b) { return FirstSet(Not(b)); }
inline Block SwapUnitBytes(Block b) { return {vrev16q_u8(b.v)}; }
inline Block EqualUnits(Block b, std::uint16_t unit) {
  return {vreinterpretq_u8_u16(vceqq_u16(vreinterpretq_u16_u8(b.v), vdupq_n_u16(unit)))};
}
inline Block Units(std::uint16_t unit) { return {vreinterpretq_u8_u16(vdupq_n_u16(unit))}; }
inline Block NarrowUnits(Block low, Block high) {
  return {vcombine_u8(vqmovn_u16(vreinterpretq_u16_u8(low.v)),
                      vqmovn_u16(vreinterpretq_u16_u8(high.v)))};
}

#else

struct Block {
  std::uint8_t v[kBlock];
};
inline Block Load(const void* p) {
  Block b;
  std::memcpy(b.v, p, kBlock);
  return b;
}
inline void Store(void* p, Block b) { std::memcpy(p, b.v, kBlock); }
template <class Test>
inline Block EachByte(Block b, Test test) {
  Block r;
  for (std::size_t i = 0; i < kBlock; ++i) r.v[i] = test(b.v[i], i) ? 0xFF : 0;
  return r;
}
inline Block Equal(Block b, char c) {
  return EachByte(b,
                  [&](std::uint8_t x, std::size_t) { return x == static_cast<std::uint8_t>(c); });
}
inline Block Equal(Block a, Block b) {
  return EachByte(a, [&](std::uint8_t x, std::size_t i) { return x == b.v[i]; });
}
inline Block AsciiBetween(Block b, char lo, char hi) {
  return EachByte(b, [&](std::uint8_t x, std::size_t) {
    return x >= static_cast<std::uint8_t>(lo) && x <= static_cast<std::uint8_t>(hi);
  });
}
inline Block NotAscii(Block b) {
  return EachByte(b, [](std::uint8_t x, std::size_t) { return x >= 0x80; });
}
inline Block operator|(Block a, Block b) {
  for (std::size_t i = 0; i < kBlock; ++i) a.v[i] |= b.v[i];
  return a;
}
inline Block operator&(Block a, Block b) {
  for (std::size_t i = 0; i < kBlock; ++i) a.v[i] &= b.v[i];
  return a;
}
inline Block Clear(Block a, Block mask) {
  for (std::size_t i = 0; i < kBlock; ++i) a.v[i] &= static_cast<std::uint8_t>(~mask.v[i]);
  return a;
}
inline Block Not(Block a) {
  for (std::size_t i = 0; i < kBlock; ++i) a.v[i] = static_cast<std::uint8_t>(~a.v[i]);
  return a;
}
inline std::size_t FirstSet(Block b) {
  for (std::size_t i = 0; i < kBlock; ++i) {
    if (b.v[i] != 0) return i;
  }
  return kBlock;
}
inline std::size_t FirstUnset(Block b) { return FirstSet(Not(b)); }
inline bool AnySet(Block b) { return FirstSet(b) != kBlock; }
inline bool AllSet(Block b) { return FirstUnset(b) == kBlock; }
// The units as the processor's order keeps them in memory: the plain version reads them
// little-endian, as SSE2 and NEON do.
inline std::uint16_t UnitAt(const Block& b, std::size_t i) {
  return static_cast<std::uint16_t>(b.v[2 * i] | b.v[2 * i + 1] << 8);
}
inline void SetUnit(Block& b, std::size_t i, std::uint16_t unit) {
  b.v[2 * i] = static_cast<std::uint8_t>(unit);
  b.v[2 * i + 1] = static_cast<std::uint8_t>(unit >> 8);
}
inline Block SwapUnitBytes(Block b) {
  for (std::size_t i = 0; i < kBlock; i += 2) std::swap(b.v[i], b.v[i + 1]);
  return b;
}
inline Block EqualUnits(Block b, std::uint16_t unit) {
  Block r;
  for (std::size_t i = 0; i < kBlock / 2; ++i) SetUnit(r, i, UnitAt(b, i) == unit ? 0xFFFF : 0);
  return r;
}
inline Block Units(std::uint16_t unit) {
  Block r;
  for (std::size_t i = 0; i < kBlock / 2; ++i) SetUnit(r, i, unit);
  return r;
}
inline Block NarrowUnits(Block low, Block high) {
  Block r;
  for (std::size_t i = 0; i < kBlock / 2; ++i) {
    r.v[i] = static_cast<std::uint8_t>(UnitAt(low, i) > 255 ? 255 : UnitAt(low, i));
    r.v[kBlock / 2 + i] = static_cast<std::uint8_t>(UnitAt(high, i) > 255 ? 255 : UnitAt(high, i));
  }
  return r;
}

#endif

}  // namespace kelvane::simd
