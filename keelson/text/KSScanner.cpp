// The abstract scanner: class-side creation, which hands out concrete
// scanners, and every scan written on the accessors. A scan that fails
// leaves the location where it was, skipped characters included.
#include "keelson/text/KSScanner.h"

#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/text/KSCharacterSet.h"
#include "keelson/text/KSConcreteScanner.h"
#include "runtime/obrt.h"

namespace {

using ks::sel;

// ---- Class side.

id allocWithZone(Class self, SEL, KSZone* zone) {
  return KSAllocateObject(self == KSScanner::class_() ? KSConcreteScanner::class_() : self, 0, zone);
}

id scannerWithString(Class, SEL, KSString* string) {
  auto* scanner = static_cast<KSScanner*>(KSAllocateObject(KSConcreteScanner::class_(), 0, nullptr));
  return KSAutorelease(scanner->initWithString(string));
}

// The user defaults live in a later layer: reached by name, and no locale
// while that class is not present.
id localizedScannerWithString(Class self, SEL, KSString* string) {
  KSScanner* scanner = ks::send<KSScanner*>(self, sel<"scannerWithString:">(), string);
  if (Class defaults = obrt_lookUpClass("KSUserDefaults")) {
    id standard = ks::send<id>(defaults, sel<"standardUserDefaults">());
    if (standard) scanner->setLocale(ks::send<id>(standard, sel<"dictionaryRepresentation">()));
  }
  return scanner;
}

// ---- Abstract primitives.

id abstractObject(KSScanner* self, SEL cmd) { KSRequestConcreteImplementation(self, cmd, KSScanner::class_()); }
uint32_t abstractLocation(KSScanner* self, SEL cmd) {
  KSRequestConcreteImplementation(self, cmd, KSScanner::class_());
}
void abstractSetLocation(KSScanner* self, SEL cmd, uint32_t) {
  KSRequestConcreteImplementation(self, cmd, KSScanner::class_());
}
void abstractSetObject(KSScanner* self, SEL cmd, id) {
  KSRequestConcreteImplementation(self, cmd, KSScanner::class_());
}
void abstractSetFlag(KSScanner* self, SEL cmd, BOOL) {
  KSRequestConcreteImplementation(self, cmd, KSScanner::class_());
}
id defaultSkipSet(KSScanner*, SEL) { return KSCharacterSet::class_()->whitespaceAndNewlineCharacterSet(); }
BOOL notCaseSensitive(KSScanner*, SEL) { return NO; }
id noLocale(KSScanner*, SEL) { return nil; }

// ---- Scans on the accessors.

uint32_t skipped(KSScanner* self) {
  KSString* string = self->string();
  KSCharacterSet* skip = self->charactersToBeSkipped();
  uint32_t at = self->scanLocation(), n = string->length();
  while (skip && at < n && skip->characterIsMember(string->characterAtIndex(at))) at++;
  return at;
}

BOOL isAtEnd(KSScanner* self, SEL) { return skipped(self) == self->string()->length(); }

BOOL scanLongLong(KSScanner* self, SEL, long long* value) {
  uint32_t at = self->scanLocation();
  if (!_KSScanLongLongFromString(self->string(), self->charactersToBeSkipped(), value, &at)) return NO;
  self->setScanLocation(at);
  return YES;
}

BOOL scanInt(KSScanner* self, SEL, int* value) {
  uint32_t at = self->scanLocation();
  if (!_KSScanIntFromString(self->string(), self->charactersToBeSkipped(), value, &at)) return NO;
  self->setScanLocation(at);
  return YES;
}

BOOL scanDouble(KSScanner* self, SEL, double* value) {
  uint32_t at = self->scanLocation();
  double d = 0;
  if (!_KSScanDoubleFromString(self->string(), self->charactersToBeSkipped(), &d, &at, self->locale())) return NO;
  if (value) *value = d;
  self->setScanLocation(at);
  return YES;
}

BOOL scanFloat(KSScanner* self, SEL, float* value) {
  double d = 0;
  if (!scanDouble(self, nullptr, &d)) return NO;
  if (value) *value = float(d);
  return YES;
}

int hexDigit(unichar c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

BOOL scanHexInt(KSScanner* self, SEL, unsigned* value) {
  KSString* string = self->string();
  uint32_t n = string->length(), at = skipped(self);
  auto charAt = [&](uint32_t i) -> unichar { return i < n ? string->characterAtIndex(i) : 0xFFFF; };
  if (charAt(at) == '0' && hexDigit(charAt(at + 1)) < 0) {
    unichar next = charAt(at + 1);
    if ((next == 'x' || next == 'X') && hexDigit(charAt(at + 2)) >= 0) {
      at += 2;
    } else {
      if (value) *value = 0;
      self->setScanLocation(at + 1);
      return YES;
    }
  }
  if (hexDigit(charAt(at)) < 0) return NO;
  unsigned result = 0;
  for (int d; (d = hexDigit(charAt(at))) >= 0; at++)
    result = result < 0x10000000u ? result * 16 + unsigned(d) : 0xFFFFFFFFu;
  if (value) *value = result;
  self->setScanLocation(at);
  return YES;
}

KSStringCompareOptions caseOption(KSScanner* self) {
  return self->caseSensitive() ? KSStringCompareOptions(0) : KSCaseInsensitiveSearch;
}

// The run from the skipped location up to the first member of stop (the
// end when there is none), searched with the scanner's case option.
BOOL scanRun(KSScanner* self, KSCharacterSet* stop, KSString** into) {
  KSString* string = self->string();
  uint32_t n = string->length(), from = skipped(self), at = n;
  if (from < n && stop) {
    KSRange found = string->rangeOfCharacterFromSet_options_range(stop, caseOption(self), KSRange{from, n - from});
    if (found.length) at = found.location;
  }
  if (at == from) return NO;
  if (into) *into = string->substringWithRange(KSRange{from, at - from});
  self->setScanLocation(at);
  return YES;
}

BOOL scanCharactersFromSet(KSScanner* self, SEL, KSCharacterSet* set, KSString** into) {
  return set && scanRun(self, set->invertedSet(), into);
}
BOOL scanUpToCharactersFromSet(KSScanner* self, SEL, KSCharacterSet* set, KSString** into) {
  return scanRun(self, set, into);
}

BOOL scanStringIntoString(KSScanner* self, SEL, KSString* wanted, KSString** into) {
  KSString* string = self->string();
  uint32_t from = skipped(self), n = string->length();
  if (!wanted || wanted->length() == 0) return NO;
  auto options = KSStringCompareOptions(caseOption(self) | KSAnchoredSearch);
  KSRange found = string->rangeOfString_options_range(wanted, options, KSRange{from, n - from});
  if (found.length == 0) return NO;
  if (into) *into = string->substringWithRange(found);
  self->setScanLocation(found.location + found.length);
  return YES;
}

BOOL scanUpToString(KSScanner* self, SEL, KSString* wanted, KSString** into) {
  KSString* string = self->string();
  uint32_t from = skipped(self), n = string->length();
  KSRange found = wanted && wanted->length() ? string->rangeOfString_options_range(wanted, caseOption(self),
                                                                                  KSRange{from, n - from})
                                             : KSRange{0x7FFFFFFF, 0};
  uint32_t end = found.length ? found.location : n;
  if (end == from) return NO;
  if (into) *into = string->substringWithRange(KSRange{from, end - from});
  self->setScanLocation(end);
  return YES;
}

id remainingString(KSScanner* self, SEL) { return self->string()->substringFromIndex(self->scanLocation()); }

BOOL scanDecimalInto(KSScanner* self, SEL, uint32_t most, int* value) {
  KSString* string = self->string();
  uint32_t at = self->scanLocation(), n = string->length(), from = at;
  int result = 0;
  for (; at < n && at - from < most; at++) {
    unichar c = string->characterAtIndex(at);
    if (c < '0' || c > '9') break;
    result = result * 10 + (c - '0');
  }
  if (at == from) return NO;
  if (value) *value = result;
  self->setScanLocation(at);
  return YES;
}

}  // namespace

KS_CLASS_DEFINITION(KSScanner, KSObject);
KS_REGISTER_CLASS(KSScanner,
                  {
                      ks::method<abstractObject>("string"),
                      ks::method<abstractLocation>("scanLocation"),
                      ks::method<abstractSetLocation>("setScanLocation:"),
                      ks::method<abstractSetObject>("setCharactersToBeSkipped:"),
                      ks::method<abstractSetFlag>("setCaseSensitive:"),
                      ks::method<abstractSetObject>("setLocale:"),
                      ks::method<defaultSkipSet>("charactersToBeSkipped"),
                      ks::method<notCaseSensitive>("caseSensitive"),
                      ks::method<noLocale>("locale"),
                      ks::method<isAtEnd>("isAtEnd"),
                      ks::method<scanInt>("scanInt:"),
                      ks::method<scanLongLong>("scanLongLong:"),
                      ks::method<scanHexInt>("scanHexInt:"),
                      ks::method<scanFloat>("scanFloat:"),
                      ks::method<scanDouble>("scanDouble:"),
                      ks::method<scanCharactersFromSet>("scanCharactersFromSet:intoString:"),
                      ks::method<scanUpToCharactersFromSet>("scanUpToCharactersFromSet:intoString:"),
                      ks::method<scanStringIntoString>("scanString:intoString:"),
                      ks::method<scanUpToString>("scanUpToString:intoString:"),
                      ks::method<remainingString>("_remainingString"),
                      ks::method<scanDecimalInto>("_scanDecimal:into:"),
                  },
                  {
                      ks::method<allocWithZone>("allocWithZone:"),
                      ks::method<scannerWithString>("scannerWithString:"),
                      ks::method<localizedScannerWithString>("localizedScannerWithString:"),
                  });
