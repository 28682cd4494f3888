// The allow-list of classes for casts in qualifier text. Qualifier text is
// often built from what users typed, so a cast must not make an instance of
// any loaded class that happens to answer initWithString:. Registered
// classes are kept in insertion order under a mutex and never removed.
#include "ovcontrol/OVQualifierCasts.h"

#include <mutex>
#include <vector>

#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSNumber.h"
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
  // Decimal numbers are numbers, calendar dates are dates.
  const Class builtIn[] = {KSString::class_(), KSNumber::class_(), KSDate::class_()};
  for (Class allowed : builtIn)
    if (descendsFrom(cls, allowed)) return true;
  std::lock_guard<std::mutex> hold(registeredLock);
  for (Class allowed : registered())
    if (descendsFrom(cls, allowed)) return true;
  return false;
}

}  // namespace ov
