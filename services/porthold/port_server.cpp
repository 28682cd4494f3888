#include "services/porthold/port_server.h"

#include "services/porthold/port_log.h"
#include "services/porthold/port_notices.h"

extern "C" void __port_serve(port_t port, port_request_handler handler, const char* what) {
  constexpr uint32_t bufferSize = 512;
  alignas(8) uint8_t buffer[bufferSize];
  msg_header_t* header = reinterpret_cast<msg_header_t*>(buffer);
  for (;;) {
    header->msg_size = bufferSize;
    header->msg_local_port = port;
    msg_return_t received = msg_receive(header, 0, 0);
    if (received != RCV_SUCCESS) {
      __mach_warning("msg_receive(%s) returned %d", what, received);
      continue;
    }
    uint32_t size = handler(header, __msg_last_sender_task());
    if (!size) continue;
    header->msg_size = size;
    msg_return_t sent = msg_send(header, 0, 0);
    if (sent != SEND_SUCCESS) __mach_warning("msg_send(%s) returned %d", what, sent);
  }
}
