// Building and reading the notification messages. A reader trusts nothing
// of a message: each descriptor word must be the one its writer puts there,
// and every count must lie inside the size the receive reported.
#include "platform/dnc/dnc_message.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "services/porthold/port_record.h"

namespace {

constexpr uint32_t flagsItem = 2 | 32u << 8 | 1u << 16 | MSG_TYPE_INLINE;
constexpr uint32_t byteItem = 9 | 8u << 8 | MSG_TYPE_INLINE;  // the count goes in bits 16-27
constexpr uint32_t longByteItem = 9 | 8u << 16;                // the long form's name and size

uint32_t padded(uint32_t count) { return (count + 3) & ~3u; }
uint32_t countOf(const void* bytes, uint32_t length) { return bytes ? length + 1 : 0; }

uint32_t wordAt(const uint8_t* bytes, uint32_t offset) {
  uint32_t w;
  memcpy(&w, bytes + offset, 4);
  return w;
}
void putWord(uint8_t* bytes, uint32_t offset, uint32_t w) { memcpy(bytes + offset, &w, 4); }

// Writes one string item at offset; answers the offset after its area.
uint32_t putString(uint8_t* bytes, uint32_t offset, const void* text, uint32_t length) {
  uint32_t count = countOf(text, length);
  putWord(bytes, offset, byteItem | count << 16);
  if (length) memcpy(bytes + offset + 4, text, length);
  return offset + 4 + padded(count);
}

// Reads the string item at offset within size; false when malformed.
bool readString(const uint8_t* bytes, uint32_t size, uint32_t* offset, const uint8_t** text, uint32_t* length) {
  if (*offset + 4 > size) return false;
  uint32_t word = wordAt(bytes, *offset);
  if ((word & ~(0xFFFu << 16)) != byteItem) return false;
  uint32_t count = word >> 16 & 0xFFF;
  if (*offset + 4 + padded(count) > size) return false;
  *text = count ? bytes + *offset + 4 : nullptr;
  *length = count ? count - 1 : 0;
  *offset += 4 + padded(count);
  return true;
}

// The region handle of out-of-line data is kept in the 8 bytes before the
// message, where only the freeing needs it.
constexpr uint32_t prefixBytes = 8;

}  // namespace

extern "C" {

uint32_t dnc_page_size(void) {
  static const uint32_t size = static_cast<uint32_t>(sysconf(_SC_PAGESIZE));
  return size;
}

msg_header_t* dnc_build_message(int32_t kind, uint32_t flags, const void* name, uint32_t nameLength,
                                const void* object, uint32_t objectLength, const void* data, uint32_t dataLength) {
  if (kind != DNC_REGISTER && kind != DNC_POST && kind != DNC_SUSPEND) return nullptr;
  if ((name && nameLength > DNC_MAX_STRING_BYTES) || (object && objectLength > DNC_MAX_STRING_BYTES)) return nullptr;
  if (!data) dataLength = 0;
  bool outOfLine = kind == DNC_POST && data && dataLength >= dnc_page_size();
  uint32_t size = 32;
  if (kind != DNC_SUSPEND) {
    size = 40 + padded(countOf(name, nameLength)) + padded(countOf(object, objectLength));
    if (kind == DNC_POST) size += 12 + (outOfLine ? 4 : dataLength);
  }
  uint8_t* block = static_cast<uint8_t*>(calloc(1, prefixBytes + size));
  if (!block) return nullptr;
  uint32_t handle = outOfLine ? msg_ool_register(data, dataLength) : 0;
  if (outOfLine && !handle) {
    free(block);
    return nullptr;
  }
  putWord(block, 0, handle);
  uint8_t* bytes = block + prefixBytes;
  msg_header_t* header = reinterpret_cast<msg_header_t*>(bytes);
  header->msg_simple = outOfLine ? 0 : 1;
  header->msg_size = size;
  header->msg_id = kind;
  putWord(bytes, 24, flagsItem);
  putWord(bytes, 28, flags);
  if (kind == DNC_SUSPEND) return header;
  uint32_t offset = putString(bytes, 32, name, nameLength);
  offset = putString(bytes, offset, object, objectLength);
  if (kind == DNC_REGISTER) return header;
  putWord(bytes, offset, MSG_TYPE_LONGFORM | (outOfLine ? 0 : uint32_t{MSG_TYPE_INLINE}));
  putWord(bytes, offset + 4, longByteItem);
  putWord(bytes, offset + 8, dataLength);
  if (outOfLine)
    putWord(bytes, offset + 12, handle);
  else if (dataLength)
    memcpy(bytes + offset + 12, data, dataLength);
  return header;
}

void dnc_free_message(msg_header_t* message) {
  if (!message) return;
  uint8_t* block = reinterpret_cast<uint8_t*>(message) - prefixBytes;
  if (uint32_t handle = wordAt(block, 0)) msg_ool_release(handle);
  free(block);
}

bool dnc_parse_message(const msg_header_t* message, int32_t kind, dnc_fields* fields) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(message);
  uint32_t size = message->msg_size;
  if (message->msg_id != kind || size < 32 || wordAt(bytes, 24) != flagsItem) return false;
  *fields = dnc_fields{};
  fields->remotePort = message->msg_remote_port;
  fields->flags = wordAt(bytes, 28);
  if (kind == DNC_SUSPEND) return size == 32;
  uint32_t offset = 32;
  if (!readString(bytes, size, &offset, &fields->name, &fields->nameLength) ||
      !readString(bytes, size, &offset, &fields->object, &fields->objectLength))
    return false;
  if (kind == DNC_REGISTER) return offset == size;
  if (offset + 12 > size || wordAt(bytes, offset + 4) != longByteItem) return false;
  uint32_t form = wordAt(bytes, offset);
  uint32_t length = wordAt(bytes, offset + 8);
  offset += 12;
  if (form == (MSG_TYPE_LONGFORM | MSG_TYPE_INLINE)) {
    if (length > size - offset || offset + length != size) return false;
    fields->data = length ? bytes + offset : nullptr;
    fields->dataLength = length;
    return true;
  }
  if (form != MSG_TYPE_LONGFORM || offset + 4 != size || message->msg_simple) return false;
  uint32_t handle = wordAt(bytes, offset);
  void* address = nullptr;
  uint32_t held = 0;
  if (msg_ool_region(handle, &address, &held) != KERN_SUCCESS || held != length) return false;
  fields->dataHandle = handle;
  fields->data = length ? static_cast<const uint8_t*>(address) : nullptr;
  fields->dataLength = length;
  return true;
}

void dnc_release_regions(const msg_header_t* message) {
  if (message->msg_simple) return;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(message);
  msg_item item;
  for (uint32_t offset = sizeof(msg_header_t); __msg_item_at(bytes, message->msg_size, offset, &item);
       offset = __msg_item_end(item))
    if (!item.isInline) msg_ool_release(__msg_word(bytes + item.dataOffset));
}

}  // extern "C"
