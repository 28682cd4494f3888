// The loop of a server that answers requests on one of its ports: each
// request received into the loop's buffer is handed to the server with the
// task that sent it, and answered from the same buffer.
#pragma once

#include <cstdint>

#include "services/porthold/mach_ports.h"

extern "C" {

// Answers the request in place (room for 512 bytes): the reply's size, or
// 0 when no reply is to be sent.
typedef uint32_t (*port_request_handler)(msg_header_t* message, uint32_t senderTask);

// Serves port for ever. A failed receive or send is logged as
// "msg_receive(<what>) returned %d" or "msg_send(<what>) returned %d" and
// the loop goes on; a request larger than 512 bytes is such a failure.
void __port_serve(port_t port, port_request_handler handler, const char* what);

// Allocates a port and starts a detached thread that runs serve on it; the
// port, or 0 when either fails.
port_t __port_start_server(void (*serve)(port_t port));

}  // extern "C"
