// The number a "%d" or "%f" directive takes from one slot of a typed
// argument list. Qualifier texts and entity descriptions read their numeric
// directives alike: a slot of another kind gives nil (the caller still uses
// it up), and an unsigned 64-bit value keeps its full range.
#pragma once

#include "keelson/collections/KSNumber.h"
#include "runtime/ks_arglist.h"

namespace ov {

inline KSNumber* numberForFormatDirective(const ks::ArgReader& arg, unichar letter) {
  switch (letter) {
    case 'd':
      if (!arg.isInteger()) return nil;
      if (arg.code() == 'Q') return KSNumber::class_()->numberWithUnsignedLongLong(arg.as<unsigned long long>());
      return KSNumber::class_()->numberWithLongLong(arg.integer());
    case 'f':
      if (!arg.isInteger() && !arg.isReal()) return nil;
      return KSNumber::class_()->numberWithDouble(arg.real());
    default:
      return nil;
  }
}

}  // namespace ov
