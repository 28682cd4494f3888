// KSConcretePortCoder's life: making coders (four freed ones are kept for
// reuse), handing received ones to their connection, sending, the
// delegate hooks and logging. A coder whose components hold its own stream
// data object is held by them until it is invalidated.
#include <cstring>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSAllocationEvents.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/os/KSLog.h"
#include "keelson/os/KSMemoryPages.h"
#include "keelson/os/KSPort.h"
#include "keelson/os/KSPortCoder.h"
#include "keelson/os/KSPortCoderPrivate.h"
#include "keelson/os/KSPortMessage.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSString.h"

namespace {

using ks::sel;
using Coder = KSConcretePortCoder;

constexpr uint32_t kInitialRoom = 98;  // stream bytes an encoding coder starts with
constexpr int kCacheSlots = 4;
Coder* cache[kCacheSlots];
int loggingCount = 0;

id connectionFor(KSPort* receivePort, KSPort* sendPort) {
  return ks::send<id>(ks::portcoder::connectionClass(), sel<"connectionWithReceivePort:sendPort:">(), receivePort,
                      sendPort);
}

// ---- Making and freeing.

id allocWithZone(Class self, SEL, KSZone* zone) {
  if (self == Coder::class_()) {
    ks::HeldLock guard(_KSPortCoderCacheLock);
    for (Coder*& slot : cache)
      if (slot) {
        Coder* reused = slot;
        slot = nullptr;
        guard.unlock();
        ks::recordAllocationEvent(ks::objectAllocated, ks::pointerBits(reused), 0);
        return reused;
      }
  }
  return KSAllocateObject(self, 0, zone);
}

id initWithConnection(Coder* self, SEL, id connection, KSArray* components, uint32_t msgid) {
  if (!connection) {
    self->dealloc();
    return nil;
  }
  self->isValid_ = 1;
  self->connection_ = KSRetain(connection);
  if (components) {
    if (self->components_)
      self->components_->addObjectsFromArray(components);
    else
      self->components_ = ks::as<KSMutableArray>(KSRetain(components));
  }
  self->componentIndex = 1;
  self->msgid_ = msgid;
  self->isBycopy_ = 0;
  self->isByref_ = 0;
  self->decodingDepth = 0;
  KSStreamData& s = self->streamData;
  s.isa = KSStreamData::class_();
  s.stream.data = nil;
  s.stream.primitives = &KSFastFuncList;
  s.stream.handler = self;
  s.stream.portCoder = 1;
  return self;
}

// The record over nothing, owned by the coder, before a buffer is given.
void prepareStream(Coder* self) {
  self->streamData.prepare(self);
  self->reservedLength = 0;
}

id initWithConnectionForEncoding(Coder* self, SEL, id connection, uint32_t msgid) {
  prepareStream(self);
  self = ks::asUnchecked<Coder>(self->initWithConnection_components_msgid(connection, nil, msgid));
  if (!self) return nil;
  uint32_t reserved = ks::send<KSPort*>(connection, sel<"sendPort">())->reservedSpaceLength();
  uint8_t* buffer = self->spareBuffer;
  uint32_t room = self->spareRoom;
  self->spareBuffer = nullptr;
  self->spareRoom = 0;
  if (buffer && room < reserved + kInitialRoom) {
    KSZoneFree(nullptr, buffer);
    buffer = nullptr;
  }
  if (!buffer) {
    room = reserved + kInitialRoom;
    buffer = static_cast<uint8_t*>(KSZoneMalloc(nullptr, room));
  }
  memset(buffer, 0, reserved);
  KSWalkCursor& c = self->streamData.stream;
  c.start = buffer;
  c.position = buffer + reserved;
  c.end = buffer + room;
  self->reservedLength = reserved;
  return self;
}

id initWithMachMessage(Coder* self, SEL, msg_header_t* message) {
  prepareStream(self);
  KSPort* local = nil;
  KSPort* remote = nil;
  KSMutableArray* components = nil;
  uint32_t msgid = 0;
  {
    struct FreeOnRaise {
      Coder* coder;
      ~FreeOnRaise() {
        if (coder) coder->dealloc();
      }
    } guard{self};
    KSPortMessage::class_()->parseMachMessage_localPort_remotePort_msgid_stream_components(
        message, &local, &remote, &msgid, &self->streamData, &components);
    guard.coder = nullptr;
  }
  struct ReleaseParsed {
    KSPort* local;
    KSPort* remote;
    KSMutableArray* components;
    ~ReleaseParsed() {
      KSRelease(local);
      KSRelease(remote);
      KSRelease(components);
    }
  } parsed{local, remote, components};
  if (ks::portcoder::logging())
    ks::log("initWithMachMessage on port %d, %d components", local ? local->machPort() : 0,
            components ? int(components->count()) : 0);
  id connection = connectionFor(local, remote);
  self = ks::asUnchecked<Coder>(self->initWithConnection_components_msgid(connection, components, msgid));
  // Only a message that had components gets the stream first: a reused
  // coder still holds its emptied array.
  if (self && components) self->components_->insertObject_atIndex(&self->streamData, 0);
  return self;
}

id initWithReceivePort(Coder* self, SEL, KSPort* receivePort, KSPort* sendPort, KSArray* components) {
  prepareStream(self);
  self = ks::asUnchecked<Coder>(
      self->initWithConnection_components_msgid(connectionFor(receivePort, sendPort), components, 0));
  if (!self) return nil;
  KSData* first = self->components_ && self->components_->count() ? ks::as<KSData>(self->components_->objectAtIndex(0))
                                                                  : nil;
  KSWalkCursor& c = self->streamData.stream;
  c.start = c.position = static_cast<uint8_t*>(const_cast<void*>(first ? first->bytes() : nullptr));
  c.end = c.start + (first ? first->length() : 0);
  self->streamData.refObject = first;
  return self;
}

id portCoderWithReceivePort(Class self, SEL, KSPort* receivePort, KSPort* sendPort, KSArray* components) {
  // The coder keeps its own array of the components: a coder from the
  // cache copies them into the one it has, any other keeps a copy made here.
  Coder* fresh = ks::asClass<Coder>(self)->alloc();
  KSMutableArray* copy = components && !fresh->components_ ? components->mutableCopy() : nil;
  id coder = fresh->initWithReceivePort_sendPort_components(receivePort, sendPort, copy ? copy : components);
  KSRelease(copy);
  return KSAutorelease(coder);
}

void handleMachMessage(Class self, SEL, msg_header_t* message) {
  Coder* coder = ks::asClass<Coder>(self)->alloc()->initWithMachMessage(message);
  if (!coder) return;
  struct Release {
    Coder* coder;
    ~Release() { KSRelease(coder); }
  } release{coder};
  coder->dispatch();
}

void dispatch(Coder* self, SEL) {
  KS_DURING
    ks::send<void>(self->connection_, sel<"handlePortCoder:">(), self);
  KS_HANDLER
    if (ks::portcoder::logging()) ks::log("[KSPortCoder] exception ignored:'%@'", localException);
    self->invalidate();
  KS_ENDHANDLER
}

void invalidate(Coder* self, SEL) {
  if (!self->isValid_) return;
  self->isValid_ = 0;
  self->components_->removeAllObjects();
  self->importedObjects_->removeAllObjects();
  id connection = self->connection_;
  self->connection_ = nil;
  KSRelease(connection);
}

// A request or reply outgrows the first room once, so every coder would
// otherwise allocate and grow a buffer per message: a coder going back to
// the cache keeps one heap buffer of up to a page for its next encoding.
// Regions and larger buffers go back at once.
void keepOrFreeBuffer(Coder* self) {
  KSStreamData& s = self->streamData;
  size_t room = size_t(s.stream.end - s.stream.start);
  if (self->isa == Coder::class_() && !s.datapVM && s.stream.start && !self->spareBuffer && room <= KSPageSize()) {
    self->spareBuffer = s.stream.start;
    self->spareRoom = uint32_t(room);
    s.stream.start = s.stream.position = s.stream.end = nullptr;
    return;
  }
  s.freeBuffer();
}

void dealloc(Coder* self, SEL) {
  // From here the stream data object's counting reaches nobody: emptying
  // the components must not release the coder again.
  bool owns = self->streamData.refObject == self;
  self->streamData.refObject = nil;
  if (self->isValid_) self->invalidate();
  if (owns) keepOrFreeBuffer(self);
  self->streamData.stream.start = self->streamData.stream.position = self->streamData.stream.end = nullptr;
  if (self->isa == Coder::class_()) {
    ks::HeldLock guard(_KSPortCoderCacheLock);
    for (Coder*& slot : cache)
      if (!slot) {
        slot = self;
        guard.unlock();
        ks::recordAllocationEvent(ks::objectFreed, ks::pointerBits(self));
        return;
      }
  }
  KSZoneFree(nullptr, self->spareBuffer);
  KSRelease(self->components_);
  KSRelease(self->importedObjects_);
  KSDeallocateObject(self);
}

// ---- Sending.

// The connection is given up however the send ends.
BOOL sendOnce(Coder* self, double time) {
  struct ReleaseConnection {
    Coder* coder;
    ~ReleaseConnection() {
      id connection = coder->connection_;
      coder->connection_ = nil;
      KSRelease(connection);
    }
  } release{self};
  id connection = self->connection_;
  KSPort* port = ks::send<KSPort*>(connection, sel<"sendPort">());
  KSPort* from = ks::send<KSPort*>(connection, sel<"receivePort">());
  KSArray* components = self->components_ && self->components_->count() ? self->components_ : nil;
  if (ks::portcoder::logging())
    ks::log("msg_sending on %d, %d components\n", port ? port->machPort() : 0,
            components ? int(components->count()) : 0);
  if (ks::rootFace(port)->respondsToSelector(sel<"sendBeforeTime:streamData:components:from:msgid:">()))
    return ks::send<BOOL>(port, sel<"sendBeforeTime:streamData:components:from:msgid:">(), time, &self->streamData,
                          components, from, self->msgid_);
  KSDate* date = KSDate::class_()->dateWithTimeIntervalSinceReferenceDate(time);
  return port->sendBeforeDate_components_from_reserved(date, self->components(), from, port->reservedSpaceLength());
}

void sendBeforeTime(Coder* self, SEL, double time) {
  if (!sendOnce(self, time)) ks::raise(KSPortTimeoutException, "[KSPortCoder sendBeforeDate:] timed out");
}

void sendBeforeDate(Coder* self, SEL, KSDate* date) { self->sendBeforeTime(date->timeIntervalSinceReferenceDate()); }

// ---- The delegate hooks.

// For the length of a call, the stream data object shows only the payload.
struct PayloadOnly {
  KSWalkCursor& cursor;
  uint8_t* saved;
  PayloadOnly(Coder* coder) : cursor(coder->streamData.stream), saved(cursor.start) {
    cursor.start += coder->reservedLength;
  }
  ~PayloadOnly() { cursor.start = saved; }
};

void authenticateWithDelegate(Coder* self, SEL, id delegate) {
  KSMutableArray* components = self->components();
  id data;
  {
    PayloadOnly payload(self);
    data = ks::send<id>(delegate, sel<"authenticationDataForComponents:">(), components);
  }
  if (!data)
    ks::raise(KSGenericException, "*** Connection delegate returned nil from -authenticationDataForComponents:");
  components->addObject(data);
}

BOOL verifyWithDelegate(Coder* self, SEL, id delegate) {
  KSMutableArray* components = self->components_;
  if (!components || self->componentIndex >= components->count()) return NO;
  id data = components->objectAtIndex(self->componentIndex);
  KSArray* before = components->subarrayWithRange(KSMakeRange(0, self->componentIndex));
  self->componentIndex++;
  return ks::send<BOOL>(delegate, sel<"authenticateComponents:withData:">(), before, data);
}

void encryptWithDelegate(Coder* self, SEL, id delegate) {
  KSMutableArray* components = self->components();
  PayloadOnly payload(self);
  ks::send<void>(delegate, sel<"encryptComponents:">(), components);
}

void decryptWithDelegate(Coder* self, SEL, id delegate) {
  KSMutableArray* components = self->components();
  KSWalkCursor& c = self->streamData.stream;
  struct Restore {
    KSWalkCursor& c;
    uint8_t* saved;
    ~Restore() { c.position = saved; }
  } restore{c, c.position};
  c.position = c.end;
  ks::send<void>(delegate, sel<"decryptComponents:">(), components);
}

// ---- Information.

id connection(Coder* self, SEL) { return self->connection_; }
BOOL isBycopy(Coder* self, SEL) { return self->isBycopy_ ? YES : NO; }
BOOL isByref(Coder* self, SEL) { return self->isByref_ ? YES : NO; }
id importedObjects(Coder* self, SEL) { return self->importedObjects_; }

void importObject(Coder* self, SEL, id proxy) {
  if (!self->importedObjects_) self->importedObjects_ = KSMutableArray::class_()->alloc()->initWithCapacity(16);
  self->importedObjects_->addObject(proxy);
}

uint32_t versionForClassName(Coder* self, SEL, KSString* name) {
  return ks::send<uint32_t>(self->connection_, sel<"versionForClassNamed:">(), name);
}

KSString* debugDescription(Coder* self, SEL) {
  return ks::format("conn: %@; comps: %@; imported: %@; compIdx = %d; msgid = 0x%x; bycopy = %d; byref = %d; isvalid = %d;\n",
                    self->connection_, self->components_, self->importedObjects_, int(self->componentIndex),
                    self->msgid_, int(self->isBycopy_), int(self->isByref_), int(self->isValid_));
}

// ---- Class side: the run loop's hook and logging.

id limitDateForMode(Class, SEL, KSString*) {
  static KSDate* const distantFuture = KSRetain(KSDate::class_()->distantFuture());
  ks::send<void>(ks::portcoder::connectionClass(), sel<"doQueuedWork">());
  return distantFuture;
}

void enableLogging(Class, SEL, BOOL on) { loggingCount += on ? 1 : -1; }

}  // namespace

