// OVFault, the root class an object takes while it is a fault. Its first
// instance word is the retained handler, which holds the real class, the
// word it overwrote and the object's whole reference count: clearing puts
// the class and the word back and brings the object's own count level with
// the fault's. With fault locking on, making, clearing and counting are
// serialised by _OVFaultingQuickLock (and _OVFaultingRecursiveLock when a
// module made it); with it off, counting uses _OVGlobalRetainLock.
#include "ovcontrol/OVFault.h"

#include "keelson/objects/KSFaultMethods.h"
#include "keelson/objects/KSInvocation.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRootMethods.h"
#include "keelson/os/KSAllocationEvents.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVGlobalLocks.h"
#include "ovcontrol/OVObserverCenter.h"

namespace {

using ks::sel;

// Set once by _disableFaultLocking, read by every fault operation.
bool faultLocking = true;
bool usingFaultLocking() { return __atomic_load_n(&faultLocking, __ATOMIC_ACQUIRE); }

bool isFaultClass(Class cls) {
  for (; cls; cls = cls->super_class)
    if (cls == &OVFault::_obrt_class) return true;
  return false;
}
bool isFaultObject(id object) { return object && !class_isMetaClass(object->isa) && isFaultClass(object->isa); }

OVFaultHandler* handlerOf(id fault) { return static_cast<OVFault*>(fault)->_handler; }

// The first instance word of an object of at least two words.
uintptr_t* firstWord(id object) { return reinterpret_cast<uintptr_t*>(object) + 1; }

// Switches an object between its class and a fault class. Other threads
// may be sending to the object meanwhile, and every send reads the class
// word without a lock: the word is stored whole, after the first word it
// guards, and the fault's counting methods check the class again under the
// quick lock. The ThreadSanitizer run knows this function by name.
[[gnu::noinline]] void setFaultClassWord(id object, Class cls) {
  __atomic_store_n(&object->isa, cls, __ATOMIC_RELEASE);
}

// The recursive lock around making and clearing: taken only with fault
// locking on and once a module made the lock.
class HeldFaultingLock {
 public:
  HeldFaultingLock() : lock_(usingFaultLocking() ? _OVFaultingRecursiveLock : nil) {
    if (lock_) ks::send<void>(lock_, sel<"lock">());
  }
  ~HeldFaultingLock() {
    if (lock_) ks::send<void>(lock_, sel<"unlock">());
  }
  HeldFaultingLock(const HeldFaultingLock&) = delete;
  HeldFaultingLock& operator=(const HeldFaultingLock&) = delete;

