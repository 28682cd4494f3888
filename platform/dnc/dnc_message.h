// The messages between the distributed notification centers and their
// server: register (0), post (1) and suspend (2), in the port library's
// typed layout. A 24-byte header, a 32-bit flags item, then for register
// and post the name and object as inline byte items (count = length + 1,
// or 0 when absent; each area padded to 4 bytes), then for post a
// long-form byte item with the archived data, inline below a page and as
// a region handle of the port library from a page on.
#pragma once

#include <cstdint>

#include "services/porthold/mach_ports.h"

extern "C" {

enum : int32_t { DNC_REGISTER = 0, DNC_POST = 1, DNC_SUSPEND = 2 };
// A name or object counts its length + 1 in 12 bits.
enum : uint32_t { DNC_MAX_STRING_BYTES = 4094 };

// One message's fields as read; the pointers point into the message (or,
// for out-of-line data, into the region the port library holds for it).
struct dnc_fields {
  port_t remotePort;
  uint32_t flags;
  const uint8_t* name;  // null when absent
  uint32_t nameLength;
  const uint8_t* object;  // null when absent
  uint32_t objectLength;
  const uint8_t* data;  // null when absent or empty
  uint32_t dataLength;
  uint32_t dataHandle;  // the region handle of out-of-line data, else 0
};

// The page size from which data travels out of line.
uint32_t dnc_page_size(void);
// A new message the caller frees with dnc_free_message; null when a name
// or object is longer than DNC_MAX_STRING_BYTES (its count would wrap),
// the kind is unknown, or the region table is full. A null name or object
// is absent; data is ignored but for posts.
msg_header_t* dnc_build_message(int32_t kind, uint32_t flags, const void* name, uint32_t nameLength,
                                const void* object, uint32_t objectLength, const void* data, uint32_t dataLength);
// Frees a built message and forgets the region it registered, if any.
void dnc_free_message(msg_header_t* message);
// Reads a message of the kind; false when its id, size or any descriptor
// word does not hold what that kind carries.
bool dnc_parse_message(const msg_header_t* message, int32_t kind, dnc_fields* fields);
// Releases the out-of-line regions a received message names: what its
// receiver does with one it drops as malformed, since nobody else will,
// and a sender of such messages would otherwise fill the region table.
void dnc_release_regions(const msg_header_t* message);

}  // extern "C"
