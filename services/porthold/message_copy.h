// Moving messages into and out of the library within one process, and
// between processes in their flattened form. All run under the library lock.
#pragma once

#include "services/porthold/port_record.h"

// A queued copy of the sender's message for destination, with reply as its
// reply port (may be null); 0, or -101 / -102 with nothing taken.
int __copy_mach_message(const msg_header_t* header, port_record* destination, port_record* reply,
                        queued_message** out);
// Writes the message into the receiver's buffer (which holds m->size
// bytes) with names for its ports, hands its regions over, and frees it.
void __copy_out_mach_message(queued_message* m, msg_header_t* header, port_record* receiving);

// The flattened packet of a sender's message to destination: +12 and +16
// and the port items as global IDs, out-of-line bytes appended. 0 with a
// malloc'd packet, or -101 / -102.
int __serialize_mach_message(const msg_header_t* header, port_record* destination, uint8_t** packet,
                             uint32_t* length);
// Checks a packet from another process whole, then makes the queued
// message for its destination; 0, -101 for a malformed packet (with a
// warning), -102 for an unknown destination, -205 when memory runs out.
int __deserialize_mach_message(const uint8_t* packet, uint32_t length, queued_message** out);
