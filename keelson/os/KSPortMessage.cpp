// KSPortMessage's receiving side: a received raw message split into its
// ports and components. Descriptors are read only inside the message's own
// size; out-of-line blocks are copied out of their regions, which are then
// released, so the message owns nothing of the runtime's afterwards.
#include "keelson/os/KSPortMessage.h"

#include <cstring>

#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSExtraRefCount.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSPort.h"

namespace {

constexpr uint32_t typeBytes = 9, typeCharacters = 8, typeInteger = 2, typePortAll = MSG_TYPE_PORT_ALL,
                   typePort = MSG_TYPE_PORT;

uint32_t wordAt(const char* bytes, uint32_t offset) {
  uint32_t word;
  memcpy(&word, bytes + offset, 4);
  return word;
}

void addComponent(KSPortMessage* self, id component) {
  if (!self->components_) self->components_ = KSMutableArray::class_()->alloc()->initWithCapacity(2);
  self->components_->addObject(component);
}

void addPorts(KSPortMessage* self, const char* names, uint32_t count) {
  for (uint32_t i = 0; i < count; i++) {
    KSPort* port = KSMachPort::class_()->newWithMachPort(static_cast<int>(wordAt(names, i * 4)));
    if (port) addComponent(self, port);
    KSRelease(port);
  }
}

id initWithMachMessage(KSPortMessage* self, SEL, msg_header_t* message) {
  self->msgid_ = static_cast<uint32_t>(message->msg_id);
  self->localPort_ = KSMachPort::class_()->newWithMachPort(static_cast<int>(message->msg_local_port));
  self->remotePort_ = KSMachPort::class_()->newWithMachPort(static_cast<int>(message->msg_remote_port));
  // A descriptor of an unknown type raises: the half-built message goes.
  struct ReleaseUnlessDone {
    KSPortMessage* message;
    ~ReleaseUnlessDone() { KSRelease(message); }
  } guard{self};
  const char* bytes = reinterpret_cast<const char*>(message);
  uint32_t size = message->msg_size;
  uint32_t offset = sizeof(msg_header_t);
  while (offset + 4 <= size) {
    uint32_t word = wordAt(bytes, offset);
    uint32_t type = word & 0xff, bits = (word >> 8) & 0xff, number = (word >> 16) & 0xfff;
    uint32_t header = 4;
    if (word & MSG_TYPE_LONGFORM) {
      if (offset + 12 > size) break;
      uint32_t longWord = wordAt(bytes, offset + 4);
      type = longWord & 0xffff;
      bits = longWord >> 16;
      number = wordAt(bytes, offset + 8);
      header = 12;
    }
    if (type != typeBytes && type != typeCharacters && type != typeInteger && type != typePort && type != typePortAll)
      ks::raise(KSInternalInconsistencyException, "unknown message data type: 0x%x", type);
    uint64_t length = (uint64_t{number} * bits + 7) / 8;
    offset += header;
    const char* data;
    void* region = nullptr;
    uint32_t handle = 0;
    if (word & MSG_TYPE_INLINE) {
      if (offset + length > size) break;
      data = bytes + offset;
      offset += static_cast<uint32_t>((length + 3) & ~uint64_t{3});
    } else {
      if (offset + 4 > size) break;
      handle = wordAt(bytes, offset);
      offset += 4;
      uint32_t regionLength = 0;
      if (handle && msg_ool_region(handle, &region, &regionLength) == KERN_SUCCESS && regionLength < length)
        length = regionLength;
      if (!region) length = 0;
      data = static_cast<const char*>(region);
    }
    if (type == typePort || type == typePortAll)
      addPorts(self, data, static_cast<uint32_t>(length / 4));
    else
      addComponent(self, KSData::class_()->dataWithBytes_length(data, static_cast<uint32_t>(length)));
    if (handle) msg_ool_release(handle);
  }
  guard.message = nullptr;
  return self;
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
                      ks::method<dealloc>("dealloc"),
                      ks::method<retain>("retain"),
                      ks::method<release>("release"),
                      ks::method<retainCount>("retainCount"),
                      ks::method<sendPort>("sendPort"),
                      ks::method<receivePort>("receivePort"),
                      ks::method<components>("components"),
                      ks::method<msgid>("msgid"),
                      ks::method<setMsgid>("setMsgid:"),
                  });
