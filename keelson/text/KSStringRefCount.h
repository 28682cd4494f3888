// The inline reference count that the immutable strings with a flag word
// share (and the mutable strings after them): the count is 1 + refs (the
// word's low 8 bits) + 256 x (1 + the side-table count) while the word's
// external bit is set. Every change of the count happens under
// __KSStringRetainLock once the process is multithreaded; the other bits of
// the word belong to the string's owner, so both change the word only by
// atomic updates and read it with loadFlagWord (the count by a plain store
// while the process has no other thread, which could touch the word).
#pragma once

#include <cstdint>

#include "keelson/objects/KSSpinLock.h"
#include "keelson/os/KSDebugSwitches.h"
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
uint32_t stringRetainCount(id object, const uint32_t* word, uint32_t externalBit);

// The flag word as it stands, while another thread may be counting in it.
inline uint32_t loadFlagWord(const uint32_t* word) { return __atomic_load_n(word, __ATOMIC_RELAXED); }
// Sets or clears the owner's bits of a flag word, leaving the count alone.
inline void setFlagBits(uint32_t* word, uint32_t bits) { __atomic_fetch_or(word, bits, __ATOMIC_RELAXED); }
inline void clearFlagBits(uint32_t* word, uint32_t bits) { __atomic_fetch_and(word, ~bits, __ATOMIC_RELAXED); }
// Replaces the owner's bits under mask with bits: only the owner changes
// them, so adding the difference replaces them exactly.
inline void replaceFlagBits(uint32_t* word, uint32_t mask, uint32_t bits) {
  __atomic_fetch_add(word, bits - (loadFlagWord(word) & mask), __ATOMIC_RELAXED);
}

// The commonest retain and release, inline, as stringRetain and
// stringRelease would make them: while the process has one thread and
// keeps no statistics, a count that stays inside its field is changed by a
// plain store. A parse retains and releases its names tens of thousands of
// times, and the call and its lock guard cost more than the change. False
// leaves the change to stringRetain; releasedInPlace answers whether the
// release was counted, was the last one (whose dealloc the caller sends,
// as stringRelease would), or is left to stringRelease.
inline bool retainedInPlace(uint32_t* word) {
  if (isMultiThreaded() || KSKeepAllocationStatistics) return false;
  uint32_t w = loadFlagWord(word);
  if ((w & stringRefsMask) == stringRefsMask) return false;
  __atomic_store_n(word, w + 1, __ATOMIC_RELAXED);
  return true;
}

enum class InPlaceRelease { counted, last, leftToCall };

inline InPlaceRelease releasedInPlace(uint32_t* word, uint32_t externalBit) {
  if (isMultiThreaded() || KSKeepAllocationStatistics) return InPlaceRelease::leftToCall;
  uint32_t w = loadFlagWord(word);
  if (!(w & stringRefsMask)) return w & externalBit ? InPlaceRelease::leftToCall : InPlaceRelease::last;
  __atomic_store_n(word, w - 1, __ATOMIC_RELAXED);
  return InPlaceRelease::counted;
}

}  // namespace ks
