// KSDistantObject: making and finding proxies, their two reference counts,
// invalidation, and the numbers of exported objects. Forwarding is in
// KSDistantObject+Forwarding.cpp, the proxy reference on the wire in
// KSDistantObject+Coding.cpp.
#include "keelson/os/KSDistantObject.h"

#include <mutex>
#include <unordered_map>

#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSMethodSignature.h"
#include "keelson/objects/KSSpinLock.h"
#include "keelson/os/KSConnection.h"
#include "keelson/os/KSDistantObjectPrivate.h"
#include "keelson/os/KSHeldLock.h"

namespace {

uint32_t retainLock = 0;
int loggingCount = 0;

// The exported objects: an object keeps its number while some local proxy
// uses it, and numbers run on rather than being taken again at once, so a
// number a peer kept from before rarely names a new object.
struct Exports {
  std::mutex lock;
  std::unordered_map<uint32_t, std::pair<id, uint32_t>> byNumber;  // object, uses
  std::unordered_map<id, uint32_t> byObject;
  uint32_t last = 0;
};

Exports& exportsTable() {
  static Exports* table = new Exports;
  return *table;
}

ks::distant::Signatures* knownSelectors(KSDistantObject* self) {
  return static_cast<ks::distant::Signatures*>(self->_knownSelectors);
}

id initCommon(KSDistantObject* self, uint32_t number, id object, KSConnection* connection, uint8_t wire) {
  self->name = number;
  self->wire = wire;
  self->refCount = 1;
  self->conn = KSRetain(connection);
  // Entered, the proxy is seen by every thread that receives on the
  // connection: it is whole before.
  if (wire == KSDistantObject::kLocal) self->local = KSRetain(object);
  self->_knownSelectors = new ks::distant::Signatures;
  id kept = connection ? ks::send<id>(connection, ks::sel<"insertProxy:">(), self) : nil;
  if (kept != self) {
    // Another proxy has the number already (or the connection is gone).
    if (wire == KSDistantObject::kLocal) ks::exports::releaseNumber(number);
    self->wire = KSDistantObject::kInvalid;
    KSRelease(self->local);
    self->local = nil;
    delete knownSelectors(self);
    self->_knownSelectors = nullptr;
    KSRelease(self->conn);
    self->conn = nullptr;
    KSDeallocateObject(self);
    return kept ? ks::send<id>(kept, ks::sel<"retain">()) : nil;
  }
  return self;
}

id initWithTarget(KSDistantObject* self, SEL, uint32_t number, KSConnection* connection) {
  return initCommon(self, number, nil, connection, KSDistantObject::kRemote);
}

id initWithLocal(KSDistantObject* self, SEL, id object, KSConnection* connection) {
  if (!object) {
    KSDeallocateObject(self);
    return nil;
  }
  return initCommon(self, ks::exports::retainNumber(object), object, connection, KSDistantObject::kLocal);
}

id proxyWithTarget(Class self, SEL, uint32_t number, KSConnection* connection) {
  id found = ks::send<id>(connection, ks::sel<"getRemote:">(), number);
  if (found) return found;
  id made = ks::send<id>(ks::send<id>(self, ks::sel<"alloc">()), ks::sel<"initWithTarget:connection:">(), number,
                         connection);
  return made ? ks::send<id>(made, ks::sel<"autorelease">()) : nil;
}

id proxyWithLocal(Class self, SEL, id object, KSConnection* connection) {
  uint32_t number = ks::exports::numberOf(object);
  if (number) {
    if (id found = ks::send<id>(connection, ks::sel<"getLocal:">(), number)) return found;
  }
  id made = ks::send<id>(ks::send<id>(self, ks::sel<"alloc">()), ks::sel<"initWithLocal:connection:">(), object,
                         connection);
  return made ? ks::send<id>(made, ks::sel<"autorelease">()) : nil;
}

BOOL isAClassOfObject(Class self, SEL, id object) {
  for (Class c = object ? object->isa : nullptr; c; c = c->super_class)
    if (c == self) return YES;
  return NO;
}

id retain(KSDistantObject* self, SEL) {
  ks::SpinLockGuard held(&retainLock);
  self->refCount++;
  return self;
}

uint32_t retainCount(KSDistantObject* self, SEL) { return self->refCount; }

void release(KSDistantObject* self, SEL) {
  uint32_t wireCount;
  {
    ks::SpinLockGuard held(&retainLock);
    if (--self->refCount != 0) return;
    wireCount = self->wireCount;
  }
  if (wireCount == 0) {
    ks::send<void>(self, ks::sel<"dealloc">());
  } else if (self->wire == KSDistantObject::kRemote) {
    self->_releaseWireCount(wireCount);
  }
  // A local proxy the peer still holds stays, kept for the peer.
}

void retainWireCount(KSDistantObject* self, SEL) {
  ks::SpinLockGuard held(&retainLock);
  self->wireCount++;
}

void releaseWireCount(KSDistantObject* self, SEL, uint32_t count) {
  bool zero;
  bool unreferenced;
  {
    ks::SpinLockGuard held(&retainLock);
    // A peer giving back more than it was given is not believed.
    if (count > self->wireCount) count = self->wireCount;
    self->wireCount -= count;
    zero = self->wireCount == 0;
    unreferenced = self->refCount == 0;
  }
  if (self->wire == KSDistantObject::kRemote && count != 0) {
    ks::send<void>(self->conn, ks::sel<"releaseName:count:">(), self->name, count);
  }
  if (!zero) return;
  if (unreferenced) {
    ks::send<void>(self, ks::sel<"dealloc">());
  } else {
    self->invalidateProxy();
  }
}

void anticipateRelease(KSDistantObject* self, SEL) {
  if (self->wire != KSDistantObject::kRemote && self->wire != KSDistantObject::kInvalid) {
    ks::raise(KSInternalInconsistencyException, "attempted to release %x to wire of type %d", self, int(self->wire));
  }
  uint32_t wireCount;
  {
    ks::SpinLockGuard held(&retainLock);
    if (self->refCount != 1) return;
    wireCount = self->wireCount;
  }
  if (wireCount == 0) return;
  if (ks::distant::logging()) ks::log("piggybacking [0x%x _releaseWireCount:%u]", self, wireCount);
  self->_releaseWireCount(wireCount);
}

void invalidateProxy(KSDistantObject* self, SEL) {
  uint8_t wire = self->wire;
  if (wire == KSDistantObject::kLocal) {
    ks::send<void>(self->conn, ks::sel<"removeLocal:">(), self);
    id object = self->local;
    self->local = nil;
    ks::exports::releaseNumber(self->name);
    KSRelease(object);
  } else if (wire == KSDistantObject::kRemote) {
    ks::send<void>(self->conn, ks::sel<"removeProxy:">(), self);
  }
  ks::SpinLockGuard held(&retainLock);
  self->wire = KSDistantObject::kInvalid;
  self->wireCount = 0;
}

void dealloc(KSDistantObject* self, SEL _cmd) {
  if (ks::distant::logging()) ks::log("deallocing %x", self);
  if (self->wire != KSDistantObject::kInvalid) self->invalidateProxy();
  if (auto* known = knownSelectors(self)) {
    for (auto& entry : *known) KSRelease(entry.second);
    delete known;
  }
  KSRelease(self->conn);
  ks::sendSuper<void>(&KSDistantObject::_obrt_class, self, _cmd);
}

id connectionForProxy(KSDistantObject* self, SEL) { return self->conn; }
Class proxyClass(id self, SEL) { return self->isa; }
KSZone* zone(id, SEL) { return nullptr; }
void enableLogging(Class, SEL, BOOL on) { loggingCount += on ? 1 : -1; }

}  // namespace

