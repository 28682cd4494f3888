// The memory byte source. It never reads past what it was given: it
// answers the end once its bytes are used up.
#include "velora/server/VLByteSource.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace velora {

int MemorySource::readAvailable(void* buffer, int size) {
  if (size <= 0) return 0;
  size_t n = std::min({length - offset, static_cast<size_t>(size), static_cast<size_t>(piece)});
  std::memcpy(buffer, bytes + offset, n);
  offset += n;
  return static_cast<int>(n);
}

int MemorySource::readAll(void* buffer, int count) {
  if (count <= 0) return count;
  if (length - offset < static_cast<size_t>(count)) {
    offset = length;
    return 0;
  }
  std::memcpy(buffer, bytes + offset, static_cast<size_t>(count));
  offset += static_cast<size_t>(count);
  return count;
}

std::string MemorySource::peerAddress() {
  if (socket < 0) return peer;
  sockaddr_in sa{};
  socklen_t size = sizeof sa;
  char text[INET_ADDRSTRLEN] = "";
  if (getpeername(socket, reinterpret_cast<sockaddr*>(&sa), &size) != 0 || sa.sin_family != AF_INET) return "";
  inet_ntop(AF_INET, &sa.sin_addr, text, sizeof text);
  peer = text;
  socket = -1;
  return peer;
}

}  // namespace velora
