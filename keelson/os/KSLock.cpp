// The plain and the recursive lock. Waiting without a limit is a wait of
// 1e20 seconds on the record's condition; the held flag (the owner and
// level of the recursive lock) changes only under the record's mutex, and
// unlock signals one waiter under it.
#include "keelson/os/KSLock.h"

#include "keelson/objects/KSLogFormat.h"
#include "runtime/obrt_thread.h"

namespace {

constexpr double kForever = 1e20;

struct LockRecord {
  mutex m;
  condition c;
  BOOL held;
};

struct RecursiveRecord {
  mutex m;
  condition c;
  int level;
  cthread_t owner;  // nullptr: nobody
};

template <class R, class Face>
R* recordOf(Face* self) {
  return static_cast<R*>(self->_priv);
}

// The record lies right behind the instance variables of the class that
// allocates it.
template <class R>
id allocWithRecord(Class cls, SEL, KSZone* zone) {
  return KSAllocateObject(cls, sizeof(R), zone);
}

template <class R, class Face>
id initRecord(Face* self, SEL) {
  auto* r = reinterpret_cast<R*>(reinterpret_cast<char*>(self) + self->isa->instance_size);
  mutex_init(&r->m);
  condition_init(&r->c);
  self->_priv = r;
  return reinterpret_cast<id>(self);
}

template <class R, class Face>
void deallocRecord(Face* self, SEL _cmd) {
  if (R* r = recordOf<R>(self)) {
    mutex_clear(&r->m);
    condition_clear(&r->c);
  }
  ks::sendSuper<void>(&Face::_obrt_class, self, _cmd);
}

// ---- KSLock.

void lock(KSLock* self, SEL) {
  LockRecord* r = recordOf<LockRecord>(self);
  mutex_lock(&r->m);
  while (r->held) condition_wait_timeout(&r->c, &r->m, kForever);
  r->held = YES;
  mutex_unlock(&r->m);
}

BOOL tryLock(KSLock* self, SEL) {
  LockRecord* r = recordOf<LockRecord>(self);
  mutex_lock(&r->m);
  BOOL taken = !r->held;
  r->held = YES;
  mutex_unlock(&r->m);
  return taken;
}

void unlock(KSLock* self, SEL) {
  LockRecord* r = recordOf<LockRecord>(self);
  mutex_lock(&r->m);
  r->held = NO;
  condition_signal(&r->c);
  mutex_unlock(&r->m);
}

KSString* description(KSLock* self, SEL) {
  LockRecord* r = recordOf<LockRecord>(self);
  mutex_lock(&r->m);
  BOOL held = r->held;
  mutex_unlock(&r->m);
  return ks::format("%s(0x%x) locked: %s", self->isa->name, reinterpret_cast<const void*>(self), held ? "YES" : "NO");
}

// ---- KSRecursiveLock.

void recursiveLock(KSRecursiveLock* self, SEL) {
  RecursiveRecord* r = recordOf<RecursiveRecord>(self);
  cthread_t me = cthread_self();
  mutex_lock(&r->m);
  while (r->owner && r->owner != me) condition_wait_timeout(&r->c, &r->m, kForever);
  r->level++;
  r->owner = me;
  mutex_unlock(&r->m);
}

BOOL recursiveTryLock(KSRecursiveLock* self, SEL) {
  RecursiveRecord* r = recordOf<RecursiveRecord>(self);
  cthread_t me = cthread_self();
  mutex_lock(&r->m);
  BOOL taken = !r->owner || r->owner == me;
  if (taken) {
    r->level++;
    r->owner = me;
  }
  mutex_unlock(&r->m);
  return taken;
}

void recursiveUnlock(KSRecursiveLock* self, SEL) {
  RecursiveRecord* r = recordOf<RecursiveRecord>(self);
  mutex_lock(&r->m);
  if (--r->level <= 0) {
    r->level = 0;
    r->owner = nullptr;
    condition_signal(&r->c);
  }
  mutex_unlock(&r->m);
}

KSString* recursiveDescription(KSRecursiveLock* self, SEL) {
  RecursiveRecord* r = recordOf<RecursiveRecord>(self);
  mutex_lock(&r->m);
  bool held = r->owner != nullptr;
  int level = r->level;
  mutex_unlock(&r->m);
  return ks::format("%s(0x%x) locked: %s  recursion count: %d", self->isa->name, reinterpret_cast<const void*>(self),
                    held ? "YES" : "NO", level);
}

}  // namespace

KS_CLASS_DEFINITION(KSLock, KSObject);
KS_REGISTER_CLASS(KSLock,
                  {
                      ks::method<initRecord<LockRecord, KSLock>>("init"),
                      ks::method<lock>("lock"),
                      ks::method<tryLock>("tryLock"),
                      ks::method<unlock>("unlock"),
                      ks::method<description>("description"),
                      ks::method<deallocRecord<LockRecord, KSLock>>("dealloc"),
                  },
                  {ks::method<allocWithRecord<LockRecord>>("allocWithZone:")}, {ks::ivar<&KSLock::_priv>("_priv")});

KS_CLASS_DEFINITION(KSRecursiveLock, KSObject);
KS_REGISTER_CLASS(KSRecursiveLock,
                  {
                      ks::method<initRecord<RecursiveRecord, KSRecursiveLock>>("init"),
                      ks::method<recursiveLock>("lock"),
                      ks::method<recursiveTryLock>("tryLock"),
                      ks::method<recursiveUnlock>("unlock"),
                      ks::method<recursiveDescription>("description"),
                      ks::method<deallocRecord<RecursiveRecord, KSRecursiveLock>>("dealloc"),
                  },
                  {ks::method<allocWithRecord<RecursiveRecord>>("allocWithZone:")},
                  {ks::ivar<&KSRecursiveLock::_priv>("_priv")});
