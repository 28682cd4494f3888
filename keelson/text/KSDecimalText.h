// The text forms of KSDecimal records: plain decimal text with a locale's
// separator (never with an exponent), the C-string reader, and the scan of
// a record out of a KSString. Readers answer not-a-number, or NO, for text
// that is not a number or whose value is out of range; nothing raises.
#pragma once

#include "keelson/objects/KSDecimal.h"
#include "keelson/objects/KSObject.h"
#include "keelson/text/KSString.h"

struct KSCharacterSet;

extern "C" {

// The text of decimal written backwards from the end of buffer: answers
// its first character, inside buffer. 200 characters hold any record; a
// buffer too small for the text answers an empty text.
char* decimaltostr(const KSDecimal* decimal, char separator, char* buffer, uint32_t bufferLength);
// An autoreleased string of decimaltostr, with locale's separator (nil: ".").
KSString* KSDecimalString(const KSDecimal* decimal, id locale);
// The number at the start of text, after blanks. *end (when end is not
// null) is the first character not used, or text itself when the result
// is not-a-number.
KSDecimal _KSCStringToDecimal(const char* text, const char** end);
// Skips skip's characters from *location, then reads a number with locale's
// separator; on success stores it, moves *location past it and answers YES.
BOOL _KSScanDecimalFromString(KSString* string, KSCharacterSet* skip, KSDecimal* decimal, uint32_t* location,
                              id locale);
}

namespace ks {
// The first character of locale's KSDecimalSeparator (the settings key of
// KSLanguageContext.h), else '.'.
unichar decimalSeparatorOfLocale(id locale);
}  // namespace ks
