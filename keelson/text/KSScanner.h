// KSScanner reads values one after another from a string, skipping the
// characters it is told to skip before each; a scan that fails leaves the
// location where it was. The class is a cluster whose one concrete class
// is KSConcreteScanner (its location is always 0 to the string's length).
//
//   KSScanner* s = KSScanner::class_()->scannerWithString(text);
//   int n;
//   if (s->scanInt(&n)) ...
#pragma once

#include "keelson/objects/KSDecimal.h"
#include "keelson/objects/KSObject.h"
#include "keelson/text/KSString.h"

struct KSCharacterSet;
struct KSDictionary;

struct KSScanner : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    Self* scannerWithString(KSString* string) {
      return ks::send<Self*>(this, ks::sel<"scannerWithString:">(), string);
    }
    // With the user defaults as locale, when that class is linked in.
    Self* localizedScannerWithString(KSString* string) {
      return ks::send<Self*>(this, ks::sel<"localizedScannerWithString:">(), string);
    }
  };
  KS_CLASS_FACE(KSScanner)

  KSScanner* initWithString(KSString* string) {
    return ks::send<KSScanner*>(this, ks::sel<"initWithString:">(), string);
  }
  KSString* string() { return ks::send<KSString*>(this, ks::sel<"string">()); }
  uint32_t scanLocation() { return ks::send<uint32_t>(this, ks::sel<"scanLocation">()); }
  // Raises KSRangeException beyond the string's length.
  void setScanLocation(uint32_t location) { ks::send<void>(this, ks::sel<"setScanLocation:">(), location); }
  KSCharacterSet* charactersToBeSkipped() {
    return ks::send<KSCharacterSet*>(this, ks::sel<"charactersToBeSkipped">());
  }
  void setCharactersToBeSkipped(KSCharacterSet* set) {
    ks::send<void>(this, ks::sel<"setCharactersToBeSkipped:">(), set);
  }
  BOOL caseSensitive() { return ks::send<BOOL>(this, ks::sel<"caseSensitive">()); }
  void setCaseSensitive(BOOL flag) { ks::send<void>(this, ks::sel<"setCaseSensitive:">(), flag); }
  id locale() { return ks::send<id>(this, ks::sel<"locale">()); }
  void setLocale(id locale) { ks::send<void>(this, ks::sel<"setLocale:">(), locale); }
  BOOL isAtEnd() { return ks::send<BOOL>(this, ks::sel<"isAtEnd">()); }

  BOOL scanInt(int* value) { return ks::send<BOOL>(this, ks::sel<"scanInt:">(), value); }
  BOOL scanLongLong(long long* value) { return ks::send<BOOL>(this, ks::sel<"scanLongLong:">(), value); }
  BOOL scanHexInt(unsigned* value) { return ks::send<BOOL>(this, ks::sel<"scanHexInt:">(), value); }
  BOOL scanFloat(float* value) { return ks::send<BOOL>(this, ks::sel<"scanFloat:">(), value); }
  BOOL scanDouble(double* value) { return ks::send<BOOL>(this, ks::sel<"scanDouble:">(), value); }
  // A decimal number with the locale's separator (KSDecimalText.h); value may be null.
  BOOL scanDecimal(KSDecimal* value) { return ks::send<BOOL>(this, ks::sel<"scanDecimal:">(), value); }
  BOOL scanCharactersFromSet_intoString(KSCharacterSet* set, KSString** into) {
    return ks::send<BOOL>(this, ks::sel<"scanCharactersFromSet:intoString:">(), set, into);
  }
  BOOL scanUpToCharactersFromSet_intoString(KSCharacterSet* set, KSString** into) {
    return ks::send<BOOL>(this, ks::sel<"scanUpToCharactersFromSet:intoString:">(), set, into);
  }
  BOOL scanString_intoString(KSString* string, KSString** into) {
    return ks::send<BOOL>(this, ks::sel<"scanString:intoString:">(), string, into);
  }
  BOOL scanUpToString_intoString(KSString* string, KSString** into) {
    return ks::send<BOOL>(this, ks::sel<"scanUpToString:intoString:">(), string, into);
  }
  // Used by the calendar-date parser: the rest of the string, and at most
  // n digits 0-9 at the location with no skipping.
  KSString* _remainingString() { return ks::send<KSString*>(this, ks::sel<"_remainingString">()); }
  BOOL _scanDecimal_into(uint32_t n, int* value) {
    return ks::send<BOOL>(this, ks::sel<"_scanDecimal:into:">(), n, value);
  }
};

// The numeric scans, shared with the numeric values of strings. Each skips
// the set's characters from *location, and on success stores the value when
// value is not null and moves *location past the number. Integers saturate.
BOOL _KSScanIntFromString(KSString* string, KSCharacterSet* skip, int* value, uint32_t* location);
BOOL _KSScanLongLongFromString(KSString* string, KSCharacterSet* skip, long long* value, uint32_t* location);
// locale: an object answering objectForKey: whose "KSDecimalSeparator"
// replaces the point; the conversion is correctly rounded.
BOOL _KSScanDoubleFromString(KSString* string, KSCharacterSet* skip, double* value, uint32_t* location, id locale);

// The value 0-9 of a decimal digit of any script, or -1.
int KSDecimalDigitValue(unichar c);
