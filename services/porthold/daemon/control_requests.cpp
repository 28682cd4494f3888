// The control requests, one at a time on the reader thread. The service
// believes only what the transport vouches for: the sending process. A task
// speaks for itself alone, a connection watches the process that sent it,
// and a name becomes a socket path only when it is a plain short name.
#include <cstdio>
#include <cstring>

#include "services/porthold/daemon/port_tracker.h"
#include "services/porthold/daemon/porthold_service.h"
#include "services/porthold/daemon/task_registry.h"
#include "services/porthold/port_log.h"
#include "services/porthold/port_notices.h"
#include "services/porthold/porthold_protocol.h"

using namespace porthold;

namespace {

uint32_t bootstrapGlobalId() {
  static uint32_t id = 0;
  if (!id) id = __porthold_bootstrap_port();
  return id;
}

void sendConnectReply(fastipc_handle channel, uint32_t status, uint32_t taskId, uint32_t bootstrapId) {
  uint8_t reply[connectReplySize] = {};
  setWord(reply, codeAt, status);
  setWord(reply, 24, taskId);
  setWord(reply, 28, bootstrapId);
  porthold_send(channel, reply, sizeof reply);
}

void closeBoth(fastipc_handle data, fastipc_handle control) {
  __fastipc_close(data);
  __fastipc_close(control);
}

// Refusals close everything they opened, so a refused client leaves nothing.
void handleClientConnection(const uint8_t* request, pid_t sender) {
  char name[33];
  memcpy(name, request + argAt, 32);
  name[32] = 0;
  int32_t number = static_cast<int32_t>(word(request, 56));
  pid_t processId = static_cast<pid_t>(word(request, 60));
  if (!validChannelName(reinterpret_cast<const char*>(request + argAt), 32)) {
    __mach_warning("bad channel name; refusing connection from process %d", static_cast<int>(sender));
    return;
  }
  if (taskid_name_in_use(name)) {
    __mach_warning("channel name %s in use; refusing connection from process %d", name, static_cast<int>(sender));
    return;
  }
  if (processId != sender) {
    __mach_warning("process %d asks to connect process %d; refusing connection", static_cast<int>(sender),
                   static_cast<int>(processId));
    return;
  }
  uint32_t bootstrapId = bootstrapGlobalId();
  if (!bootstrapId) {
    __mach_warning("no bootstrap port; refusing new connection from task %d", number);
    return;
  }
  char controlName[40];
  snprintf(controlName, sizeof controlName, "c%s", name);
  fastipc_handle data = __fastipc_connect(name);
  fastipc_handle control = data ? __fastipc_connect(controlName) : 0;
  if (!data || !control) {
    __fastipc_close(data);
    __mach_warning("can't connect to task %d; refusing connection", number);
    return;
  }
  if (word(request, 64) != protocolVersion) {
    __mach_warning("incompatible version; connection refused from process %d", static_cast<int>(processId));
    sendConnectReply(control, badVersion, 0, 0);
    closeBoth(data, control);
    return;
  }
  uint32_t id = taskid_create(name, data, control, processId);
  if (!id) {
    __mach_warning("too many tasks connected to Porthold; refusing new connection from task %d", number);
    sendConnectReply(control, noTaskId, 0, 0);
    closeBoth(data, control);
    return;
  }
  int watch = monitor_open(processId, number);
  if (watch == -1) {
    __mach_warning("can't monitor task %d; refusing connection", number);
    sendConnectReply(control, unwatchable, 0, 0);
    taskid_remove(id);
    return;
  }
  sendConnectReply(control, connected, id, bootstrapId);
  // Started after the reply: a process already gone is cleaned up at once,
  // and its reply must not race its removal.
  if (!monitor_task(id, name, number, processId, watch)) {
    __mach_warning("can't monitor task %d; refusing connection", number);
    monitor_task_died(id, name);
  }
}

void handleTaskLookup(const uint8_t* request, uint32_t asker) {
  fastipc_handle control = taskid_lookup_control(asker);
  if (!control) {
    __mach_warning("handle task lookup request with no reply port");
    return;
  }
  uint8_t reply[lookupSize];
  memcpy(reply, request, lookupSize);
  uint32_t wanted = word(request, argAt);
  char name[32];
  if (taskid_lookup_name(wanted, name, sizeof name)) {
    setWord(reply, codeAt, found);
    memset(reply + 28, 0, 32);
    memcpy(reply + 28, name, strlen(name));
  } else {
    setWord(reply, codeAt, notFound);
  }
  porthold_send(control, reply, sizeof reply);
  porttrack_monitor_task(asker, wanted);
}

uint32_t layoutSize(uint32_t code) {
  switch (code) {
    case connectRequest:
      return connectRequestSize;
    case lookupRequest:
      return lookupSize;
    default:
      return portRequestSize;
  }
}

}  // namespace

extern "C" {

void __mach_handle_control_message(const void* packet, uint32_t length, pid_t sender, uid_t) {
  const uint8_t* request = static_cast<const uint8_t*>(packet);
  if (length < argAt) {
    __mach_warning("dropping a control request of %u bytes", length);
    return;
  }
  uint32_t code = word(request, codeAt);
  bool known = code == connectRequest || code == lookupRequest || code == trackRequest || code == ignoreRequest ||
               code == destroyedRequest;
  if (!known) {
    __mach_warning("tossing unknown request %d", static_cast<int>(code));
    return;
  }
  if (length < layoutSize(code)) {
    __mach_warning("dropping request %u of %u bytes: too short", code, length);
    return;
  }
  if (code == connectRequest) {
    handleClientConnection(request, sender);
    return;
  }
  // The kernel vouches for the sending process; it speaks for its own task.
  uint32_t own = taskid_lookup_process(sender);
  uint32_t port = word(request, argAt);
  if (code == destroyedRequest) {
    if (!own || (port & taskMask) != own) {
      __mach_warning("process %d may not destroy port 0x%x of another task; dropped", static_cast<int>(sender), port);
      return;
    }
    porttrack_nuke_port(port);
    __portinfo_cleanup_port(port);  // and the service's own right to it
    return;
  }
  uint32_t asker = word(request, remoteAt);
  if (!own || asker != own) {
    __mach_warning("request %u from process %d names task 0x%x; dropped", code, static_cast<int>(sender), asker);
    return;
  }
  if (code == lookupRequest) {
    handleTaskLookup(request, asker);
  } else if (code == trackRequest) {
    porttrack_monitor_port(asker, port);
  } else {
    porttrack_ignore_port(asker, port);
  }
}

}  // extern "C"
