// The bytes a connection has sent and no request has taken yet: filled by
// the listener as they arrive, read by the worker that serves the request
// they hold, and kept for the next request on the connection (pipelining).
// It holds the bytes from begin() to end(); the room after them is taken
// only as bytes come, so what it holds grows with the bytes received, never
// with a length a client announced. Only one thread has it at a time: the
// listener while the connection waits, its worker while it is served.
//
//   velora::InputBuffer input;
//   int got = input.receive(socket, 16384);   // one non-blocking read
//   input.consume(requestLength);
#pragma once

#include <cstddef>
#include <memory>

namespace velora {

class InputBuffer {
 public:
  const char* begin() const { return data_.get() + start_; }
  size_t size() const { return end_ - start_; }
  bool empty() const { return end_ == start_; }
  // Drops the first count bytes (the request they made was read).
  void consume(size_t count) {
    start_ += count < size() ? count : size();
    if (start_ == end_) start_ = end_ = 0;
  }
  // Receives up to most bytes without waiting: the count, 0 when the peer
  // has closed, -1 when nothing waits, -2 on failure.
  int receive(int socket, size_t most);
  // Lets go of a large block once it holds nothing.
  void trim() {
    if (empty() && capacity_ > kKeptCapacity) {
      data_.reset();
      capacity_ = 0;
    }
  }
  void clear() {
    data_.reset();
    capacity_ = start_ = end_ = 0;
  }

 private:
  static constexpr size_t kKeptCapacity = 16 * 1024;
  // Room for at least more bytes after end_.
  void reserve(size_t more);

  std::unique_ptr<char[]> data_;
  size_t capacity_ = 0;
  size_t start_ = 0;
  size_t end_ = 0;
};

}  // namespace velora
