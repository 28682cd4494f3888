// A value of a one-letter runtime type as an object: the object itself for
// "@", a KSNumber for the scalar number types ("l" and "L" are 32 bits),
// nil for every other type. Shared by the invocation's result and the
// arguments the permission delegate is shown.
#pragma once

#include <cstdint>
#include <cstring>

#include "keelson/collections/KSNumber.h"
#include "runtime/obrt_encoding.h"
#include "runtime/obrt_types.h"

namespace ov::javaclient {

using ks::typeCode;

// bytes holds the value as the runtime lays it out for the type.
inline id boxedValue(const char* type, const void* bytes) {
  auto read = [bytes](auto zero) {
    std::memcpy(&zero, bytes, sizeof zero);
    return zero;
  };
  auto numbers = KSNumber::class_();
  switch (typeCode(type)) {
    case '@': return read(id(nil));
    case 'B': return numbers->numberWithBool(read(bool(false)) ? YES : NO);
    case 'c': return numbers->numberWithChar(read(char(0)));
    case 'C': return numbers->numberWithUnsignedChar(read((unsigned char)0));
    case 's': return numbers->numberWithShort(read(short(0)));
    case 'S': return numbers->numberWithUnsignedShort(read((unsigned short)0));
    case 'i': case 'l': return numbers->numberWithInt(read(int32_t(0)));
    case 'I': case 'L': return numbers->numberWithUnsignedInt(read(uint32_t(0)));
    case 'q': return numbers->numberWithLongLong(read((long long)0));
    case 'Q': return numbers->numberWithUnsignedLongLong(read((unsigned long long)0));
    case 'f': return numbers->numberWithFloat(read(0.0f));
    case 'd': return numbers->numberWithDouble(read(0.0));
    default: return nil;
  }
}

}  // namespace ov::javaclient
