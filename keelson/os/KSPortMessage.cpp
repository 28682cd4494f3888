// KSPortMessage's instances and the splitting of received raw messages.
// Descriptors are read only inside the message's own size; out-of-line
// blocks stay in their regions and become data objects that own them, and
// every region the message names is given back on every way out.
#include "keelson/os/KSPortMessage.h"

#include <cstring>

#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSExtraRefCount.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSPort.h"
#include "keelson/os/KSRegionData.h"
#include "keelson/os/KSStreamData.h"
#include "keelson/os/KSZone.h"

namespace {

constexpr uint32_t typeBytes = 9, typeCharacters = 8, typeInteger = 2, typePortAll = MSG_TYPE_PORT_ALL,
                   typePort = MSG_TYPE_PORT;

uint32_t wordAt(const char* bytes, uint32_t offset) {
  uint32_t word;
  memcpy(&word, bytes + offset, 4);
  return word;
}

// One descriptor, read only when it and its data lie inside the size.
struct Descriptor {
  uint32_t type = 0;
  uint64_t length = 0;  // bytes described
  bool isInline = false;
  uint32_t dataOffset = 0;
  uint32_t next = 0;  // offset of the following descriptor
};

bool knownType(uint32_t type) {
  return type == typeBytes || type == typeCharacters || type == typeInteger || type == typePort || type == typePortAll;
}

// A descriptor of an unknown type raises as soon as its type is read, when
// checkType is set.
bool readDescriptor(const char* bytes, uint32_t size, uint32_t offset, Descriptor* d, bool checkType = false) {
  if (offset > size || size - offset < 4) return false;
  uint32_t word = wordAt(bytes, offset);
  uint32_t bits = (word >> 8) & 0xff, number = (word >> 16) & 0xfff, header = 4;
  d->type = word & 0xff;
  if (word & MSG_TYPE_LONGFORM) {
    if (size - offset < 12) return false;
    uint32_t longWord = wordAt(bytes, offset + 4);
    d->type = longWord & 0xffff;
    bits = longWord >> 16;
    number = wordAt(bytes, offset + 8);
    header = 12;
  }
  if (checkType && !knownType(d->type))
    ks::raise(KSInternalInconsistencyException, "unknown message data type: 0x%x", d->type);
  d->length = (uint64_t{number} * bits + 7) / 8;
  d->isInline = (word & MSG_TYPE_INLINE) != 0;
  d->dataOffset = offset + header;
  uint64_t dataLength = d->isInline ? (d->length + 3) & ~uint64_t{3} : 4;
  if (d->dataOffset + dataLength > size) return false;
  d->next = static_cast<uint32_t>(d->dataOffset + dataLength);
  return true;
}

// Gives back the regions of the descriptors from offset on: nobody else
// will read them once parsing stopped early.
void releaseRegionsFrom(const char* bytes, uint32_t size, uint32_t offset) {
  Descriptor d;
  while (readDescriptor(bytes, size, offset, &d)) {
    if (!d.isInline)
      if (uint32_t handle = wordAt(bytes, d.dataOffset)) msg_ool_release(handle);
    offset = d.next;
  }
}

struct Parse {
  KSMutableArray* components = nil;

  void add(id component) {
    if (!components) components = KSMutableArray::class_()->alloc()->initWithCapacity(2);
    components->addObject(component);
  }

