// The byte walk of ks::firstDifferentByte in three forms, chosen once per
// process: 64-byte or 32-byte vector compares where the processor has
// them, else memcmp over pieces that double in size (a long equal stretch
// then costs about one memcmp of it) and halving the piece that differs.
// All answer the same position; so do the three forms of the widened walk.
#include "keelson/text/KSFirstDifference.h"

#include <immintrin.h>

#include <cstdint>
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

// The bytes before the first multiple of 32 in a, then 128 bytes a step
// with a's loads aligned, one test of the four differences together; the
// step that differs is searched 32 bytes at a time, and the last piece
// read as the run's final 32 bytes. The walk is bound by its loads, and a
// load that splits a cache line costs two.
[[gnu::target("avx2")]] uint32_t withVectors(const void* pa, const void* pb, uint32_t n) {
  auto* a = static_cast<const unsigned char*>(pa);
  auto* b = static_cast<const unsigned char*>(pb);
  if (n < 32) return byBytes(a, b, 0, n);
  if (uint32_t k = firstIn32(a, b); k < 32) return k;
  // Every byte before i is equal from here on.
  uint32_t i = 32 - static_cast<uint32_t>(reinterpret_cast<uintptr_t>(a) & 31);
  for (; n - i >= 128; i += 128) {
    __m256i d = _mm256_or_si256(_mm256_or_si256(xorAt(a, b, i), xorAt(a, b, i + 32)),
                                _mm256_or_si256(xorAt(a, b, i + 64), xorAt(a, b, i + 96)));
    if (!_mm256_testz_si256(d, d)) break;
  }
  for (; n - i >= 32; i += 32)
    if (uint32_t k = firstIn32(a + i, b + i); k < 32) return i + k;
  if (i == n) return n;
  uint32_t k = firstIn32(a + n - 32, b + n - 32);
  return k < 32 ? n - 32 + k : n;
}

// The position of the first differing byte among the 64 at a and b, or 64.
[[gnu::target("avx512f,avx512bw")]] inline uint32_t firstIn64(const unsigned char* a, const unsigned char* b) {
  uint64_t differ = _mm512_cmpneq_epi8_mask(_mm512_loadu_si512(a), _mm512_loadu_si512(b));
  return differ ? static_cast<uint32_t>(__builtin_ctzll(differ)) : 64;
}

[[gnu::target("avx512f,avx512bw")]] inline __m512i xor64At(const unsigned char* a, const unsigned char* b,
                                                           uint32_t i) {
  return _mm512_xor_si512(_mm512_loadu_si512(a + i), _mm512_loadu_si512(b + i));
}

// The 32-byte walk with twice the width: a run shorter than one step goes
// to that walk. Where the processor loads two 64-byte vectors a cycle,
// this reads a run in half the loads.
[[gnu::target("avx512f,avx512bw")]] uint32_t with512(const void* pa, const void* pb, uint32_t n) {
  auto* a = static_cast<const unsigned char*>(pa);
  auto* b = static_cast<const unsigned char*>(pb);
  if (n < 64) return withVectors(a, b, n);
  if (uint32_t k = firstIn64(a, b); k < 64) return k;
  // Every byte before i is equal from here on.
  uint32_t i = 64 - static_cast<uint32_t>(reinterpret_cast<uintptr_t>(a) & 63);
  for (; n - i >= 256; i += 256) {
    __m512i d = _mm512_or_si512(_mm512_or_si512(xor64At(a, b, i), xor64At(a, b, i + 64)),
                                _mm512_or_si512(xor64At(a, b, i + 128), xor64At(a, b, i + 192)));
    if (_mm512_test_epi64_mask(d, d)) break;
  }
  for (; n - i >= 64; i += 64)
    if (uint32_t k = firstIn64(a + i, b + i); k < 64) return i + k;
  if (i == n) return n;
  uint32_t k = firstIn64(a + n - 64, b + n - 64);
  return k < 64 ? n - 64 + k : n;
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

uint32_t widenedByUnits(const unsigned char* b, const uint16_t* c, uint32_t i, uint32_t n) {
  while (i < n && b[i] < 0x80 && b[i] == c[i]) i++;
  return i;
}

// 32 characters narrowed to bytes in their order, each above 0xFF made
// 0xFF: never equal to an ASCII byte, which is all the walk lets pass.
[[gnu::target("avx2")]] inline __m256i narrowedAt(const uint16_t* c) {
  // The pack reads signed words (U+8000 and up would become 0): each
  // character is first held to 0xFF.
  const __m256i largest = _mm256_set1_epi16(0xFF);
  __m256i low = _mm256_min_epu16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(c)), largest);
  __m256i high = _mm256_min_epu16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + 16)), largest);
  // The pack works within each 128-bit half; the permute puts the four
  // quarters back in order.
  return _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), 0xD8);
}

[[gnu::target("avx2")]] inline __m256i bytesAt(const unsigned char* b) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b));
}

// The first of the 32 positions at b and c where the byte is not ASCII or
// not the character, or 32.
[[gnu::target("avx2")]] inline uint32_t firstStopIn32(const unsigned char* b, const uint16_t* c) {
  __m256i x = bytesAt(b);
  uint32_t same = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, narrowedAt(c))));
  uint32_t stop = ~same | static_cast<uint32_t>(_mm256_movemask_epi8(x));
  return stop ? __builtin_ctz(stop) : 32;
}

