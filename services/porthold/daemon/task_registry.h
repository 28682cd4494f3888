// The service's registry of connected tasks: task ID to name, channels and
// the process the task speaks for. Handles are given out under the task
// lock and used after it is released (the transport keeps a closed
// handle's calls safe).
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "services/porthold/fastipc.h"

extern "C" {

bool taskid_init(void);
// A new task ID (0: none free, 2047 tasks at most); the registry takes the
// channels and a copy of the name.
uint32_t taskid_create(const char* name, fastipc_handle data, fastipc_handle control, pid_t processId);
// Forgets the task and closes both its channels.
void taskid_remove(uint32_t id);
// Copies the task's name into buffer (size bytes); false when unknown.
bool taskid_lookup_name(uint32_t id, char* buffer, uint32_t size);
fastipc_handle taskid_lookup_local(uint32_t id);
fastipc_handle taskid_lookup_control(uint32_t id);
// The task the process speaks for, or 0.
uint32_t taskid_lookup_process(pid_t processId);
// True when a live task uses the name.
bool taskid_name_in_use(const char* name);
// Forgets every task (tests that restart the registry in one process).
void taskid_reset(void);

}  // extern "C"
