// The category OVNumberFromString: KSNumber's initWithString:, answered by
// the number placeholder. The text picks the kind: an integer when the
// integer read prints back as the very text, else a double when the double
// does, else a decimal number, which keeps every digit.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/text/KSString.h"

namespace {

KSNumber* initWithString(KSPlaceholderNumber* self, SEL, KSString* text) {
  const char* bytes = text ? text->UTF8String() : nullptr;
  if (!bytes) return nil;
  char* end = nullptr;
  errno = 0;
  long long integer = strtoll(bytes, &end, 10);
  if (errno == 0 && end != bytes && *end == '\0') {
    char printed[32];
    snprintf(printed, sizeof printed, "%lld", integer);
    if (strcmp(printed, bytes) == 0) return self->initWithLongLong(integer);
  }
  errno = 0;
  double real = strtod(bytes, &end);
  if (errno == 0 && end != bytes && *end == '\0') {
    KSNumber* candidate = KSNumber::class_()->numberWithDouble(real);
    if (candidate->stringValue()->isEqualToString(text)) return self->initWithDouble(real);
  }
  return KSDecimalNumber::class_()->alloc()->initWithString(text);
}

}  // namespace

KS_REGISTER_CATEGORY(KSPlaceholderNumber, OVNumberFromString, {ks::method<initWithString>("initWithString:")});
