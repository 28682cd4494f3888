// The classes that a cast in qualifier text, (ClassName)'text', may
// instantiate: the public string, number and date classes (KSString,
// KSMutableString, KSNumber, KSDecimalNumber, KSDate, KSCalendarDate), and
// the classes an application registers with their subclasses. The
// registered list only grows.
#pragma once

#include "runtime/ks_runtime.h"

namespace ov {
// Adds cls (and so its subclasses) to the classes casts may use.
void registerCastableClass(Class cls);
// Whether cls is, or descends from, an allowed class.
bool isCastableClass(Class cls);
}  // namespace ov
