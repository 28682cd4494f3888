// The public calls: each goes through the table of the transport chosen on
// first use. Also the handle table, which both transports share, and the
// per-thread record of the last sender.
#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "services/porthold/fastipc_transport.h"
#include "services/porthold/port_log.h"

namespace {

const fastipc_transport* chosen = nullptr;
pthread_once_t choice = PTHREAD_ONCE_INIT;

std::mutex handleLock;
std::unordered_map<fastipc_handle, std::shared_ptr<fastipc::Endpoint>> handles;
fastipc_handle lastHandle = 0;

// A fork copies the handle table as it is: were another thread inside it
// then (a reader looks its handle up on every read), the child's copy of
// the lock would stay held, and the child's first call (the port client
// forgets its inherited handles in its fork handler) would wait for ever.
// So a fork waits until no thread is inside, and both sides give the lock
// back. Registered at load, before the port client's handlers (at its first
// connection): prepare handlers run in the reverse order, so a fork takes
// the port library's lock before this one, the order of every other path.
void lockHandlesForFork() { handleLock.lock(); }
void unlockHandlesAfterFork() { handleLock.unlock(); }
[[maybe_unused]] const int handlesKeptWholeThroughFork =
    pthread_atfork(lockHandlesForFork, unlockHandlesAfterFork, unlockHandlesAfterFork);

std::atomic<uint32_t> timeoutMs{FASTIPC_WRITE_TIMEOUT_MS};

struct Sender {
  bool known = false;
  pid_t processId = 0;
  uid_t userId = 0;
};
thread_local Sender lastSender;

}  // namespace

const fastipc_transport* __fastipc_chosen_transport(void) {
  pthread_once(&choice, [] {
    chosen = getenv("_FORCE_WIN95_MACHEMUL") ? &__fastipc_stream_transport : &__fastipc_datagram_transport;
  });
  return chosen;
}

namespace fastipc {

fastipc_handle addHandle(std::shared_ptr<Endpoint> endpoint) {
  std::lock_guard<std::mutex> g(handleLock);
  // Numbers are not reused while in use, and only after the whole range
  // has passed, so a stale handle rarely names a new endpoint.
  do {
    lastHandle++;
  } while (lastHandle == 0 || handles.count(lastHandle));
  handles.emplace(lastHandle, std::move(endpoint));
  return lastHandle;
}

std::shared_ptr<Endpoint> findHandle(fastipc_handle handle) {
  std::lock_guard<std::mutex> g(handleLock);
  auto found = handles.find(handle);
  return found == handles.end() ? nullptr : found->second;
}

std::shared_ptr<Endpoint> removeHandle(fastipc_handle handle) {
  std::lock_guard<std::mutex> g(handleLock);
  auto found = handles.find(handle);
  if (found == handles.end()) return nullptr;
  std::shared_ptr<Endpoint> endpoint = std::move(found->second);
  handles.erase(found);
  return endpoint;
}

void closeHandle(fastipc_handle handle) {
  if (std::shared_ptr<Endpoint> endpoint = removeHandle(handle)) endpoint->shutDown();
}

void cleanupName(const char* name) {
  if (checkName("fastipc_cleanup", name)) removeIfStale(name);
}

void cleanAll() { removeAllStale(); }

void setSender(pid_t processId, uid_t userId) { lastSender = {true, processId, userId}; }

uint32_t writeTimeout() { return timeoutMs.load(std::memory_order_relaxed); }

int64_t writeDeadline() { return nowMs() + writeTimeout() + 1; }

int64_t nowMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool sendableCount(uint32_t count) {
  if (count > FASTIPC_PACKET_MAX) {
    __mach_warning("fastipc_write(): a packet of %u bytes is above the maximum of %u", count, FASTIPC_PACKET_MAX);
    return false;
  }
  return count > 0;
}

bool growBuffer(void** buffer, uint32_t* capacity, uint32_t size) {
  if (*buffer && *capacity >= size) return true;
  void* grown = realloc(*buffer, size ? size : 1);
  if (!grown) {
    __mach_warning("fastipc_read(): can't grow buffer");
    return false;
  }
  *buffer = grown;
  *capacity = size;
  return true;
}

}  // namespace fastipc

extern "C" {

fastipc_handle __fastipc_create(const char* name) { return __fastipc_chosen_transport()->create(name); }

fastipc_handle __fastipc_connect(const char* name) { return __fastipc_chosen_transport()->connect(name); }

void __fastipc_cleanup(const char* name) { __fastipc_chosen_transport()->cleanup(name); }

void __fastipc_cleanall(void) { __fastipc_chosen_transport()->cleanall(); }

void __fastipc_close(fastipc_handle handle) { __fastipc_chosen_transport()->close(handle); }

uint32_t __fastipc_read(fastipc_handle handle, void** buffer, uint32_t* capacity) {
  return __fastipc_chosen_transport()->read(handle, buffer, capacity);
}

uint32_t __fastipc_write(fastipc_handle handle, const void* bytes, uint32_t count) {
  return __fastipc_chosen_transport()->write(handle, bytes, count);
}

void __fastipc_forget(fastipc_handle handle) { fastipc::removeHandle(handle); }

int __fastipc_directory_descriptor(void) { return fastipc::directory(); }

int __fastipc_sender(int32_t* processId, uint32_t* userId) {
  if (!lastSender.known) return 0;
  if (processId) *processId = static_cast<int32_t>(lastSender.processId);
  if (userId) *userId = static_cast<uint32_t>(lastSender.userId);
  return 1;
}

uint32_t __fastipc_set_write_timeout(uint32_t milliseconds) {
  return timeoutMs.exchange(milliseconds, std::memory_order_relaxed);
}

}  // extern "C"
