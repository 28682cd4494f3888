// Building and reading typed messages in tests, and reaching the library's
// private calls under its lock as a transport would.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "services/porthold/mach_ports.h"
#include "services/porthold/port_record.h"

namespace porttest {

// A message under construction: header, then items appended in order.
struct Message {
  std::vector<uint32_t> words = std::vector<uint32_t>(6, 0);

  Message(port_t remote, port_t local, int32_t id) {
    header()->msg_remote_port = remote;
    header()->msg_local_port = local;
    header()->msg_id = id;
    finish();
  }
  msg_header_t* header() { return reinterpret_cast<msg_header_t*>(words.data()); }
  void finish() { header()->msg_size = static_cast<uint32_t>(words.size() * 4); }
  Message& inlineWords(std::vector<uint32_t> data) {
    words.push_back(2 | 32u << 8 | static_cast<uint32_t>(data.size()) << 16 | MSG_TYPE_INLINE);
    words.insert(words.end(), data.begin(), data.end());
    finish();
    return *this;
  }
  Message& ports(uint32_t type, std::vector<port_t> names) {
    words.push_back(type | 32u << 8 | static_cast<uint32_t>(names.size()) << 16 | MSG_TYPE_INLINE);
    words.insert(words.end(), names.begin(), names.end());
    finish();
    return *this;
  }
  Message& outOfLine(uint32_t handle, uint32_t bytes, bool deallocate) {
    // Long form: the count does not fit 12 bits for large regions.
    words.push_back(uint32_t{MSG_TYPE_LONGFORM} | (deallocate ? uint32_t{MSG_TYPE_DEALLOCATE} : 0u));
    words.push_back(8u | 8u << 16);
    words.push_back(bytes);
    words.push_back(handle);
    finish();
    return *this;
  }
  Message& padTo(uint32_t bytes) {
    while (words.size() * 4 < bytes) words.push_back(0);
    header()->msg_simple = 1;
    finish();
    return *this;
  }
};

// A receive buffer of the given size.
struct Buffer {
  std::vector<uint32_t> words;
  explicit Buffer(uint32_t bytes = 1024, port_t port = 0) : words((bytes + 3) / 4, 0) {
    header()->msg_size = bytes;
    header()->msg_local_port = port;
  }
  msg_header_t* header() { return reinterpret_cast<msg_header_t*>(words.data()); }
};

inline port_t newPort() {
  port_t p = 0;
  port_allocate(0, &p);
  return p;
}

inline msg_return_t sendSimple(port_t to, uint32_t bytes = 32, int32_t id = 1) {
  Message m(to, 0, id);
  m.padTo(bytes);
  return msg_send(m.header(), 0, 0);
}

// A send right to a port of another task, as a received global ID makes one.
inline port_t foreignPort(uint32_t globalId) {
  mutex_lock(&portLibraryLock);
  port_record* r = __receive_portinfo(globalId);
  port_t name = r ? r->name : 0;
  mutex_unlock(&portLibraryLock);
  return name;
}

}  // namespace porttest
