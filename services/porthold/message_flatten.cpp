// Flattened messages, the form that crosses between processes: header and
// body with ports as global IDs, then each out-of-line part rounded up to 4
// bytes from the rounded message size. Unflattening trusts no word of the
// packet: every item, count and part is checked against the packet length
// before anything is copied or allocated.
#include <cstdlib>
#include <cstring>

#include "services/porthold/message_copy.h"
#include "services/porthold/ool_regions.h"
#include "services/porthold/port_log.h"

namespace {

uint64_t round4(uint64_t n) { return (n + 3) & ~uint64_t{3}; }

// The message's reference on the right a global ID names. A right made
// here keeps one of its own besides, so it outlives the message that
// brought it, as a right received from this process does.
port_record* receivedRight(uint32_t globalId) {
  if (port_record* known = __portinfo_for_global_port(globalId)) return known;
  port_record* made = __receive_portinfo(globalId);
  if (made) __portinfo_retain(made);
  return made;
}

}  // namespace

int __serialize_mach_message(const msg_header_t* header, port_record* destination, uint8_t** packet,
                             uint32_t* length) {
  uint32_t size = header->msg_size;
  if (size < sizeof(msg_header_t)) return SEND_INVALID_MEMORY;
  const uint8_t* source = reinterpret_cast<const uint8_t*>(header);
  // First the length and the checks, with nothing taken.
  uint64_t total = round4(size);
  msg_item item;
  if (!header->msg_simple) {
    for (uint32_t offset = sizeof(msg_header_t); offset < size; offset = __msg_item_end(item)) {
      if (!__msg_item_at(source, size, offset, &item)) return SEND_INVALID_MEMORY;
      if (__msg_is_port_item(item) && (!item.isInline || item.sizeBits != 32)) return SEND_INVALID_PORT;
      if (item.isInline || __msg_is_port_item(item)) continue;
      uint32_t handle = __msg_word(source + item.dataOffset);
      if (item.bytes > UINT32_MAX || (handle ? !__ool_covers(handle, static_cast<uint32_t>(item.bytes)) : item.bytes != 0)) {
        return SEND_INVALID_MEMORY;
      }
      total += round4(item.bytes);
    }
  }
  if (total > UINT32_MAX) return SEND_INVALID_MEMORY;
  uint8_t* out = static_cast<uint8_t*>(calloc(1, total));
  if (!out) return SEND_INVALID_MEMORY;
  memcpy(out, source, size);
  __msg_set_word(out + 12, __send_portinfo(destination, MSG_TYPE_PORT));
  uint32_t replyId = 0;
  if (header->msg_local_port) {
    port_record* reply = __portinfo_for_port(header->msg_local_port);
    if (!reply) {
      free(out);
      return SEND_INVALID_PORT;
    }
    replyId = __send_portinfo(reply, MSG_TYPE_PORT);
    __portinfo_release(reply);
  }
  __msg_set_word(out + 16, replyId);
  uint64_t part = round4(size);
  if (!header->msg_simple) {
    for (uint32_t offset = sizeof(msg_header_t); offset < size && __msg_item_at(out, size, offset, &item);
         offset = __msg_item_end(item)) {
      if (__msg_is_port_item(item)) {
        for (uint32_t i = 0; i < item.count; i++) {
          uint8_t* at = out + item.dataOffset + 4 * i;
          if (!__msg_word(at)) continue;
          port_record* r = __portinfo_for_port(__msg_word(at));
          uint32_t id = r ? __send_portinfo(r, item.type) : 0;
          if (r) __portinfo_release(r);
          if (!id) {  // unknown, a receive right, or a kind that cannot travel
            free(out);
            return SEND_INVALID_PORT;
          }
          __msg_set_word(at, id);
        }
      } else if (!item.isInline && item.bytes) {
        void* address;
        msg_ool_region(__msg_word(out + item.dataOffset), &address, nullptr);
        memcpy(out + part, address, item.bytes);
        part += round4(item.bytes);
      }
    }
    // The deallocate bit gives the sender's regions up once they are copied.
    for (uint32_t offset = sizeof(msg_header_t); offset < size && __msg_item_at(out, size, offset, &item);
         offset = __msg_item_end(item)) {
      uint32_t handle = item.isInline || __msg_is_port_item(item) ? 0 : __msg_word(out + item.dataOffset);
      if (handle && item.deallocate && __ool_take_over(handle, 0)) msg_ool_release(handle);
    }
  }
  *packet = out;
  *length = static_cast<uint32_t>(total);
  return 0;
}

