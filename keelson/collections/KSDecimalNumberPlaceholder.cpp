// KSDecimalNumberPlaceholder: one per zone, never counted or freed, whose
// initializers make decimal numbers in that zone. Every number is made by
// initWithDecimal: from a compacted record, with exactly its words
// allocated. The list of placeholders and its one-entry cache change only
// under __KSDecimalNumberPlaceholderLock once multithreaded.
#include <cstring>

#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/objects/KSPlaceholderList.h"
#include "keelson/objects/KSSpinLock.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSScanner.h"

extern "C" {
uint32_t __KSDecimalNumberPlaceholderLock = 0;
}

namespace {

using ks::sel;

constinit ks::PlaceholderList<KSDecimalNumberPlaceholder> placeholders;

// ---- Never counted, never freed.

id self(id self, SEL) { return self; }
void nothing(id, SEL) {}
uint32_t retainCount(id, SEL) { return 0xFFFFFFFFu; }

id allocWithZone(Class, SEL, KSZone* zone) { return _KSDecimalNumberPlaceholderWithZone(zone); }

// ---- Initializers.

id initWithDecimal(KSDecimalNumberPlaceholder* self, SEL, KSDecimal decimal) {
  if (decimal._length > 8) {
    // Not a record: its length runs past the mantissa.
    decimal._length = 0;
    decimal._isNegative = 1;
  }
  KSDecimalCompact(&decimal);
  unsigned length = decimal._length;
  auto* number = static_cast<KSDecimalNumber*>(
      KSAllocateObject(KSDecimalNumber::class_(), uint32_t(length * sizeof(uint16_t)), self->zone));
  number->_exponent = decimal._exponent;
  number->_length = length;
  number->_isNegative = decimal._isNegative;
  number->_isCompact = decimal._isCompact;
  memcpy(number->_mantissa, decimal._mantissa, length * sizeof(uint16_t));
  return number;
}

id init(KSDecimalNumberPlaceholder* self, SEL) {
  return KSDecimalNumber::class_()->notANumber()->copyWithZone(self->zone);
}

// An exponent beyond the record's range keeps the exact value where the
// mantissa can take up the difference, else gives not-a-number.
id initWithMantissa(KSDecimalNumberPlaceholder* self, SEL, unsigned long long mantissa, short exponent,
                    BOOL isNegative) {
  KSDecimal d{};
  unsigned __int128 m = mantissa;
  int e = exponent;
  for (; m && e > 127; e--) {
    if (m > ~static_cast<unsigned __int128>(0) / 10) break;
    m *= 10;
  }
  for (; m && e < -128 && m % 10 == 0; e++) m /= 10;
  if (m && (e > 127 || e < -128)) {
    d._isNegative = 1;
    return initWithDecimal(self, nullptr, d);
  }
  for (; m; m >>= 16) d._mantissa[d._length++] = uint16_t(m);
  d._exponent = d._length ? e : 0;
  d._isNegative = isNegative && d._length;
  return initWithDecimal(self, nullptr, d);
}

id initWithStringLocale(KSDecimalNumberPlaceholder* self, SEL, KSString* string, id locale) {
  KSScanner* scanner = KSScanner::class_()->alloc()->initWithString(string);
  if (locale) scanner->setLocale(locale);
  KSDecimal d{};
  BOOL scanned = scanner->scanDecimal(&d);
  scanner->release();
  if (!scanned) return init(self, nullptr);
  return initWithDecimal(self, nullptr, d);
}

id initWithString(KSDecimalNumberPlaceholder* self, SEL, KSString* string) {
  return initWithStringLocale(self, nullptr, string, nil);
}

id initWithLongLong(KSDecimalNumberPlaceholder* self, SEL, long long value) {
  unsigned long long magnitude = static_cast<unsigned long long>(value);
  if (value < 0) magnitude = 0 - magnitude;
  return initWithMantissa(self, nullptr, magnitude, 0, value < 0);
}
id initWithUnsignedLongLong(KSDecimalNumberPlaceholder* self, SEL, unsigned long long value) {
  return initWithMantissa(self, nullptr, value, 0, NO);
}

template <class T>
id initSigned(KSDecimalNumberPlaceholder* self, SEL, T value) {
  return initWithLongLong(self, nullptr, static_cast<long long>(value));
}
template <class T>
id initUnsigned(KSDecimalNumberPlaceholder* self, SEL, T value) {
  return initWithUnsignedLongLong(self, nullptr, static_cast<unsigned long long>(value));
}

// Through the number's text, so a double reads as the digits it prints.
id initWithDouble(KSDecimalNumberPlaceholder* self, SEL, double value) {
  return initWithDecimal(self, nullptr, KSNumber::class_()->numberWithDouble(value)->decimalValue());
}
id initWithFloat(KSDecimalNumberPlaceholder* self, SEL, float value) { return initWithDouble(self, nullptr, value); }

}  // namespace

extern "C" KSDecimalNumberPlaceholder* _KSDecimalNumberPlaceholderWithZone(KSZone* zone) {
  if (!zone) zone = KSDefaultMallocZone();
  ks::SpinLockGuard lock(&__KSDecimalNumberPlaceholderLock);
  return placeholders.find([zone](KSDecimalNumberPlaceholder* p) { return p->zone == zone; },
                           [zone] {
                             auto* made = static_cast<KSDecimalNumberPlaceholder*>(
                                 KSAllocateObject(KSDecimalNumberPlaceholder::class_(), 0, nullptr));
                             made->zone = zone;
                             return made;
                           });
}

KS_CLASS_DEFINITION(KSDecimalNumberPlaceholder, KSObject);
KS_REGISTER_CLASS(KSDecimalNumberPlaceholder,
                  {
                      ks::method<self>("retain"),
                      ks::method<self>("autorelease"),
                      ks::method<nothing>("release"),
                      ks::method<nothing>("dealloc"),
                      ks::method<retainCount>("retainCount"),
                      ks::method<init>("init"),
                      ks::method<initWithDecimal>("initWithDecimal:"),
                      ks::method<initWithMantissa>("initWithMantissa:exponent:isNegative:"),
                      ks::method<initWithString>("initWithString:"),
                      ks::method<initWithStringLocale>("initWithString:locale:"),
                      ks::method<initSigned<char>>("initWithChar:"),
                      ks::method<initSigned<short>>("initWithShort:"),
                      ks::method<initSigned<int>>("initWithInt:"),
                      ks::method<initSigned<long>>("initWithLong:"),
                      ks::method<initSigned<BOOL>>("initWithBool:"),
                      ks::method<initWithLongLong>("initWithLongLong:"),
                      ks::method<initUnsigned<unsigned char>>("initWithUnsignedChar:"),
                      ks::method<initUnsigned<unsigned short>>("initWithUnsignedShort:"),
                      ks::method<initUnsigned<unsigned int>>("initWithUnsignedInt:"),
                      ks::method<initUnsigned<unsigned long>>("initWithUnsignedLong:"),
                      ks::method<initWithUnsignedLongLong>("initWithUnsignedLongLong:"),
                      ks::method<initWithDouble>("initWithDouble:"),
                      ks::method<initWithFloat>("initWithFloat:"),
                  },
                  {ks::method<allocWithZone>("allocWithZone:")},
                  {ks::ivar<&KSDecimalNumberPlaceholder::zone>("zone")});
