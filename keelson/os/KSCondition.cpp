// KSCondition's operations, straight over the record's mutex and condition.
// The record has no state besides them; the caller's predicate is guarded
// by lock and unlock.
#include "keelson/os/KSCondition.h"

#include "keelson/os/KSLockRecord.h"

namespace {

using namespace ks::locks;

MutexAndCondition* rec(KSCondition* self) { return recordOf<MutexAndCondition>(self); }

void lock(KSCondition* self, SEL) { mutex_lock(&rec(self)->m); }
void unlock(KSCondition* self, SEL) { mutex_unlock(&rec(self)->m); }
void wait(KSCondition* self, SEL) { condition_wait_timeout(&rec(self)->c, &rec(self)->m, forever); }

BOOL waitUntilDate(KSCondition* self, SEL, KSDate* date) {
  double interval = date->timeIntervalSinceNow();
  if (interval < 0) return NO;
  return condition_wait_timeout(&rec(self)->c, &rec(self)->m, interval) ? YES : NO;
}

void signal(KSCondition* self, SEL) { condition_signal(&rec(self)->c); }
void broadcast(KSCondition* self, SEL) { condition_broadcast(&rec(self)->c); }

}  // namespace

KS_CLASS_DEFINITION(KSCondition, KSObject);
KS_REGISTER_CLASS(KSCondition,
                  {
                      ks::method<initRecord<MutexAndCondition, KSCondition>>("init"),
                      ks::method<lock>("lock"),
                      ks::method<unlock>("unlock"),
                      ks::method<wait>("wait"),
                      ks::method<waitUntilDate>("waitUntilDate:"),
                      ks::method<signal>("signal"),
                      ks::method<broadcast>("broadcast"),
                      ks::method<deallocRecord<MutexAndCondition, KSCondition>>("dealloc"),
                  },
                  {ks::method<allocWithRecord<MutexAndCondition>>("allocWithZone:")},
                  {ks::ivar<&KSCondition::_priv>("_priv")});
