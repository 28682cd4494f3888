// Building and sending raw messages. A stream of at most one in-line block
// goes from its own buffer, whose reserved bytes take the header; anything
// else is assembled in a buffer of the largest in-line message, where each
// component has its descriptor's room set aside before any data is placed.
// Data that finds the in-line room spent goes out of line, so every
// component the caller gave leaves with the message.
#include <cstring>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSPort.h"
#include "keelson/os/KSPortMessage.h"
#include "keelson/os/KSStreamData.h"
#include "keelson/os/KSTime.h"
#include "services/porthold/port_log.h"

extern "C" {
uint32_t _KSMsgSendCount = 0;
}

namespace {

constexpr uint32_t kReservedSpace = 36;      // header and one long descriptor
constexpr uint32_t kMessageLimit = 8192;     // the largest message sent in line
constexpr int64_t kInlineBudget = 8152;      // data bytes, before descriptors
constexpr int64_t kDescriptorRoom = 16;      // set aside for each component
constexpr uint32_t kInlineBytes[2] = {MSG_TYPE_INLINE | MSG_TYPE_LONGFORM, 0x00080009};
constexpr uint32_t kOutOfLineBytes[2] = {MSG_TYPE_LONGFORM, 0x00080009};
constexpr uint32_t kPortDescriptor = 0x10012006;

uint32_t roundUp4(uint32_t n) { return (n + 3) & ~3u; }

void putWord(uint8_t* at, uint32_t word) { memcpy(at, &word, 4); }

void fillHeader(msg_header_t* header, bool simple, uint32_t size, KSPort* to, KSPort* from, uint32_t msgid) {
  memset(header->msg_reserved, 0, sizeof header->msg_reserved);
  header->msg_simple = simple ? 1 : 0;
  header->msg_size = size;
  header->msg_type = 0;
  header->msg_local_port = from ? static_cast<port_t>(from->machPort()) : 0;
  header->msg_remote_port = to ? static_cast<port_t>(to->machPort()) : 0;
  header->msg_id = static_cast<int32_t>(msgid);
}

// The regions registered for one send, given back however the send ends:
// the port library copies what it queues.
struct Regions {
  std::vector<uint32_t> handles;
  ~Regions() {
    for (uint32_t handle : handles) msg_ool_release(handle);
  }
  uint32_t add(const void* bytes, uint32_t length) {
    if (length == 0) return 0;
    uint32_t handle = msg_ool_register(bytes, length);
    if (!handle) ks::raise(KSInvalidArgumentException, "too much data for port message");
    handles.push_back(handle);
    return handle;
  }
};

BOOL deliver(msg_header_t* message, double time) {
  double d = time - _KSCurrentTime();
  msg_option_t options = 0;
  msg_timeout_t timeout = 0;
  if (d < 0) {
    options = SEND_TIMEOUT;
  } else if (d <= 4294967.295) {
    options = SEND_TIMEOUT;
    timeout = static_cast<msg_timeout_t>(d * 1000);
  }
  // Counted without a lock, but threads that send at once must not lose counts.
  __atomic_fetch_add(&_KSMsgSendCount, 1u, __ATOMIC_RELAXED);
  msg_return_t result = msg_send(message, options, timeout);
  if (result == SEND_SUCCESS) return YES;
  if (result == SEND_TIMED_OUT) return NO;
  if (result == SEND_INVALID_PORT)
    ks::raise(KSInvalidSendPortException, "[KSPortMessage sendBeforeDate:] destination invalid");
  ks::raise(KSPortSendException, "[KSPortMessage sendBeforeDate:] Cannot send (%s)", mach_error_string(result));
}

BOOL sendFromStream(KSStreamData* stream, KSPort* to, KSPort* from, uint32_t msgid, double time) {
  uint32_t length = stream->length();
  uint32_t size = roundUp4(length);
  stream->reserveRoom(size);
  uint8_t* buffer = stream->stream.start;
  memset(buffer + length, 0, size - length);
  auto* header = reinterpret_cast<msg_header_t*>(buffer);  // the reserved bytes are the header's room
  fillHeader(header, true, size, to, from, msgid);
  putWord(buffer + 24, kInlineBytes[0]);
  putWord(buffer + 28, kInlineBytes[1]);
  putWord(buffer + 32, length - kReservedSpace);
  return deliver(header, time);
}

struct Component {
  bool isPort = false;
  int port = 0;
  const uint8_t* bytes = nullptr;
  uint32_t length = 0;
};

// What one component contributes; false for an object that is neither.
bool describe(id object, KSStreamData* stream, bool first, uint32_t reserved, Component* c) {
  KSObject* o = ks::rootFace(object);
  if (!object || object == stream) {
    if (!stream) return false;
    object = stream;
    o = stream;
  }
  if (o->isKindOfClass(KSData::class_()) || o->respondsToSelector(ks::sel<"bytes">())) {
    KSData* data = static_cast<KSData*>(object);
    c->bytes = static_cast<const uint8_t*>(data->bytes());
    c->length = data->length();
    if (first && reserved) {
      uint32_t skipped = reserved < c->length ? reserved : c->length;
      c->bytes += skipped;
      c->length -= skipped;
    }
    return true;
  }
  if (o->respondsToSelector(ks::sel<"machPort">())) {
    c->isPort = true;
    c->port = static_cast<KSPort*>(object)->machPort();
    return true;
  }
  return false;
}

BOOL sendBeforeTime(Class, SEL, double time, KSStreamData* stream, KSArray* components, KSPort* to, KSPort* from,
                    uint32_t msgid, uint32_t reserved) {
  uint32_t count = components ? components->count() : 0;
  if (reserved == kReservedSpace && count == 0 && stream && stream->length() >= kReservedSpace &&
      stream->length() <= kMessageLimit)
    return sendFromStream(stream, to, from, msgid, time);
  uint32_t parts = count ? count : 1;
  int64_t budget = kInlineBudget - kDescriptorRoom * int64_t{parts};
  if (budget < 0) ks::raise(KSInvalidArgumentException, "too much data for port message");
  alignas(8) uint8_t buffer[kMessageLimit];
  auto* header = reinterpret_cast<msg_header_t*>(buffer);  // the buffer is laid out as a message
  bool simple = true;
  uint32_t at = sizeof(msg_header_t);
  Regions regions;
  for (uint32_t i = 0; i < parts; i++) {
    Component c;
    if (!describe(count ? components->objectAtIndex(i) : nil, stream, i == 0, reserved, &c)) continue;
    if (c.isPort) {
      putWord(buffer + at, kPortDescriptor);
      putWord(buffer + at + 4, static_cast<uint32_t>(c.port));
      at += 8;
      simple = false;
      continue;
    }
    uint32_t rounded = roundUp4(c.length);
    if (int64_t{rounded} > budget) {
      putWord(buffer + at, kOutOfLineBytes[0]);
      putWord(buffer + at + 4, kOutOfLineBytes[1]);
      putWord(buffer + at + 8, c.length);
      putWord(buffer + at + 12, regions.add(c.bytes, c.length));
      at += 16;
      simple = false;
      continue;
    }
    putWord(buffer + at, kInlineBytes[0]);
    putWord(buffer + at + 4, kInlineBytes[1]);
    putWord(buffer + at + 8, c.length);
    at += 12;
    if (c.length) memcpy(buffer + at, c.bytes, c.length);
    memset(buffer + at + c.length, 0, rounded - c.length);
    at += rounded;
    budget -= rounded;
  }
  fillHeader(header, simple, at, to, from, msgid);
  return deliver(header, time);
}

uint32_t reservedSpaceLength(Class, SEL) { return kReservedSpace; }

BOOL sendBeforeDate(KSPortMessage* self, SEL, KSDate* date) {
  return KSPortMessage::class_()->sendBeforeTime_streamData_components_to_from_msgid_reserved(
      date->timeIntervalSinceReferenceDate(), nullptr, self->components_, self->remotePort_, self->localPort_,
      self->msgid_, 0);
}

}  // namespace

KS_REGISTER_CATEGORY(KSPortMessage, Sending, {ks::method<sendBeforeDate>("sendBeforeDate:")},
                     {
                         ks::method<reservedSpaceLength>("reservedSpaceLength"),
                         ks::method<sendBeforeTime>("sendBeforeTime:streamData:components:to:from:msgid:reserved:"),
                     });
