// KSNumber, one C scalar as an immutable object: the public face of a class
// cluster under KSValue whose eight small concrete classes (KSConcreteNumber.h)
// each keep the value and their own reference count inline. Numbers of any
// two types compare, test equal and hash consistently with one another.
// The class a number lands in follows its value, not the constructor used:
// a char, a BOOL or a small long reports "s". A C++ long is 64 bits here,
// so the long constructors and longValue take the 64-bit paths.
//
//   KSNumber* n = KSNumber::class_()->numberWithInt(7);   // autoreleased
//   double d = n->doubleValue();
#pragma once

#include "keelson/collections/KSValue.h"
#include "keelson/objects/KSDecimal.h"

struct KSNumber : KSValue {
  // Constructors: each answers an autoreleased number of the cluster.
  template <class Self>
  struct Meta : KSValue::Meta<Self> {
    Self* numberWithChar(char value) { return ks::send<Self*>(this, ks::sel<"numberWithChar:">(), value); }
    Self* numberWithUnsignedChar(unsigned char value) {
      return ks::send<Self*>(this, ks::sel<"numberWithUnsignedChar:">(), value);
    }
    Self* numberWithShort(short value) { return ks::send<Self*>(this, ks::sel<"numberWithShort:">(), value); }
    Self* numberWithUnsignedShort(unsigned short value) {
      return ks::send<Self*>(this, ks::sel<"numberWithUnsignedShort:">(), value);
    }
    Self* numberWithInt(int value) { return ks::send<Self*>(this, ks::sel<"numberWithInt:">(), value); }
    Self* numberWithUnsignedInt(unsigned int value) {
      return ks::send<Self*>(this, ks::sel<"numberWithUnsignedInt:">(), value);
    }
    Self* numberWithLong(long value) { return ks::send<Self*>(this, ks::sel<"numberWithLong:">(), value); }
    Self* numberWithUnsignedLong(unsigned long value) {
      return ks::send<Self*>(this, ks::sel<"numberWithUnsignedLong:">(), value);
    }
    Self* numberWithLongLong(long long value) { return ks::send<Self*>(this, ks::sel<"numberWithLongLong:">(), value); }
    Self* numberWithUnsignedLongLong(unsigned long long value) {
      return ks::send<Self*>(this, ks::sel<"numberWithUnsignedLongLong:">(), value);
    }
    Self* numberWithFloat(float value) { return ks::send<Self*>(this, ks::sel<"numberWithFloat:">(), value); }
    Self* numberWithDouble(double value) { return ks::send<Self*>(this, ks::sel<"numberWithDouble:">(), value); }
    Self* numberWithBool(BOOL value) { return ks::send<Self*>(this, ks::sel<"numberWithBool:">(), value); }
    // From the web library's category VLExtensions (velora/server): the
    // shared number for 0 to 511, a new autoreleased one above.
    KSNumber* _sharedUnsignedInt(uint32_t value) {
      return ks::send<KSNumber*>(this, ks::sel<"_sharedUnsignedInt:">(), value);
    }

    // From the category OVCustomValueMethods (ovcontrol): the number that
    // string reads as by the first character of type; nil for other types.
    Self* __numberWithString_type(KSString* string, KSString* type) {
      return ks::send<Self*>(this, ks::sel<"__numberWithString:type:">(), string, type);
    }
  };
  KS_CLASS_FACE(KSNumber)

  KSNumber* copy() { return ks::send<KSNumber*>(this, ks::sel<"copy">()); }
  KSNumber* copyWithZone(KSZone* zone) { return ks::send<KSNumber*>(this, ks::sel<"copyWithZone:">(), zone); }

  // Initializers (answered by the placeholder that allocating KSNumber
  // gives; the caller owns the new number).
  KSNumber* initWithChar(char value) { return ks::send<KSNumber*>(this, ks::sel<"initWithChar:">(), value); }
  KSNumber* initWithUnsignedChar(unsigned char value) {
    return ks::send<KSNumber*>(this, ks::sel<"initWithUnsignedChar:">(), value);
  }
  KSNumber* initWithShort(short value) { return ks::send<KSNumber*>(this, ks::sel<"initWithShort:">(), value); }
  KSNumber* initWithUnsignedShort(unsigned short value) {
    return ks::send<KSNumber*>(this, ks::sel<"initWithUnsignedShort:">(), value);
  }
  KSNumber* initWithInt(int value) { return ks::send<KSNumber*>(this, ks::sel<"initWithInt:">(), value); }
  KSNumber* initWithUnsignedInt(unsigned int value) {
    return ks::send<KSNumber*>(this, ks::sel<"initWithUnsignedInt:">(), value);
  }
  KSNumber* initWithLong(long value) { return ks::send<KSNumber*>(this, ks::sel<"initWithLong:">(), value); }
  KSNumber* initWithUnsignedLong(unsigned long value) {
    return ks::send<KSNumber*>(this, ks::sel<"initWithUnsignedLong:">(), value);
  }
  KSNumber* initWithLongLong(long long value) {
    return ks::send<KSNumber*>(this, ks::sel<"initWithLongLong:">(), value);
  }
  KSNumber* initWithUnsignedLongLong(unsigned long long value) {
    return ks::send<KSNumber*>(this, ks::sel<"initWithUnsignedLongLong:">(), value);
  }
  KSNumber* initWithFloat(float value) { return ks::send<KSNumber*>(this, ks::sel<"initWithFloat:">(), value); }
  KSNumber* initWithDouble(double value) { return ks::send<KSNumber*>(this, ks::sel<"initWithDouble:">(), value); }
  KSNumber* initWithBool(BOOL value) { return ks::send<KSNumber*>(this, ks::sel<"initWithBool:">(), value); }

