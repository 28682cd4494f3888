// The abstract string class: its primitives raise until a concrete class
// defines them, and the operations built only on the primitives live here.
#include "keelson/text/KSString.h"

#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"

namespace {

uint32_t length(KSString* self, SEL _cmd) {
  KSRequestConcreteImplementation(self, _cmd, KSString::class_());
  return 0;
}

unichar characterAtIndex(KSString* self, SEL _cmd, uint32_t) {
  KSRequestConcreteImplementation(self, _cmd, KSString::class_());
  return 0;
}

KSString* description(KSString* self, SEL) { return self; }

// Immutable strings are shared rather than copied.
id copyWithZone(KSString* self, SEL, KSZone*) { return self->retain(); }

BOOL isEqualToString(KSString* self, SEL, KSString* other) {
  if (self == other) return YES;
  if (!other) return NO;
  uint32_t n = self->length();
  if (other->length() != n) return NO;
  for (uint32_t i = 0; i < n; i++)
    if (self->characterAtIndex(i) != other->characterAtIndex(i)) return NO;
  return YES;
}

// Strings equal other strings with the same characters.
BOOL isEqual(KSString* self, SEL, id other) {
  if (reinterpret_cast<id>(self) == other) return YES;
  if (!other || !ks::send<BOOL>(other, ks::sel<"isKindOfClass:">(), KSString::class_())) return NO;
  return isEqualToString(self, nullptr, reinterpret_cast<KSString*>(other));
}

}  // namespace

KS_CLASS_DEFINITION(KSString, KSObject);
KS_REGISTER_CLASS(KSString, {
    ks::method<length>("length"),
    ks::method<characterAtIndex>("characterAtIndex:"),
    ks::method<description>("description"),
    ks::method<copyWithZone>("copyWithZone:"),
    ks::method<isEqualToString>("isEqualToString:"),
    ks::method<isEqual>("isEqual:"),
});