bool ks::portcoder::logging() { return loggingCount != 0; }

Class ks::portcoder::classNamedOnce(Class* slot, const char* name) {
  Class cls = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
  if (!cls && (cls = obrt_getClass(name))) __atomic_store_n(slot, cls, __ATOMIC_RELEASE);
  return cls;
}

Class ks::portcoder::connectionClass() {
  static Class found;
  return classNamedOnce(&found, "KSConnection");
}

KS_CLASS_DEFINITION(KSConcretePortCoder, KSPortCoder);
KS_REGISTER_CLASS(KSConcretePortCoder,
                  {
                      ks::method<initWithConnection>("initWithConnection:components:msgid:"),
                      ks::method<initWithConnectionForEncoding>("initWithConnection:msgid:"),
                      ks::method<initWithMachMessage>("initWithMachMessage:"),
                      ks::method<initWithReceivePort>("initWithReceivePort:sendPort:components:"),
                      ks::method<dispatch>("dispatch"),
                      ks::method<invalidate>("invalidate"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<sendBeforeTime>("sendBeforeTime:"),
                      ks::method<sendBeforeDate>("sendBeforeDate:"),
                      ks::method<authenticateWithDelegate>("authenticateWithDelegate:"),
                      ks::method<verifyWithDelegate>("verifyWithDelegate:"),
                      ks::method<encryptWithDelegate>("encryptWithDelegate:"),
                      ks::method<decryptWithDelegate>("decryptWithDelegate:"),
                      ks::method<connection>("connection"),
                      ks::method<isBycopy>("isBycopy"),
                      ks::method<isByref>("isByref"),
                      ks::method<importedObjects>("importedObjects"),
                      ks::method<importObject>("importObject:"),
                      ks::method<versionForClassName>("versionForClassName:"),
                      ks::method<debugDescription>("debugDescription"),
                  },
                  {
                      ks::method<allocWithZone>("allocWithZone:"),
                      ks::method<portCoderWithReceivePort>("portCoderWithReceivePort:sendPort:components:"),
                      ks::method<handleMachMessage>("handleMachMessage:"),
                      ks::method<limitDateForMode>("limitDateForMode:"),
                      ks::method<enableLogging>("_enableLogging:"),
                  });
