// What the two transports share: their table of seven operations, the
// handle table, the runtime directory, the checks of names and the record
// of the last sender. A handle names one endpoint object; the table holds
// it until the handle is closed, and a call that found it keeps it alive
// until the call returns, so a close never frees what another thread uses.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

#include <cstdint>
#include <memory>

#include "services/porthold/fastipc.h"

struct fastipc_transport {
  fastipc_handle (*create)(const char* name);
  fastipc_handle (*connect)(const char* name);
  void (*cleanup)(const char* name);
  void (*cleanall)(void);
  void (*close)(fastipc_handle handle);
  uint32_t (*read)(fastipc_handle handle, void** buffer, uint32_t* capacity);
  uint32_t (*write)(fastipc_handle handle, const void* bytes, uint32_t count);
};

extern const fastipc_transport __fastipc_datagram_transport;
extern const fastipc_transport __fastipc_stream_transport;

// The transport of this process, chosen on first use.
const fastipc_transport* __fastipc_chosen_transport(void);

namespace fastipc {

// An endpoint this process reads, or a connection it writes to.
struct Endpoint {
  virtual ~Endpoint() = default;
  // Wakes whoever waits on the endpoint; the table has already let it go.
  virtual void shutDown() {}
};

fastipc_handle addHandle(std::shared_ptr<Endpoint> endpoint);
std::shared_ptr<Endpoint> findHandle(fastipc_handle handle);
// Takes the endpoint out of the table; null for an unknown handle.
std::shared_ptr<Endpoint> removeHandle(fastipc_handle handle);

// The operations both transports share: closing a handle shuts its
// endpoint down; clean-up removes socket files nobody listens on.
void closeHandle(fastipc_handle handle);
void cleanupName(const char* name);
void cleanAll();

template <typename T>
std::shared_ptr<T> find(fastipc_handle handle) {
  return std::dynamic_pointer_cast<T>(findHandle(handle));
}

// The descriptor of the runtime directory, opened and checked once; -1
// (logged on every call) when it cannot be used safely.
int directory();
// Opens path as a runtime directory: made 0700 when missing; an existing
// one only when it is a real directory of this user closed to others.
// Answers the descriptor, or -1 with a log line.
int openDirectory(const char* path);
// The directory this process uses: the override, else "tarvo" in
// XDG_RUNTIME_DIR, else "tarvo-<uid>" in the temporary directory.
bool directoryPath(char* buffer, size_t size);

// True when name may be an endpoint's name; else logs
// "<who>: name <name> too long" or "... not allowed" and answers false.
bool checkName(const char* who, const char* name);
// Fills a socket address for name in the runtime directory; false when
// the directory is unusable.
struct Address {
  sockaddr_un where;
  socklen_t length;
};
bool addressOf(const char* name, Address* address);
// Binds fd to name in the runtime directory, writable by the user alone;
// false with errno set.
bool bindName(int fd, const char* name);
// Removes name's socket file when it is still the one bound at inode.
void unlinkName(const char* name, ino_t inode);
// Removes name's socket file when nothing listens on it.
void removeIfStale(const char* name);
void removeAllStale();

// Records the sender of the packet the calling thread has just read.
void setSender(pid_t processId, uid_t userId);

// The write bound, in milliseconds.
uint32_t writeTimeout();
// The monotonic clock in milliseconds, for deadlines.
int64_t nowMs();
// The deadline of a write begun now, on nowMs()'s clock: the clock drops
// the part of a millisecond already gone, so the deadline is one more than
// the bound, and the write never gives up before the bound has passed.
int64_t writeDeadline();

// False for an empty packet (nothing is sent) and, with a warning, for
// one above FASTIPC_PACKET_MAX.
bool sendableCount(uint32_t count);

// Grows the malloc'd *buffer to hold size bytes; false (logged) when
// memory runs out.
bool growBuffer(void** buffer, uint32_t* capacity, uint32_t size);

}  // namespace fastipc
