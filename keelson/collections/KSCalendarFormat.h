// What the calendar-format writer and reader share: the locale look-ups
// (name arrays falling back on the system language context, the formats
// that %c, %x and %X stand for) and the two-digit-year rule, which is read
// from the user defaults once per process.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSString;
struct KSLanguageContext;

namespace ks::calendar {

// The name array under key: the locale's when it has one, else the system
// context's. Not retained.
KSArray* names(id locale, KSString* key, KSLanguageContext* system);
// The format %c, %x or %X stands for: the locale's, else the built-in one.
KSString* expansion(id locale, char directive);
// The year a two-digit year (0-99) stands for.
int32_t yearFromTwoDigits(int32_t twoDigits);

}  // namespace ks::calendar
