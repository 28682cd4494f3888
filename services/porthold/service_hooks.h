// The points at which the port library reaches the port service: one
// replaceable table, the client's (porthold_client.h) unless replaced. The
// library calls every hook with its lock held.
#pragma once

#include <cstdint>

extern "C" {

struct porthold_hooks {
  // Connects this process to the service: 0 with its task ID and the
  // bootstrap port's global ID, else a result code.
  int (*connect)(uint32_t* taskId, uint32_t* bootstrapGlobalId);
  // This process starts / stops holding the port of another task (global ID).
  int (*track_port)(uint32_t globalId);
  int (*ignore_port)(uint32_t globalId);
  // A receive port of this process that others may hold is destroyed.
  int (*nuke_port)(uint32_t globalId);
  // Writes a flattened message to the data channel of task taskId:
  // 0 written, -102 no channel to that task, 5 the write failed.
  int (*send_to_task)(uint32_t taskId, const void* packet, uint32_t length);
};

// Installs hooks (null: the client's table) and answers the previous.
const porthold_hooks* __porthold_set_hooks(const porthold_hooks* hooks);
const porthold_hooks* __porthold_hooks(void);

}  // extern "C"
