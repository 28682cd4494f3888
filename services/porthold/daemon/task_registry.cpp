// Task IDs step through the top 11 bits of a word; 0 is the service itself,
// so the walk wraps from 0xFFE00000 to 0x200000 and at most 2047 tasks live.
#include "services/porthold/daemon/task_registry.h"

#include <map>
#include <mutex>
#include <string>

#include "services/porthold/porthold_protocol.h"

namespace {

struct Task {
  std::string name;
  fastipc_handle data;
  fastipc_handle control;
  pid_t processId;
};

std::mutex taskLock;
std::map<uint32_t, Task> tasks;
uint32_t lastId = porthold::taskStep;

uint32_t next(uint32_t id) { return id == porthold::taskMask ? porthold::taskStep : id + porthold::taskStep; }

}  // namespace

extern "C" {

bool taskid_init(void) { return true; }

uint32_t taskid_create(const char* name, fastipc_handle data, fastipc_handle control, pid_t processId) {
  std::lock_guard<std::mutex> g(taskLock);
  for (uint32_t id = next(lastId);; id = next(id)) {
    if (!tasks.count(id)) {
      tasks.emplace(id, Task{name, data, control, processId});
      lastId = id;
      return id;
    }
    if (id == lastId) return 0;
  }
}

void taskid_remove(uint32_t id) {
  fastipc_handle data = 0, control = 0;
  {
    std::lock_guard<std::mutex> g(taskLock);
    auto found = tasks.find(id);
    if (found == tasks.end()) return;
    data = found->second.data;
    control = found->second.control;
    tasks.erase(found);
  }
  if (data) __fastipc_close(data);
  if (control) __fastipc_close(control);
}

bool taskid_lookup_name(uint32_t id, char* buffer, uint32_t size) {
  std::lock_guard<std::mutex> g(taskLock);
  auto found = tasks.find(id);
  if (found == tasks.end() || size == 0) return false;
  size_t n = found->second.name.copy(buffer, size - 1);
  buffer[n] = 0;
  return true;
}

fastipc_handle taskid_lookup_local(uint32_t id) {
  std::lock_guard<std::mutex> g(taskLock);
  auto found = tasks.find(id);
  return found == tasks.end() ? 0 : found->second.data;
}

fastipc_handle taskid_lookup_control(uint32_t id) {
  std::lock_guard<std::mutex> g(taskLock);
  auto found = tasks.find(id);
  return found == tasks.end() ? 0 : found->second.control;
}

uint32_t taskid_lookup_process(pid_t processId) {
  std::lock_guard<std::mutex> g(taskLock);
  for (const auto& [id, task] : tasks) {
    if (task.processId == processId) return id;
  }
  return 0;
}

bool taskid_name_in_use(const char* name) {
  std::lock_guard<std::mutex> g(taskLock);
  for (const auto& entry : tasks) {
    if (entry.second.name == name) return true;
  }
  return false;
}

void taskid_reset(void) {
  std::map<uint32_t, Task> gone;
  {
    std::lock_guard<std::mutex> g(taskLock);
    gone.swap(tasks);
    lastId = porthold::taskStep;
  }
  for (const auto& entry : gone) {
    if (entry.second.data) __fastipc_close(entry.second.data);
    if (entry.second.control) __fastipc_close(entry.second.control);
  }
}

}  // extern "C"