 private:
  id lock_;
};

OVSpinLock* quickLock() { return usingFaultLocking() ? _OVFaultingQuickLock : nullptr; }

// ---- Class side.

// Checked conversions (ks::as) see through a fault to its real class,
// firing it first when the face reads fields; other stand-ins go to the
// hook that was there before.
obrt_stand_in_hook previousStandIn = nullptr;
Class standIn(id object, bool realize) {
  if (!isFaultObject(object)) return previousStandIn ? previousStandIn(object, realize) : nullptr;
  Class target = handlerOf(object)->classForFault(object);
  if (realize) ks::send<id>(object, sel<"self">());
  return target;
}

void load(Class, SEL) {
  previousStandIn = _obrt_standInHook;
  _obrt_standInHook = standIn;
}

void initialize(Class self, SEL) {
  if (self == &OVFault::_obrt_class) _KSAdoptRootForward(self);
  _OVInitGlobalRetainLock();
}

void makeObjectIntoFault(Class self, SEL cmd, id object, OVFaultHandler* handler) {
  Class cls = object->isa;
  if (self->instance_size > cls->instance_size)
    ks::raise(KSInvalidArgumentException,
              "*** %s +%s cannot create a fault for a class %s because its instances are smaller than %d bytes",
              self->name, sel_getName(cmd), cls->name, int(self->instance_size));
  HeldFaultingLock faulting;
  ov::HeldSpinLock quick(quickLock());
  handler->_setExtraRefCount(ks::rootFace(object)->retainCount());
  handler->setTargetClass_extraData(cls, *firstWord(object));
  *firstWord(object) = ks::pointerBits(handler->retain());
  setFaultClassWord(object, self);  // the receiver: OVFault or a subclass
}

BOOL isFault(Class, SEL, id object) { return isFaultObject(object) ? YES : NO; }

void clearFault(Class self, SEL cmd, id fault) {
  if (!isFaultObject(fault))
    ks::raise(KSInvalidArgumentException, "*** %s %s object not a fault", self->name, sel_getName(cmd));
  OVFaultHandler* handler;
  int64_t difference;
  {
    HeldFaultingLock faulting;
    handler = handlerOf(fault);
    handler->faultWillFire(fault);
    Class target = handler->targetClass();
    uintptr_t extraData = handler->extraData();
    ov::HeldSpinLock quick(quickLock());
    uint32_t count = handler->extraRefCount();
    *firstWord(fault) = extraData;
    setFaultClassWord(fault, target);
    KSObject* object = ks::rootFace(fault);
    difference = int64_t(count) - int64_t(object->retainCount());
    for (int64_t i = 0; i < difference; i++) object->retain();
  }
  // Outside the locks: the last of these may free the object.
  for (int64_t i = 0; i > difference; i--) ks::rootFace(fault)->release();
  handler->release();
}

OVFaultHandler* handlerForFault(Class, SEL, id object) { return isFaultObject(object) ? handlerOf(object) : nullptr; }
Class targetClassForFault(Class, SEL, id fault) {
  return isFaultObject(fault) ? handlerOf(fault)->targetClass() : nullptr;
}

// A thread may still be inside the spin lock it read before the switch:
// the word is kept, not freed.
OVSpinLock* retiredQuickLock = nullptr;

void disableFaultLocking(Class, SEL) {
  __atomic_store_n(&faultLocking, false, __ATOMIC_RELEASE);
  id recursive = __atomic_exchange_n(&_OVFaultingRecursiveLock, nil, __ATOMIC_ACQ_REL);
  if (OVSpinLock* quick = __atomic_exchange_n(&_OVFaultingQuickLock, nullptr, __ATOMIC_ACQ_REL))
    retiredQuickLock = quick;
  ks::rootFace(recursive)->release();
}
BOOL isUsingFaultLocking(Class, SEL) { return usingFaultLocking() ? YES : NO; }


void classDoesNotRecognizeSelector(Class self, SEL cmd, SEL s) {
  ks::raise(KSInvalidArgumentException, "*** %s %s %s%s: selector not recognized", self->name, sel_getName(cmd), "+",
            sel_getName(s));
}
obrt_retval classForward(Class self, SEL, SEL s, void*) {
  ks::send<void>(self, sel<"doesNotRecognizeSelector:">(), s);
  return {};
}

// ---- Instance side: the receiver is a fault.

Class objectClass(id self, SEL) { return handlerOf(self)->classForFault(self); }
Class superclass(id self, SEL cmd) { return objectClass(self, cmd)->super_class; }
BOOL isKindOfClass(id self, SEL, Class cls) { return handlerOf(self)->isKindOfClass_forFault(cls, self); }
BOOL isMemberOfClass(id self, SEL, Class cls) { return handlerOf(self)->isMemberOfClass_forFault(cls, self); }
BOOL conformsToProtocol(id self, SEL, Protocol* p) { return handlerOf(self)->conformsToProtocol_forFault(p, self); }
BOOL respondsToSelector(id self, SEL, SEL s) { return handlerOf(self)->respondsToSelector_forFault(s, self); }
KSMethodSignature* methodSignatureForSelector(id self, SEL, SEL s) {
  return handlerOf(self)->methodSignatureForSelector_forFault(s, self);
}
id awakeAfterUsingCoder(id self, SEL, id) { return self; }

KSString* description(id self, SEL) { return handlerOf(self)->descriptionForObject(self); }
KSString* descriptionWithOne(id self, SEL, id) { return description(self, nullptr); }
KSString* descriptionWithIndent(id self, SEL, uint32_t) { return description(self, nullptr); }
KSString* descriptionWithLocaleIndent(id self, SEL, id, uint32_t) { return description(self, nullptr); }

// With fault locking on, a fault that another thread cleared meanwhile is
// a plain object again: the message goes to it as such.
id retain(id self, SEL) {
  if (usingFaultLocking()) {
    OVSpinLock* lock = _OVFaultingQuickLock;
    ov::acquireSpinLock(lock);
    if (!isFaultObject(self)) {
      ov::releaseSpinLock(lock);
      return ks::rootFace(self)->retain();
    }
    handlerOf(self)->incrementExtraRefCount();
    ks::recordAllocationEvent(ks::objectRetained, ks::pointerBits(self));
    ov::releaseSpinLock(lock);
  } else {
    {
      ov::HeldSpinLock held(_OVGlobalRetainLock);
      handlerOf(self)->incrementExtraRefCount();
    }
    ks::recordAllocationEvent(ks::objectRetained, ks::pointerBits(self));
  }
  return self;
}

void release(id self, SEL) {
  BOOL isZero;
  if (usingFaultLocking()) {
    OVSpinLock* lock = _OVFaultingQuickLock;
    ov::acquireSpinLock(lock);
    if (!isFaultObject(self)) {
      ov::releaseSpinLock(lock);
      ks::rootFace(self)->release();
      return;
    }
    ks::recordAllocationEvent(ks::objectReleased, ks::pointerBits(self));
    isZero = handlerOf(self)->decrementExtraRefCountIsZero();
    ov::releaseSpinLock(lock);
  } else {
    ks::recordAllocationEvent(ks::objectReleased, ks::pointerBits(self));
    ov::HeldSpinLock held(_OVGlobalRetainLock);
    isZero = handlerOf(self)->decrementExtraRefCountIsZero();
  }
  if (isZero) ks::send<void>(self, sel<"dealloc">());
}

uint32_t retainCount(id self, SEL) { return handlerOf(self)->extraRefCount(); }

// The handler's count is 0 here: clearing releases the restored object
// until its own count runs out, and it is freed by its own dealloc.
void dealloc(id self, SEL) { OVFault::class_()->clearFault(self); }

BOOL no(id, SEL) { return NO; }

id fire(id self, SEL) {
  handlerOf(self)->completeInitializationOfObject(self);
  return self;
}

void doesNotRecognizeSelector(id self, SEL cmd, SEL s) {
  ks::raise(KSInvalidArgumentException, "*** %s %s %s%s", handlerOf(self)->targetClass()->name, sel_getName(cmd), "-",
            sel_getName(s));
}

// Replaced by the root object's forward:: when the class is initialized.
obrt_retval forward(id, SEL, SEL, void*) {
  ks::raise(KSInternalInconsistencyException, "*** -[OVFault forward::] not overridden!");
}

void forwardInvocation(id self, SEL, KSInvocation* invocation) {
  invocation->setTarget(self);
  OVFaultHandler* handler = handlerOf(self);
  if (!handler->shouldPerformInvocation(invocation)) return;
  handler->completeInitializationOfObject(self);
  invocation->invokeWithTarget(self);
}

// A fault is observed without firing: the registration goes to the
// observer center under the fault's address, which stays the object's.
void addObserver(id self, SEL, id observer) { OVObserverCenter::class_()->addObserver_forObject(observer, self); }
void removeObserver(id self, SEL, id observer) {
  OVObserverCenter::class_()->removeObserver_forObject(observer, self);
}

}  // namespace

