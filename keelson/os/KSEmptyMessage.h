// A message of a header alone, sent without waiting: what wakes a run loop
// that watches the port, or tells it that work on another thread ended.
// Only the identifier says which; the receiver reads nothing else.
#pragma once

#include "services/porthold/mach_ports.h"

namespace ks {

inline msg_return_t sendEmptyMessage(port_t port, int32_t id) {
  msg_header_t message{};
  message.msg_simple = 1;
  message.msg_size = sizeof(msg_header_t);
  message.msg_remote_port = port;
  message.msg_id = id;
  return msg_send(&message, SEND_TIMEOUT, 0);
}

}  // namespace ks
