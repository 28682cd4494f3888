// KSConditionLock: a lock that also holds an integer condition value, taken
// either whatever the value or only once it equals a given one. The held
// flag and the value change only under the record's mutex; every unlock
// wakes all waiters, who test the value again.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSDate;

struct KSConditionLock : KSObject {
  KS_CLASS_FACE(KSConditionLock)
  void* _priv;

  KSConditionLock* initWithCondition(int condition) {
    return ks::send<KSConditionLock*>(this, ks::sel<"initWithCondition:">(), condition);
  }
  void lock() { ks::send<void>(this, ks::sel<"lock">()); }
  BOOL lockBeforeDate(KSDate* date) { return ks::send<BOOL>(this, ks::sel<"lockBeforeDate:">(), date); }
  BOOL tryLock() { return ks::send<BOOL>(this, ks::sel<"tryLock">()); }
  void lockWhenCondition(int condition) { ks::send<void>(this, ks::sel<"lockWhenCondition:">(), condition); }
  BOOL lockWhenConditionBeforeDate(int condition, KSDate* date) {
    return ks::send<BOOL>(this, ks::sel<"lockWhenCondition:beforeDate:">(), condition, date);
  }
  // Succeeds only when the lock is free with that value at once.
  BOOL tryLockWhenCondition(int condition) {
    return ks::send<BOOL>(this, ks::sel<"tryLockWhenCondition:">(), condition);
  }
  void unlock() { ks::send<void>(this, ks::sel<"unlock">()); }
  void unlockWithCondition(int condition) { ks::send<void>(this, ks::sel<"unlockWithCondition:">(), condition); }
  int condition() { return ks::send<int>(this, ks::sel<"condition">()); }
};