namespace ks::distant {

bool logging() { return loggingCount != 0; }

KSMethodSignature* knownSignature(KSDistantObject* proxy, SEL selector) {
  ks::HeldLock held(_KSDistantObjectSelectorsTableLock);
  auto* known = knownSelectors(proxy);
  if (!known) return nil;
  auto it = known->find(selector);
  return it == known->end() ? nil : it->second;
}

void rememberSignature(KSDistantObject* proxy, SEL selector, KSMethodSignature* signature) {
  ks::HeldLock held(_KSDistantObjectSelectorsTableLock);
  auto* known = knownSelectors(proxy);
  if (!known || !signature) return;
  auto [it, added] = known->emplace(selector, signature);
  if (added) KSRetain(signature);
}

}  // namespace ks::distant

namespace ks::exports {

uint32_t retainNumber(id object) {
  Exports& t = exportsTable();
  std::lock_guard<std::mutex> held(t.lock);
  auto found = t.byObject.find(object);
  if (found != t.byObject.end()) {
    t.byNumber[found->second].second++;
    return found->second;
  }
  uint32_t number = t.last;
  do {
    number++;
  } while (number == 0 || t.byNumber.count(number));
  t.last = number;
  t.byNumber[number] = {object, 1};
  t.byObject[object] = number;
  return number;
}

void releaseNumber(uint32_t number) {
  Exports& t = exportsTable();
  std::lock_guard<std::mutex> held(t.lock);
  auto found = t.byNumber.find(number);
  if (found == t.byNumber.end()) return;
  if (--found->second.second != 0) return;
  t.byObject.erase(found->second.first);
  t.byNumber.erase(found);
}

id objectFor(uint32_t number) {
  Exports& t = exportsTable();
  std::lock_guard<std::mutex> held(t.lock);
  auto found = t.byNumber.find(number);
  return found == t.byNumber.end() ? nil : found->second.first;
}

uint32_t numberOf(id object) {
  Exports& t = exportsTable();
  std::lock_guard<std::mutex> held(t.lock);
  auto found = t.byObject.find(object);
  return found == t.byObject.end() ? 0 : found->second;
}

}  // namespace ks::exports

