// The lock's record sits right behind the instance, in the same block.
// Every field changes under the record's mutex; the owner holds the lock
// while the count is above 0, and nobody owns it at 0.
#include "trestle/KSBridgeRecursiveLock.h"

#include <cstdint>

#include "keelson/objects/KSLogFormat.h"
#include "keelson/text/KSString.h"
#include "runtime/obrt_thread.h"
#include "trestle/TrestleLog.h"
#include "trestle/TrestleMemory.h"

namespace {

struct LockState {
  mutex m;
  condition c;
  int32_t count;
  cthread_t owner;  // null: nobody
};

// Each wait is given this time-out: in effect it waits without end.
constexpr double waitLimit = 4294967295.0;

LockState* stateOf(KSBridgeRecursiveLock* self) {
  // Raw memory: the extra bytes behind the instance variables, read as the record.
  return reinterpret_cast<LockState*>(reinterpret_cast<char*>(self) + self->isa->instance_size);
}

id allocWithZone(Class cls, SEL, KSZone* zone) { return KSAllocateObject(cls, sizeof(LockState), zone); }

id init(KSBridgeRecursiveLock* self, SEL cmd) {
  self = ks::sendSuper<KSBridgeRecursiveLock*>(&KSBridgeRecursiveLock::_obrt_class, self, cmd);
  if (!self) return nil;
  LockState* state = stateOf(self);
  mutex_init(&state->m);
  condition_init(&state->c);
  state->count = 0;
  state->owner = nullptr;
  return self;
}

void dealloc(KSBridgeRecursiveLock* self, SEL cmd) {
  LockState* state = stateOf(self);
  mutex_clear(&state->m);
  condition_clear(&state->c);
  ks::sendSuper<void>(&KSBridgeRecursiveLock::_obrt_class, self, cmd);
}

void lock(KSBridgeRecursiveLock* self, SEL) {
  cthread_t me = better_cthread_self();
  LockState* state = stateOf(self);
  mutex_lock(&state->m);
  while (state->owner && state->owner != me) condition_wait_timeout(&state->c, &state->m, waitLimit);
  state->count++;
  state->owner = me;
  mutex_unlock(&state->m);
}

BOOL tryLock(KSBridgeRecursiveLock* self, SEL) {
  cthread_t me = better_cthread_self();
  LockState* state = stateOf(self);
  mutex_lock(&state->m);
  bool taken = !state->owner;
  if (taken) {
    state->count++;
    state->owner = me;
  }
  mutex_unlock(&state->m);
  return taken ? YES : NO;
}

void unlock(KSBridgeRecursiveLock* self, SEL) {
  cthread_t me = better_cthread_self();
  LockState* state = stateOf(self);
  mutex_lock(&state->m);
  cthread_t owner = state->owner;
  if (state->count <= 0) {
    mutex_unlock(&state->m);
    _BRIDGELog("Trestle: %s(0x%x) unlocked by thread %ld while nobody holds it; nothing changed", self->isa->name,
               static_cast<const void*>(self), cthread_thread(me));
    return;
  }
  if (--state->count == 0) {
    state->owner = nullptr;
    condition_signal(&state->c);
  }
  mutex_unlock(&state->m);
  if (owner != me)
    _BRIDGELog("Trestle: %s(0x%x) unlocked by thread %ld while thread %ld holds it", self->isa->name,
               static_cast<const void*>(self), cthread_thread(me), cthread_thread(owner));
}

BOOL lockBeforeDate(KSBridgeRecursiveLock*, SEL, KSDate*) { return NO; }

KSString* description(KSBridgeRecursiveLock* self, SEL) {
  LockState* state = stateOf(self);
  mutex_lock(&state->m);
  bool held = state->owner != nullptr;
  int32_t count = state->count;
  mutex_unlock(&state->m);
  return ks::format("%s(0x%x) locked: %s  recursion count: %d", self->isa->name, static_cast<const void*>(self),
                    held ? "YES" : "NO", count);
}

}  // namespace

KS_CLASS_DEFINITION(KSBridgeRecursiveLock, KSObject);
KS_REGISTER_CLASS(KSBridgeRecursiveLock,
                  {
                      ks::method<description>("description"),
                      ks::method<tryLock>("tryLock"),
                      ks::method<unlock>("unlock"),
                      ks::method<lockBeforeDate>("lockBeforeDate:"),
                      ks::method<lock>("lock"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<init>("init"),
                  },
                  {ks::method<allocWithZone>("allocWithZone:")}, {});
