// _OVInternallyRefCountedObject, the root of objects that keep their own
// reference count in a field instead of the runtime's side table, and the
// counting it shares with the cheap-copy arrays. The field counts the
// references beyond the first: a plain word while the process has one
// thread, changed by atomic steps once it is multithreaded (once
// _OVGlobalRetainLock exists), so no lock is taken for it.
#pragma once

#include "keelson/objects/KSObject.h"
#include "keelson/os/KSAllocationEvents.h"
#include "ovcontrol/OVGlobalLocks.h"

struct _OVInternallyRefCountedObject : KSObject {
  KS_CLASS_FACE(_OVInternallyRefCountedObject)
  uint32_t _refCount;  // references beyond the first
};

namespace ov {

// Every retain and release of a tree node or record runs these, so they are
// inline. The switch to multithreaded mode happens before a second thread
// runs, so a thread that reads the lock pointer null is the only one.
inline bool countsAtomically() { return __atomic_load_n(&_OVGlobalRetainLock, __ATOMIC_RELAXED) != nullptr; }

// One more reference to object, counted in *refCount. The caller holds a
// reference already, so the count cannot reach the release of the last one
// meanwhile: the step needs no ordering.
inline void retainInternally(id object, uint32_t* refCount) {
  if (countsAtomically())
    __atomic_fetch_add(refCount, 1u, __ATOMIC_RELAXED);
  else
    ++*refCount;
  ks::recordAllocationEvent(ks::objectRetained, ks::pointerBits(object));
}

// One reference less: answers true when it was the last one, and the
// caller deallocates the object then. A decrement publishes what its thread
// did to the object (release) and the thread that finds no reference beyond
// its own sees all of it (acquire) before it deallocates; two releases at
// once take one step each, since only a count seen unchanged is lowered.
inline bool releaseInternally(id object, uint32_t* refCount) {
  ks::recordAllocationEvent(ks::objectReleased, ks::pointerBits(object));
  if (!countsAtomically()) {
    if (*refCount == 0) return true;
    --*refCount;
    return false;
  }
  uint32_t count = __atomic_load_n(refCount, __ATOMIC_ACQUIRE);
  do {
    if (count == 0) return true;
  } while (!__atomic_compare_exchange_n(refCount, &count, count - 1, true, __ATOMIC_RELEASE, __ATOMIC_ACQUIRE));
  return false;
}

// The references held: *refCount plus the first.
inline uint32_t internalRetainCount(uint32_t* refCount) { return __atomic_load_n(refCount, __ATOMIC_RELAXED) + 1; }

template <class>
struct CountOwner;
template <class T>
struct CountOwner<uint32_t T::*> {
  using type = T;
};

// retain, release and retainCount of a class whose instances count their
// references beyond the first in the field Count, registered as
//   ks::method<ov::countedRetain<&T::_refCount>>("retain"),
//   ks::method<ov::countedRelease<&T::_refCount>>("release"),
//   ks::method<ov::countedRetainCount<&T::_refCount>>("retainCount").
// The class's +initialize calls _OVInitGlobalRetainLock().
template <auto Count>
id countedRetain(typename CountOwner<decltype(Count)>::type* self, SEL) {
  retainInternally(self, &(self->*Count));
  return self;
}

template <auto Count>
void countedRelease(typename CountOwner<decltype(Count)>::type* self, SEL) {
  if (releaseInternally(self, &(self->*Count))) self->dealloc();
}

template <auto Count>
uint32_t countedRetainCount(typename CountOwner<decltype(Count)>::type* self, SEL) {
  return internalRetainCount(&(self->*Count));
}

}  // namespace ov
