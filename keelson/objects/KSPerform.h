// The performSelector: family, which both root classes answer the same
// way: a nil selector raises with the method prefix, any other is sent with
// zero, one or two object arguments.
#pragma once

#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"

namespace ks::perform {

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

}  // namespace ks::perform
