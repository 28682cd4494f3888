// The second transport: a listening stream socket per endpoint and a
// reader thread that accepts its writers and reads them all without
// blocking on any one, so a writer that stops inside a frame holds up
// nobody else. The thread queues each packet, or hands it straight to the
// longest-waiting reader, and then answers the writer with one byte (1
// taken, 0 refused): a write ends only once the receiver has the packet.
// The queue holds either packets nobody has read or waiting readers, never
// both, under the endpoint's mutex.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "services/porthold/fastipc_frame.h"
#include "services/porthold/fastipc_transport.h"
#include "services/porthold/port_log.h"

namespace {

using fastipc::Endpoint;
using fastipc::FrameReader;

struct Packet {
  std::vector<uint8_t> bytes;
  pid_t processId;
  uid_t userId;
};

// A reader waiting on its own stack; the thread that fills it unlinks it.
struct Waiter {
  std::condition_variable woken;
  bool done = false;
  bool delivered = false;
  Packet packet;
};

struct StreamEndpoint : Endpoint {
  int listener;
  int wake;  // an eventfd that tells the reader thread to end
  std::string name;
  ino_t inode = 0;

  std::mutex lock;
  bool closed = false;
  std::deque<Packet> packets;
  std::deque<Waiter*> waiters;

  StreamEndpoint(int listening, int waking, const char* called) : listener(listening), wake(waking), name(called) {}
  ~StreamEndpoint() override {
    close(listener);
    close(wake);
  }
  void shutDown() override {
    {
      std::lock_guard<std::mutex> g(lock);
      closed = true;
      packets.clear();
      for (Waiter* w : waiters) {
        w->done = true;
        w->woken.notify_one();
      }
      waiters.clear();
    }
    uint64_t one = 1;
    ssize_t n = write(wake, &one, sizeof one);
    (void)n;
    fastipc::unlinkName(name.c_str(), inode);
  }

  // Queues the packet or hands it to the first waiting reader; false when
  // the endpoint is closed.
  bool deliver(Packet&& packet) {
    std::lock_guard<std::mutex> g(lock);
    if (closed) return false;
    if (waiters.empty()) {
      packets.push_back(std::move(packet));
      return true;
    }
    Waiter* w = waiters.front();
    waiters.pop_front();
    w->packet = std::move(packet);
    w->delivered = w->done = true;
    w->woken.notify_one();
    return true;
  }
};

struct StreamConnection : Endpoint {
  std::mutex writing;  // one frame and its answer at a time
  int fd;
  std::string name;

  StreamConnection(int descriptor, const char* called) : fd(descriptor), name(called) {}
  ~StreamConnection() override {
    if (fd >= 0) close(fd);
  }
};

// One writer as the reader thread sees it.
struct Writer {
  int fd;
  ucred credentials;
  FrameReader frames;
};

// Answers the writer; false when the writer cannot take it (it does not
// wait for its answers, so it is dropped).
bool answer(const Writer& w, uint8_t taken) { return send(w.fd, &taken, 1, MSG_DONTWAIT | MSG_NOSIGNAL) == 1; }

// Reads what the writer has sent; false when its connection is to end.
bool serve(StreamEndpoint* endpoint, Writer* w) {
  uint8_t chunk[65536];
  ssize_t n = recv(w->fd, chunk, sizeof chunk, MSG_DONTWAIT);
  if (n < 0) return errno == EAGAIN || errno == EINTR;
  if (n == 0) return false;
  for (size_t used = 0; used < static_cast<size_t>(n);) {
    FrameReader::Event event;
    used += w->frames.feed(chunk + used, static_cast<size_t>(n) - used, &event);
    bool taken = false;
    switch (event) {
      case FrameReader::Event::None:
        continue;
      case FrameReader::Event::Packet: {
        std::vector<uint8_t> bytes = w->frames.take();
        taken = !bytes.empty() && endpoint->deliver({std::move(bytes), w->credentials.pid, w->credentials.uid});
        break;
      }
      case FrameReader::Event::WrongTag:
        __mach_warning("fastipc_window_proc: Discarding message with wrong magic number");
        break;
      case FrameReader::Event::TooLarge:
        __mach_warning("fastipc_window_proc: Discarding a message above %u bytes", FASTIPC_PACKET_MAX);
        answer(*w, 0);
        return false;
    }
    if (!answer(*w, taken ? 1 : 0)) return false;
  }
  return true;
}

void acceptWriters(int listener, std::vector<Writer>* writers) {
  for (;;) {
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    Writer w{fd, {}, {}};
    socklen_t length = sizeof w.credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &w.credentials, &length) != 0 || w.credentials.uid != geteuid()) {
      __mach_warning("fastipc_window_proc: refusing a writer of user %d", static_cast<int>(w.credentials.uid));
      close(fd);
      continue;
    }
    writers->push_back(std::move(w));
  }
}

