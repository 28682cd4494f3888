// KSMachPort: one object per runtime port number. The table maps each
// number to its one live object; the table, every refCount and the spare
// cache change only under _KSPortTableLock, while invalidate and its
// notification run outside it so that observers may take references.
#include <unordered_map>
#include <vector>

#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/KSPort.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "services/porthold/port_log.h"
#include "keelson/objects/KSLogFormat.h"

namespace {

using PortTable = std::unordered_map<int32_t, KSMachPort*>;
PortTable* portTable = nullptr;
KSMachPort* spares[4];
uint32_t spareCount = 0;
bool logging = false;

void unregister(KSMachPort* port) {
  // A number may already belong to a newer object (after resetAllPorts):
  // only this object's own entry goes.
  if (!portTable) return;
  auto it = portTable->find(port->machPort_);
  if (it != portTable->end() && it->second == port) portTable->erase(it);
}

void postInvalid(KSMachPort* port) {
  KSNotificationCenter::class_()->defaultCenter()->postNotificationName_object_userInfo(
      KSPortDidBecomeInvalidNotification, port, nullptr);
}

// ---- Class side.

id allocWithZone(Class self, SEL, KSZone*) {
  {
    ks::HeldLock guard(_KSPortTableLock);
    // Spares are plain KSMachPorts; a subclass gets an object of its own.
    if (spareCount && spares[spareCount - 1]->isa == self) return spares[--spareCount];
  }
  return KSAllocateObject(self, 0, nullptr);
}

id newWithMachPort(Class self, SEL, int number) {
  if (number == 0) return nil;
  {
    ks::HeldLock guard(_KSPortTableLock);
    if (portTable) {
      auto it = portTable->find(number);
      if (it != portTable->end()) {
        it->second->refCount++;
        return it->second;
      }
    }
  }
  return ks::asClass<KSPort>(self)->alloc()->initWithMachPort(number);
}

id portWithMachPort(Class self, SEL, int number) {
  return KSAutorelease(ks::send<id>(self, ks::sel<"newWithMachPort:">(), number));
}

void handleMachMessage(Class self, SEL _cmd, msg_header_t* message) {
  if (message->msg_id != NOTIFY_PORT_DELETED)
    ks::raise(KSInternalInconsistencyException, "%@: bad notify msg %d", _KSMethodExceptionProem(ks::classAsObject(self), _cmd),
              static_cast<int>(message->msg_id));
  int32_t dead = 0;
  if (message->msg_size >= 32) __builtin_memcpy(&dead, reinterpret_cast<const char*>(message) + 28, 4);
  KSMachPort::class_()->portWithMachPort(dead)->invalidate();
}

// The array retains through -retain, which takes the table's lock: the
// ports are held by a count taken under the lock and handed over after it.
id allPorts(Class, SEL) {
  std::vector<KSMachPort*> held;
  {
    ks::HeldLock guard(_KSPortTableLock);
    if (portTable) {
      held.reserve(portTable->size());
      for (auto& [number, port] : *portTable) {
        port->refCount++;
        held.push_back(port);
      }
    }
  }
  KSMutableArray* all = KSMutableArray::class_()->array();
  for (KSMachPort* port : held) {
    all->addObject(port);
    KSRelease(port);
  }
  return all;
}

void resetAllPorts(Class, SEL) {
  PortTable* taken;
  {
    ks::HeldLock guard(_KSPortTableLock);
    taken = portTable;
    portTable = nullptr;
  }
  if (!taken) return;
  ks::AutoreleasePool pool;
  for (auto& [number, port] : *taken) port->invalidate();
  delete taken;
}

void statusForMachPort(Class, SEL, int number) {
  port_set_name_t set = 0;
  int count = 0, backlog = 0, owner = 0, receiver = 0;
  kern_return_t result = port_status(0, number, &set, &count, &backlog, &owner, &receiver);
  if (result == KERN_SUCCESS)
    ks::log("port %d inSet=%d num_msgs=%d backlog=%d amOwner=%d isRecvr=%d\n", number, static_cast<int>(set), count,
            backlog, owner, receiver);
  else
    ks::log("port_status returned %d (%s)", result, mach_error_string(result));
}

void enableLogging(Class, SEL, BOOL on) { logging = on; }

// ---- Instance side.

id init(KSMachPort* self, SEL) {
  port_name_t number = 0;
  if (port_allocate(0, &number) != KERN_SUCCESS) {
    KSDeallocateObject(self);
    ks::raise(KSInternalInconsistencyException, "couldn't allocate a new mach port (kernel)");
  }
  port_set_backlog(0, number, 16);
  return self->initWithMachPort(static_cast<int>(number));
}

id initWithMachPort(KSMachPort* self, SEL, int number) {
  if (number == 0) {
    self->dealloc();
    return nil;
  }
  ks::HeldLock guard(_KSPortTableLock);
  if (portTable) {
    auto it = portTable->find(number);
    if (it != portTable->end()) {
      KSMachPort* existing = it->second;
      existing->refCount++;
      guard.unlock();
      self->dealloc();
      return existing;
    }
  }
  self->machPort_ = number;
  self->isValid = 1;
  self->isDying = 0;
  if (!portTable) {
    portTable = new PortTable;
    portTable->reserve(20);
  }
  portTable->emplace(number, self);
  return self;
}

id retain(KSMachPort* self, SEL) {
  ks::HeldLock guard(_KSPortTableLock);
  self->refCount++;
  return self;
}

// A dying port has given up its first reference already: what observers of
// its invalidation took is all that holds it, and the last of those frees it.
uint32_t retainCount(KSMachPort* self, SEL) {
  ks::HeldLock guard(_KSPortTableLock);
  return self->isDying ? self->refCount : self->refCount + 1;
}

void release(KSMachPort* self, SEL) {
  ks::HeldLock guard(_KSPortTableLock);
  if (self->isDying) {
    if (self->refCount > 1) {
      self->refCount--;
      return;
    }
    self->refCount = 0;
    guard.unlock();
    self->dealloc();
    return;
  }
  if (self->refCount > 0) {
    self->refCount--;
    return;
  }
  self->isDying = 1;
  unregister(self);
  guard.unlock();
  self->invalidate();
  ks::HeldLock again(_KSPortTableLock);
  bool taken = self->refCount > 0;
  again.unlock();
  if (!taken) self->dealloc();
}

void dealloc(KSMachPort* self, SEL) {
  {
    ks::HeldLock guard(_KSPortTableLock);
    if (spareCount < 4 && self->isa == KSMachPort::class_()) {
      self->refCount = 0;
      self->delegate_ = nil;
      self->machPort_ = 0;
      self->isValid = 0;
      self->isDying = 0;
      spares[spareCount++] = self;
      return;
    }
  }
  KSDeallocateObject(self);
}

void invalidate(KSMachPort* self, SEL) {
  // The exchange makes two racing invalidations post once between them.
  if (!__atomic_exchange_n(&self->isValid, uint8_t{0}, __ATOMIC_ACQ_REL)) return;
  if (int32_t number = self->machPort_) {
    port_deallocate(0, static_cast<port_name_t>(number));
    if (logging) ks::log("deallocating mach port %d\n", number);
  }
  postInvalid(self);
}

BOOL isValid(KSMachPort* self, SEL) { return __atomic_load_n(&self->isValid, __ATOMIC_ACQUIRE) ? YES : NO; }
int machPort(KSMachPort* self, SEL) { return self->machPort_; }
// Every thread that registers the port in its run loop sets the delegate
// (the same one) while other threads' run loops read it.
id delegate(KSMachPort* self, SEL) { return __atomic_load_n(&self->delegate_, __ATOMIC_ACQUIRE); }
void setDelegate(KSMachPort* self, SEL, id delegate) { __atomic_store_n(&self->delegate_, delegate, __ATOMIC_RELEASE); }
uint32_t hash(KSMachPort* self, SEL) { return static_cast<uint32_t>(self->machPort_); }
BOOL isEqual(KSMachPort* self, SEL, id other) { return self == other ? YES : NO; }

KSString* description(KSMachPort* self, SEL) {
  return ks::format("<MachPort %d %s>", self->machPort_, self->isValid ? "valid" : "invalid");
}

void addConnection(KSMachPort* self, SEL, id, KSRunLoop* runLoop, KSString* mode) {
  self->setDelegate(ks::classAsObject(obrt_getClass("KSConcretePortCoder")));
  runLoop->addPort_forMode(self, mode);
}

void removeConnection(KSMachPort* self, SEL, id, KSRunLoop* runLoop, KSString* mode) {
  runLoop->removePort_forMode(self, mode);
}

}  // namespace

