// _OVInternallyRefCountedObject, the root of objects that keep their own
// reference count in a field instead of the runtime's side table, and the
// counting it shares with the cheap-copy arrays. The field counts the
// references beyond the first and changes only under _OVGlobalRetainLock
// once the process is multithreaded.
#pragma once

#include "keelson/objects/KSObject.h"

struct _OVInternallyRefCountedObject : KSObject {
  KS_CLASS_FACE(_OVInternallyRefCountedObject)
  uint32_t _refCount;  // references beyond the first
};

namespace ov {

// One more reference to object, counted in *refCount.
void retainInternally(id object, uint32_t* refCount);
// One reference less: answers true when it was the last one, and the
// caller deallocates the object then.
bool releaseInternally(id object, uint32_t* refCount);
// The references held: *refCount plus the first.
uint32_t internalRetainCount(uint32_t* refCount);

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
