// What a port coder writes and reads: values through the walker over the
// coder's own cursor, objects with their class name and version block,
// data objects in the stream or as components, ports as components.
// Everything read comes from a peer: every length is checked against the
// bytes left, objects nest to a bounded depth, and only classes that
// travel by copy (or have a decoding path of their own) are ever made.
#include <cstring>

#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSInvocation.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSObject.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSMemoryPages.h"
#include "keelson/os/KSPort.h"
#include "keelson/os/KSPortCoder.h"
#include "keelson/os/KSPortCoderPrivate.h"
#include "keelson/text/KSString.h"
#include "runtime/obrt.h"

namespace {

using ks::sel;
using Coder = KSConcretePortCoder;

constexpr uint8_t kNil = 0, kObject = 1, kClass = 3;
constexpr uint32_t kMaxObjectDepth = 512;  // as for typed-stream archives

KSWalkCursor* cursorOf(Coder* self) { return &self->streamData.stream; }

void putByte(Coder* self, uint8_t byte) { KSFastFuncList.encodeByte(cursorOf(self), byte); }
void putInteger(Coder* self, uint32_t value) { KSFastFuncList.encodeInteger(cursorOf(self), &value, 4); }
void putCString(Coder* self, const char* string) { KSFastFuncList.encodeCString(cursorOf(self), string); }

uint32_t takeInteger(Coder* self) {
  uint32_t value = 0;
  _KSDecodeCompactInteger(cursorOf(self), &value, 4);
  return value;
}

size_t bytesLeft(Coder* self) {
  const KSWalkCursor* c = cursorOf(self);
  return c->position < c->end ? size_t(c->end - c->position) : 0;
}

bool isClassObject(id object) { return class_isMetaClass(object->isa); }

bool descends(Class cls, Class ancestor) {
  for (; ancestor && cls; cls = class_getSuperclass(cls))
    if (cls == ancestor) return true;
  return false;
}

// By name, for classes that may not exist in this process (yet): looking
// a missing class up would cost a failed search of the class table on
// every object decoded.
bool descendsFromClassNamed(Class cls, const char* name) {
  for (; cls; cls = class_getSuperclass(cls))
    if (strcmp(class_getName(cls), name) == 0) return true;
  return false;
}

// ---- Values.

void encodeValue(Coder* self, SEL, const char* type, const void* address) {
  _KSWalkData(KSWalkEncode, YES, cursorOf(self), const_cast<void*>(address), type);
}

void decodeValue(Coder* self, SEL, const char* type, void* address) {
  _KSWalkData(KSWalkDecode, YES, cursorOf(self), address, type);
}

void encodeBytes(Coder* self, SEL, const void* bytes, uint32_t length) {
  putInteger(self, length);
  if (length) KSFastFuncList.encodeBytes(cursorOf(self), bytes, length);
}

void* decodeBytes(Coder* self, SEL, uint32_t* returnedLength) {
  uint32_t length = takeInteger(self);
  if (length > bytesLeft(self)) ks::raise(KSInternalInconsistencyException, "no more string data to decode");
  if (returnedLength) *returnedLength = length;
  uint8_t* bytes = _KSSkipBytes(cursorOf(self), length);
  return length ? bytes : nullptr;
}

void checkRoomForCount(Coder* self, SEL, uint32_t count) {
  if (count > bytesLeft(self)) ks::raise(KSInternalInconsistencyException, "no more data to decode");
}

// ---- Components.

KSMutableArray* components(Coder* self, SEL) {
  if (!self->components_) self->components_ = KSMutableArray::class_()->alloc()->initWithCapacity(4);
  if (self->components_->count() == 0) self->components_->addObject(&self->streamData);
  return self->components_;
}

void encodePortObject(Coder* self, SEL, KSPort* port) { self->components()->addObject(port); }

id nextComponent(Coder* self) {
  KSMutableArray* all = self->components_;
  if (!all || self->componentIndex >= all->count()) return nil;
  return all->objectAtIndex(self->componentIndex++);
}

id decodePortObject(Coder* self, SEL) { return nextComponent(self); }

void encodeDataObject(Coder* self, SEL, KSData* data) {
  uint32_t length = data->length();
  if (length >= KSPageSize()) {
    putByte(self, 1);
    self->components()->addObject(data);
    return;
  }
  putByte(self, 0);
  encodeBytes(self, nullptr, data->bytes(), length);
}

KSData* decodeDataObject(Coder* self, SEL) {
  if (_KSDecodeByte(cursorOf(self))) {
    id component = nextComponent(self);
    if (!component) ks::raise(KSInternalInconsistencyException, "no more data to decode");
    return ks::as<KSData>(component);
  }
  uint32_t length = 0;
  void* bytes = decodeBytes(self, nullptr, &length);
  return KSData::class_()->dataWithBytes_length(bytes, length);
}

// ---- Objects.

void encodeVersions(Coder* self, Class cls) {
  bool any = false;
  for (Class c = cls; c && !any; c = class_getSuperclass(c)) any = class_getVersion(c) != 0;
  if (!any) {
    putByte(self, 0);
    return;
  }
  putByte(self, 1);
  putInteger(self, static_cast<uint32_t>(class_getVersion(cls)));
  for (Class c = class_getSuperclass(cls); c; c = class_getSuperclass(c)) {
    if (!class_getVersion(c)) continue;
    putByte(self, 1);
    putCString(self, class_getName(c));
    putInteger(self, static_cast<uint32_t>(class_getVersion(c)));
  }
  putByte(self, 0);
}

void encodeObject(Coder* self, SEL, id object, BOOL bycopy, BOOL byref) {
  struct RestoreFlags {
    Coder* coder;
    char bycopy, byref;
    ~RestoreFlags() {
      coder->isBycopy_ = bycopy;
      coder->isByref_ = byref;
    }
  } restore{self, self->isBycopy_, self->isByref_};
  self->isBycopy_ = bycopy ? 1 : 0;
  self->isByref_ = byref ? 1 : 0;
  id replacement = object ? ks::send<id>(object, sel<"replacementObjectForPortCoder:">(), self) : nil;
  if (ks::portcoder::logging())
    ks::log("encodeObject: %lx (%s) isBycopy:(%d) isByref:(%d)\n", static_cast<unsigned long>(ks::pointerBits(replacement)),
            replacement ? class_getName(replacement->isa) : "<nil>", int(bycopy), int(byref));
  if (!replacement) {
    putByte(self, kNil);
    return;
  }
  if (isClassObject(replacement)) {
    putByte(self, kClass);
    putCString(self, class_getName(ks::objectAsClass(replacement)));
    return;
  }
  Class cls = ks::send<Class>(replacement, sel<"classForPortCoder">());
  if (!cls) ks::raise(KSInvalidArgumentException, "no class to code");
  putByte(self, kObject);
  putCString(self, class_getName(cls));
  encodeVersions(self, cls);
  ks::send<void>(replacement, sel<"encodeWithCoder:">(), self);
  putByte(self, 1);
}

void encodeBycopyObject(Coder* self, SEL, id object) { self->encodeObject_isBycopy_isByref(object, YES, NO); }
void encodeByrefObject(Coder* self, SEL, id object) { self->encodeObject_isBycopy_isByref(object, NO, YES); }

// How a class named by a peer is made, if at all. Only classes that travel
// by copy answer replacementObjectForPortCoder: with something of their
// own; everything else would be made from a peer's bytes without ever
// having been sent that way.
enum class Making { refused, distantObject, invocation, data, byCopy };

Making decideMaking(Class cls) {
  if (descendsFromClassNamed(cls, "KSProtocolChecker")) return Making::refused;
  if (descendsFromClassNamed(cls, "KSDistantObject")) return Making::distantObject;
  if (descends(cls, KSInvocation::class_())) return Making::invocation;
  if (descends(cls, KSData::class_())) return Making::data;
  SEL replacement = sel<"replacementObjectForPortCoder:">();
  IMP own = class_lookupMethod(cls, replacement);
  IMP root = class_lookupMethod(KSObject::class_(), replacement);
  if (!own || own == root || !descends(cls, KSObject::class_())) return Making::refused;
  return Making::byCopy;
}

void decodeVersions(Coder* self, const char* name) {
  id connection = self->connection_;
  if (!_KSDecodeByte(cursorOf(self))) return;
  uint32_t version = takeInteger(self);
  ks::send<void>(connection, sel<"addClassNamed:version:">(), KSString::class_()->stringWithCString(name), version);
  while (_KSDecodeByte(cursorOf(self))) {
    const char* superName = _KSDecodeCString(cursorOf(self));
    version = takeInteger(self);
    if (!superName) ks::raise(KSInternalInconsistencyException, "no more string data to decode");
    ks::send<void>(connection, sel<"addClassNamed:version:">(), KSString::class_()->stringWithCString(superName),
                   version);
  }
}

// The class registered under name. A peer names the same few classes
// again and again; a name keeps its class until posing changes the
// runtime's dispatch count, so a thread remembers its recent finds.
Class registeredClassNamed(const char* name) {
  struct Found {
    Class cls;
    uint32_t generation;
  };
  constexpr int kFound = 4;
  thread_local Found found[kFound] = {};
  thread_local int next = 0;
  uint32_t now = __atomic_load_n(&_obrt_dispatchGeneration, __ATOMIC_ACQUIRE);
  for (const Found& f : found)
    if (f.cls && f.generation == now && strcmp(class_getName(f.cls), name) == 0) return f.cls;
  Class cls = obrt_getClass(name);
  if (cls) {
    found[next] = Found{cls, now};
    next = (next + 1) % kFound;
  }
  return cls;
}

Class classNamed(const char* name) {
  Class cls = name ? obrt_getClass(name) : nil;
  if (!cls && name && _KSAltClassNameFromString)
    cls = _KSAltClassNameFromString(KSString::class_()->stringWithCString(name));
  return cls;
}


id makeObject(Coder* self, Class cls, Making making) {
  switch (making) {
    case Making::distantObject: return ks::send<id>(cls, sel<"newDistantObjectWithCoder:">(), self);
    case Making::invocation: return ks::send<id>(cls, sel<"newInvocationWithCoder:">(), self);
    case Making::data: return KSRetain(self->decodeDataObject());
    default: break;
  }
  id object = ks::initializeFromCoder(ks::send<id>(cls, sel<"allocWithZone:">(), self->objectZone()), self);
  return ks::send<id>(object, sel<"awakeAfterUsingCoder:">(), self);
}

id decodeRetainedObject(Coder* self, SEL) {
  struct Depth {
    uint32_t& depth;
    explicit Depth(uint32_t& d) : depth(d) {
      if (++depth > kMaxObjectDepth) {
        depth--;
        ks::raise(KSInternalInconsistencyException, "decodeObject: objects nested too deeply");
      }
    }
    ~Depth() { depth--; }
  } depth(self->decodingDepth);
  KSWalkCursor* c = cursorOf(self);
  if (ks::portcoder::logging())
    ks::log("decodeObject: %lx [%s] ", static_cast<unsigned long>(ks::pointerBits(c->position)),
            c->position < c->end ? (*c->position == kClass ? "class" : *c->position ? "object" : "nil") : "end");
  uint8_t kind = _KSDecodeByte(c);
  if (kind == kNil) {
    if (ks::portcoder::logging()) ks::log("deserializeObjectAt: nil received\n");
    return nil;
  }
  const char* name = _KSDecodeCString(c);
  if (kind == kClass) {
    Class cls = classNamed(name);
    if (!cls) ks::raise(KSInternalInconsistencyException, "deserializeObjectAt: class \"%s\" not loaded", name ? name : "");
    return ks::classAsObject(cls);
  }
  // Only a class this process has under the name itself: a stand-in that
  // the class-name hook would pick is not made from a peer's bytes.
  Class cls = name ? registeredClassNamed(name) : nil;
  if (!cls) ks::raise(KSInternalInconsistencyException, "deserializeObjectAt: class \"%s\" not loaded", name ? name : "");
  Making making = decideMaking(cls);
  if (making == Making::refused)
    ks::raise(KSInternalInconsistencyException, "deserializeObjectAt: class \"%s\" does not travel by copy", name);
  decodeVersions(self, name);
  id object = makeObject(self, cls, making);
  // The end byte may be missing or cut off: the object goes either way.
  struct ReleaseUnlessEnded {
    id object;
    ~ReleaseUnlessEnded() { KSRelease(object); }
  } guard{object};
  if (!_KSDecodeByte(c)) ks::raise(KSInternalInconsistencyException, "decodeObject-2");
  guard.object = nil;
  return object;
}

}  // namespace

KS_REGISTER_CATEGORY(KSConcretePortCoder, Coding,
                     {
                         ks::method<encodeValue>("encodeValueOfObrtType:at:"),
                         ks::method<decodeValue>("decodeValueOfObrtType:at:"),
                         ks::method<encodeBytes>("encodeBytes:length:"),
                         ks::method<decodeBytes>("decodeBytesWithReturnedLength:"),
                         ks::method<checkRoomForCount>("_checkRoomForCount:"),
                         ks::method<components>("components"),
                         ks::method<encodePortObject>("encodePortObject:"),
                         ks::method<decodePortObject>("decodePortObject"),
                         ks::method<encodeDataObject>("encodeDataObject:"),
                         ks::method<decodeDataObject>("decodeDataObject"),
                         ks::method<encodeObject>("encodeObject:isBycopy:isByref:"),
                         ks::method<encodeBycopyObject>("encodeBycopyObject:"),
                         ks::method<encodeByrefObject>("encodeByrefObject:"),
                         ks::method<decodeRetainedObject>("decodeRetainedObject"),
                     });
