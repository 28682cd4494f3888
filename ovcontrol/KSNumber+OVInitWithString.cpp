// The category OVInitWithString of KSNumber: a number read from text in
// the narrowest form that gives the text back exactly, an integer, then a
// double, then a decimal number, so no digit of the text is lost.
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVNumberText.h"

namespace {

// A new number when it prints as text, released otherwise.
KSNumber* ifPrintsAs(KSNumber* number, KSString* text) {
  if (number->stringValue()->isEqualToString(text)) return number;
  number->release();
  return nil;
}

id initWithString(KSNumber* self, SEL, KSString* text) {
  self->release();
  return OVNewNumberFromText(text);
}

}  // namespace

extern "C" KSNumber* OVNewNumberFromText(KSString* text) {
  if (!text) return nil;
  const char* bytes = text->UTF8String();
  errno = 0;
  long long integer = strtoll(bytes, nullptr, 10);
  if (errno == 0) {
    KSNumber* number = integer >= INT_MIN && integer <= INT_MAX
                           ? KSNumber::class_()->alloc()->initWithInt(int(integer))
                           : KSNumber::class_()->alloc()->initWithLongLong(integer);
    if ((number = ifPrintsAs(number, text))) return number;
  }
  if (KSNumber* number = ifPrintsAs(KSNumber::class_()->alloc()->initWithDouble(strtod(bytes, nullptr)), text)) {
    return number;
  }
  return KSDecimalNumber::class_()->alloc()->initWithString(text);
}

KS_REGISTER_CATEGORY(KSNumber, OVInitWithString, {ks::method<initWithString>("initWithString:")});
