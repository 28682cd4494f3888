// Walking the typed items of a message body, and making queued messages.
// An item is read only when its type word, its long form and its data all
// lie inside the body, so callers never read past the message whatever its
// words say.
#include <cstdlib>
#include <cstring>

#include "services/porthold/port_record.h"


bool __msg_item_at(const uint8_t* message, uint32_t size, uint32_t offset, msg_item* item) {
  if (offset > size || size - offset < 4) return false;
  uint32_t w = __msg_word(message + offset);
  item->offset = offset;
  item->isInline = (w & MSG_TYPE_INLINE) != 0;
  item->deallocate = (w & MSG_TYPE_DEALLOCATE) != 0;
  uint32_t header = 4;
  if (w & MSG_TYPE_LONGFORM) {
    if (size - offset < 12) return false;
    uint32_t typeAndSize = __msg_word(message + offset + 4);
    item->type = typeAndSize & 0xFFFF;
    item->sizeBits = typeAndSize >> 16;
    item->count = __msg_word(message + offset + 8);
    header = 12;
  } else {
    item->type = w & 0xFF;
    item->sizeBits = (w >> 8) & 0xFF;
    item->count = (w >> 16) & 0xFFF;
  }
  item->dataOffset = offset + header;
  item->bytes = (uint64_t{item->sizeBits} * item->count + 7) / 8;
  uint64_t dataLength = item->isInline ? (item->bytes + 3) & ~uint64_t{3} : 4;
  return item->dataOffset + dataLength <= size;
}

uint32_t __msg_item_end(const msg_item& item) {
  uint64_t dataLength = item.isInline ? (item.bytes + 3) & ~uint64_t{3} : 4;
  return static_cast<uint32_t>(item.dataOffset + dataLength);
}

bool __msg_is_port_item(const msg_item& item) {
  return item.type == MSG_TYPE_PORT_ALL || item.type == MSG_TYPE_PORT;
}

queued_message* __queued_message_new(const uint8_t* bytes, uint32_t size, uint32_t portWords, port_record* local) {
  queued_message* m = static_cast<queued_message*>(calloc(1, sizeof(queued_message)));
  uint8_t* copy = static_cast<uint8_t*>(malloc(size));
  port_record** ports = portWords ? static_cast<port_record**>(calloc(portWords, sizeof(port_record*))) : nullptr;
  if (!m || !copy || (portWords && !ports)) {
    free(m);
    free(copy);
    free(ports);
    return nullptr;
  }
  memcpy(copy, bytes, size);
  m->size = size;
  m->bytes = copy;
  m->ports = ports;
  m->local = local;
  m->senderTask = portLibrary.taskId;  // a local send; a reader from another process says otherwise
  __portinfo_retain(local);
  return m;
}
