// The default transport: one datagram socket per endpoint, which passes
// every sender's credentials with its packets. A datagram is bounded by the
// sender's socket buffer, so a packet above FASTIPC_DATAGRAM_INLINE_MAX
// travels as a memory file sealed against every change, passed with a
// datagram of eight bytes (its size); a datagram that brings descriptors is
// always such a note. Writes never block without bound: a receiver's queue
// holds few datagrams, and one that nobody reads would stop the writer.
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "services/porthold/fastipc_transport.h"
#include "services/porthold/port_log.h"

namespace {

using fastipc::Endpoint;

constexpr unsigned requiredSeals = F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK;
// Room for the credentials and a few descriptors; the kernel closes those
// that do not fit, and the reader closes the ones it does not use.
constexpr size_t controlSize = CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(4 * sizeof(int));

struct DatagramEndpoint : Endpoint {
  int fd;
  bool reader;
  std::string name;
  ino_t inode = 0;
  std::atomic<bool> closed{false};

  DatagramEndpoint(int descriptor, bool reads, const char* called) : fd(descriptor), reader(reads), name(called) {}
  ~DatagramEndpoint() override { close(fd); }
  void shutDown() override {
    closed = true;
    // Wakes a reader blocked in recvmsg, which then sees closed.
    shutdown(fd, SHUT_RDWR);
    if (reader) fastipc::unlinkName(name.c_str(), inode);
  }
};

// What one recvmsg brought besides the bytes.
struct Received {
  bool hasCredentials = false;
  ucred credentials{};
  int descriptors[8];
  int descriptorCount = 0;

  void closeDescriptors(int keep = -1) {
    for (int i = 0; i < descriptorCount; i++) {
      if (descriptors[i] != keep) close(descriptors[i]);
    }
    descriptorCount = 0;
  }
};

void collect(msghdr* message, Received* out) {
  for (cmsghdr* c = CMSG_FIRSTHDR(message); c; c = CMSG_NXTHDR(message, c)) {
    if (c->cmsg_level != SOL_SOCKET) continue;
    if (c->cmsg_type == SCM_CREDENTIALS && c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
      memcpy(&out->credentials, CMSG_DATA(c), sizeof(ucred));
      out->hasCredentials = true;
    } else if (c->cmsg_type == SCM_RIGHTS) {
      size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (size_t i = 0; i < count; i++) {
        int fd;
        memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
        if (out->descriptorCount < static_cast<int>(sizeof out->descriptors / sizeof(int))) {
          out->descriptors[out->descriptorCount++] = fd;
        } else {
          close(fd);
        }
      }
    }
  }
}

// Datagrams are received here unless the caller's buffer can hold any
// inline packet, so that no packet is ever cut; one per thread.
uint8_t* staging() {
  thread_local std::unique_ptr<uint8_t[]> buffer(new uint8_t[FASTIPC_DATAGRAM_INLINE_MAX]);
  return buffer.get();
}

// Copies the sealed memory file of a note into the caller's buffer; 0 when
// it is not one this reader will map.
uint32_t readNote(int memory, uint64_t size, void** buffer, uint32_t* capacity) {
  int seals = fcntl(memory, F_GET_SEALS);
  struct stat info;
  if (seals < 0 || (static_cast<unsigned>(seals) & requiredSeals) != requiredSeals || fstat(memory, &info) != 0 ||
      !S_ISREG(info.st_mode) || static_cast<uint64_t>(info.st_size) != size || size == 0 ||
      size > FASTIPC_PACKET_MAX) {
    __mach_warning("fastipc_read(): dropping a packet whose memory is not sealed or not of its size");
    return 0;
  }
  void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, memory, 0);
  if (mapped == MAP_FAILED) {
    __mach_system_error("fastipc_read(): can't map a packet of %llu bytes", static_cast<unsigned long long>(size));
    return 0;
  }
  uint32_t result = 0;
  if (fastipc::growBuffer(buffer, capacity, static_cast<uint32_t>(size))) {
    memcpy(*buffer, mapped, size);
    result = static_cast<uint32_t>(size);
  }
  munmap(mapped, size);
  return result;
}

fastipc_handle datagramCreate(const char* name) {
  if (!fastipc::checkName("fastipc_create", name) || fastipc::directory() < 0) return 0;
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  int on = 1;
  struct stat info;
  if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 || !fastipc::bindName(fd, name) ||
      fstatat(fastipc::directory(), name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
    __mach_system_error("fastipc_create(\"%s\")", name);
    if (fd >= 0) close(fd);
    return 0;
  }
  auto endpoint = std::make_shared<DatagramEndpoint>(fd, true, name);
  endpoint->inode = info.st_ino;
  return fastipc::addHandle(std::move(endpoint));
}

fastipc_handle datagramConnect(const char* name) {
  if (!fastipc::checkName("fastipc_connect", name) || fastipc::directory() < 0) return 0;
  fastipc::Address address;
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || !fastipc::addressOf(name, &address) ||
      connect(fd, reinterpret_cast<sockaddr*>(&address.where), address.length) != 0) {
    __mach_system_error("fastipc_connect(\"%s\")", name);
    if (fd >= 0) close(fd);
    return 0;
  }
  return fastipc::addHandle(std::make_shared<DatagramEndpoint>(fd, false, name));
}

