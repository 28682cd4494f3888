// Shared set-up of the fuzz targets that read typed streams: a class
// allow-list for the unarchiver, a silent log, and one input read with leak
// detection off inside its own autorelease pool and exception handler.
// Leak detection is off while a stream is read because decoded objects may
// form reference cycles, which reference counting leaks by design.
#pragma once

#include <cstdint>
#include <cstring>

#include <sanitizer/lsan_interface.h>

#include "fuzz/quiet_log.h"
#include "keelson/collections/KSData.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSUnarchiver.h"

namespace fuzzing {

// The unarchiver's filter is a plain function, so the allowed names live in
// one process-wide list, the target's own static array.
struct AllowedClassNames {
  const char* const* names = nullptr;
  size_t count = 0;
};

inline AllowedClassNames& allowedClassNames() {
  static AllowedClassNames list;
  return list;
}

inline BOOL allowedClass(const char* name) {
  const AllowedClassNames& list = allowedClassNames();
  for (size_t i = 0; i < list.count; i++)
    if (strcmp(list.names[i], name) == 0) return YES;
  return NO;
}

// Allows only the named classes and silences the log (lines such as the
// extra-data warning would be written for most inputs).
template <size_t N>
bool configureTypedStreamReading(const char* const (&names)[N]) {
  allowedClassNames() = {names, N};
  KSSetUnarchiverClassFilter(allowedClass);
  return fuzzing::silenceLog();
}

// Runs `read` over the input as a data object; an exception ends the input.
// `finish` runs afterwards in the same pool, raised or not, to let go of
// what `read` made.
template <class Read, class Finish>
void readTypedStream(const uint8_t* data, size_t size, Read read, Finish finish) {
  __lsan_disable();
  {
    ks::AutoreleasePool pool;
    KSData* stream = KSData::class_()->dataWithBytes_length(data, static_cast<uint32_t>(size));
    KS_DURING
      read(stream);
    KS_HANDLER
    KS_ENDHANDLER
    finish();
  }
  __lsan_enable();
}

template <class Read>
void readTypedStream(const uint8_t* data, size_t size, Read read) {
  readTypedStream(data, size, read, [] {});
}

}  // namespace fuzzing