  void addPorts(const char* names, uint32_t count) {
    for (uint32_t i = 0; i < count; i++) {
      KSPort* port = KSMachPort::class_()->newWithMachPort(static_cast<int>(wordAt(names, i * 4)));
      if (port) add(port);
      KSRelease(port);
    }
  }
};

// The length of a region, 0 for an unknown handle.
uint32_t regionLength(uint32_t handle, void** address) {
  uint32_t length = 0;
  *address = nullptr;
  if (!handle || msg_ool_region(handle, address, &length) != KERN_SUCCESS) {
    *address = nullptr;
    return 0;
  }
  return length;
}

void parseMachMessage(Class, SEL, msg_header_t* message, KSPort** localPort, KSPort** remotePort, uint32_t* msgid,
                      KSStreamData* stream, KSMutableArray** components) {
  if (msgid) *msgid = static_cast<uint32_t>(message->msg_id);
  KSPort* local = KSMachPort::class_()->newWithMachPort(static_cast<int>(message->msg_local_port));
  KSPort* remote = KSMachPort::class_()->newWithMachPort(static_cast<int>(message->msg_remote_port));
  if (stream) stream->datapVM = 0;
  const char* bytes = reinterpret_cast<const char*>(message);
  uint32_t size = message->msg_size;
  uint32_t offset = sizeof(msg_header_t);
  Parse parse;
  // A descriptor of an unknown type raises: what was made goes, and the
  // regions not yet taken are given back.
  struct Undo {
    Parse& parse;
    KSPort*& local;
    KSPort*& remote;
    const char* bytes;
    uint32_t size;
    uint32_t& offset;
    bool done = false;
    ~Undo() {
      if (done) return;
      KSRelease(parse.components);
      KSRelease(local);
      KSRelease(remote);
      releaseRegionsFrom(bytes, size, offset);
    }
  } undo{parse, local, remote, bytes, size, offset};
  bool streamFilled = false;
  Descriptor d;
  while (readDescriptor(bytes, size, offset, &d, true)) {
    offset = d.next;
    uint32_t length = d.length > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(d.length);
    bool bytesType = d.type == typeBytes || d.type == typeCharacters;
    if (d.isInline) {
      const char* data = bytes + d.dataOffset;
      if (d.type == typePort || d.type == typePortAll) {
        parse.addPorts(data, length / 4);
      } else if (bytesType && stream && !streamFilled) {
        auto* copy = static_cast<uint8_t*>(KSZoneMalloc(nullptr, length ? length : 1));
        if (length) memcpy(copy, data, length);
        stream->adoptHeapBuffer(copy, length);
        streamFilled = true;
      } else {
        parse.add(KSData::class_()->dataWithBytes_length(data, length));
      }
      continue;
    }
    uint32_t handle = wordAt(bytes, d.dataOffset);
    void* address = nullptr;
    uint32_t available = regionLength(handle, &address);
    if (available < length) length = available;
    if (d.type == typePort || d.type == typePortAll) {
      parse.addPorts(static_cast<const char*>(address), length / 4);
      if (handle) msg_ool_release(handle);
    } else if (bytesType && stream && !streamFilled) {
      streamFilled = true;
      if (address) {
        stream->stream.start = stream->stream.position = static_cast<uint8_t*>(address);
        stream->stream.end = stream->stream.start + length;
        stream->datapVM = 1;
        stream->regionHandle = handle;
      } else {
        stream->adoptHeapBuffer(nullptr, 0);
        if (handle) msg_ool_release(handle);
      }
    } else if (address) {
      id data = KSRegionData::class_()->newWithRegion_length(handle, length);
      parse.add(data);
      KSRelease(data);
    } else {
      if (handle) msg_ool_release(handle);
      parse.add(KSData::class_()->data());
    }
  }
  undo.done = true;
  if (localPort) *localPort = local; else KSRelease(local);
  if (remotePort) *remotePort = remote; else KSRelease(remote);
  if (components) *components = parse.components; else KSRelease(parse.components);
}

id initWithMachMessage(KSPortMessage* self, SEL, msg_header_t* message) {
  struct ReleaseUnlessDone {
    KSPortMessage* message;
    ~ReleaseUnlessDone() { KSRelease(message); }
  } guard{self};
  KSPortMessage::class_()->parseMachMessage_localPort_remotePort_msgid_stream_components(
      message, &self->localPort_, &self->remotePort_, &self->msgid_, nullptr, &self->components_);
  guard.message = nullptr;
  return self;
}

id initWithSendPort(KSPortMessage* self, SEL, KSPort* sendPort, KSPort* receivePort, KSArray* components) {
  self->remotePort_ = KSRetain(sendPort);
  self->localPort_ = KSRetain(receivePort);
  self->components_ = static_cast<KSMutableArray*>(KSRetain(components));
  self->msgid_ = 0;
  return self;
}

id initWithReceivePort(KSPortMessage* self, SEL, KSPort* receivePort, KSPort* sendPort, KSArray* components) {
  return initWithSendPort(self, nullptr, sendPort, receivePort, components);
}

void dealloc(KSPortMessage* self, SEL _cmd) {
  KSRelease(self->localPort_);
  KSRelease(self->remotePort_);
  KSRelease(self->components_);
  ks::sendSuper<void>(&KSPortMessage::_obrt_class, self, _cmd);
}

id retain(KSPortMessage* self, SEL) {
  _KSIncrementInternalRefCount(self, &self->refCount_, 0xFFFFFFFFu, _KSGlobalRetainLock);
  return self;
}

void release(KSPortMessage* self, SEL) {
  if (_KSDecrementInternalRefCountWasZero(self, &self->refCount_, 0xFFFFFFFFu, _KSGlobalRetainLock)) self->dealloc();
}

uint32_t retainCount(KSPortMessage* self, SEL) { return _KSInternalRefCount(self, self->refCount_, 0xFFFFFFFFu); }

id copyWithZone(KSPortMessage* self, SEL, KSZone*) { return self->retain(); }
id sendPort(KSPortMessage* self, SEL) { return self->remotePort_; }
id receivePort(KSPortMessage* self, SEL) { return self->localPort_; }
id components(KSPortMessage* self, SEL) { return self->components_; }
uint32_t msgid(KSPortMessage* self, SEL) { return self->msgid_; }
void setMsgid(KSPortMessage* self, SEL, uint32_t value) { self->msgid_ = value; }

}  // namespace

KS_CLASS_DEFINITION(KSPortMessage, KSObject);
KS_REGISTER_CLASS(KSPortMessage,
                  {
                      ks::method<initWithMachMessage>("initWithMachMessage:"),
                      ks::method<initWithSendPort>("initWithSendPort:receivePort:components:"),
                      ks::method<initWithReceivePort>("initWithReceivePort:sendPort:components:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<retain>("retain"),
                      ks::method<release>("release"),
                      ks::method<retainCount>("retainCount"),
                      ks::method<copyWithZone>("copyWithZone:"),
                      ks::method<sendPort>("sendPort"),
                      ks::method<receivePort>("receivePort"),
                      ks::method<components>("components"),
                      ks::method<msgid>("msgid"),
                      ks::method<setMsgid>("setMsgid:"),
                  },
                  {
                      ks::method<parseMachMessage>("parseMachMessage:localPort:remotePort:msgid:stream:components:"),
                  });
