// The concrete scanner: an owned copy of the string, the owned set of
// characters to skip (nil skips nothing), the retained locale and the
// location, always 0 to the string's length.
#pragma once

#include "keelson/text/KSScanner.h"

struct KSConcreteScanner : KSScanner {
  KS_CLASS_FACE(KSConcreteScanner)
  KSString* scanString;
  KSCharacterSet* skipSet;
  id locale_;
  uint32_t scanLocation_;
  uint32_t flags;  // bit 0: case sensitive
};