// The characters are read narrowed, which takes fewer loads than widening
// the bytes: 32 positions first, then 64 a step with the characters'
// loads aligned, one test for both halves; the step that stops is searched
// 32 at a time, and the last piece read as the final 32 positions.
[[gnu::target("avx2")]] uint32_t widenedWithVectors(const char* bytes, const uint16_t* c, uint32_t n) {
  auto* b = reinterpret_cast<const unsigned char*>(bytes);
  if (n < 32) return widenedByUnits(b, c, 0, n);
  if (uint32_t k = firstStopIn32(b, c); k < 32) return k;
  // Every position before i is an equal ASCII byte from here on.
  uint32_t i = 16 - static_cast<uint32_t>((reinterpret_cast<uintptr_t>(c) & 31) / 2);
  for (; n - i >= 64; i += 64) {
    __m256i x0 = bytesAt(b + i), x1 = bytesAt(b + i + 32);
    __m256i d = _mm256_or_si256(_mm256_xor_si256(x0, narrowedAt(c + i)), _mm256_xor_si256(x1, narrowedAt(c + i + 32)));
    if (!_mm256_testz_si256(d, d) || _mm256_movemask_epi8(_mm256_or_si256(x0, x1)) != 0) break;
  }
  for (; n - i >= 32; i += 32)
    if (uint32_t k = firstStopIn32(b + i, c + i); k < 32) return i + k;
  if (i == n) return n;
  uint32_t k = firstStopIn32(b + n - 32, c + n - 32);
  return k < 32 ? n - 32 + k : n;
}

// The positions among the 32 at b and c where the byte is ASCII and equal
// to the character, one bit each. The bytes are widened as they load; an
// equal pair is ASCII exactly when its character is.
[[gnu::target("avx512f,avx512bw")]] inline uint32_t passIn32(const unsigned char* b, const uint16_t* c) {
  __m512i bytes = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)));
  __m512i characters = _mm512_loadu_si512(c);
  __mmask32 ascii = _mm512_testn_epi16_mask(characters, _mm512_set1_epi16(static_cast<short>(0xFF80)));
  return _mm512_mask_cmpeq_epi16_mask(ascii, bytes, characters);
}

[[gnu::target("avx512f,avx512bw")]] inline uint32_t firstStopIn32With512(const unsigned char* b, const uint16_t* c) {
  uint32_t stop = ~passIn32(b, c);
  return stop ? __builtin_ctz(stop) : 32;
}

// As the 32-byte walk, widening the bytes instead: 32 positions first,
// then 64 a step with the characters' loads aligned to 64 bytes; a run
// shorter than 32 goes to that walk.
[[gnu::target("avx512f,avx512bw")]] uint32_t widenedWith512(const char* bytes, const uint16_t* c, uint32_t n) {
  auto* b = reinterpret_cast<const unsigned char*>(bytes);
  if (n < 32) return widenedWithVectors(bytes, c, n);
  if (uint32_t k = firstStopIn32With512(b, c); k < 32) return k;
  // Every position before i is an equal ASCII byte from here on.
  uint32_t i = 32 - static_cast<uint32_t>((reinterpret_cast<uintptr_t>(c) & 63) / 2);
  for (; n - i >= 64; i += 64)
    if ((passIn32(b + i, c + i) & passIn32(b + i + 32, c + i + 32)) != ~0u) break;
  for (; n - i >= 32; i += 32)
    if (uint32_t k = firstStopIn32With512(b + i, c + i); k < 32) return i + k;
  if (i == n) return n;
  uint32_t k = firstStopIn32With512(b + n - 32, c + n - 32);
  return k < 32 ? n - 32 + k : n;
}

uint32_t widenedWithoutVectors(const char* bytes, const uint16_t* c, uint32_t n) {
  return widenedByUnits(reinterpret_cast<const unsigned char*>(bytes), c, 0, n);
}

uint32_t chooseByteWalk(const void* a, const void* b, uint32_t n) {
  ks::walks::ByteWalk walk = ks::canWalkWithWideVectors() ? with512 : ks::canWalkWithVectors() ? withVectors : withMemcmp;
  ks::walks::byteWalk.store(walk, std::memory_order_relaxed);
  return walk(a, b, n);
}

uint32_t chooseWidenedWalk(const char* bytes, const uint16_t* c, uint32_t n) {
  ks::walks::WidenedWalk walk = ks::canWalkWithWideVectors() ? widenedWith512
                                : ks::canWalkWithVectors()   ? widenedWithVectors
                                                             : widenedWithoutVectors;
  ks::walks::widenedWalk.store(walk, std::memory_order_relaxed);
  return walk(bytes, c, n);
}

}  // namespace

namespace ks {

std::atomic<walks::ByteWalk> walks::byteWalk{chooseByteWalk};
std::atomic<walks::WidenedWalk> walks::widenedWalk{chooseWidenedWalk};

bool canWalkWithVectors() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

bool canWalkWithWideVectors() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
}

uint32_t firstDifferentByteWithVectors(const void* a, const void* b, uint32_t n) { return withVectors(a, b, n); }
uint32_t firstDifferentByteWithWideVectors(const void* a, const void* b, uint32_t n) { return with512(a, b, n); }
uint32_t firstDifferentWidenedWithVectors(const char* bytes, const uint16_t* c, uint32_t n) {
  return widenedWithVectors(bytes, c, n);
}
uint32_t firstDifferentWidenedWithWideVectors(const char* bytes, const uint16_t* c, uint32_t n) {
  return widenedWith512(bytes, c, n);
}
uint32_t firstDifferentWidenedWithoutVectors(const char* bytes, const uint16_t* c, uint32_t n) {
  return widenedWithoutVectors(bytes, c, n);
}
uint32_t firstDifferentByteWithoutVectors(const void* a, const void* b, uint32_t n) { return withMemcmp(a, b, n); }

}  // namespace ks
