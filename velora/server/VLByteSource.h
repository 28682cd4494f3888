// Where the request reader takes its bytes from: the bytes a connection has
// sent so far in the server, a block of memory in the fuzz target and in
// tests. A source answers reads as the socket functions do and names its
// peer's address.
#pragma once

#include <cstddef>
#include <string>

namespace velora {

struct ByteSource {
  virtual ~ByteSource() = default;
  // One read of up to size bytes: the count, 0 at the end, negative on failure.
  virtual int readAvailable(void* buffer, int size) = 0;
  // count when all count bytes arrived, 0 otherwise.
  virtual int readAll(void* buffer, int count) = 0;
  // The peer's dotted IPv4 address; "" when unknown.
  virtual std::string peerAddress() = 0;
};

// Bytes held in memory, given out in pieces of at most piece bytes. With
// more set they are a connection's bytes so far, and more may follow them;
// the peer is then the connection's (socket), looked up when first asked for.
struct MemorySource final : ByteSource {
  const unsigned char* bytes = nullptr;
  size_t length = 0;
  size_t offset = 0;
  int piece = 1 << 30;
  bool more = false;
  int socket = -1;
  std::string peer = "127.0.0.1";
  int readAvailable(void* buffer, int size) override;
  int readAll(void* buffer, int count) override;
  std::string peerAddress() override;
};

}  // namespace velora
