// OVEditingContext's locking for use from several threads: the lock made
// when the process becomes multithreaded (a nested context shares its
// parent's), the nesting count with the pool of the outermost lock, and the
// queue through which store notifications from other threads reach the
// lock holder. Whatever the outermost unlock runs, the count, the pool and
// the lock are given back even when it raises.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSLock.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/KSThread.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVEditingContextPrivate.h"
#include "ovcontrol/_OVThreadSafeQueue.h"

namespace {

using ks::sel;
using M = OVEditingContext;

bool usesParentLock(M* self) { return ov::ec::has(self, M::kLockUsingParent); }
M* parentContext(M* self) { return ks::as<M>(self->_objectStore); }

// The registry made before the switch becomes retaining: a copy retains
// every registered object, and the old table (which retained none) goes.
void makeRegistryRetaining(M* self) {
  KSHashTable* old = self->_infoById;
  KSHashTable* registry = ov::ec::newObjectRegistry(self, true, ov::ec::kRegistryCapacity);
  KSHashEnumerator walk = KSEnumerateHashTable(old);
  while (void* record = KSNextHashEnumeratorItem(&walk)) KSHashInsert(registry, record);
  self->_infoById = registry;
  KSFreeHashTable(old);
  ov::ec::set(self, M::kRetainsAllRegisteredObjects, true);
}

void nowMultiThreaded(M* self, SEL, KSNotification* notification) {
  if (self->_lock) return;
  if (usesParentLock(self)) {
    M* parent = parentContext(self);
    parent->_ovNowMultiThreaded(notification);
    self->_lock = KSRetain(parent->_lock);
  } else {
    self->_lock = KSRecursiveLock::class_()->new_();
  }
  self->_notificationQueue = _OVThreadSafeQueue::class_()->new_();
  KSNotificationCenter::class_()->defaultCenter()->removeObserver_name_object(
      self, KSWillBecomeMultiThreadedNotification, nil);
  if (ov::ec::retainSetting() == 0) {
    ov::ec::setRetainSetting(1);
    makeRegistryRetaining(self);
  }
}

void lock(M* self, SEL) {
  if (!self->_lock) return;
  if (usesParentLock(self))
    parentContext(self)->lock();
  else
    self->_lock->lock();
  if (__atomic_add_fetch(&self->_lockCount, 1, __ATOMIC_RELAXED) == 1 && !usesParentLock(self))
    self->_lockPool = KSAutoreleasePool::class_()->alloc()->init();
}

BOOL tryLock(M* self, SEL) {
  if (!self->_lock) return YES;
  if (!self->_lock->tryLock()) return NO;
  self->lock();
  self->_lock->unlock();
  return YES;
}

// The count, the pool of the outermost lock and the lock itself.
void giveBack(M* self) {
  if (self->_lockCount == 1 && !usesParentLock(self)) {
    KSAutoreleasePool* pool = self->_lockPool;
    self->_lockPool = nullptr;
    KSRelease(pool);
  }
  __atomic_sub_fetch(&self->_lockCount, 1, __ATOMIC_RELAXED);
  if (usesParentLock(self))
    parentContext(self)->unlock();
  else
    self->_lock->unlock();
}

// The exception outlives the pools it may sit in; it passes on once the
// context is given back.
[[noreturn]] void giveBackAndRaise(M* self, KSException* exception) {
  KSRetain(exception);
  giveBack(self);
  KSAutorelease(exception)->raise();
  __builtin_unreachable();
}

void unlock(M* self, SEL) {
  if (!self->_lock) return;
  if (self->_lockCount == 1) {
    KS_DURING
      self->processRecentChanges();
      self->_processNotificationQueue();
    KS_HANDLER
      giveBackAndRaise(self, localException);
    KS_ENDHANDLER
  }
  giveBack(self);
}

void sendOrEnqueueNotification(M* self, SEL, KSNotification* notification, SEL selector) {
  KSDictionary* info = notification->userInfo();
  if (self->_lock && !self->tryLock()) {
    id item[2] = {KSStringFromSelector(selector), info ? info : KSDictionary::class_()->dictionary()};
    self->_notificationQueue->addItem(KSArray::class_()->arrayWithObjects_count(item, 2));
    return;
  }
  if (!self->_lock) {
    ks::rootFace(self)->performSelector_withObject(selector, info);
    return;
  }
  KS_DURING
    ks::rootFace(self)->performSelector_withObject(selector, info);
  KS_HANDLER
    // A poster that swallows the exception must not keep the context locked.
    giveBackAndRaise(self, localException);
  KS_ENDHANDLER
  self->unlock();
}

void processNotificationQueue(M* self, SEL) {
  _OVThreadSafeQueue* queue = self->_notificationQueue;
  if (!queue) return;
  while (KSArray* item = ks::as<KSArray>(queue->removeItem()))
    ks::rootFace(self)->performSelector_withObject(KSSelectorFromString(ks::as<KSString>(item->objectAtIndex(0))),
                                                   item->objectAtIndex(1));
}

// Reads the count without the lock (it checks whether the caller holds it);
// the count is changed and read atomically for that reason.
void assertSafeMultiThreadedAccess(M* self, SEL, SEL selector) {
  if (!self->_lock) return;
  int32_t count = __atomic_load_n(&self->_lockCount, __ATOMIC_RELAXED);
  if (count <= 0) {
    _OVBadMultiThreadedAccess(self, selector, ks::format("Access with no lock. Lock count is:%i", count));
  } else if (!self->_lock->tryLock()) {
    _OVBadMultiThreadedAccess(self, selector, ks::format("Access when other thread holds lock"));
  } else {
    self->_lock->unlock();
  }
}

}  // namespace

KS_REGISTER_CATEGORY(OVEditingContext, Locking,
                     {
                         ks::method<nowMultiThreaded>("_ovNowMultiThreaded:"),
                         ks::method<lock>("lock"),
                         ks::method<tryLock>("tryLock"),
                         ks::method<unlock>("unlock"),
                         ks::method<sendOrEnqueueNotification>("_sendOrEnqueueNotification:selector:"),
                         ks::method<processNotificationQueue>("_processNotificationQueue"),
                     });
KS_REGISTER_CATEGORY(OVEditingContext, OVMultiThreadedAsserts,
                     {ks::method<assertSafeMultiThreadedAccess>("_assertSafeMultiThreadedAccess:")});
