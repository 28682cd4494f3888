// KSBridgeRecursiveLock: a recursive lock for threads the runtime did not
// start (threads of the machine among them), whose owner is the thread's
// runtime record from better_cthread_self. Its state lives in extra bytes
// behind the instance: mutex, condition, recursion count, owner. Unlike
// KSRecursiveLock, tryLock by the owner answers NO, and lockBeforeDate:
// never takes the lock.
//
//   KSBridgeRecursiveLock* lock = KSBridgeRecursiveLock::class_()->alloc()->init();
//   lock->lock();  lock->lock();  lock->unlock();  lock->unlock();
#pragma once

#include "keelson/objects/KSObject.h"

struct KSDate;

struct KSBridgeRecursiveLock : KSObject {
  KS_CLASS_FACE(KSBridgeRecursiveLock)

  // Waits while another thread owns it, then counts one more level.
  void lock() { ks::send<void>(this, ks::sel<"lock">()); }
  // One level fewer; at none the lock is free and one waiter wakes. Any
  // thread may unlock (another than the owner is logged); an unlock of a
  // lock nobody holds is logged and changes nothing.
  void unlock() { ks::send<void>(this, ks::sel<"unlock">()); }
  // YES only when nobody holds it (NO for its owner too).
  BOOL tryLock() { return ks::send<BOOL>(this, ks::sel<"tryLock">()); }
  // Always NO: waiting until a date is not offered.
  BOOL lockBeforeDate(KSDate* date) { return ks::send<BOOL>(this, ks::sel<"lockBeforeDate:">(), date); }
};