void* readerThread(void* argument) {
  std::unique_ptr<std::shared_ptr<StreamEndpoint>> held(static_cast<std::shared_ptr<StreamEndpoint>*>(argument));
  StreamEndpoint* endpoint = held->get();
  std::vector<Writer> writers;
  std::vector<pollfd> watched;
  for (;;) {
    watched.clear();
    watched.push_back({endpoint->wake, POLLIN, 0});
    watched.push_back({endpoint->listener, POLLIN, 0});
    for (const Writer& w : writers) watched.push_back({w.fd, POLLIN, 0});
    if (poll(watched.data(), watched.size(), -1) < 0) {
      if (errno != EINTR) __mach_system_error("fastipc_read");
      continue;
    }
    if (watched[0].revents) break;
    if (watched[1].revents) acceptWriters(endpoint->listener, &writers);
    // Watched entries 2.. are the writers as they were before the accept.
    for (size_t i = watched.size(); i-- > 2;) {
      Writer& w = writers[i - 2];
      if (!watched[i].revents || serve(endpoint, &w)) continue;
      close(w.fd);
      writers.erase(writers.begin() + static_cast<std::ptrdiff_t>(i - 2));
    }
  }
  // Writers waiting for an answer see their connection end: 0 for them.
  for (Writer& w : writers) close(w.fd);
  return nullptr;
}

fastipc_handle streamCreate(const char* name) {
  if (!fastipc::checkName("fastipc_makename", name) || fastipc::directory() < 0) return 0;
  int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  int wake = eventfd(0, EFD_CLOEXEC);
  struct stat info;
  if (listener < 0 || wake < 0 || !fastipc::bindName(listener, name) ||
      fstatat(fastipc::directory(), name, &info, AT_SYMLINK_NOFOLLOW) != 0 || listen(listener, SOMAXCONN) != 0) {
    __mach_system_error("Couldn't create window \"%s\"", name);
    if (listener >= 0) close(listener);
    if (wake >= 0) close(wake);
    return 0;
  }
  auto endpoint = std::make_shared<StreamEndpoint>(listener, wake, name);
  endpoint->inode = info.st_ino;
  pthread_t thread;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  auto* held = new std::shared_ptr<StreamEndpoint>(endpoint);
  int failed = pthread_create(&thread, &attributes, readerThread, held);
  pthread_attr_destroy(&attributes);
  if (failed) {
    delete held;
    errno = failed;
    __mach_system_error("Couldn't create window \"%s\"", name);
    endpoint->shutDown();
    return 0;
  }
  return fastipc::addHandle(std::move(endpoint));
}

