// The network name server the port service runs for the tasks of this
// machine: names checked in with a port and a signature port, looked up by
// host and name, checked out with the same signature. It answers requests
// 1040 to 1043 on a port of its own, from a thread that alone touches its
// table.
#pragma once

#include <cstdint>

#include "services/porthold/mach_ports.h"

extern "C" {

// Results beyond the message layer's.
enum : int {
  NETNAME_NOT_YOURS = 2000,       // a check-out with another signature than the check-in's
  NETNAME_NOT_CHECKED_IN = 2001,  // no live port under the name
  NETNAME_NO_SUCH_HOST = 2002,    // a host other than this machine
  NETNAME_NAME_TAKEN = 2003,      // the name's port lives, checked in under another signature
};

// The text netname_version answers.
extern const char* const netname_server_version;

// Allocates the server's port and starts its thread; the port, or 0 when
// either fails.
port_t netname_server_start(void);
// One request received into message (room for at least 208 bytes), sent
// by senderTask, answered in place; the reply's size, or 0 when no reply
// is to be sent.
uint32_t netname_handle_request(msg_header_t* message, uint32_t senderTask);

}  // extern "C"
