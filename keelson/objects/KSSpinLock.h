// Spin-lock words: a 32-bit word that is 0 when free and 1 when held, taken
// by atomically exchanging 1 into it until the old value was 0. They guard
// small shared fields (inline reference counts, placeholder lists) and are
// taken only once the process is multithreaded; before, nobody else can be
// touching the field. A waiter reads the word until it looks free before
// trying again, and gives up its processor after a short while: the holder
// may be a thread that is not running, and spinning would only keep it off
// the processor longer.
#pragma once

#include <sched.h>

#include <cstdint>

#include "runtime/obrt.h"

extern "C" {
// Nonzero from the moment the first extra thread is detached, for the life
// of the process. Threads started through the runtime's cthread_fork count
// too: the runtime's switch to multithreaded mode sets the word (through the
// hook the library installs before any thread can start) on the forking
// thread, before the new thread runs.
extern uint32_t _KSIsMultiThreaded;
}

namespace ks {

// Read on every counted retain and release, so it stays one load.
inline bool isMultiThreaded() { return __atomic_load_n(&_KSIsMultiThreaded, __ATOMIC_RELAXED) != 0; }

[[gnu::noinline]] inline void spinLockContended(uint32_t* word) {
  for (;;) {
    for (int i = 0; i < 128; i++) {
      if (!__atomic_load_n(word, __ATOMIC_RELAXED) && !__atomic_exchange_n(word, 1u, __ATOMIC_ACQUIRE)) return;
      __builtin_ia32_pause();
    }
    sched_yield();
  }
}

inline void spinLock(uint32_t* word) {
  if (__atomic_exchange_n(word, 1u, __ATOMIC_ACQUIRE)) spinLockContended(word);
}

inline void spinUnlock(uint32_t* word) { __atomic_store_n(word, 0u, __ATOMIC_RELEASE); }

// Holds a spin-lock word for a scope, when the process is multithreaded.
class SpinLockGuard {
 public:
  explicit SpinLockGuard(uint32_t* word) : word_(isMultiThreaded() ? word : nullptr) {
    if (word_) spinLock(word_);
  }
  ~SpinLockGuard() {
    if (word_) spinUnlock(word_);
  }
  SpinLockGuard(const SpinLockGuard&) = delete;
  SpinLockGuard& operator=(const SpinLockGuard&) = delete;
  // Whether the word is held: false while the process is single-threaded.
  bool held() const { return word_ != nullptr; }

 private:
  uint32_t* word_;
};

}  // namespace ks
