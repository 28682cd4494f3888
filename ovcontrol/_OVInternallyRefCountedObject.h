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

}  // namespace ov
