// Fuzz target for packets that reach a process from others: notices and
// flattened messages, handed to the port library as a transport would. The
// seeds are flattened messages for the one receive port made here (global
// ID 1). Beyond memory safety: a packet that was accepted is received once,
// whole, with the size its header gave, and its regions can be released.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzzing.h"
#include "services/porthold/mach_ports.h"
#include "services/porthold/port_notices.h"
#include "services/porthold/port_log.h"
#include "services/porthold/port_record.h"

namespace {

using fuzzing::check;

port_t receiver() {
  static port_t port = [] {
    __mach_set_log_target(__mach_log_none);
    port_t p = 0;
    port_allocate(0, &p);
    port_set_backlog(0, p, 16);
    mutex_lock(&portLibraryLock);
    port_record* r = __portinfo_for_port(p);
    check(__send_portinfo(r, MSG_TYPE_PORT) == 1);
    __portinfo_release(r);
    mutex_unlock(&portLibraryLock);
    return p;
  }();
  return port;
}

// Releases the regions a received message handed over.
void releaseRegions(const uint8_t* message, uint32_t size) {
  if (reinterpret_cast<const msg_header_t*>(message)->msg_simple) return;
  msg_item item;
  for (uint32_t offset = sizeof(msg_header_t); offset < size && __msg_item_at(message, size, offset, &item);
       offset = __msg_item_end(item)) {
    if (item.isInline || __msg_is_port_item(item)) continue;
    uint32_t handle;
    memcpy(&handle, message + item.dataOffset, 4);
    if (handle) check(msg_ool_release(handle) == KERN_SUCCESS);
  }
}

// Send rights made for other tasks' ports go again after each input.
void forgetForeignPorts() {
  mutex_lock(&portLibraryLock);
  std::vector<port_record*> foreign;
  __portinfo_for_each([&](port_record* r) {
    if (r->kind == PORT_KIND_SEND) foreign.push_back(r);
  });
  for (port_record* r : foreign) {
    __portinfo_retain(r);
    __portinfo_give_up(r, false);
    __portinfo_release(r);
  }
  mutex_unlock(&portLibraryLock);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  port_t port = receiver();
  if (size > 1 << 20) return 0;
  int delivered = __mach_deliver_packet(data, static_cast<uint32_t>(size));
  std::vector<uint32_t> buffer(1 << 15);
  msg_header_t* header = reinterpret_cast<msg_header_t*>(buffer.data());
  int received = 0;
  for (;;) {
    header->msg_size = static_cast<uint32_t>(buffer.size() * 4);
    header->msg_local_port = port;
    int result = msg_receive(header, RCV_TIMEOUT | RCV_LARGE, 0);
    if (result == RCV_TOO_LARGE) {
      buffer.resize((header->msg_size + 3) / 4);
      header = reinterpret_cast<msg_header_t*>(buffer.data());
      continue;
    }
    if (result != RCV_SUCCESS) break;
    received++;
    uint32_t declared;
    memcpy(&declared, data + 4, 4);
    check(header->msg_size == declared);
    releaseRegions(reinterpret_cast<const uint8_t*>(buffer.data()), header->msg_size);
  }
  bool toPort = size >= 16 && data[12] | data[13] | data[14] | data[15];
  check(received == (delivered == 0 && toPort ? 1 : 0));
  forgetForeignPorts();
  return 0;
}
