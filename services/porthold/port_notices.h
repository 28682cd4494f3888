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
// A sender no connected task vouches for; never a task ID, whose low 21
// bits are zero.
enum : uint32_t { PORT_SENDER_UNKNOWN = 0xFFFFFFFFu };
// __mach_deliver_packet for a reader that knows the sending task
// (PORT_SENDER_UNKNOWN when it does not); the message keeps it.
int __mach_deliver_packet_from(const void* packet, uint32_t length, uint32_t senderTask);
// The task that sent the message the calling thread received last: this
// process's own task for a local send, PORT_SENDER_UNKNOWN for a message
// from another process that no reader vouched for, or before any receive.
uint32_t __msg_last_sender_task(void);
// Notice 7: the port of this global ID died. Notice 8: the task died (its
// ports die; for this process's own ID only the loop warning is logged).
void __portinfo_cleanup_port(uint32_t globalId);
void __portinfo_cleanup_task(uint32_t taskId);

}  // extern "C"
