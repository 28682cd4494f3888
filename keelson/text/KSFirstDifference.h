// The first position at which two runs of bytes differ: the walk under
// every comparison of strings stored in the same width. It reads equal
// stretches 128 bytes at a time where the processor has 32-byte vector
// compares, and never reads outside the two runs.
#pragma once

#include <cstdint>

namespace ks {

// The first byte position below n where a and b differ; n when none does.
uint32_t firstDifferentByte(const void* a, const void* b, uint32_t n);

// The two walks it chooses between, each giving the same answer: the one
// with vector compares (only where the processor has them) and the one
// without. Tests run both.
uint32_t firstDifferentByteWithVectors(const void* a, const void* b, uint32_t n);
uint32_t firstDifferentByteWithoutVectors(const void* a, const void* b, uint32_t n);
bool canWalkWithVectors();

}  // namespace ks