KS_CLASS_DEFINITION(KSDistantObject, KSProxy);
KS_REGISTER_CLASS(KSDistantObject,
                  {
                      ks::method<initWithTarget>("initWithTarget:connection:"),
                      ks::method<initWithLocal>("initWithLocal:connection:"),
                      ks::method<retain>("retain"),
                      ks::method<release>("release"),
                      ks::method<retainCount>("retainCount"),
                      ks::method<retainWireCount>("retainWireCount"),
                      ks::method<releaseWireCount>("_releaseWireCount:"),
                      ks::method<anticipateRelease>("_anticipateRelease"),
                      ks::method<invalidateProxy>("invalidateProxy"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<connectionForProxy>("connectionForProxy"),
                      ks::method<proxyClass>("class"),
                      ks::method<zone>("zone"),
                  },
                  {
                      ks::method<proxyWithTarget>("proxyWithTarget:connection:"),
                      ks::method<proxyWithLocal>("proxyWithLocal:connection:"),
                      ks::method<isAClassOfObject>("isAClassOfObject:"),
                      ks::method<enableLogging>("_enableLogging:"),
                  },
                  {
                      ks::ivar<&KSDistantObject::name>("name"),
                      ks::ivar<&KSDistantObject::wire>("wire"),
                      ks::ivar<&KSDistantObject::refCount>("refCount"),
                      ks::ivar<&KSDistantObject::conn>("conn"),
                      ks::ivar<&KSDistantObject::wireCount>("wireCount"),
                      ks::ivar<&KSDistantObject::_knownSelectors>("_knownSelectors"),
                      ks::ivar<&KSDistantObject::local>("local"),
                  });

KS_CLASS_DEFINITION(KSMutableStringProxy, KSDistantObject);
KS_REGISTER_CLASS(KSMutableStringProxy, {});
