// Looking for the end of a request head in the bytes a connection has sent,
// and the 408 answer to one that stalls. Both run on the listener, so
// neither ever waits on the client.
#include "velora/server/VLRequestHead.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace velora {

namespace {

// The length of an empty line at the start of bytes: 2 for CR LF, 1 for
// LF, 0 when the bytes begin otherwise.
size_t emptyLineAt(const char* bytes, size_t length) {
  if (length >= 1 && bytes[0] == '\n') return 1;
  if (length >= 2 && bytes[0] == '\r' && bytes[1] == '\n') return 2;
  return 0;
}

}  // namespace

bool holdsWholeHead(const char* bytes, size_t length, size_t* scanned) {
  if (length == 0) return false;
  size_t skipped = emptyLineAt(bytes, length);
  if (emptyLineAt(bytes + skipped, length - skipped)) return true;
  // An end not found before began at most two bytes before the bytes that came since.
  size_t from = scanned && *scanned > skipped ? *scanned : skipped;
  const char* end = bytes + length;
  for (const char* p = bytes + from; (p = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p))));) {
    p++;
    if (emptyLineAt(p, size_t(end - p))) return true;
  }
  if (scanned) *scanned = length > 2 ? length - 2 : 0;
  return false;
}

void answerRequestTimeOut(int socket) {
  // A client that keeps sending is not waited for past a few reads.
  char discard[4096];
  for (int taken = 0; taken < 16 * 1024;) {
    ssize_t n = recv(socket, discard, sizeof discard, MSG_DONTWAIT);
    if (n <= 0) break;
    taken += static_cast<int>(n);
  }
  static const char answer[] = "HTTP/1.0 408 Request Timeout\r\nconnection: close\r\ncontent-length: 0\r\n\r\n";
  ssize_t ignored = send(socket, answer, sizeof answer - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
  (void)ignored;
}

}  // namespace velora