int __deserialize_mach_message(const uint8_t* packet, uint32_t length, queued_message** out) {
  if (length < sizeof(msg_header_t)) {
    __mach_warning("dropping a malformed message of %u bytes", length);
    return SEND_INVALID_MEMORY;
  }
  const msg_header_t* header = reinterpret_cast<const msg_header_t*>(packet);
  uint32_t size = __msg_word(packet + 4);
  bool simple = packet[3] != 0;
  // Every item and part inside the packet, before anything is made.
  uint64_t needed = size;
  uint32_t portWords = 0;
  bool wellFormed = size >= sizeof(msg_header_t) && size <= length;
  msg_item item;
  if (wellFormed && !simple) {
    uint64_t parts = 0;
    for (uint32_t offset = sizeof(msg_header_t); offset < size; offset = __msg_item_end(item)) {
      if (!__msg_item_at(packet, size, offset, &item) ||
          (__msg_is_port_item(item) && (!item.isInline || item.sizeBits != 32))) {
        wellFormed = false;
        break;
      }
      if (__msg_is_port_item(item)) {
        portWords += item.count;
      } else if (!item.isInline) {
        parts += round4(item.bytes);
      }
    }
    if (parts) needed = round4(size) + parts;
  }
  if (!wellFormed || needed > length) {
    __mach_warning("dropping a malformed message of %u bytes", length);
    return SEND_INVALID_MEMORY;
  }
  port_record* destination = __portinfo_for_global_port(header->msg_local_port);
  if (!destination || destination->kind != PORT_KIND_RECEIVE) {
    __portinfo_release(destination);
    return SEND_INVALID_PORT;
  }
  queued_message* m = __queued_message_new(packet, size, portWords, destination);
  __portinfo_release(destination);  // the message holds its own reference
  if (!m) return RCV_NOT_ENOUGH_MEMORY;
  uint8_t* bytes = m->bytes;
  m->remote = receivedRight(header->msg_remote_port);
  m->remoteOrigin = true;
  __msg_set_word(bytes + 12, 0);
  __msg_set_word(bytes + 16, 0);
  if (simple) {
    *out = m;
    return 0;
  }
  uint64_t part = round4(size);
  bool complete = true;
  for (uint32_t offset = sizeof(msg_header_t); offset < size && __msg_item_at(bytes, size, offset, &item);
       offset = __msg_item_end(item)) {
    if (__msg_is_port_item(item)) {
      for (uint32_t i = 0; i < item.count; i++) {
        uint8_t* at = bytes + item.dataOffset + 4 * i;
        port_record* r = receivedRight(__msg_word(at));
        if (r) m->ports[m->portCount++] = r;
        __msg_set_word(at, r ? m->portCount : 0);
      }
    } else if (!item.isInline) {
      uint32_t handle = 0;
      if (item.bytes) {
        void* copy = malloc(item.bytes);
        if (copy) {
          memcpy(copy, packet + part, item.bytes);
          handle = __ool_adopt(copy, static_cast<uint32_t>(item.bytes));
        }
        complete = complete && handle;
        part += round4(item.bytes);
      }
      __msg_set_word(bytes + item.dataOffset, handle);
    }
  }
  if (!complete) {
    __free_mach_message(m);
    return RCV_NOT_ENOUGH_MEMORY;
  }
  *out = m;
  return 0;
}
