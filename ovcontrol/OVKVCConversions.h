// The conversions key-value coding uses between a property's own type and
// an object: one family of four functions per type code of the table (the
// scalars c C s S i I l L q Q f d, objects @, and v for a method without
// result). l and L keep 32 bits; q and Q are the 64-bit integers a C++ long
// encodes as. Scalars become KSNumbers when read and are taken from any
// value answering the type's accessor (intValue, ...) when written.
#pragma once

#include "runtime/obrt_types.h"

namespace ov {

// Reads the value stored at address as an object (a number, or the object
// itself, not retained).
typedef id (*LocationReader)(void* address);
// Stores value at address (a scalar from its accessor; an object retained,
// the one it replaces autoreleased).
typedef void (*LocationWriter)(id value, void* address);
// Calls the method imp (selector sel) of object and answers its result as an object.
typedef id (*MethodReader)(id object, SEL sel, IMP imp);
// Calls the one-argument method imp of object with value converted to its argument type.
typedef void (*MethodWriter)(id object, SEL sel, id value, IMP imp);

// The four functions of a type code; a member is null where the code does
// not take part (v has only a method reader).
struct Conversions {
  LocationReader getInLocation;
  LocationWriter putInLocation;
  MethodReader getWithMethod;
  MethodWriter setWithMethod;
};

// The conversions of the type code at the start of a type encoding, or null
// for a code key-value coding does not handle (B, #, :, *, ^, [, {, (, the
// qualifiers and the rest).
const Conversions* conversionsForType(const char* type);

// The object conversions, which scalar-property tests compare against.
extern const Conversions idConversions;

}  // namespace ov
