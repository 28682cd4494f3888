// The plain and the recursive lock. Waiting without a limit is a wait of
// 1e20 seconds on the record's condition; the held flag (the owner and
// level of the recursive lock) changes only under the record's mutex, and
// unlock signals one waiter under it. The waiters are counted under the
// mutex too, so an unlock with nobody waiting signals nothing: a waiter is
// counted before its wait gives the mutex up.
#include "keelson/os/KSLock.h"

#include "keelson/objects/KSLogFormat.h"
#include "keelson/os/KSLockRecord.h"

namespace {

using namespace ks::locks;

struct LockRecord : MutexAndCondition {
  BOOL held;
  int waiters;
};

struct RecursiveRecord : MutexAndCondition {
  int level;
  cthread_t owner;  // nullptr: nobody
  int waiters;
};

// One wait on the record's condition, counted; the mutex is held around it.
template <class R>
void waitCounted(R* r) {
  r->waiters++;
  condition_wait_timeout(&r->c, &r->m, forever);
  r->waiters--;
}
template <class R>
bool waitCountedBefore(R* r, double limit) {
  r->waiters++;
  bool woken = waitBefore(&r->c, &r->m, limit);
  r->waiters--;
  return woken;
}

// ---- KSLock.

void lock(KSLock* self, SEL) {
  LockRecord* r = recordOf<LockRecord>(self);
  mutex_lock(&r->m);
  while (r->held) waitCounted(r);
  r->held = YES;
  mutex_unlock(&r->m);
}

BOOL lockBeforeDate(KSLock* self, SEL, KSDate* date) {
  double limit = limitOf(date);
  LockRecord* r = recordOf<LockRecord>(self);
  mutex_lock(&r->m);
  while (r->held)
    if (!waitCountedBefore(r, limit)) {
      mutex_unlock(&r->m);
      return NO;
    }
  r->held = YES;
  mutex_unlock(&r->m);
  return YES;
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
  if (r->waiters) condition_signal(&r->c);
  mutex_unlock(&r->m);
}

KSString* description(KSLock* self, SEL) {
  LockRecord* r = recordOf<LockRecord>(self);
  mutex_lock(&r->m);
  BOOL held = r->held;
  mutex_unlock(&r->m);
  return ks::format("%s(0x%x) locked: %s", self->isa->name, static_cast<const void*>(self), held ? "YES" : "NO");
}

// ---- KSRecursiveLock.

void recursiveLock(KSRecursiveLock* self, SEL) {
  RecursiveRecord* r = recordOf<RecursiveRecord>(self);
  cthread_t me = cthread_self();
  mutex_lock(&r->m);
  while (r->owner && r->owner != me) waitCounted(r);
  r->level++;
  r->owner = me;
  mutex_unlock(&r->m);
}

BOOL recursiveLockBeforeDate(KSRecursiveLock* self, SEL, KSDate* date) {
  double limit = limitOf(date);
  RecursiveRecord* r = recordOf<RecursiveRecord>(self);
  cthread_t me = cthread_self();
  mutex_lock(&r->m);
  while (r->owner && r->owner != me)
    if (!waitCountedBefore(r, limit)) {
      mutex_unlock(&r->m);
      return NO;
    }
  r->level++;
  r->owner = me;
  mutex_unlock(&r->m);
  return YES;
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

// An unlock from a thread that does not own the held lock is the caller's
// error; it still counts, as the lock records no more than its owner.
void recursiveUnlock(KSRecursiveLock* self, SEL) {
  RecursiveRecord* r = recordOf<RecursiveRecord>(self);
  cthread_t me = cthread_self();
  mutex_lock(&r->m);
  cthread_t owner = r->owner;
  if (owner && owner != me) {
    long ownerNumber = cthread_thread(owner);
    mutex_unlock(&r->m);
    ks::log("*** %s(0x%x) unlocked by thread %ld while thread %ld holds it", self->isa->name,
            static_cast<const void*>(self), cthread_thread(me), ownerNumber);
    mutex_lock(&r->m);
  }
  if (--r->level <= 0) {
    r->level = 0;
    r->owner = nullptr;
    if (r->waiters) condition_signal(&r->c);
  }
  mutex_unlock(&r->m);
}

KSString* recursiveDescription(KSRecursiveLock* self, SEL) {
  RecursiveRecord* r = recordOf<RecursiveRecord>(self);
  mutex_lock(&r->m);
  bool held = r->owner != nullptr;
  int level = r->level;
  mutex_unlock(&r->m);
  return ks::format("%s(0x%x) locked: %s  recursion count: %d", self->isa->name, static_cast<const void*>(self),
                    held ? "YES" : "NO", level);
}

}  // namespace

KS_CLASS_DEFINITION(KSLock, KSObject);
KS_REGISTER_CLASS(KSLock,
                  {
                      ks::method<initRecord<LockRecord, KSLock>>("init"),
                      ks::method<lock>("lock"),
                      ks::method<lockBeforeDate>("lockBeforeDate:"),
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
                      ks::method<recursiveLockBeforeDate>("lockBeforeDate:"),
                      ks::method<recursiveTryLock>("tryLock"),
                      ks::method<recursiveUnlock>("unlock"),
                      ks::method<recursiveDescription>("description"),
                      ks::method<deallocRecord<RecursiveRecord, KSRecursiveLock>>("dealloc"),
                  },
                  {ks::method<allocWithRecord<RecursiveRecord>>("allocWithZone:")},
                  {ks::ivar<&KSRecursiveLock::_priv>("_priv")});
