// Fuzz target for the distributed notification messages: the bytes, as a
// receive leaves them, are read as each kind a center or the server reads,
// then handed to the server's handler. Two ports of this process (names
// 0x100 and 0x200) let inputs register, post and suspend as clients.
// Beyond memory safety, a message read as a post keeps its fields inside
// the bytes received.
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "fuzz/port_service_fuzzing.h"
#include "platform/dnc/dnc_message.h"
#include "platform/dnc/dnc_server.h"

namespace {


bool inside(const uint8_t* p, uint32_t length, const uint8_t* start, size_t size) {
  return !p || (p >= start && p + length <= start + size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::prepareTwoPorts();
  if (size < sizeof(msg_header_t) || size > 16384) return 0;
  alignas(8) static uint8_t buffer[16384];
  memcpy(buffer, data, size);
  msg_header_t* header = reinterpret_cast<msg_header_t*>(buffer);
  header->msg_size = static_cast<uint32_t>(size);  // as a receive sets it
  header->msg_simple = 1;  // no region handles: a receive of inline bytes leaves none
  for (int32_t kind : {DNC_REGISTER, DNC_POST, DNC_SUSPEND}) {
    dnc_fields f;
    if (!dnc_parse_message(header, kind, &f)) continue;
    fuzzing::check(inside(f.name, f.nameLength, buffer, size) && inside(f.object, f.objectLength, buffer, size) &&
                   inside(f.data, f.dataLength, buffer, size));
  }
  dnc_handle_message(header, 0x400000);
  // Keep the client table from growing across inputs.
  if (dnc_client_count() > 64) dnc_forget_clients();
  return 0;
}
