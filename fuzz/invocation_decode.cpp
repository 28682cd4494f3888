// Fuzz target for reading invocations and replies from a peer: arbitrary
// bytes read as a typed stream holding one invocation, then a reply to it.
// A malformed stream must end in an exception; no frame or buffer may be
// made larger than the stream could fill, and nothing may be read or
// written outside the frame. Leak detection is off while a stream is read,
// as for the archive reader: decoded objects may form cycles.
#include "fuzz/archive_fuzzing.h"
#include "keelson/objects/KSInvocation.h"

namespace {

const char* const kBaseClasses[] = {"KSObject", "KSString", "KSMutableString", "KSArray", "KSData"};

const bool configured = fuzzing::configureTypedStreamReading(kBaseClasses);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536 || !configured) return 0;
  KSInvocation* invocation = nullptr;
  fuzzing::readTypedStream(
      data, size,
      [&](KSData* stream) {
        KSUnarchiver* reader = KSUnarchiver::class_()->alloc()->initForReadingWithData(stream);
        if (!reader) return;
        reader->autorelease();
        invocation = KSInvocation::class_()->newInvocationWithCoder(reader);
        invocation->decodeReturnValueWithCoder(reader);
      },
      [&] {
        if (invocation) invocation->release();
      });
  return 0;
}
