// The port service: its endpoint and reader thread, the control requests,
// the notices it sends and the waiters that watch connected processes.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "services/porthold/fastipc.h"
#include "services/porthold/mach_ports.h"

extern "C" {

// Allocates the bootstrap port and creates the service's endpoint; its
// handle, or 0 when either step fails.
fastipc_handle __porthold_connect(void);
// __porthold_connect, the reader thread and the library's connected flag.
bool __machemul_connect(void);
// The bootstrap port's global ID, or 0.
uint32_t __porthold_bootstrap_port(void);
// The bootstrap port's name in the service's port library, or 0.
port_t __porthold_bootstrap_port_name(void);

// One control request as read from the endpoint, with the sender the
// transport vouches for. Root may speak for any process.
void __mach_handle_control_message(const void* packet, uint32_t length, pid_t senderProcess, uid_t senderUser);

// Writes packet to channel with +12 and +16 cleared and +4 the size.
void porthold_send(fastipc_handle channel, void* packet, uint32_t size);
// Notice 7 or 8 to the task's data channel; nothing for an unknown task.
void porthold_port_died(uint32_t task, uint32_t port);
void porthold_task_died(uint32_t task, uint32_t deadTask);

// The data channel of a connected task, or 0 (messages from the service's
// own ports to that task go there).
fastipc_handle __porthold_lookup_taskid(uint32_t taskId);

bool monitor_init(void);
// A descriptor that becomes readable when the process ends; -2 when it has
// already ended; -1 (logged) when it cannot be watched.
int monitor_open(pid_t processId, int32_t number);
// Starts the detached waiter of a connected task over the descriptor from
// monitor_open (taken over); false when no thread could be started.
bool monitor_task(uint32_t taskId, const char* name, int32_t number, pid_t processId, int watch);
// Everything a task leaves behind: interests (notices 8 to its watchers),
// its registry entry and channels, its endpoints' socket files.
void monitor_task_died(uint32_t taskId, const char* name);

}  // extern "C"
