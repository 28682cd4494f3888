// One waiter thread per connected task sleeps in poll on a pidfd of the
// task's process; when the process ends, the task is cleaned up.
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "services/porthold/cthreads.h"
#include "services/porthold/daemon/port_tracker.h"
#include "services/porthold/daemon/porthold_service.h"
#include "services/porthold/daemon/task_registry.h"
#include "services/porthold/port_log.h"
#include "services/porthold/port_notices.h"

namespace {

struct MonitorRecord {
  uint32_t taskId;
  std::string name;
  int32_t number;
  pid_t processId;
  int watch;  // -2: already ended
};

void* waitForTask(void* argument) {
  MonitorRecord* record = static_cast<MonitorRecord*>(argument);
  if (record->watch >= 0) {
    pollfd entry = {record->watch, POLLIN, 0};
    while (poll(&entry, 1, -1) < 0 && errno == EINTR) {
    }
    close(record->watch);
  }
  monitor_task_died(record->taskId, record->name.c_str());
  delete record;
  return nullptr;
}

}  // namespace

extern "C" {

bool monitor_init(void) { return true; }

int monitor_open(pid_t processId, int32_t number) {
  int fd = static_cast<int>(syscall(SYS_pidfd_open, processId, 0));
  if (fd >= 0) return fd;  // close-on-exec by default
  if (errno == ESRCH) return -2;
  __mach_system_error("cannot monitor task %d: OpenProcess()", number);
  return -1;
}

bool monitor_task(uint32_t taskId, const char* name, int32_t number, pid_t processId, int watch) {
  MonitorRecord* record = new MonitorRecord{taskId, name, number, processId, watch};
  if (cthread_t waiter = cthread_fork(waitForTask, record)) {
    cthread_detach(waiter);
    return true;
  }
  if (watch >= 0) close(watch);
  delete record;
  return false;
}

void monitor_task_died(uint32_t taskId, const char* name) {
  porttrack_annihilate_task(taskId);
  // The service's own rights die too, so its name servers never hand out a dead port.
  __portinfo_cleanup_task(taskId);
  taskid_remove(taskId);
  char control[40];
  snprintf(control, sizeof control, "c%s", name);
  __fastipc_cleanup(name);
  __fastipc_cleanup(control);
}

}  // extern "C"
