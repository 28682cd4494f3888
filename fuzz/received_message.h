// Arbitrary bytes as a raw message that a port received, for the targets
// that read received messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "services/porthold/mach_ports.h"

namespace fuzzing {

// A buffer of exactly the message's bytes, so that a read past its size is
// seen, whose size field says how many bytes it holds. Its ports are 0: the
// ports of a received message are this process's own, and arbitrary
// numbers would only name nothing. Empty when size is below a header or
// above 64 KiB.
inline std::vector<uint8_t> receivedMessage(const uint8_t* data, size_t size) {
  if (size < sizeof(msg_header_t) || size > 65536) return {};
  std::vector<uint8_t> bytes(data, data + size);
  auto* message = reinterpret_cast<msg_header_t*>(bytes.data());
  message->msg_size = static_cast<uint32_t>(size);
  message->msg_local_port = 0;
  message->msg_remote_port = 0;
  return bytes;
}

}  // namespace fuzzing
