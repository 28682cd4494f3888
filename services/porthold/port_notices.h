// The entry points for packets that reach this process from others (the
// transports call them) and for the service's death notices.
#pragma once

#include <cstdint>

extern "C" {

// Handles one packet from a data channel: a notice (local port 0; code 7
// or 8 at +20, subject at +24) or a flattened message for one of this
// process's receive ports. 0 when handled; -101 for a malformed packet,
// -102 for an unknown port, -205 without memory, 6 when the port's queue
// of such messages is full: the packet is then dropped with a warning.
int __mach_deliver_packet(const void* packet, uint32_t length);
// Notice 7: the port of this global ID died. Notice 8: the task died (its
// ports die; for this process's own ID only the loop warning is logged).
void __portinfo_cleanup_port(uint32_t globalId);
void __portinfo_cleanup_task(uint32_t taskId);

}  // extern "C"