// A connected, non-blocking stream socket to name, or -1 with errno.
int connectTo(const char* name) {
  fastipc::Address address;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  if (!fastipc::addressOf(name, &address) ||
      connect(fd, reinterpret_cast<sockaddr*>(&address.where), address.length) != 0) {
    int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

fastipc_handle streamConnect(const char* name) {
  if (!fastipc::checkName("fastipc_makename", name) || fastipc::directory() < 0) return 0;
  int fd = connectTo(name);
  if (fd < 0) {
    __mach_system_error("copydata_fastipc_connect(\"%s\")", name);
    return 0;
  }
  return fastipc::addHandle(std::make_shared<StreamConnection>(fd, name));
}

uint32_t streamRead(fastipc_handle handle, void** buffer, uint32_t* capacity) {
  std::shared_ptr<StreamEndpoint> endpoint = fastipc::find<StreamEndpoint>(handle);
  if (!endpoint) {
    __mach_warning("copydata_fastipc_read: no endpoint %u", handle);
    return 0;
  }
  Packet packet;
  {
    std::unique_lock<std::mutex> g(endpoint->lock);
    if (endpoint->closed) return 0;
    if (!endpoint->packets.empty()) {
      packet = std::move(endpoint->packets.front());
      endpoint->packets.pop_front();
    } else {
      Waiter w;
      endpoint->waiters.push_back(&w);
      w.woken.wait(g, [&] { return w.done; });
      if (!w.delivered) return 0;
      packet = std::move(w.packet);
    }
  }
  uint32_t size = static_cast<uint32_t>(packet.bytes.size());
  if (!fastipc::growBuffer(buffer, capacity, size)) return 0;
  memcpy(*buffer, packet.bytes.data(), size);
  fastipc::setSender(packet.processId, packet.userId);
  return size;
}

// Waits until fd is ready for events or the deadline passes.
bool waitFor(int fd, short events, int64_t deadline) {
  for (;;) {
    int64_t left = deadline - fastipc::nowMs();
    if (left <= 0) return false;
    pollfd wait = {fd, events, 0};
    int n = poll(&wait, 1, static_cast<int>(left));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

// Sends the frame and reads its answer within the write bound: 1 taken,
// 0 refused, -1 when the connection can no longer be trusted.
int exchange(int fd, const void* bytes, uint32_t count) {
  int64_t deadline = fastipc::writeDeadline();
  uint8_t header[8];
  fastipc::frameHeader(count, header);
  iovec parts[2] = {{header, sizeof header}, {const_cast<void*>(bytes), count}};
  size_t left = sizeof header + count;
  iovec* next = parts;
  int partCount = 2;
  while (left > 0) {
    // sendmsg, not writev: a receiver that has gone must not raise SIGPIPE.
    msghdr message{};
    message.msg_iov = next;
    message.msg_iovlen = static_cast<size_t>(partCount);
    ssize_t n = sendmsg(fd, &message, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN || !waitFor(fd, POLLOUT, deadline)) return -1;
      continue;
    }
    left -= static_cast<size_t>(n);
    for (size_t done = static_cast<size_t>(n); done > 0 && partCount > 0;) {
      size_t step = done < next->iov_len ? done : next->iov_len;
      next->iov_base = static_cast<uint8_t*>(next->iov_base) + step;
      next->iov_len -= step;
      done -= step;
      if (next->iov_len == 0) {
        next++;
        partCount--;
      }
    }
  }
  for (;;) {
    uint8_t taken;
    ssize_t n = recv(fd, &taken, 1, 0);
    if (n == 1) return taken == 1 ? 1 : 0;
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) return -1;
    if (!waitFor(fd, POLLIN, deadline)) return -1;
  }
}

uint32_t streamWrite(fastipc_handle handle, const void* bytes, uint32_t count) {
  std::shared_ptr<StreamConnection> connection = fastipc::find<StreamConnection>(handle);
  if (!fastipc::sendableCount(count)) return 0;
  if (!connection) return 0;
  std::lock_guard<std::mutex> g(connection->writing);
  // A connection dropped by an earlier failure is made again: the
  // endpoint may still be there.
  if (connection->fd < 0) connection->fd = connectTo(connection->name.c_str());
  int result = connection->fd < 0 ? -1 : exchange(connection->fd, bytes, count);
  if (result < 0 && connection->fd >= 0) {
    close(connection->fd);
    connection->fd = -1;
  }
  if (result != 1) {
    __mach_warning("Unable to send message to window %p", reinterpret_cast<void*>(static_cast<uintptr_t>(handle)));
    return 0;
  }
  return count;
}

}  // namespace

const fastipc_transport __fastipc_stream_transport = {
    streamCreate, streamConnect, fastipc::cleanupName, fastipc::cleanAll,
    fastipc::closeHandle, streamRead, streamWrite,
};
