// Who must hear of a death: per port, the tasks holding it (a task that
// tracks twice is listed twice); per task, the tasks that asked about it.
// Each table has its own lock; notices go out after the lock is released.
#pragma once

#include <cstdint>

extern "C" {

bool porttrack_init(void);
void porttrack_monitor_port(uint32_t task, uint32_t port);
void porttrack_ignore_port(uint32_t task, uint32_t port);
// Sends notice 7 to each holder of the port, in the order they tracked it.
void porttrack_nuke_port(uint32_t port);
void porttrack_monitor_task(uint32_t task, uint32_t watchedTask);
// The task died: its ports and interests go; its watchers get notice 8.
void porttrack_annihilate_task(uint32_t task);
// Forgets every interest (tests that restart the service in one process).
void porttrack_reset(void);

}  // extern "C"