KS_CLASS_DEFINITION(KSMachPort, KSPort);
KS_REGISTER_CLASS(KSMachPort,
                  {
                      ks::method<init>("init"),
                      ks::method<initWithMachPort>("initWithMachPort:"),
                      ks::method<retain>("retain"),
                      ks::method<retainCount>("retainCount"),
                      ks::method<release>("release"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<invalidate>("invalidate"),
                      ks::method<isValid>("isValid"),
                      ks::method<machPort>("machPort"),
                      ks::method<delegate>("delegate"),
                      ks::method<setDelegate>("setDelegate:"),
                      ks::method<hash>("hash"),
                      ks::method<isEqual>("isEqual:"),
                      ks::method<description>("description"),
                      ks::method<addConnection>("addConnection:toRunLoop:forMode:"),
                      ks::method<removeConnection>("removeConnection:fromRunLoop:forMode:"),
                  },
                  {
                      ks::method<allocWithZone>("allocWithZone:"),
                      ks::method<newWithMachPort>("newWithMachPort:"),
                      ks::method<portWithMachPort>("portWithMachPort:"),
                      ks::method<handleMachMessage>("handleMachMessage:"),
                      ks::method<allPorts>("allPorts"),
                      ks::method<resetAllPorts>("resetAllPorts"),
                      ks::method<statusForMachPort>("statusForMachPort:"),
                      ks::method<enableLogging>("_enableLogging:"),
                  });
