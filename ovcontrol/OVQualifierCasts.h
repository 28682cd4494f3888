// The classes that a cast in qualifier text, (ClassName)'text', may
// instantiate: strings, numbers and dates with their subclasses, and the
// classes an application registers. The registered list only grows.
#pragma once

#include "runtime/ks_runtime.h"

namespace ov {
// Adds cls (and so its subclasses) to the classes casts may use.
void registerCastableClass(Class cls);
// Whether cls is, or descends from, an allowed class.
bool isCastableClass(Class cls);
}  // namespace ov
