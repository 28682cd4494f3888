// The bootstrap name server: tasks publish a port under a name and find the
// ports others published, through the bootstrap port. It runs on a thread
// of its own, which alone touches the name table.
#pragma once

#include <cstdint>

#include "services/porthold/mach_ports.h"

extern "C" {

// Results beyond the message layer's.
enum : int {
  BOOTSTRAP_NAME_IN_USE = 1101,      // the name's port lives and another task registered it
  BOOTSTRAP_UNKNOWN_SERVICE = 1102,  // no live port under the name
};

// Creates the name table, starts the network name server and enters its
// port under "NetMessage", then starts bootstrap_server; false when any
// step fails.
bool bootstrap_init(void);
// The server loop on the bootstrap port; never returns.
void* bootstrap_server(void* unused);
// One request received into message (room for at least 164 bytes), sent
// by senderTask, answered in place; false when no reply is to be sent.
bool bootstrap_handle_request(msg_header_t* message, uint32_t senderTask);

}  // extern "C"
