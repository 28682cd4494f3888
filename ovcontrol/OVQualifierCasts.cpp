// The allow-list of classes for casts in qualifier text. Qualifier text is
// often built from what users typed, so a cast must not make an instance of
// any loaded class that happens to answer initWithString:. Registered
// classes (and their subclasses, the application's own) are kept in
// insertion order under a mutex and never removed.
#include "ovcontrol/OVQualifierCasts.h"

#include <mutex>
#include <vector>

#include "keelson/collections/KSCalendarDate.h"
#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"

namespace {

std::mutex registeredLock;

std::vector<Class>& registered() {
  static std::vector<Class> classes;
  return classes;
}

bool descendsFrom(Class cls, Class ancestor) {
  for (Class c = cls; c; c = class_getSuperclass(c))
    if (c == ancestor) return true;
  return false;
}

}  // namespace

namespace ov {

void registerCastableClass(Class cls) {
  if (!cls) return;
  std::lock_guard<std::mutex> hold(registeredLock);
  registered().push_back(cls);
}

bool isCastableClass(Class cls) {
  if (!cls) return false;
  // The public classes of the three clusters only: their private concrete
  // classes are made by the clusters themselves, and several of them raise
  // or leave a half-made instance when sent alloc and initWithString:.
  const Class builtIn[] = {KSString::class_(), KSMutableString::class_(),     KSNumber::class_(),
                           KSDecimalNumber::class_(), KSDate::class_(), KSCalendarDate::class_()};
  for (Class allowed : builtIn)
    if (cls == allowed) return true;
  std::lock_guard<std::mutex> hold(registeredLock);
  for (Class allowed : registered())
    if (descendsFrom(cls, allowed)) return true;
  return false;
}

}  // namespace ov
