// The first position at which two runs of bytes differ: the walk under
// every comparison of strings stored in the same width; and its twin for
// 8-bit text against 16-bit characters (unichar). It reads equal
// stretches 256 bytes at a time where the processor has 64-byte vector
// compares, 128 where it has 32-byte ones, and never reads outside the
// two runs.
#pragma once

#include <atomic>
#include <cstdint>

namespace ks {

// The first byte position below n where a and b differ; n when none does.
inline uint32_t firstDifferentByte(const void* a, const void* b, uint32_t n);

// The walks it chooses between, each giving the same answer: with 64-byte
// vector compares, with 32-byte ones (each only where the processor has
// them) and without. Tests run them all.
uint32_t firstDifferentByteWithWideVectors(const void* a, const void* b, uint32_t n);
uint32_t firstDifferentByteWithVectors(const void* a, const void* b, uint32_t n);
uint32_t firstDifferentByteWithoutVectors(const void* a, const void* b, uint32_t n);
bool canWalkWithWideVectors();
bool canWalkWithVectors();

// The first position below n where bytes (of the internal 8-bit encoding)
// and characters may differ: where the byte is not the character, or is
// not ASCII (and so widens through the encoding's table); n when neither.
inline uint32_t firstDifferentWidened(const char* bytes, const uint16_t* characters, uint32_t n);

// Its three forms, as for the byte walk.
uint32_t firstDifferentWidenedWithWideVectors(const char* bytes, const uint16_t* characters, uint32_t n);
uint32_t firstDifferentWidenedWithVectors(const char* bytes, const uint16_t* characters, uint32_t n);
uint32_t firstDifferentWidenedWithoutVectors(const char* bytes, const uint16_t* characters, uint32_t n);

namespace walks {

using ByteWalk = uint32_t (*)(const void*, const void*, uint32_t);
using WidenedWalk = uint32_t (*)(const char*, const uint16_t*, uint32_t);

// The walks this processor takes. Each starts as a chooser that stores the
// walk it picks on its first call (every thread picks the same), so that a
// comparison reaches its walk with one load and one call.
extern std::atomic<ByteWalk> byteWalk;
extern std::atomic<WidenedWalk> widenedWalk;

}  // namespace walks

inline uint32_t firstDifferentByte(const void* a, const void* b, uint32_t n) {
  return walks::byteWalk.load(std::memory_order_relaxed)(a, b, n);
}

inline uint32_t firstDifferentWidened(const char* bytes, const uint16_t* characters, uint32_t n) {
  return walks::widenedWalk.load(std::memory_order_relaxed)(bytes, characters, n);
}

}  // namespace ks
