// The input buffer's growth and its reads. Bytes already taken are moved
// out of the way before the block grows, and a block grows at least by
// half, so a body received in many reads is copied a bounded number of times.
#include "velora/server/VLInputBuffer.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace velora {

void InputBuffer::reserve(size_t more) {
  if (capacity_ - end_ >= more) return;
  size_t held = size();
  if (start_ > 0 && capacity_ - held >= more) {
    std::memmove(data_.get(), begin(), held);
  } else {
    size_t wanted = held + more;
    if (wanted < capacity_ + capacity_ / 2) wanted = capacity_ + capacity_ / 2;
    std::unique_ptr<char[]> grown(new char[wanted]);
    if (held) std::memcpy(grown.get(), begin(), held);
    data_ = std::move(grown);
    capacity_ = wanted;
  }
  start_ = 0;
  end_ = held;
}

int InputBuffer::receive(int socket, size_t most) {
  if (most == 0) return -1;
  reserve(most);
  ssize_t n;
  do {
    n = recv(socket, data_.get() + end_, most, MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? -1 : -2;
  end_ += static_cast<size_t>(n);
  return static_cast<int>(n);
}

}  // namespace velora
