// A few words that an element shared by every thread keeps about the road
// it found last (for the class of the object it met), read and written by
// any thread without a lock: a sequence count, odd while a thread writes,
// tells a reader whether the words it copied belong together. A reader
// that meets a write in progress, or loses the race, finds nothing and
// takes the long road; a writer that meets another writer leaves the
// words to it. The words are only ever copied, never followed, so an
// answer half-written by another thread is never used.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace velora {

template <class Road>
struct KeptRoad {
  static_assert(std::is_trivially_copyable_v<Road> && sizeof(Road) % sizeof(uintptr_t) == 0);
  static constexpr size_t kWords = sizeof(Road) / sizeof(uintptr_t);

  uint32_t sequence;  // zero in a new object: nothing kept
  uintptr_t words[kWords];

  [[gnu::always_inline]] bool read(Road* road) const {
    uint32_t before = __atomic_load_n(&sequence, __ATOMIC_ACQUIRE);
    if (before == 0 || (before & 1)) return false;
    uintptr_t copy[kWords];
#pragma GCC unroll 8
    for (size_t i = 0; i < kWords; i++) copy[i] = __atomic_load_n(&words[i], __ATOMIC_RELAXED);
    __atomic_thread_fence(__ATOMIC_ACQUIRE);
    if (__atomic_load_n(&sequence, __ATOMIC_RELAXED) != before) return false;
    std::memcpy(static_cast<void*>(road), copy, sizeof copy);
    return true;
  }

  void write(const Road& road) {
    uint32_t before = __atomic_load_n(&sequence, __ATOMIC_RELAXED);
    if ((before & 1) || !__atomic_compare_exchange_n(&sequence, &before, before + 1, false, __ATOMIC_RELAXED,
                                                     __ATOMIC_RELAXED))
      return;
    __atomic_thread_fence(__ATOMIC_RELEASE);
    uintptr_t copy[kWords];
    std::memcpy(copy, static_cast<const void*>(&road), sizeof copy);
#pragma GCC unroll 8
    for (size_t i = 0; i < kWords; i++) __atomic_store_n(&words[i], copy[i], __ATOMIC_RELAXED);
    // Never back to zero, which reads as nothing kept.
    uint32_t after = before + 2 == 0 ? 2 : before + 2;
    __atomic_store_n(&sequence, after, __ATOMIC_RELEASE);
  }
};

}  // namespace velora
