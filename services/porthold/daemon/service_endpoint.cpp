// The service's endpoint: one reader thread takes control requests and
// messages for the service's own ports. Its writes to tasks are bounded, so
// a task that stops reading never stalls it.
#include <unistd.h>

#include <cstdlib>

#include "services/porthold/cthreads.h"
#include "services/porthold/daemon/porthold_service.h"
#include "services/porthold/daemon/task_registry.h"
#include "services/porthold/port_log.h"
#include "services/porthold/port_notices.h"
#include "services/porthold/port_record.h"
#include "services/porthold/porthold_protocol.h"
#include "services/porthold/service_hooks.h"

using namespace porthold;

namespace {

constexpr uint32_t readBufferSize = 512;
constexpr uint32_t writeBoundMs = 1000;
constexpr useconds_t firstBackoffUs = 1000;
constexpr useconds_t longestBackoffUs = 1000000;

fastipc_handle endpoint = 0;
port_t bootstrapPort = 0;

// Inside the service the port library is task 0: tracking is moot, and a
// message for another task's port goes to that task's data channel.
int alreadyConnected(uint32_t* taskId, uint32_t* bootstrapId) {
  *taskId = 0;
  *bootstrapId = __porthold_bootstrap_port();
  return 0;
}
int noOp(uint32_t) { return 0; }
int sendToTask(uint32_t taskId, const void* packet, uint32_t length) {
  fastipc_handle channel = __porthold_lookup_taskid(taskId);
  if (!channel) return SEND_INVALID_PORT;
  return __fastipc_write(channel, packet, length) == length ? 0 : KERN_FAILURE;
}
const porthold_hooks serviceHooks = {alreadyConnected, noOp, noOp, noOp, sendToTask};

void* machemulThread(void*) {
  uint32_t capacity = readBufferSize;
  void* buffer = malloc(capacity);
  useconds_t backoff = firstBackoffUs;
  for (;;) {
    uint32_t size = __fastipc_read(endpoint, &buffer, &capacity);
    if (size == 0) {
      // A failing endpoint must not spin the processor.
      __mach_system_error("machemul ipc slot");
      usleep(backoff);
      backoff = backoff * 2 > longestBackoffUs ? longestBackoffUs : backoff * 2;
      continue;
    }
    backoff = firstBackoffUs;
    int32_t sender = 0;
    uint32_t user = 0;
    __fastipc_sender(&sender, &user);
    if (size >= argAt && word(buffer, localAt) == 0) {
      __mach_handle_control_message(buffer, size, sender, user);
      if (capacity > readBufferSize) {
        free(buffer);
        capacity = readBufferSize;
        buffer = malloc(capacity);
      }
    } else {
      // A message for a port of the service; its servers answer by the sending task.
      uint32_t task = taskid_lookup_process(sender);
      __mach_deliver_packet_from(buffer, size, task ? task : PORT_SENDER_UNKNOWN);
    }
  }
  return nullptr;
}

// Notice 7 or 8 to the task's data channel; nothing for an unknown task.
void sendNotice(uint32_t task, uint32_t code, uint32_t subject) {
  fastipc_handle channel = taskid_lookup_local(task);
  if (!channel) return;
  uint8_t notice[noticeSize] = {};
  setWord(notice, codeAt, code);
  setWord(notice, argAt, subject);
  porthold_send(channel, notice, sizeof notice);
}

}  // namespace

extern "C" {

uint32_t __porthold_bootstrap_port(void) {
  PortLibraryLocked lock;
  port_record* r = bootstrapPort ? __portinfo_for_port(bootstrapPort) : nullptr;
  if (!r) return 0;
  uint32_t id = __send_portinfo(r, MSG_TYPE_PORT);
  __portinfo_release(r);
  return id;
}

port_t __porthold_bootstrap_port_name(void) { return bootstrapPort; }

fastipc_handle __porthold_connect(void) {
  // The service's own library is task 0 and never a client of itself.
  __porthold_set_hooks(&serviceHooks);
  if (!bootstrapPort && port_allocate(0, &bootstrapPort) != KERN_SUCCESS) return 0;
  endpoint = __fastipc_create(serviceEndpoint);
  if (!endpoint) return 0;
  PortLibraryLocked lock;
  portLibrary.taskId = 0;
  portLibrary.connected = true;
  return endpoint;
}

bool __machemul_connect(void) {
  {
    PortLibraryLocked lock;
    if (portLibrary.connected) return true;
  }
  if (!__porthold_connect()) return false;
  __fastipc_set_write_timeout(writeBoundMs);
  cthread_t reader = cthread_fork(machemulThread, nullptr);
  if (!reader) return false;
  cthread_detach(reader);
  return true;
}

void porthold_send(fastipc_handle channel, void* packet, uint32_t size) {
  setWord(packet, localAt, 0);
  setWord(packet, remoteAt, 0);
  setWord(packet, sizeAt, size);
  __fastipc_write(channel, packet, size);
}

void porthold_port_died(uint32_t task, uint32_t port) { sendNotice(task, portDied, port); }

void porthold_task_died(uint32_t task, uint32_t deadTask) { sendNotice(task, taskDied, deadTask); }

fastipc_handle __porthold_lookup_taskid(uint32_t taskId) { return taskid_lookup_local(taskId); }

}  // extern "C"
