// The client of the port service. Its hooks run under the port library's
// lock, one request at a time; a control reader hands replies over, and a
// data reader passes messages and notices to the port library. A child made
// by fork inherits none of it: its copies of the endpoints are dropped (the
// sockets stay the parent's) and it connects anew when it needs to.
#include "services/porthold/porthold_client.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

#include "services/porthold/cthreads.h"
#include "services/porthold/fastipc.h"
#include "services/porthold/mach_ports.h"
#include "services/porthold/port_log.h"
#include "services/porthold/port_notices.h"
#include "services/porthold/port_record.h"
#include "services/porthold/porthold_protocol.h"

using namespace porthold;

namespace {

struct Client {
  std::mutex lock;
  std::condition_variable replied;
  bool tried = false;
  bool connected = false;
  uint32_t taskId = 0;
  pid_t service = 0;
  fastipc_handle data = 0, control = 0, endpoint = 0;
  // The last reply of the service, taken by the request waiting for it.
  uint8_t reply[lookupSize] = {};
  uint32_t replySize = 0;
  uint32_t replyCount = 0;
  // Data channels of other tasks, dropped when the task dies.
  std::map<uint32_t, fastipc_handle> channels;
};

Client* client = new Client;  // never freed: reader threads may outlive exit
std::atomic<uint32_t> replyTimeoutMs{5000};
std::atomic<uint32_t> nameCounter{0};

bool fromService(const char* what) {
  int32_t sender = 0;
  uint32_t user = 0;
  __fastipc_sender(&sender, &user);
  if (sender == client->service) return true;
  __mach_warning("dropping a %s from process %d, not the port service", what, static_cast<int>(sender));
  return false;
}

void* controlReader(void* argument) {
  fastipc_handle channel = static_cast<fastipc_handle>(reinterpret_cast<uintptr_t>(argument));
  uint32_t capacity = lookupSize;
  void* buffer = malloc(capacity);
  for (;;) {
    uint32_t size = __fastipc_read(channel, &buffer, &capacity);
    if (size == 0) break;  // closed
    if (!fromService("reply")) continue;
    std::lock_guard<std::mutex> g(client->lock);
    memset(client->reply, 0, sizeof client->reply);
    memcpy(client->reply, buffer, size < lookupSize ? size : lookupSize);
    client->replySize = size;
    client->replyCount++;
    client->replied.notify_all();
  }
  free(buffer);
  return nullptr;
}

void* dataReader(void* argument) {
  fastipc_handle channel = static_cast<fastipc_handle>(reinterpret_cast<uintptr_t>(argument));
  uint32_t capacity = 512;
  void* buffer = malloc(capacity);
  for (;;) {
    uint32_t size = __fastipc_read(channel, &buffer, &capacity);
    if (size == 0) break;
    bool notice = size >= argAt && word(buffer, localAt) == 0;
    if (notice) {
      if (!fromService("notice")) continue;
      if (size >= noticeSize && word(buffer, codeAt) == taskDied) {
        fastipc_handle gone = 0;
        {
          std::lock_guard<std::mutex> g(client->lock);
          auto found = client->channels.find(word(buffer, argAt));
          if (found != client->channels.end()) {
            gone = found->second;
            client->channels.erase(found);
          }
        }
        __fastipc_close(gone);
      }
    }
    __mach_deliver_packet(buffer, size);
  }
  free(buffer);
  return nullptr;
}

// Started under the library lock by the first call that reaches the
// service: announcing the thread would make the runtime set up threading,
// which allocates ports under that same lock.
bool startReader(cthread_fn_t reader, fastipc_handle channel) {
  cthread_t thread = _cthread_fork_unannounced(reader, reinterpret_cast<void*>(static_cast<uintptr_t>(channel)));
  if (!thread) return false;
  cthread_detach(thread);
  return true;
}

// Sends a control request; +16 carries this task's ID.
bool sendRequest(uint8_t* packet, uint32_t size, uint32_t code) {
  setWord(packet, sizeAt, size);
  setWord(packet, remoteAt, client->taskId);
  setWord(packet, codeAt, code);
  return __fastipc_write(client->endpoint, packet, size) == size;
}

// Sends a request and waits for the reply that matches(reply); false on a
// time-out. Called with the client's lock held.
template <typename Matches>
bool call(std::unique_lock<std::mutex>& held, uint8_t* packet, uint32_t size, uint32_t code, Matches matches) {
  uint32_t before = client->replyCount;
  held.unlock();
  bool sent = sendRequest(packet, size, code);
  held.lock();
  if (!sent) return false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(replyTimeoutMs.load());
  for (;;) {
    if (client->replyCount != before && matches(client->reply, client->replySize)) return true;
    before = client->replyCount;
    if (client->replied.wait_until(held, deadline) == std::cv_status::timeout && client->replyCount == before) {
      return false;
    }
  }
}

void closeChannels() {
  __fastipc_close(client->endpoint);
  __fastipc_close(client->data);
  __fastipc_close(client->control);
  client->endpoint = client->data = client->control = 0;
}

// The child keeps nothing of the parent's connection.
void forgetInChild() {
  Client* inherited = client;
  client = new (std::nothrow) Client;
  if (!client) abort();
  __fastipc_forget(inherited->endpoint);
  __fastipc_forget(inherited->data);
  __fastipc_forget(inherited->control);
  for (const auto& entry : inherited->channels) __fastipc_forget(entry.second);
  // The inherited record (its lock may be held) is left as it is. The
  // child is single-threaded here: the library's state needs no lock.
  portLibrary.connected = false;
  portLibrary.taskId = 0;
}

// The reader threads deliver packets under the port library's lock: a fork
// while one held it would leave the child's copy locked for ever, so a fork
// waits for the lock and both sides give it back.
void lockForFork() { mutex_lock(&portLibraryLock); }
void unlockAfterFork() { mutex_unlock(&portLibraryLock); }

pthread_once_t atforkOnce = PTHREAD_ONCE_INIT;

int connectClient(uint32_t* taskId, uint32_t* bootstrapId) {
  std::unique_lock<std::mutex> held(client->lock);
  if (client->connected) {
    *taskId = client->taskId;
    return 0;
  }
  // Without a service, the process stays on its own, and says so once.
  if (client->tried) return KERN_FAILURE;
  client->tried = true;
  pthread_once(&atforkOnce, [] {
    pthread_atfork(lockForFork, unlockAfterFork, unlockAfterFork);
    pthread_atfork(nullptr, nullptr, forgetInChild);
  });
  client->service = __porthold_service_process();
  if (!client->service) {
    __mach_warning("no port service is running; ports stay within this process");
    return KERN_FAILURE;
  }
  char name[channelNameMax + 1], controlName[channelNameMax + 2];
  snprintf(name, sizeof name, "t%d.%u", static_cast<int>(getpid()), nameCounter++);
  snprintf(controlName, sizeof controlName, "c%s", name);
  client->data = __fastipc_create(name);
  client->control = __fastipc_create(controlName);
  client->endpoint = __fastipc_connect(serviceEndpoint);
  if (!client->data || !client->control || !client->endpoint || !startReader(controlReader, client->control)) {
    closeChannels();
    __mach_warning("can't reach the port service; ports stay within this process");
    return KERN_FAILURE;
  }
  uint8_t request[connectRequestSize] = {};
  memcpy(request + argAt, name, strlen(name));
  setWord(request, 56, static_cast<uint32_t>(getpid()));
  setWord(request, 60, static_cast<uint32_t>(getpid()));
  setWord(request, 64, protocolVersion);
  bool answered = call(held, request, sizeof request, connectRequest,
                       [](const uint8_t*, uint32_t size) { return size == connectReplySize; });
  uint32_t status = answered ? word(client->reply, codeAt) : 0;
  if (status != connected || !startReader(dataReader, client->data)) {
    closeChannels();  // the control reader ends with its channel
    if (answered) {
      __mach_warning("the port service refused the connection (status %u)", status);
    } else {
      __mach_warning("the port service did not answer; ports stay within this process");
    }
    return KERN_FAILURE;
  }
  client->taskId = word(client->reply, 24);
  client->connected = true;
  *taskId = client->taskId;
  *bootstrapId = word(client->reply, 28);
  return 0;
}

// Sends a request about a port; nothing before connecting.
int portRequest(uint32_t code, uint32_t globalId) {
  std::lock_guard<std::mutex> g(client->lock);
  if (!client->connected) return 0;
  uint8_t packet[portRequestSize] = {};
  setWord(packet, argAt, globalId);
  return sendRequest(packet, sizeof packet, code) ? 0 : KERN_FAILURE;
}

int trackPort(uint32_t globalId) { return portRequest(trackRequest, globalId); }
int ignorePort(uint32_t globalId) { return portRequest(ignoreRequest, globalId); }
int nukePort(uint32_t globalId) { return portRequest(destroyedRequest, globalId); }

// The data channel of another task, looked up once and kept until the task
// dies; 0 when the service knows no such task.
fastipc_handle channelOf(std::unique_lock<std::mutex>& held, uint32_t taskId) {
  auto known = client->channels.find(taskId);
  if (known != client->channels.end()) return known->second;
  uint8_t request[lookupSize] = {};
  setWord(request, argAt, taskId);
  bool answered = call(held, request, sizeof request, lookupRequest, [taskId](const uint8_t* reply, uint32_t size) {
    return size == lookupSize && word(reply, argAt) == taskId;
  });
  if (!answered || word(client->reply, codeAt) != porthold::found) return 0;
  char name[33];
  memcpy(name, client->reply + 28, 32);
  name[32] = 0;
  if (!validChannelName(name, 32)) return 0;
  fastipc_handle channel = __fastipc_connect(name);
  if (channel) client->channels[taskId] = channel;
  return channel;
}

int sendToTask(uint32_t taskId, const void* packet, uint32_t length) {
  std::unique_lock<std::mutex> held(client->lock);
  if (!client->connected) return SEND_INVALID_PORT;
  // The service's own ports (task 0: the bootstrap port, its name servers) are reached through its endpoint.
  fastipc_handle channel = taskId == 0 ? client->endpoint : channelOf(held, taskId);
  if (!channel) return SEND_INVALID_PORT;
  held.unlock();
  if (__fastipc_write(channel, packet, length) == length) return 0;
  return KERN_FAILURE;
}

}  // namespace

extern "C" {

const porthold_hooks __porthold_client_hooks = {connectClient, trackPort, ignorePort, nukePort, sendToTask};

pid_t __porthold_service_process(void) {
  int dir = __fastipc_directory_descriptor();
  if (dir < 0) return 0;
  int fd = openat(dir, lockFileName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[24] = {};
  ssize_t n = read(fd, text, sizeof text - 1);
  // A lock nobody holds is a leftover of a service that ended.
  bool held = flock(fd, LOCK_SH | LOCK_NB) != 0;
  close(fd);
  long pid = n > 0 ? strtol(text, nullptr, 10) : 0;
  return held && pid > 0 ? static_cast<pid_t>(pid) : 0;
}

uint32_t __porthold_set_reply_timeout(uint32_t milliseconds) { return replyTimeoutMs.exchange(milliseconds); }

}  // extern "C"
