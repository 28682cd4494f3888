// KSDateFormatter writes dates in a calendar format and reads text back in
// the same format, falling back on the natural-language reader when that is
// allowed. Its format is never nil: nil given means "%m/%d/%y".
//
//   KSDateFormatter* f = KSDateFormatter::class_()->alloc()->initWithDateFormat_allowNaturalLanguage(
//       ks::str<"%d %b %Y">(), NO);
//   KSString* text = f->stringForObjectValue(date);
#pragma once

#include "keelson/text/KSFormatter.h"

struct KSDateFormatter : KSFormatter {
  KS_CLASS_FACE(KSDateFormatter)

  KSString* _format;  // owned copy
  BOOL _naturalLanguage;
  int32_t _reserved;  // always 0

  KSDateFormatter* initWithDateFormat_allowNaturalLanguage(KSString* format, BOOL flag) {
    return ks::send<KSDateFormatter*>(this, ks::sel<"initWithDateFormat:allowNaturalLanguage:">(), format, flag);
  }
  KSString* dateFormat() { return ks::send<KSString*>(this, ks::sel<"dateFormat">()); }
  BOOL allowsNaturalLanguage() { return ks::send<BOOL>(this, ks::sel<"allowsNaturalLanguage">()); }
};
