// Fuzz target for reading invocations and replies from a peer: arbitrary
// bytes read as a typed stream holding one invocation, then a reply to it.
// A malformed stream must end in an exception; no frame or buffer may be
// made larger than the stream could fill, and nothing may be read or
// written outside the frame. Leak detection is off while a stream is read,
// as for the archive reader: decoded objects may form cycles.
#include <cstdint>
#include <cstring>

#include <sanitizer/lsan_interface.h>

#include "keelson/collections/KSData.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSInvocation.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/os/KSLog.h"

namespace {

BOOL baseClassesOnly(const char* name) {
  static const char* const allowed[] = {"KSObject", "KSString", "KSMutableString", "KSArray", "KSData"};
  for (const char* a : allowed)
    if (strcmp(a, name) == 0) return YES;
  return NO;
}

const bool configured = [] {
  KSSetUnarchiverClassFilter(baseClassesOnly);
  _KSSetLogCStringFunction([](const char*, uint32_t, BOOL) {});
  return true;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536 || !configured) return 0;
  __lsan_disable();
  {
    ks::AutoreleasePool pool;
    KSData* stream = KSData::class_()->dataWithBytes_length(data, static_cast<uint32_t>(size));
    KSInvocation* invocation = nullptr;
    KS_DURING
      KSUnarchiver* reader = KSUnarchiver::class_()->alloc()->initForReadingWithData(stream);
      if (reader) {
        reader->autorelease();
        invocation = KSInvocation::class_()->newInvocationWithCoder(reader);
        invocation->decodeReturnValueWithCoder(reader);
      }
    KS_HANDLER
    KS_ENDHANDLER
    if (invocation) invocation->release();
  }
  __lsan_enable();
  return 0;
}
