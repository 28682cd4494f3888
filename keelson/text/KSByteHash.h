// The string hash (KSHashCString) of 8-bit text that is all ASCII, written
// inline so that a hashed collection's look-up hashes a key's bytes with no
// call; KSHashCString answers the same and takes every other text.
#pragma once

#include <emmintrin.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace ks::bytehash {

// 257^j modulo 2^32, for j from 0 to 16.
inline constexpr std::array<uint32_t, 17> powersOf257 = [] {
  std::array<uint32_t, 17> p{};
  p[0] = 1;
  for (size_t j = 1; j < p.size(); j++) p[j] = p[j - 1] * 257u;
  return p;
}();

// The weights 257^(15-j) of the 16 bytes the byte hash reads, each split
// into a signed low half and the high half that makes up the rest, as the
// 16-bit multiply-add takes them: w = low + high * 2^16 modulo 2^32.
struct WeightHalves {
  alignas(16) int16_t low[16];
  alignas(16) int16_t high[16];
};
inline constexpr WeightHalves weightHalves = [] {
  WeightHalves h{};
  for (int j = 0; j < 16; j++) {
    uint32_t w = powersOf257[15 - j];
    auto low = static_cast<int16_t>(static_cast<uint16_t>(w));
    h.low[j] = low;
    h.high[j] = static_cast<int16_t>(static_cast<uint16_t>((w - static_cast<uint32_t>(int32_t(low))) >> 16));
  }
  return h;
}();

inline uint64_t load64(const char* p) {
  uint64_t v;
  memcpy(&v, p, 8);
  return v;
}
inline uint32_t load32(const char* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}

// The byte hash of bytes all below 0x80 (they widen to themselves), or
// false when a byte it reads is not. The at most 16 bytes read lie in two
// words as if right-aligned in 16 zeroed bytes, whose weights are then
// 257^15 down to 1 whatever the length; the products are summed with the
// baseline vector multiply-add. The words go to the vector register
// directly: built in memory, they would wait for their stores to forward.
[[gnu::always_inline]] inline bool asciiByteHash(const char* bytes, uint32_t n, uint32_t* hash) {
  uint64_t low = 0, high = 0;  // bytes 0-7 and 8-15 of the aligned block
  if (n > 16) {
    low = load64(bytes);
    high = load64(bytes + n - 8);
  } else if (n >= 8) {
    high = load64(bytes + n - 8);
    if (n > 8) low = load64(bytes) << (8 * (16 - n));  // the part the last eight do not hold
  } else if (n >= 4) {
    high = (uint64_t(load32(bytes + n - 4)) << 32) | (uint64_t(load32(bytes)) << (8 * (8 - n)));
  } else {
    for (uint32_t i = 0; i < n; i++) high |= uint64_t(static_cast<unsigned char>(bytes[i])) << (8 * (8 - n + i));
  }
  if ((low | high) & 0x8080808080808080u) return false;
  const __m128i zero = _mm_setzero_si128();
  __m128i block = _mm_unpacklo_epi64(_mm_cvtsi64_si128(static_cast<int64_t>(low)),
                                     _mm_cvtsi64_si128(static_cast<int64_t>(high)));
  __m128i first = _mm_unpacklo_epi8(block, zero), last = _mm_unpackhi_epi8(block, zero);
  auto weights = [](const int16_t* w) { return _mm_load_si128(reinterpret_cast<const __m128i*>(w)); };
  __m128i lows = _mm_add_epi32(_mm_madd_epi16(first, weights(weightHalves.low)),
                               _mm_madd_epi16(last, weights(weightHalves.low + 8)));
  __m128i highs = _mm_add_epi32(_mm_madd_epi16(first, weights(weightHalves.high)),
                                _mm_madd_epi16(last, weights(weightHalves.high + 8)));
  __m128i sum = _mm_add_epi32(lows, _mm_slli_epi32(highs, 16));
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
  uint32_t h = n * powersOf257[n < 16 ? n : 16] + static_cast<uint32_t>(_mm_cvtsi128_si32(sum));
  *hash = h + (h << (n % 32));
  return true;
}

}  // namespace ks::bytehash
