// The C++ raising helpers, over KSException's class methods.
#include "keelson/objects/KSRaise.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "keelson/objects/KSException.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSObject.h"
#include "keelson/text/KSString.h"

namespace ks {

void raiseReason(KSString* name, KSString* reason) {
  static Class exceptionClass = obrt_getClass("KSException");
  id exception =
      ks::send<id>(exceptionClass, ks::sel<"exceptionWithName:reason:userInfo:">(), name, reason, static_cast<id>(nil));
  ks::send<void>(exception, ks::sel<"raise">());
  abort();  // raise never returns
}

void raiseCFormat(const char* name, const char* format, va_list args) {
  va_list again;
  va_copy(again, args);
  int length = std::vsnprintf(nullptr, 0, format, args);
  std::string reason(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(reason.data(), reason.size() + 1, format, again);
  va_end(again);
  _KSRaiseWithCStrings(name, reason.c_str());
  abort();
}

void raiseOutOfBounds(id self, SEL cmd) {
  raise(KSRangeException, "[%s %s]: Out of bounds", self->isa->name, sel_getName(cmd));
}

uint32_t checkedLength(id self, SEL cmd, uint64_t length) {
  if (length > UINT32_MAX)
    raise(KSInvalidArgumentException, "%@: absurd %s: %llu", _KSMethodExceptionProem(self, cmd), "length",
          static_cast<unsigned long long>(length));
  return static_cast<uint32_t>(length);
}

void* autoreleasedMemory(uint32_t size) {
  static Class holder = obrt_getClass("_KSAutoreleasedMallocMemory");
  return ks::send<void*>(holder, ks::sel<"mallocMemoryWithCapacity:">(), size);
}

}  // namespace ks