KS_ROOT_CLASS_DEFINITION(OVFault);
KS_REGISTER_CLASS(OVFault,
                  {
                      ks::method<objectClass>("class"),
                      ks::method<superclass>("superclass"),
                      ks::method<isKindOfClass>("isKindOfClass:"),
                      ks::method<isMemberOfClass>("isMemberOfClass:"),
                      ks::method<conformsToProtocol>("conformsToProtocol:"),
                      ks::method<respondsToSelector>("respondsToSelector:"),
                      ks::method<methodSignatureForSelector>("methodSignatureForSelector:"),
                      ks::method<awakeAfterUsingCoder>("awakeAfterUsingCoder:"),
                      ks::method<objectClass>("classForCoder"),
                      ks::method<retain>("retain"),
                      ks::method<release>("release"),
                      ks::method<ks::root::autorelease>("autorelease"),
                      ks::method<retainCount>("retainCount"),
                      ks::method<description>("description"),
                      ks::method<description>("ovDescription"),
                      ks::method<description>("ovShallowDescription"),
                      ks::method<descriptionWithIndent>("descriptionWithIndent:"),
                      ks::method<descriptionWithOne>("descriptionWithLocale:"),
                      ks::method<descriptionWithLocaleIndent>("descriptionWithLocale:indent:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<ks::faults::zone>("zone"),
                      ks::method<no>("isProxy"),
                      ks::method<fire>("self"),
                      ks::method<doesNotRecognizeSelector>("doesNotRecognizeSelector:"),
                      ks::method<forward>("forward::"),
                      ks::method<forwardInvocation>("forwardInvocation:"),
                  },
                  {
                      ks::method<load>("load"),
                      ks::method<initialize>("initialize"),
                      ks::method<makeObjectIntoFault>("makeObjectIntoFault:withHandler:"),
                      ks::method<isFault>("isFault:"),
                      ks::method<clearFault>("clearFault:"),
                      ks::method<handlerForFault>("handlerForFault:"),
                      ks::method<targetClassForFault>("targetClassForFault:"),
                      ks::method<disableFaultLocking>("_disableFaultLocking"),
                      ks::method<isUsingFaultLocking>("_isUsingFaultLocking"),
                      ks::method<ks::faults::classSuperclass>("superclass"),
                      ks::method<ks::faults::classSelf>("class"),
                      ks::method<ks::faults::classSelf>("self"),
                      ks::method<ks::faults::classSelf>("retain"),
                      ks::method<ks::faults::classSelf>("autorelease"),
                      ks::method<ks::faults::classRelease>("release"),
                      ks::method<ks::faults::classRetainCount>("retainCount"),
                      ks::method<ks::faults::classIsKindOfClass>("isKindOfClass:"),
                      ks::method<ks::faults::classRespondsToSelector>("respondsToSelector:"),
                      ks::method<classDoesNotRecognizeSelector>("doesNotRecognizeSelector:"),
                      ks::method<classForward>("forward::"),
                  });
KS_REGISTER_CATEGORY(OVFault, OVObserverRegistration,
                     {ks::method<addObserver>("addObserver:"), ks::method<removeObserver>("removeObserver:")});
