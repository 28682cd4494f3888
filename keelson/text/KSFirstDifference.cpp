// The byte walk of ks::firstDifferentByte in two forms, chosen once per
// process: 32-byte vector compares where the processor has them, else
// memcmp over pieces that double in size (a long equal stretch then costs
// about one memcmp of it) and halving the piece that differs. Both answer
// the same position.
#include "keelson/text/KSFirstDifference.h"

#include <immintrin.h>

#include <cstring>

namespace {

// The last few bytes, and runs too short for a wider step.
uint32_t byBytes(const unsigned char* a, const unsigned char* b, uint32_t i, uint32_t n) {
  for (; n - i >= 8; i += 8) {
    uint64_t x, y;
    memcpy(&x, a + i, 8);
    memcpy(&y, b + i, 8);
    if (x != y) return i + static_cast<uint32_t>(__builtin_ctzll(x ^ y) / 8);
  }
  while (i < n && a[i] == b[i]) i++;
  return i;
}

// The position of the first differing byte among the 32 at offset in a
// and b, or 32.
[[gnu::target("avx2")]] inline uint32_t firstIn32(const unsigned char* a, const unsigned char* b) {
  __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a));
  __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b));
  uint32_t differ = ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, y)));
  return differ ? __builtin_ctz(differ) : 32;
}

[[gnu::target("avx2")]] inline __m256i xorAt(const unsigned char* a, const unsigned char* b, uint32_t i) {
  return _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i)),
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i)));
}

// 128 bytes a step, one test of the four differences together; the step
// that differs is searched 32 bytes at a time.
[[gnu::target("avx2")]] uint32_t withVectors(const void* pa, const void* pb, uint32_t n) {
  auto* a = static_cast<const unsigned char*>(pa);
  auto* b = static_cast<const unsigned char*>(pb);
  uint32_t i = 0;
  for (; n - i >= 128; i += 128) {
    __m256i d = _mm256_or_si256(_mm256_or_si256(xorAt(a, b, i), xorAt(a, b, i + 32)),
                                _mm256_or_si256(xorAt(a, b, i + 64), xorAt(a, b, i + 96)));
    if (!_mm256_testz_si256(d, d)) break;
  }
  for (; n - i >= 32; i += 32)
    if (uint32_t k = firstIn32(a + i, b + i); k < 32) return i + k;
  return byBytes(a, b, i, n);
}

uint32_t withMemcmp(const void* pa, const void* pb, uint32_t n) {
  auto* a = static_cast<const unsigned char*>(pa);
  auto* b = static_cast<const unsigned char*>(pb);
  constexpr uint32_t kSmallest = 64;
  uint32_t i = 0, piece = kSmallest;
  while (n - i > kSmallest) {
    uint32_t take = n - i < piece ? n - i : piece;
    if (memcmp(a + i, b + i, take) != 0) {
      while (take > kSmallest) {
        uint32_t half = take / 2;
        if (memcmp(a + i, b + i, half) == 0) {
          i += half;
          take -= half;
        } else {
          take = half;
        }
      }
      return byBytes(a, b, i, i + take);
    }
    i += take;
    if (piece < (1u << 20)) piece *= 2;
  }
  return byBytes(a, b, i, n);
}

using Walk = uint32_t (*)(const void*, const void*, uint32_t);

uint32_t widenedByUnits(const unsigned char* b, const uint16_t* c, uint32_t i, uint32_t n) {
  while (i < n && b[i] < 0x80 && b[i] == c[i]) i++;
  return i;
}

// Positions of 16 bytes widened to characters, each kept only while the
// byte is ASCII and equal to the character.
[[gnu::target("avx2")]] inline __m256i keptAt(const unsigned char* b, const uint16_t* c) {
  const __m256i firstNonAscii = _mm256_set1_epi16(0x80);
  __m256i wide = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b)));
  __m256i chars = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c));
  return _mm256_and_si256(_mm256_cmpeq_epi16(wide, chars), _mm256_cmpgt_epi16(firstNonAscii, wide));
}

// 64 positions a step, one test for all four quarters; then 16 at a time.
[[gnu::target("avx2")]] uint32_t widenedWithVectors(const char* bytes, const uint16_t* c, uint32_t n) {
  auto* b = reinterpret_cast<const unsigned char*>(bytes);
  uint32_t i = 0;
  for (; n - i >= 64; i += 64) {
    __m256i all = _mm256_and_si256(_mm256_and_si256(keptAt(b + i, c + i), keptAt(b + i + 16, c + i + 16)),
                                   _mm256_and_si256(keptAt(b + i + 32, c + i + 32), keptAt(b + i + 48, c + i + 48)));
    if (static_cast<uint32_t>(_mm256_movemask_epi8(all)) != 0xFFFFFFFFu) break;
  }
  for (; n - i >= 16; i += 16) {
    uint32_t stop = ~static_cast<uint32_t>(_mm256_movemask_epi8(keptAt(b + i, c + i)));  // two bits a position
    if (stop) return i + __builtin_ctz(stop) / 2;
  }
  return widenedByUnits(b, c, i, n);
}

}  // namespace

namespace ks {

bool canWalkWithVectors() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

uint32_t firstDifferentByteWithVectors(const void* a, const void* b, uint32_t n) { return withVectors(a, b, n); }
uint32_t firstDifferentByteWithoutVectors(const void* a, const void* b, uint32_t n) { return withMemcmp(a, b, n); }

uint32_t firstDifferentWidened(const char* bytes, const uint16_t* characters, uint32_t n) {
  static const bool vectors = canWalkWithVectors();
  if (vectors) return widenedWithVectors(bytes, characters, n);
  return widenedByUnits(reinterpret_cast<const unsigned char*>(bytes), characters, 0, n);
}

uint32_t firstDifferentByte(const void* a, const void* b, uint32_t n) {
  static const Walk walk = canWalkWithVectors() ? withVectors : withMemcmp;
  return walk(a, b, n);
}

}  // namespace ks
