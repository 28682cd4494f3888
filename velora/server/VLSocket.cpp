// The socket functions over the system's own calls. Every call a signal can
// interrupt is made again; every socket made here is close-on-exec, so a
// child process started by the application never inherits a connection.
#include "velora/server/VLSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool setReuse(int s, int on) { return setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0; }

bool addressFor(const char* address, int port, sockaddr_in& out) {
  std::memset(&out, 0, sizeof out);
  out.sin_family = AF_INET;
  out.sin_port = htons(static_cast<uint16_t>(port));
  return address && inet_pton(AF_INET, address, &out.sin_addr) == 1;
}

void report(const char* message) { std::perror(message); }

void shutAndClose(int s) {
  shutdown(s, SHUT_RDWR);
  close(s);
}

}  // namespace

extern "C" {

int VLSocketLayerInit(void) { return 0; }

void VLSocketLayerCleanup(int socket) {
  if (socket >= 0) setReuse(socket, 0);
}

void VLIgnoreSigPipe(void) {}

int VLCreateListenSocketOnAddress(const char* address, int port, int backlog) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  // Reuse lets a server that just stopped listen on its port again at once;
  // Linux still refuses a port that another socket is listening on.
  if (!setReuse(s, 1)) {
    close(s);
    return -2;
  }
  sockaddr_in sa;
  if (!addressFor(address, port, sa) || bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    VLCloseSocket(s);
    return -3;
  }
  if (listen(s, backlog) != 0) {
    VLCloseSocket(s);
    return -4;
  }
  return s;
}

int VLCreateListenSocket(int port, int backlog) { return VLCreateListenSocketOnAddress("127.0.0.1", port, backlog); }

int VLGetServerSocket(int port, int, int backlog) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) {
    report("VLSocket -- Init socket error");
    return -1;
  }
  if (!setReuse(s, 1)) report("VLSocket -- Could not enable socket reuse, continuing...");
  sockaddr_in sa;
  addressFor("127.0.0.1", port, sa);
  if (bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    report("VLSocket -- Socket binding error");
    shutAndClose(s);
    return -1;
  }
  socklen_t length = sizeof sa;
  if (getsockname(s, reinterpret_cast<sockaddr*>(&sa), &length) != 0) {
    shutAndClose(s);
    report("VLSocket -- Failed to get socket name");
    return -1;
  }
  if (listen(s, backlog) != 0) {
    shutAndClose(s);
    report("VLSocket -- Closing socket connection, socket listen error");
    return -1;
  }
  return s;
}

int VLAcceptSocket(int listenSocket) {
  int result = -1;
  for (int attempt = 0; attempt < 2; ++attempt) {
    do {
      result = accept4(listenSocket, nullptr, nullptr, SOCK_CLOEXEC);
    } while (result < 0 && errno == EINTR);
    if (result >= 0) return result;
  }
  std::fputs("VLSocket -- Accept socket failed\n", stderr);
  return result;
}

int VLAcceptPendingSocket(int listenSocket) {
  int result;
  do {
    result = accept4(listenSocket, nullptr, nullptr, SOCK_CLOEXEC);
  } while (result < 0 && errno == EINTR);
  if (result >= 0) return result;
  // A connection the peer gave up before it was taken is no failure.
  return errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED ? -1 : -2;
}

long VLRaiseOpenFileLimit(long count) {
  rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return -1;
  rlim_t wanted = count > 0 ? static_cast<rlim_t>(count) : 0;
  if (limit.rlim_max != RLIM_INFINITY && wanted > limit.rlim_max) wanted = limit.rlim_max;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
    rlimit raised = limit;
    raised.rlim_cur = wanted;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return limit.rlim_cur == RLIM_INFINITY ? count : static_cast<long>(limit.rlim_cur);
}

int VLCloseSocket(int socket) {
  shutdown(socket, SHUT_RDWR);
  // A close interrupted by a signal has still released the descriptor on
  // Linux; calling it again could close a socket another thread just got.
  return close(socket);
}

int VLPortFromSocket(int socket) {
  sockaddr_in sa;
  socklen_t length = sizeof sa;
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&sa), &length) != 0 || sa.sin_family != AF_INET) return -1;
  return ntohs(sa.sin_port);
}

int VLEnableKeepAliveOnSocket(int flag, int socket) {
  int on = flag ? 1 : 0;
  return setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
}

int VLReadAvailableFromSocket(int socket, void* buffer, int size) {
  if (size <= 0) return 0;
  ssize_t n;
  do {
    n = recv(socket, buffer, static_cast<size_t>(size), 0);
  } while (n < 0 && errno == EINTR);
  return static_cast<int>(n);
}

int VLReadByteFromSocket(int socket) {
  unsigned char byte;
  return VLReadAvailableFromSocket(socket, &byte, 1) == 1 ? byte : -1;
}

int VLReadLineFromSocket(int socket, char* buffer, int maximum) {
  int length = 0;
  while (length < maximum) {
    int c = VLReadByteFromSocket(socket);
    if (c < 0) return 0;
    if (c == '\n' || c == '\r') break;
    buffer[length++] = static_cast<char>(c);
  }
  buffer[length] = 0;
  return length + 1;
}

int VLReadFromSocket(int socket, void* buffer, int count) {
  if (count <= 0) return count;
  char* bytes = static_cast<char*>(buffer);
  int got = 0;
  while (got < count) {
    int n = VLReadAvailableFromSocket(socket, bytes + got, count - got);
    if (n <= 0) return 0;
    got += n;
  }
  return count;
}

int VLWriteToSocket(int socket, const void* bytes, int count) {
  if (count <= 0) return 0;
  iovec piece{const_cast<void*>(bytes), static_cast<size_t>(count)};
  return VLWriteVectorToSocket(socket, &piece, 1) == count ? count : 0;
}

long VLWriteVectorToSocket(int socket, const struct iovec* pieces, int count) {
  if (count <= 0 || count > 16) return 0;
  iovec rest[16];
  long total = 0;
  for (int i = 0; i < count; ++i) {
    rest[i] = pieces[i];
    total += static_cast<long>(pieces[i].iov_len);
  }
  if (total <= 0) return 0;
  iovec* next = rest;
  int left = count;
  while (left > 0) {
    if (next->iov_len == 0) {
      ++next;
      --left;
      continue;
    }
    msghdr message{};
    message.msg_iov = next;
    message.msg_iovlen = static_cast<size_t>(left);
    ssize_t n = sendmsg(socket, &message, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    size_t sent = static_cast<size_t>(n);
    while (left > 0 && sent >= next->iov_len) {
      sent -= next->iov_len;
      ++next;
      --left;
    }
    if (left > 0) {
      next->iov_base = static_cast<char*>(next->iov_base) + sent;
      next->iov_len -= sent;
    }
  }
  return total;
}

}  // extern "C"
