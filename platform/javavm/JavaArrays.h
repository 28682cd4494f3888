// New Java arrays by the older interface's type codes.
#pragma once

#include <jni.h>

namespace javavm {

// The type codes of ArrayAlloc.
enum ArrayType : int {
  T_CLASS = 2,  // objects
  T_BOOLEAN = 4,
  T_CHAR = 5,
  T_FLOAT = 6,
  T_DOUBLE = 7,
  T_BYTE = 8,
  T_SHORT = 9,
  T_INT = 10,
  T_LONG = 11,
};

// A new array of length elements of the type code, zero-filled (objects
// null). An object array's element class is elementClass (the older form
// stored it after the last element), java/lang/Object when null. Null on
// the calling thread with IllegalArgumentException pending for an unknown
// type code, NegativeArraySizeException for a negative length, or the
// machine's OutOfMemoryError.
jarray ArrayAlloc(int typeCode, jsize length, jclass elementClass = nullptr);

}  // namespace javavm
