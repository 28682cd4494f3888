// Helpers of the web library's strings that keep their text as one byte per
// character in a NUL-terminated buffer (VLDynamicURLString,
// VLElementIDString): the range-checked C-string copy and the byte
// comparison with another string.
#pragma once

#include <cstdint>

#include "keelson/objects/KSRange.h"
#include "runtime/obrt_types.h"

struct KSString;

namespace vl {

// Copies min(maxLength, range.length) bytes of text from range.location
// into buffer and a NUL after them, and reports the part of the range not
// copied. A range outside (0, total) raises KSRangeException with
// "<className>: Range (%d, %d) passed to getCString:maxLength:range:remainingRange: out of bounds (%d, %d).";
// location and length are checked apart, so no sum of them can wrap.
void copyCStringRange(const char* className, const char* text, uint32_t total, char* buffer, uint32_t maxLength,
                      KSRange range, KSRange* remaining);

// Whether other's C string has exactly these bytes (a string that the
// C-string encoding cannot hold never does).
BOOL bytesEqualString(const char* text, uint32_t length, KSString* other);

}  // namespace vl
