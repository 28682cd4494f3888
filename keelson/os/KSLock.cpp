// The plain and the recursive lock. The held flag (the recursive lock's
// owner) is one atomic word: a free lock is taken by one compare-and-swap
// and given up by one store, without the record's mutex. Only a thread
// that finds the lock held takes the mutex: it counts itself as a waiter
// under it, then tries the word again before each wait on the record's
// condition. An unlock frees the word first and reads the waiters after,
// both in the one total order of sequentially consistent operations, so
// either it sees the waiter and signals it under the mutex (which the
// waiter holds until its wait gives it up), or the waiter's next try sees
// the free word. Waiting without a limit is a wait of 1e20 seconds.
#include "keelson/os/KSLock.h"

#include <atomic>

#include "keelson/objects/KSLogFormat.h"
#include "keelson/os/KSLockRecord.h"

namespace {

using namespace ks::locks;

struct LockRecord : MutexAndCondition {
  std::atomic<int> held;
  std::atomic<int> waiters;
};

struct RecursiveRecord : MutexAndCondition {
  std::atomic<int> level;  // changed by the owner only, read by descriptions
  std::atomic<cthread_t> owner;  // nullptr: nobody
  std::atomic<int> waiters;
};

bool take(LockRecord* r) {
  int free = 0;
  return r->held.compare_exchange_strong(free, 1);
}

bool take(RecursiveRecord* r, cthread_t me) {
  cthread_t nobody = nullptr;
  return r->owner.compare_exchange_strong(nobody, me);
}

// Wakes one waiter, if any counted itself, after the word was freed.
template <class R>
void wakeOne(R* r) {
  if (r->waiters.load() == 0) return;
  mutex_lock(&r->m);
  condition_signal(&r->c);
  mutex_unlock(&r->m);
}

// The slow path of every lock: waits on the condition until taken tries
// the word with success or, when timed, until the limit has passed (one
// more try then: an unlock may have come with the end of the wait).
template <class R, class Take>
bool waitToTake(R* r, bool timed, double limit, Take taken) {
  mutex_lock(&r->m);
  r->waiters++;
  bool got = true;
  while (!taken()) {
    if (!timed) {
      condition_wait_timeout(&r->c, &r->m, forever);
    } else if (!waitBefore(&r->c, &r->m, limit)) {
      got = taken();
      break;
    }
  }
  r->waiters--;
  mutex_unlock(&r->m);
  return got;
}

// ---- KSLock.

void lock(KSLock* self, SEL) {
  LockRecord* r = recordOf<LockRecord>(self);
  if (!take(r)) waitToTake(r, false, forever, [r] { return take(r); });
}

BOOL lockBeforeDate(KSLock* self, SEL, KSDate* date) {
  double limit = limitOf(date);
  LockRecord* r = recordOf<LockRecord>(self);
  if (take(r)) return YES;
  return waitToTake(r, true, limit, [r] { return take(r); });
}

BOOL tryLock(KSLock* self, SEL) { return take(recordOf<LockRecord>(self)); }

void unlock(KSLock* self, SEL) {
  LockRecord* r = recordOf<LockRecord>(self);
  r->held.store(0);
  wakeOne(r);
}

KSString* description(KSLock* self, SEL) {
  BOOL held = recordOf<LockRecord>(self)->held.load() != 0;
  return ks::format("%s(0x%x) locked: %s", self->isa->name, static_cast<const void*>(self), held ? "YES" : "NO");
}

// ---- KSRecursiveLock.

// The owner takes it again at once; another thread takes it free, or waits.
bool recursiveTake(RecursiveRecord* r, cthread_t me, bool timed, double limit) {
  if (r->owner.load(std::memory_order_relaxed) != me && !take(r, me) &&
      !waitToTake(r, timed, limit, [r, me] { return take(r, me); }))
    return false;
  r->level.fetch_add(1, std::memory_order_relaxed);
  return true;
}

void recursiveLock(KSRecursiveLock* self, SEL) {
  recursiveTake(recordOf<RecursiveRecord>(self), cthread_self(), false, forever);
}

BOOL recursiveLockBeforeDate(KSRecursiveLock* self, SEL, KSDate* date) {
  double limit = limitOf(date);
  return recursiveTake(recordOf<RecursiveRecord>(self), cthread_self(), true, limit);
}

BOOL recursiveTryLock(KSRecursiveLock* self, SEL) {
  RecursiveRecord* r = recordOf<RecursiveRecord>(self);
  cthread_t me = cthread_self();
  if (r->owner.load(std::memory_order_relaxed) != me && !take(r, me)) return NO;
  r->level.fetch_add(1, std::memory_order_relaxed);
  return YES;
}

// An unlock from a thread that does not own the held lock is the caller's
// error; it still counts, as the lock records no more than its owner.
void recursiveUnlock(KSRecursiveLock* self, SEL) {
  RecursiveRecord* r = recordOf<RecursiveRecord>(self);
  cthread_t me = cthread_self();
  cthread_t owner = r->owner.load(std::memory_order_relaxed);
  if (owner && owner != me)
    ks::log("*** %s(0x%x) unlocked by thread %ld while thread %ld holds it", self->isa->name,
            static_cast<const void*>(self), cthread_thread(me), cthread_thread(owner));
  if (r->level.fetch_sub(1, std::memory_order_relaxed) - 1 <= 0) {
    r->level.store(0, std::memory_order_relaxed);
    r->owner.store(nullptr);
    wakeOne(r);
  }
}

KSString* recursiveDescription(KSRecursiveLock* self, SEL) {
  RecursiveRecord* r = recordOf<RecursiveRecord>(self);
  bool held = r->owner.load() != nullptr;
  int level = r->level.load(std::memory_order_relaxed);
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
