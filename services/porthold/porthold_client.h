// Each process's side of the port service: one connection, made on first
// need, over two channels the process reads (data and control) and the
// service's endpoint. Replies and notices count only when the service's own
// process sent them.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "services/porthold/service_hooks.h"

extern "C" {

// The hooks of a process that reaches the service through the transports;
// the table every process starts with.
extern const porthold_hooks __porthold_client_hooks;

// The process ID in the service's lock file while the service holds the
// lock; 0 when no service runs in this runtime directory.
pid_t __porthold_service_process(void);

// How long the client waits for a reply of the service (milliseconds);
// answers the previous bound.
uint32_t __porthold_set_reply_timeout(uint32_t milliseconds);

}  // extern "C"
