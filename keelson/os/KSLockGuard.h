// ks::LockGuard holds one of the library's global locks for a scope. The
// global locks are nil until the process becomes multithreaded, and then
// code runs unlocked: the guard takes nothing for a nil lock.
#pragma once

#include "runtime/ks_runtime.h"

namespace ks {

class LockGuard {
 public:
  explicit LockGuard(id lock) : lock_(lock) {
    if (lock_) send<void>(lock_, sel<"lock">());
  }
  ~LockGuard() { unlock(); }
  // Gives the lock up before the scope ends.
  void unlock() {
    if (lock_) send<void>(lock_, sel<"unlock">());
    lock_ = nil;
  }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  id lock_;
};

}  // namespace ks
