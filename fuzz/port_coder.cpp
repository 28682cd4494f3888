// Fuzz target for reading a received distributed-objects message: arbitrary
// bytes taken as a raw message (its size field says how many bytes it
// holds) become a decoding coder on a connection of the library, which
// then reads values of several types and objects. A malformed
// stream must end in an exception; nothing may be read outside the message
// or its stream, no class outside those that travel by copy may be made,
// and nothing may leak.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/quiet_log.h"
#include "fuzz/received_message.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/os/KSConnection.h"
#include "keelson/os/KSPortCoder.h"
#include "keelson/text/KSString.h"

namespace {

// Reads until the stream runs out or refuses.
void readValues(KSConcretePortCoder* coder) {
  int32_t number = 0;
  double real = 0;
  char* text = nullptr;
  struct {
    int32_t a;
    char* s;
    int16_t b[3];
  } record{};
  coder->decodeValueOfObrtType_at("i", &number);
  coder->decodeValueOfObrtType_at("d", &real);
  KSRelease(coder->decodeRetainedObject());
  coder->decodeValueOfObrtType_at("*", &text);
  free(text);
  coder->decodeValueOfObrtType_at("{R=i^c[3s]}", &record);
  uint32_t length = 0;
  coder->decodeBytesWithReturnedLength(&length);
  coder->decodeDataObject();
  coder->decodePortObject();
  for (int i = 0; i < 4; i++) KSRelease(coder->decodeRetainedObject());
}

void handlePortCoder(KSConnection*, SEL, KSConcretePortCoder* coder) {
  struct Invalidate {
    KSConcretePortCoder* coder;
    ~Invalidate() { coder->invalidate(); }
  } done{coder};
  ks::AutoreleasePool pool;
  readValues(coder);
}

const bool configured = fuzzing::silenceLog();

}  // namespace

// The target reads every coder's values itself, so each input reaches the
// value reader rather than stopping at a message kind it does not name.
KS_REGISTER_CATEGORY(KSConnection, FuzzReading, {ks::method<handlePortCoder>("handlePortCoder:")});

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes = fuzzing::receivedMessage(data, size);
  if (bytes.empty() || !configured) return 0;
  auto* message = reinterpret_cast<msg_header_t*>(bytes.data());
  ks::AutoreleasePool pool;
  // As the run loop hands a message to a receive port's delegate: the
  // coder is made, dispatched (which swallows what reading raises) and
  // released; a message the parser refuses raises out of it.
  KS_DURING
    KSConcretePortCoder::class_()->handleMachMessage(message);
  KS_HANDLER
  KS_ENDHANDLER
  return 0;
}
