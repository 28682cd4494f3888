// Fuzz target for the port service's name servers: the first byte picks
// the bootstrap server or the network name server, the rest is a request
// as a receive leaves it in the server's buffer. Two ports of this process
// (names 0x100 and 0x200) let inputs register and check in. Beyond memory
// safety, an answered request always gets a reply of its server's layout.
#include <cstdint>
#include <cstring>

#include "fuzz/port_service_fuzzing.h"
#include "platform/netname/netname_server.h"
#include "services/porthold/daemon/bootstrap_server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::prepareTwoPorts();
  if (size < 1 + sizeof(msg_header_t) || size > 513) return 0;
  alignas(8) uint8_t buffer[512] = {};
  memcpy(buffer, data + 1, size - 1);
  msg_header_t* header = reinterpret_cast<msg_header_t*>(buffer);
  header->msg_size = static_cast<uint32_t>(size - 1);  // as a receive sets it
  int32_t id = header->msg_id;
  uint32_t sender = data[0] & 0x80 ? 0x400000u : 0x600000u;
  if (data[0] & 1) {
    uint32_t reply = netname_handle_request(header, sender);
    fuzzing::check(reply == 0 || reply == 32 || reply == 40 || reply == 124);
    if (reply) fuzzing::check(static_cast<uint32_t>(header->msg_id) == static_cast<uint32_t>(id) + 100);
  } else if (bootstrap_handle_request(header, sender)) {
    fuzzing::check(header->msg_size == 164);
  }
  return 0;
}