  // The value converted as C converts it (floating to integer through 64
  // bits, truncating toward zero); boolValue is charValue's byte.
  char charValue() { return ks::send<char>(this, ks::sel<"charValue">()); }
  unsigned char unsignedCharValue() { return ks::send<unsigned char>(this, ks::sel<"unsignedCharValue">()); }
  short shortValue() { return ks::send<short>(this, ks::sel<"shortValue">()); }
  unsigned short unsignedShortValue() { return ks::send<unsigned short>(this, ks::sel<"unsignedShortValue">()); }
  int intValue() { return ks::send<int>(this, ks::sel<"intValue">()); }
  unsigned int unsignedIntValue() { return ks::send<unsigned int>(this, ks::sel<"unsignedIntValue">()); }
  long longValue() { return ks::send<long>(this, ks::sel<"longValue">()); }
  unsigned long unsignedLongValue() { return ks::send<unsigned long>(this, ks::sel<"unsignedLongValue">()); }
  long long longLongValue() { return ks::send<long long>(this, ks::sel<"longLongValue">()); }
  unsigned long long unsignedLongLongValue() {
    return ks::send<unsigned long long>(this, ks::sel<"unsignedLongLongValue">());
  }
  float floatValue() { return ks::send<float>(this, ks::sel<"floatValue">()); }
  double doubleValue() { return ks::send<double>(this, ks::sel<"doubleValue">()); }
  BOOL boolValue() { return ks::send<BOOL>(this, ks::sel<"boolValue">()); }

  // -1, 0 or 1 as the receiver is smaller, the same or greater, compared in
  // the type that wins the promotion order "dfQqLlIiSsCc" (so -1 compared
  // with 1U is greater). A NaN compares as the same; nil raises.
  int compare(KSNumber* other) { return ks::send<int>(this, ks::sel<"compare:">(), other); }
  // NO for nil.
  BOOL isEqualToNumber(KSNumber* other) { return ks::send<BOOL>(this, ks::sel<"isEqualToNumber:">(), other); }
  // The decimal text, made by the format engine with locale's separator.
  KSString* descriptionWithLocale(id locale) {
    return ks::send<KSString*>(this, ks::sel<"descriptionWithLocale:">(), locale);
  }
  KSString* stringValue() { return ks::send<KSString*>(this, ks::sel<"stringValue">()); }
  // The value as a decimal record, read back from stringValue
  // (not-a-number when that does not read).
  KSDecimal decimalValue() { return ks::send<KSDecimal>(this, ks::sel<"decimalValue">()); }
  // From the category OVEquality (ovcontrol): stringValue.
  KSString* string() { return ks::send<KSString*>(this, ks::sel<"string">()); }
  // From the category OVInitWithString (ovcontrol): an integer number when
  // the text is an integer's exact text, else a double number when it is a
  // double's, else a KSDecimalNumber read from it.
  KSNumber* initWithString(KSString* text) { return ks::send<KSNumber*>(this, ks::sel<"initWithString:">(), text); }
};

// The base of the eight concrete classes: references beyond the first,
// saturating at 4294967295, after which the number is never freed.
struct KSRefCountingNumber : KSNumber {
  KS_CLASS_FACE(KSRefCountingNumber)
  uint32_t _retainCount;
};

// The shared placeholders, one per zone and class, never freed: allocating
// KSValue answers a KSPlaceholderValue, allocating KSNumber a
// KSPlaceholderNumber; their initializers answer a new object in the zone.
struct KSPlaceholderValue : KSNumber {
  KS_CLASS_FACE(KSPlaceholderValue)
  KSZone* zoneForInstance;
};

struct KSPlaceholderNumber : KSPlaceholderValue {
  KS_CLASS_FACE(KSPlaceholderNumber)
};

// Named as a class in archives only: it reads a type and a value and
// answers a number when the type is one that numbers know, else a value.
struct KSValueDecoder : KSObject {
  KS_CLASS_FACE(KSValueDecoder)
};

extern "C" {
// Guards the placeholder list and its one-entry cache once multithreaded.
extern uint32_t __KSNumberPlaceholderLock;
// Guards every inline count of every KSRefCountingNumber once multithreaded.
extern uint32_t __KSNumberRetainLock;

// The placeholder of zone (nil: the default zone): a KSPlaceholderNumber
// when isNumber is set, else a KSPlaceholderValue.
KSPlaceholderValue* _KSPlaceholderFromZone(KSZone* zone, BOOL isNumber);
// A new number in zone of the value at bytes, by the first character of
// type (c C s S i I l L q Q f d; l and L are 32 bits); nil for any other.
KSNumber* newNumber(const char* type, const void* bytes, KSZone* zone);
// A number read from coder (a one-character type encoding as "*", then the
// value), owned by the caller.
KSNumber* newDecodedNumber(KSCoder* coder, KSZone* zone);
// The decimal digits of value (all 64 bits as unsigned when isUnsigned)
// and a NUL into buffer, which holds at least 21 bytes.
void _KSLongLongToCString(long long value, BOOL isUnsigned, char* buffer);
}

namespace ks {
// The number [KSNumber numberWithInt:] (numberWithLongLong:,
// numberWithDouble:) answers, owned by the caller instead of autoreleased.
// While that class method is the cluster's own, the default placeholder's
// initializer makes it without a send or an autorelease; otherwise the
// class method's answer is retained.
KSNumber* newNumberWithInt(int value);
KSNumber* newNumberWithLongLong(long long value);
KSNumber* newNumberWithDouble(double value);
}  // namespace ks
