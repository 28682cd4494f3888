// Fuzz target for splitting a received raw message into a port message:
// arbitrary bytes taken as a message whose size field says how many bytes
// it holds. Every descriptor must be read inside that size; a descriptor of
// an unknown type ends in an exception, and nothing may leak.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/quiet_log.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/os/KSLog.h"
#include "keelson/os/KSPortMessage.h"

namespace {

const bool configured = fuzzing::silenceLog();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < sizeof(msg_header_t) || size > 65536 || !configured) return 0;
  // A buffer of exactly the message's bytes, so a read past its size is seen.
  std::vector<uint8_t> bytes(data, data + size);
  auto* message = reinterpret_cast<msg_header_t*>(bytes.data());
  message->msg_size = static_cast<uint32_t>(size);
  // The ports of a received message are this process's own; arbitrary
  // numbers would only name nothing.
  message->msg_local_port = 0;
  message->msg_remote_port = 0;
  ks::AutoreleasePool pool;
  KSPortMessage* received = nullptr;
  KS_DURING
    received = KSPortMessage::class_()->alloc()->initWithMachMessage(message);
  KS_HANDLER
  KS_ENDHANDLER
  KSRelease(received);
  return 0;
}
