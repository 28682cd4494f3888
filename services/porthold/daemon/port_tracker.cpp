#include "services/porthold/daemon/port_tracker.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "services/porthold/daemon/porthold_service.h"
#include "services/porthold/porthold_protocol.h"

namespace {

using Watchers = std::vector<uint32_t>;

std::mutex portLock;
std::map<uint32_t, Watchers> portWatchers;
std::mutex taskWatchLock;
std::map<uint32_t, Watchers> taskWatchers;

void removeOne(std::map<uint32_t, Watchers>& table, std::map<uint32_t, Watchers>::iterator entry, uint32_t task) {
  Watchers& list = entry->second;
  auto at = std::find(list.begin(), list.end(), task);
  if (at != list.end()) list.erase(at);
  if (list.empty()) table.erase(entry);
}

}  // namespace

extern "C" {

bool porttrack_init(void) { return true; }

void porttrack_monitor_port(uint32_t task, uint32_t port) {
  porttrack_monitor_task(task, port & porthold::taskMask);
  std::lock_guard<std::mutex> g(portLock);
  portWatchers[port].push_back(task);
}

void porttrack_ignore_port(uint32_t task, uint32_t port) {
  std::lock_guard<std::mutex> g(portLock);
  auto entry = portWatchers.find(port);
  if (entry != portWatchers.end()) removeOne(portWatchers, entry, task);
}

void porttrack_nuke_port(uint32_t port) {
  Watchers list;
  {
    std::lock_guard<std::mutex> g(portLock);
    auto entry = portWatchers.find(port);
    if (entry == portWatchers.end()) return;
    list.swap(entry->second);
    portWatchers.erase(entry);
  }
  for (uint32_t task : list) porthold_port_died(task, port);
}

void porttrack_monitor_task(uint32_t task, uint32_t watchedTask) {
  std::lock_guard<std::mutex> g(taskWatchLock);
  Watchers& list = taskWatchers[watchedTask];
  if (std::find(list.begin(), list.end(), task) == list.end()) list.push_back(task);
}

void porttrack_annihilate_task(uint32_t task) {
  {
    std::lock_guard<std::mutex> g(portLock);
    for (auto entry = portWatchers.begin(); entry != portWatchers.end();) {
      auto current = entry++;
      if ((current->first & porthold::taskMask) == task) {
        portWatchers.erase(current);
      } else {
        Watchers& list = current->second;
        list.erase(std::remove(list.begin(), list.end(), task), list.end());
        if (list.empty()) portWatchers.erase(current);
      }
    }
  }
  Watchers toTell;
  {
    std::lock_guard<std::mutex> g(taskWatchLock);
    for (auto entry = taskWatchers.begin(); entry != taskWatchers.end();) {
      auto current = entry++;
      if (current->first == task) {
        toTell.swap(current->second);
        taskWatchers.erase(current);
      } else {
        removeOne(taskWatchers, current, task);
      }
    }
  }
  for (uint32_t watcher : toTell) porthold_task_died(watcher, task);
}

void porttrack_reset(void) {
  {
    std::lock_guard<std::mutex> g(portLock);
    portWatchers.clear();
  }
  std::lock_guard<std::mutex> g(taskWatchLock);
  taskWatchers.clear();
}

}  // extern "C"
