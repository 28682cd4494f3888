// KSLock and KSRecursiveLock: locks over an atomic word and the runtime's
// mutexes and conditions, safe to use from any thread. Each keeps its state
// in a record right behind the object, in the same allocation (_priv points
// to it). A free lock is taken and given up on the record's atomic word
// alone; a thread that finds it held sleeps on the record's condition,
// under its mutex, and is woken one at a time by unlock.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSDate;

struct KSLock : KSObject {
  KS_CLASS_FACE(KSLock)
  void* _priv;

  void lock() { ks::send<void>(this, ks::sel<"lock">()); }
  void unlock() { ks::send<void>(this, ks::sel<"unlock">()); }
  // Takes the lock when it is free; never waits.
  BOOL tryLock() { return ks::send<BOOL>(this, ks::sel<"tryLock">()); }
  // Waits for the lock until the date at most; NO without waiting once it has passed.
  BOOL lockBeforeDate(KSDate* date) { return ks::send<BOOL>(this, ks::sel<"lockBeforeDate:">(), date); }
};

// Held by one thread at a time, any number of times over: free again once
// that thread has unlocked as often as it locked. An unlock more leaves it
// free with level 0.
struct KSRecursiveLock : KSObject {
  KS_CLASS_FACE(KSRecursiveLock)
  void* _priv;

  void lock() { ks::send<void>(this, ks::sel<"lock">()); }
  void unlock() { ks::send<void>(this, ks::sel<"unlock">()); }
  BOOL tryLock() { return ks::send<BOOL>(this, ks::sel<"tryLock">()); }
  BOOL lockBeforeDate(KSDate* date) { return ks::send<BOOL>(this, ks::sel<"lockBeforeDate:">(), date); }
};
