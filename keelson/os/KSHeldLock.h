// HeldLock: holds one of the library's locks for a scope when the lock
// exists. The process-wide locks and a center's lock are nil until the
// process becomes multithreaded; code before that takes no lock at all.
#pragma once

#include "runtime/ks_runtime.h"

namespace ks {

class HeldLock {
 public:
  // lock answers lock and unlock (any of the lock classes); nil holds nothing.
  explicit HeldLock(id lock) : lock_(lock) {
    if (lock_) ks::send<void>(lock_, ks::sel<"lock">());
  }
  ~HeldLock() { unlock(); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

  // Gives the lock up before the scope ends.
  void unlock() {
    if (lock_) ks::send<void>(lock_, ks::sel<"unlock">());
    lock_ = nil;
  }

 private:
  id lock_;
};

}  // namespace ks
