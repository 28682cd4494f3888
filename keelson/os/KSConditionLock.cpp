// KSConditionLock's operations. The date variants turn the date into a
// limit once, before the mutex is taken, and test the time before each
// wait; unlocking broadcasts after the mutex is given up.
#include "keelson/os/KSConditionLock.h"

#include "keelson/objects/KSLogFormat.h"
#include "keelson/os/KSLockRecord.h"

namespace {

using namespace ks::locks;

struct ConditionRecord : MutexAndCondition {
  int held;
  int value;
};

ConditionRecord* rec(KSConditionLock* self) { return recordOf<ConditionRecord>(self); }

// Takes the lock once it is free and, when `any` is false, holds `wanted`;
// NO when the limit passes first.
BOOL take(KSConditionLock* self, bool any, int wanted, double limit) {
  ConditionRecord* r = rec(self);
  mutex_lock(&r->m);
  while (r->held || (!any && r->value != wanted)) {
    bool woken = limit >= forever ? condition_wait_timeout(&r->c, &r->m, forever) != 0
                                  : waitBefore(&r->c, &r->m, limit);
    if (!woken) {
      mutex_unlock(&r->m);
      return NO;
    }
  }
  r->held = 1;
  mutex_unlock(&r->m);
  return YES;
}

id initWithCondition(KSConditionLock* self, SEL, int condition) {
  self = ks::send<KSConditionLock*>(self, ks::sel<"init">());
  if (self) rec(self)->value = condition;
  return self;
}

void lock(KSConditionLock* self, SEL) { take(self, true, 0, forever); }
BOOL lockBeforeDate(KSConditionLock* self, SEL, KSDate* date) { return take(self, true, 0, limitOf(date)); }
void lockWhenCondition(KSConditionLock* self, SEL, int condition) { take(self, false, condition, forever); }
BOOL lockWhenConditionBeforeDate(KSConditionLock* self, SEL, int condition, KSDate* date) {
  return take(self, false, condition, limitOf(date));
}
BOOL tryLockWhenCondition(KSConditionLock* self, SEL, int condition) {
  return take(self, false, condition, _KSCurrentTime());
}

BOOL tryLock(KSConditionLock* self, SEL) {
  ConditionRecord* r = rec(self);
  mutex_lock(&r->m);
  BOOL taken = !r->held;
  r->held = 1;
  mutex_unlock(&r->m);
  return taken;
}

void unlockSetting(KSConditionLock* self, const int* value) {
  ConditionRecord* r = rec(self);
  mutex_lock(&r->m);
  if (value) r->value = *value;
  r->held = 0;
  // Woken inside the lock: a waiter that sees the new value may go on to
  // free the lock, which a broadcast made after unlocking would then read.
  condition_broadcast(&r->c);
  mutex_unlock(&r->m);
}

void unlock(KSConditionLock* self, SEL) { unlockSetting(self, nullptr); }
void unlockWithCondition(KSConditionLock* self, SEL, int condition) { unlockSetting(self, &condition); }

int conditionValue(KSConditionLock* self, SEL) {
  ConditionRecord* r = rec(self);
  mutex_lock(&r->m);
  int value = r->value;
  mutex_unlock(&r->m);
  return value;
}

KSString* description(KSConditionLock* self, SEL) {
  ConditionRecord* r = rec(self);
  mutex_lock(&r->m);
  int held = r->held, value = r->value;
  mutex_unlock(&r->m);
  return ks::format("%s(0x%x) locked: %s  condition: %d", self->isa->name, static_cast<const void*>(self),
                    held ? "YES" : "NO", value);
}

}  // namespace

KS_CLASS_DEFINITION(KSConditionLock, KSObject);
KS_REGISTER_CLASS(KSConditionLock,
                  {
                      ks::method<initRecord<ConditionRecord, KSConditionLock>>("init"),
                      ks::method<initWithCondition>("initWithCondition:"),
                      ks::method<lock>("lock"),
                      ks::method<lockBeforeDate>("lockBeforeDate:"),
                      ks::method<tryLock>("tryLock"),
                      ks::method<lockWhenCondition>("lockWhenCondition:"),
                      ks::method<lockWhenConditionBeforeDate>("lockWhenCondition:beforeDate:"),
                      ks::method<tryLockWhenCondition>("tryLockWhenCondition:"),
                      ks::method<unlock>("unlock"),
                      ks::method<unlockWithCondition>("unlockWithCondition:"),
                      ks::method<conditionValue>("condition"),
                      ks::method<description>("description"),
                      ks::method<deallocRecord<ConditionRecord, KSConditionLock>>("dealloc"),
                  },
                  {ks::method<allocWithRecord<ConditionRecord>>("allocWithZone:")},
                  {ks::ivar<&KSConditionLock::_priv>("_priv")});