uint32_t datagramRead(fastipc_handle handle, void** buffer, uint32_t* capacity) {
  std::shared_ptr<DatagramEndpoint> endpoint = fastipc::find<DatagramEndpoint>(handle);
  if (!endpoint || !endpoint->reader) {
    errno = EBADF;
    __mach_system_error("fastipc_read(): ReadFile(%d)", static_cast<int>(handle));
    return 0;
  }
  for (;;) {
    if (endpoint->closed) return 0;
    bool direct = *buffer && *capacity >= FASTIPC_DATAGRAM_INLINE_MAX;
    uint8_t* target = direct ? static_cast<uint8_t*>(*buffer) : staging();
    alignas(cmsghdr) unsigned char control[controlSize];
    iovec part = {target, FASTIPC_DATAGRAM_INLINE_MAX};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t n = recvmsg(endpoint->fd, &message, MSG_CMSG_CLOEXEC);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (endpoint->closed) return 0;
      __mach_system_error("fastipc_read(): ReadFile(%d)", static_cast<int>(handle));
      return 0;
    }
    Received extra;
    collect(&message, &extra);
    if (n == 0 && extra.descriptorCount == 0) continue;  // an empty datagram, or the wake-up of a close
    if (!extra.hasCredentials || extra.credentials.uid != geteuid()) {
      __mach_warning("fastipc_read(): dropping a packet of user %d", extra.hasCredentials ? static_cast<int>(extra.credentials.uid) : -1);
      extra.closeDescriptors();
      continue;
    }
    if (message.msg_flags & MSG_TRUNC) {
      __mach_warning("fastipc_read(): dropping a datagram above %u bytes", FASTIPC_DATAGRAM_INLINE_MAX);
      extra.closeDescriptors();
      continue;
    }
    uint32_t size;
    if (extra.descriptorCount == 0) {
      size = static_cast<uint32_t>(n);
      if (!direct) {
        if (!fastipc::growBuffer(buffer, capacity, size)) return 0;
        memcpy(*buffer, target, size);
      }
    } else {
      uint64_t announced;
      if (n != sizeof announced) {
        __mach_warning("fastipc_read(): dropping a datagram of %d bytes with descriptors", static_cast<int>(n));
        extra.closeDescriptors();
        continue;
      }
      memcpy(&announced, target, sizeof announced);
      int memory = extra.descriptors[0];
      extra.closeDescriptors(memory);
      size = readNote(memory, announced, buffer, capacity);
      close(memory);
      if (!size) continue;
    }
    fastipc::setSender(extra.credentials.pid, extra.credentials.uid);
    return size;
  }
}

// Sends message within the write bound, waiting for room when the
// receiver's queue or this socket's buffer is full; false with errno.
bool sendWithin(int fd, const msghdr* message) {
  int64_t deadline = fastipc::writeDeadline();
  for (;;) {
    if (sendmsg(fd, message, MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) return true;
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return false;
    int64_t left = deadline - fastipc::nowMs();
    if (left <= 0) {
      errno = EAGAIN;
      return false;
    }
    pollfd wait = {fd, POLLOUT, 0};
    poll(&wait, 1, static_cast<int>(left));
  }
}

// A sealed memory file holding the packet, or -1 with errno.
int sealedCopy(const void* bytes, uint32_t count) {
  int memory = memfd_create("fastipc", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (memory < 0) return -1;
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  for (uint32_t done = 0; done < count;) {
    ssize_t n = write(memory, p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(memory);
      return -1;
    }
    done += static_cast<uint32_t>(n);
  }
  if (fcntl(memory, F_ADD_SEALS, requiredSeals | F_SEAL_SEAL) != 0) {
    close(memory);
    return -1;
  }
  return memory;
}

uint32_t datagramWrite(fastipc_handle handle, const void* bytes, uint32_t count) {
  std::shared_ptr<DatagramEndpoint> endpoint = fastipc::find<DatagramEndpoint>(handle);
  if (!fastipc::sendableCount(count)) return 0;
  bool sent = false;
  if (!endpoint || endpoint->reader) {
    errno = EBADF;
  } else if (count <= FASTIPC_DATAGRAM_INLINE_MAX) {
    iovec part = {const_cast<void*>(bytes), count};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    sent = sendWithin(endpoint->fd, &message);
  } else if (int memory = sealedCopy(bytes, count); memory >= 0) {
    uint64_t size = count;
    iovec part = {&size, sizeof size};
    alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&message);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    memcpy(CMSG_DATA(c), &memory, sizeof memory);
    sent = sendWithin(endpoint->fd, &message);
    int saved = errno;
    close(memory);
    errno = saved;
  }
  if (!sent) {
    __mach_system_error("WriteFile(%d, %d)", static_cast<int>(handle), static_cast<int>(count));
    return 0;
  }
  return count;
}

}  // namespace

const fastipc_transport __fastipc_datagram_transport = {
    datagramCreate, datagramConnect, fastipc::cleanupName, fastipc::cleanAll,
    fastipc::closeHandle, datagramRead, datagramWrite,
};
