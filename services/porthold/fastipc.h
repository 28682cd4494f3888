// Packets between processes: named one-way endpoints in the user's private
// runtime directory. A process reads the endpoints it creates and writes
// whole packets to the endpoints of others, which it connects to by name.
// Every packet read comes with its sender's process and user ID.
//
// Two transports implement the calls, chosen once per process: datagram
// sockets by default, stream sockets with a reader thread per endpoint when
// _FORCE_WIN95_MACHEMUL is set. Both ends of a connection must use the
// same one. Failures are logged and answered with 0; nothing raises.
#pragma once

#include <cstdint>

extern "C" {

// An endpoint or connection of this library's own numbering; 0 is failure.
typedef uint32_t fastipc_handle;

// The longest name: the socket address holds the name after the path
// "/proc/self/fd/<descriptor>/", whatever the directory's own path.
#define FASTIPC_NAME_MAX 82
// No packet is larger; a larger one is refused by writers and readers.
#define FASTIPC_PACKET_MAX (64u << 20)
// Packets up to this size travel inside one datagram; larger ones as a
// sealed memory file passed with the datagram.
#define FASTIPC_DATAGRAM_INLINE_MAX 65536u
// The tag that starts every frame of the stream transport.
#define FASTIPC_FRAME_TAG 0x4D495043u
// How long a write waits for room or for its answer unless set otherwise.
#define FASTIPC_WRITE_TIMEOUT_MS 10000u

// A new endpoint of that name that this process reads.
fastipc_handle __fastipc_create(const char* name);
// A handle for writing to the endpoint of that name.
fastipc_handle __fastipc_connect(const char* name);
// Removes the socket file of that name when nobody listens on it.
void __fastipc_cleanup(const char* name);
// Removes every socket file of the runtime directory that nobody listens on.
void __fastipc_cleanall(void);
// Closes an endpoint (removing its name; waiting readers get 0) or a
// connection.
void __fastipc_close(fastipc_handle handle);
// Waits for the next packet of an endpoint, grows the malloc'd *buffer
// (updating *capacity) when the packet is larger, copies it there and
// answers its size; 0 on failure or when the endpoint is closed.
uint32_t __fastipc_read(fastipc_handle handle, void** buffer, uint32_t* capacity);
// Writes one packet; answers count, or 0 when it was not delivered.
uint32_t __fastipc_write(fastipc_handle handle, const void* bytes, uint32_t count);

// Drops a handle inherited through fork: its descriptors are closed, but
// the socket and its name stay the parent's.
void __fastipc_forget(fastipc_handle handle);
// The runtime directory's descriptor (opened and checked once), or -1.
int __fastipc_directory_descriptor(void);

// The sender of the packet the calling thread read last: 1 with its process
// and user ID, 0 when this thread has read none.
int __fastipc_sender(int32_t* processId, uint32_t* userId);
// How long a write to a full or hung receiver keeps trying (milliseconds);
// answers the previous bound.
uint32_t __fastipc_set_write_timeout(uint32_t milliseconds);

}  // extern "C"
