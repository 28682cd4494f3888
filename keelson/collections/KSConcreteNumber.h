// The eight concrete number classes: each holds one value of its type
// after the inline count of KSRefCountingNumber and answers its own typed
// getter, getValue: and obrtType; the other getters convert from it.
#pragma once

#include <cstdint>

#include "keelson/collections/KSNumber.h"

#define KS_CONCRETE_NUMBER_FACE(Name, Type) \
  struct Name : KSRefCountingNumber {       \
    KS_CLASS_FACE(Name)                     \
    Type value;                             \
  };

KS_CONCRETE_NUMBER_FACE(KSshortNumber, int16_t)
KS_CONCRETE_NUMBER_FACE(KSunsignedShortNumber, uint16_t)
KS_CONCRETE_NUMBER_FACE(KSintNumber, int32_t)
KS_CONCRETE_NUMBER_FACE(KSunsignedIntNumber, uint32_t)
KS_CONCRETE_NUMBER_FACE(KSlongLongNumber, int64_t)
KS_CONCRETE_NUMBER_FACE(KSunsignedLongLongNumber, uint64_t)
KS_CONCRETE_NUMBER_FACE(KSfloatNumber, float)
KS_CONCRETE_NUMBER_FACE(KSdoubleNumber, double)

#undef KS_CONCRETE_NUMBER_FACE

namespace ks {
// The methods of the number cluster a caller outside it may stand in for,
// reading a concrete number's value field itself: only while the class is
// found to run these very methods. By the first character of a value type
// (s S i I q Q f d): the concrete class's own typed getter and obrtType
// (KSConcreteNumber.cpp), and KSNumber's getter of that type, which converts
// from what obrtType names through the receiver's own getter (KSNumber.cpp).
// Null for any other character.
IMP concreteNumberGetterMethod(char type);
IMP concreteNumberTypeMethod(char type);
IMP numberConvertingGetterMethod(char type);
// KSNumber's own text of a value (stringValue, descriptionWithLocale:): the
// plain decimal digits of an integer, with a leading "-" when it is negative.
IMP numberStringValueMethod();
IMP numberDescriptionMethod();
// The number placeholder's own initializer of the value type (i q d:
// initWithInt:, initWithLongLong:, initWithDouble:) (KSPlaceholderNumber.cpp),
// null for any other character.
IMP placeholderNumberInitMethod(char type);
// The value type (s i q) of the concrete number the placeholder makes for a
// signed integer: the smallest of the three that holds it. A caller that
// keeps a number of its own keeps it of this kind, or it compares by other
// rules than the placeholder's numbers.
constexpr char signedNumberType(int64_t v) {
  return v >= INT16_MIN && v <= INT16_MAX ? 's' : v >= INT32_MIN && v <= INT32_MAX ? 'i' : 'q';
}
}  // namespace ks
