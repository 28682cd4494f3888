// The distributed notification server the port service runs for the
// processes of this machine. Clients are known by the port their centers
// receive on; each registers names and objects with a suspension behaviour,
// posts, and suspends or resumes. Each post goes, as a post message with a
// delivery status in its flags, to every client with a matching
// registration, the poster included, without ever waiting on a client.
#pragma once

#include <cstdint>

#include "services/porthold/mach_ports.h"

extern "C" {

// The name the server's port is entered under in the bootstrap table.
extern const char* const dnc_server_name;

// Bounds on one client's state; a register or held post past them is
// refused with a warning.
enum : uint32_t { DNC_MAX_CLIENTS = 1024, DNC_MAX_REGISTRATIONS = 4096, DNC_MAX_HELD_POSTS = 256 };

// Allocates the server's port and starts its thread; the port, or 0 when
// either fails.
port_t dnc_server_start(void);
// Serves port on the calling thread until the port is deallocated.
void dnc_server_serve(port_t port);
// Handles one message as a receive leaves it (the client's port in
// msg_remote_port) from senderTask: a malformed one is logged and dropped.
// Only the serving thread calls it.
void dnc_handle_message(msg_header_t* message, uint32_t senderTask);
// The clients known now: those with a registration or suspended. Only
// the server's thread, or a test that feeds the handler itself, asks.
uint32_t dnc_client_count(void);
// Forgets every client (tests and fuzzing reuse one process).
void dnc_forget_clients(void);

}  // extern "C"
