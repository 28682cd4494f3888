// The control layer's spin locks: one 32-bit word, 0 when free and 1 when
// held, made by OVSpinLockAlloc once the process is multithreaded. A null
// lock pointer means the process is still single-threaded: acquiring and
// releasing it do nothing, so every user may pass the pointer as it stands.
#pragma once

#include <sched.h>

#include <cstdint>

typedef uint32_t OVSpinLock;

namespace ov {

// Takes the word, spinning a little and then yielding: a holder that was
// descheduled gets the processor back instead of being spun against.
inline void acquireSpinLock(OVSpinLock* lock) {
  if (!lock) return;
  for (uint32_t tries = 0; __atomic_exchange_n(lock, 1u, __ATOMIC_ACQUIRE); tries++) {
    if (tries < 64)
      __builtin_ia32_pause();
    else
      sched_yield();
  }
}

inline void releaseSpinLock(OVSpinLock* lock) {
  if (lock) __atomic_store_n(lock, 0u, __ATOMIC_RELEASE);
}

// Holds a nil-able spin lock for a scope. The lock is read once, when the
// scope begins: the switch to multithreaded mode cannot happen inside a
// critical section of the thread that makes it.
class HeldSpinLock {
 public:
  explicit HeldSpinLock(OVSpinLock* lock) : lock_(lock) { acquireSpinLock(lock_); }
  ~HeldSpinLock() { releaseSpinLock(lock_); }
  HeldSpinLock(const HeldSpinLock&) = delete;
  HeldSpinLock& operator=(const HeldSpinLock&) = delete;

 private:
  OVSpinLock* lock_;
};

}  // namespace ov
