// Fuzz target for splitting a received raw message into a port message:
// arbitrary bytes taken as a message whose size field says how many bytes
// it holds. Every descriptor must be read inside that size; a descriptor of
// an unknown type ends in an exception, and nothing may leak.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/quiet_log.h"
#include "fuzz/received_message.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/os/KSLog.h"
#include "keelson/os/KSPortMessage.h"

namespace {

const bool configured = fuzzing::silenceLog();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes = fuzzing::receivedMessage(data, size);
  if (bytes.empty() || !configured) return 0;
  auto* message = reinterpret_cast<msg_header_t*>(bytes.data());
  ks::AutoreleasePool pool;
  KSPortMessage* received = nullptr;
  KS_DURING
    received = KSPortMessage::class_()->alloc()->initWithMachMessage(message);
  KS_HANDLER
  KS_ENDHANDLER
  KSRelease(received);
  return 0;
}
