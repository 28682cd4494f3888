// Looking for the end of a request head in the bytes a connection has sent,
// and the 408 answer to one that stalls. Both run on the listener, so
// neither ever waits on the client.
#include "velora/server/VLRequestHead.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace velora {

bool holdsWholeHead(const char* bytes, size_t length) {
  if (length >= 1 && bytes[0] == '\n') return true;
  if (length >= 2 && bytes[0] == '\r' && bytes[1] == '\n') return true;
  const char* end = bytes + length;
  for (const char* p = bytes; (p = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p))));) {
    p++;
    if (end - p >= 1 && p[0] == '\n') return true;
    if (end - p >= 2 && p[0] == '\r' && p[1] == '\n') return true;
  }
  return false;
}

HeadState peekRequestHead(int socket, char* window, bool hungUp) {
  ssize_t n;
  do {
    n = recv(socket, window, VLRequestHeadWindow, MSG_PEEK | MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? (hungUp ? HeadState::Closed : HeadState::Nothing)
                                                           : HeadState::Closed;
  if (n == 0) return HeadState::Closed;
  if (n == VLRequestHeadWindow || holdsWholeHead(window, static_cast<size_t>(n))) return HeadState::Complete;
  return hungUp ? HeadState::Closed : HeadState::Partial;
}

void answerRequestTimeOut(int socket) {
  // A client that keeps sending is not waited for past one window.
  char discard[4096];
  for (int taken = 0; taken < VLRequestHeadWindow;) {
    ssize_t n = recv(socket, discard, sizeof discard, MSG_DONTWAIT);
    if (n <= 0) break;
    taken += static_cast<int>(n);
  }
  static const char answer[] = "HTTP/1.0 408 Request Timeout\r\nconnection: close\r\ncontent-length: 0\r\n\r\n";
  ssize_t ignored = send(socket, answer, sizeof answer - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
  (void)ignored;
}

}  // namespace velora
