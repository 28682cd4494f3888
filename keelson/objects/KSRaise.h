// Raising from C++: the exported exception names and typed helpers that
// format a reason and raise a KSException through the handler frames.
#pragma once

#include <cstdarg>

#include "keelson/objects/KSLogFormat.h"
#include "runtime/obrt_types.h"

struct KSString;

extern "C" {
extern KSString* const KSGenericException;
extern KSString* const KSInternalInconsistencyException;
extern KSString* const KSInvalidArgumentException;
extern KSString* const KSMallocException;
extern KSString* const KSRangeException;
}

namespace ks {

// Makes an exception with name and reason (no user info) and raises it.
[[noreturn]] void raiseReason(KSString* name, KSString* reason);

// Raises name with a reason formatted from format and args.
template <class... A>
[[noreturn]] void raise(KSString* name, const char* format, A... args) {
  raiseReason(name, ks::format(format, args...));
}

// Raises the exception named by the C string with a reason printf-formats.
[[noreturn]] void raiseCFormat(const char* name, const char* format, va_list args);

// Raises KSRangeException "[<class> <selector>]: Out of bounds", the string classes' range error.
[[noreturn]] void raiseOutOfBounds(id self, SEL cmd);
// A string length computed in 64 bits, as 32 bits; one that does not fit
// raises "%@: absurd length: %llu" with the method prefix of cmd.
uint32_t checkedLength(id self, SEL cmd, uint64_t length);

// Scratch memory freed with the current autorelease level.
void* autoreleasedMemory(uint32_t size);

}  // namespace ks
