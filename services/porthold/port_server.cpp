#include "services/porthold/port_server.h"

#include <utility>

#include "services/porthold/cthreads.h"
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

namespace {

void* serveOnThread(void* argument) {
  auto* start = static_cast<std::pair<void (*)(port_t), port_t>*>(argument);
  auto [serve, port] = *start;
  delete start;
  serve(port);
  return nullptr;
}

}  // namespace

extern "C" port_t __port_start_server(void (*serve)(port_t port)) {
  port_t port = 0;
  if (port_allocate(0, &port) != KERN_SUCCESS) return 0;
  auto* start = new std::pair<void (*)(port_t), port_t>(serve, port);
  cthread_t server = cthread_fork(serveOnThread, start);
  if (!server) {
    delete start;
    port_deallocate(0, port);
    return 0;
  }
  cthread_detach(server);
  return port;
}
