// KSCondition: a mutex and a condition with no predicate of their own; the
// caller holds the lock around its own test and waits for a signal.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSDate;

struct KSCondition : KSObject {
  KS_CLASS_FACE(KSCondition)
  void* _priv;

  void lock() { ks::send<void>(this, ks::sel<"lock">()); }
  void unlock() { ks::send<void>(this, ks::sel<"unlock">()); }
  void wait() { ks::send<void>(this, ks::sel<"wait">()); }
  // YES when woken, NO when the date came first (at once for a past date).
  BOOL waitUntilDate(KSDate* date) { return ks::send<BOOL>(this, ks::sel<"waitUntilDate:">(), date); }
  void signal() { ks::send<void>(this, ks::sel<"signal">()); }
  void broadcast() { ks::send<void>(this, ks::sel<"broadcast">()); }
};
