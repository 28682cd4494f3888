// The inline reference count that the immutable strings with a flag word
// share (and the mutable strings after them): the count is 1 + refs (the
// word's low 8 bits) + 256 x (1 + the side-table count) while the word's
// external bit is set. Every change happens under __KSStringRetainLock once
// the process is multithreaded.
#pragma once

#include <cstdint>

#include "runtime/obrt_types.h"

extern "C" {
// Guards the inline reference counts of the string classes once multithreaded.
extern uint32_t __KSStringRetainLock;
}

namespace ks {

constexpr uint32_t stringRefsMask = 0xFF;

// Adds one to the count kept in *word (whose side-table flag is externalBit)
// and answers object.
id stringRetain(id object, uint32_t* word, uint32_t externalBit);
// Takes one from the count; sends object dealloc when it was 1.
void stringRelease(id object, uint32_t* word, uint32_t externalBit);
// The count, read without the lock.
uint32_t stringRetainCount(id object, uint32_t word, uint32_t externalBit);

}  // namespace ks
