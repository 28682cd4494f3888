// Copying a message into the library for a local send, and out of it into
// a receiver's buffer. A copy is checked whole before anything is taken:
// every item inside the message, every named port alive, every region
// handle known and long enough; only then are references and regions taken.
#include <cstdlib>
#include <cstring>

#include "services/porthold/message_copy.h"
#include "services/porthold/ool_regions.h"

namespace {

// Checks the items of a sender's message; 0 or the send result.
int checkItems(const uint8_t* bytes, uint32_t size, uint32_t* portWords) {
  *portWords = 0;
  msg_item item;
  uint32_t offset = sizeof(msg_header_t);
  while (offset < size) {
    if (!__msg_item_at(bytes, size, offset, &item)) return SEND_INVALID_MEMORY;
    if (__msg_is_port_item(item)) {
      if (!item.isInline || item.sizeBits != 32) return SEND_INVALID_PORT;
      for (uint32_t i = 0; i < item.count; i++) {
        port_t name = __msg_word(bytes + item.dataOffset + 4 * i);
        if (!name) continue;
        port_record* r = __portinfo_for_port(name);
        if (!r) return SEND_INVALID_PORT;
        __portinfo_release(r);
        ++*portWords;
      }
    } else if (!item.isInline) {
      uint32_t handle = __msg_word(bytes + item.dataOffset);
      if (item.bytes > UINT32_MAX) return SEND_INVALID_MEMORY;
      if (handle ? !__ool_covers(handle, static_cast<uint32_t>(item.bytes)) : item.bytes != 0) return SEND_INVALID_MEMORY;
    }
    offset = __msg_item_end(item);
  }
  return 0;
}

}  // namespace

int __copy_mach_message(const msg_header_t* header, port_record* destination, port_record* reply,
                        queued_message** out) {
  uint32_t size = header->msg_size;
  if (size < sizeof(msg_header_t)) return SEND_INVALID_MEMORY;
  const uint8_t* source = reinterpret_cast<const uint8_t*>(header);
  uint32_t portWords = 0;
  if (!header->msg_simple) {
    if (int failed = checkItems(source, size, &portWords)) return failed;
  }
  queued_message* m = __queued_message_new(source, size, portWords, destination);
  if (!m) return SEND_INVALID_MEMORY;
  uint8_t* bytes = m->bytes;
  m->remote = reply;
  if (reply) __portinfo_retain(reply);
  if (header->msg_simple) {
    *out = m;
    return 0;
  }
  msg_item item;
  bool copied = true;
  for (uint32_t offset = sizeof(msg_header_t); offset < size && __msg_item_at(bytes, size, offset, &item);
       offset = __msg_item_end(item)) {
    if (__msg_is_port_item(item)) {
      for (uint32_t i = 0; i < item.count; i++) {
        uint8_t* at = bytes + item.dataOffset + 4 * i;
        port_t name = __msg_word(at);
        if (!name) continue;
        m->ports[m->portCount++] = __portinfo_for_port(name);
        __msg_set_word(at, m->portCount);
      }
    } else if (!item.isInline) {
      uint8_t* at = bytes + item.dataOffset;
      uint32_t handle = __msg_word(at);
      if (!handle) continue;
      uint32_t length = static_cast<uint32_t>(item.bytes);
      if (item.deallocate) {
        __ool_take_over(handle, length);  // the sender's memory passes to the receiver
      } else {
        handle = __ool_copy(handle, length);
        copied = copied && handle;
      }
      __msg_set_word(at, handle);
    }
  }
  if (!copied) {
    __free_mach_message(m);
    return SEND_INVALID_MEMORY;
  }
  *out = m;
  return 0;
}

void __copy_out_mach_message(queued_message* m, msg_header_t* header, port_record* receiving) {
  uint8_t* target = reinterpret_cast<uint8_t*>(header);
  memcpy(target, m->bytes, m->size);
  header->msg_local_port = receiving->name;
  header->msg_remote_port = m->remote && !m->remote->dead ? m->remote->name : 0;
  if (!header->msg_simple) {
    msg_item item;
    for (uint32_t offset = sizeof(msg_header_t); offset < m->size && __msg_item_at(m->bytes, m->size, offset, &item);
         offset = __msg_item_end(item)) {
      if (__msg_is_port_item(item)) {
        for (uint32_t i = 0; i < item.count; i++) {
          uint32_t index = __msg_word(m->bytes + item.dataOffset + 4 * i);
          port_record* r = index ? m->ports[index - 1] : nullptr;
          __msg_set_word(target + item.dataOffset + 4 * i, r && !r->dead ? r->name : 0);
        }
      } else if (!item.isInline) {
        __msg_set_word(m->bytes + item.dataOffset, 0);  // the receiver owns the region now
      }
    }
  }
  __free_mach_message(m);
}
