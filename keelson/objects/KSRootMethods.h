// The methods both root classes answer the same way: counting through the
// side table, and the performSelector: family, where a nil selector raises
// with the method prefix and any other is sent with zero, one or two object
// arguments.
#pragma once

#include "keelson/objects/KSAPData.h"
#include "keelson/objects/KSExtraRefCount.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"

namespace ks::root {

inline id retain(id self, SEL) {
  KSIncrementExtraRefCount(self);
  return self;
}

inline void release(id self, SEL) {
  if (KSDecrementExtraRefCountWasZero(self)) ks::send<void>(self, ks::sel<"dealloc">());
}

inline uint32_t retainCount(id self, SEL) { return KSExtraRefCount(self) + 1; }

inline id autorelease(id self, SEL) {
  KSAutoreleaseObject(self);
  return self;
}

inline void dealloc(id self, SEL) { KSDeallocateObject(self); }

inline BOOL isAncestorOfObject(Class self, SEL, id object) {
  if (!object) return NO;
  for (Class c = object->isa; c; c = c->super_class)
    if (c == self) return YES;
  return NO;
}

inline void checkSelector(id self, SEL cmd, SEL sel) {
  if (!sel) ks::raise(KSInvalidArgumentException, "%@: null selector", _KSMethodExceptionProem(self, cmd));
}

inline id performSelector(id self, SEL cmd, SEL sel) {
  checkSelector(self, cmd, sel);
  return ks::send<id>(self, sel);
}

inline id performSelectorWithObject(id self, SEL cmd, SEL sel, id a) {
  checkSelector(self, cmd, sel);
  return ks::send<id>(self, sel, a);
}

inline id performSelectorWithObjects(id self, SEL cmd, SEL sel, id a, id b) {
  checkSelector(self, cmd, sel);
  return ks::send<id>(self, sel, a, b);
}

}  // namespace ks::root
