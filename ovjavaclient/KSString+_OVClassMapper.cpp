// Two string helpers of the class mapper's naming rules: the first letter
// capitalised when it is a lower-case letter of the C locale (nothing else
// changes), and whether a string occurs inside another.
#include <cctype>

#include "keelson/objects/KSObject.h"
#include "keelson/text/KSString.h"

namespace {

KSString* capitalized(KSString* self, SEL) {
  if (!self->length()) return self;
  unichar first = self->characterAtIndex(0);
  if (first > 0x7f || !std::islower(int(first))) return self;
  char upper[2] = {char(std::toupper(int(first))), 0};
  return KSString::class_()->stringWithCString(upper)->stringByAppendingString(self->substringFromIndex(1));
}

BOOL containsSubstring(KSString* self, SEL, KSString* other) {
  return other && self->rangeOfString(other).length > 0 ? YES : NO;
}

}  // namespace

KS_REGISTER_CATEGORY(KSString, _OVClassMapper,
                     {ks::method<capitalized>("capitalized"), ks::method<containsSubstring>("containsSubstring:")});
