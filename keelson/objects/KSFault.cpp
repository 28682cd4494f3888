// KSFault, the root class an object takes while it is a fault. Its second
// word is the retained handler; the handler holds the real class, the word
// the handler overwrote and the extra reference count, so clearing puts the
// object back exactly as it was. Messages it does not answer go through
// forward:: to forwardInvocation:, which fires the fault and performs them.
#include "keelson/objects/KSFault.h"

#include <cstring>

#include "keelson/objects/KSExtraRefCount.h"
#include "keelson/objects/KSFaultMethods.h"
#include "keelson/objects/KSInvocation.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSMethodSignature.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRootMethods.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/os/KSPlatformStartUp.h"
#include "keelson/os/KSZone.h"

namespace {

using ks::sel;

bool detail_isFaultClass(Class cls) {
  for (; cls; cls = cls->super_class)
    if (cls == &KSFault::_obrt_class) return true;
  return false;
}

KSFaultHandler* handlerOf(id fault) { return reinterpret_cast<KSFault*>(fault)->_handler; }

// The second word of any object of at least two words.
uintptr_t* secondWord(id object) { return reinterpret_cast<uintptr_t*>(object) + 1; }

// ---- Class side: the fault machinery.

// Checked conversions see through a fault to its real class, firing it
// first when the face reads fields.
Class standIn(id object, bool realize) {
  if (class_isMetaClass(object->isa) || !detail_isFaultClass(object->isa)) return nullptr;
  Class target = reinterpret_cast<KSFault*>(object)->_handler->_targetClass;
  if (realize) ks::send<id>(object, sel<"self">());
  return target;
}

void load(Class, SEL) {
  _obrt_standInHook = standIn;
  _KSInitializePlatform();
}

// A fault forwards as the root object does: its own forward:: takes the
// root's implementation once, before the first message to a fault.
void initialize(Class self, SEL) {
  if (self == &KSFault::_obrt_class) _KSAdoptRootForward(self);
  _KSInitializePlatform();
}

void makeObjectIntoFault(Class self, SEL cmd, id object, KSFaultHandler* handler) {
  Class cls = object->isa;
  if (cls->instance_size < self->instance_size)
    ks::raise(KSInvalidArgumentException,
              "%@: cannot create a fault for a class %s because its instances are smaller than %d bytes",
              _KSMethodExceptionProem(ks::classAsObject(self), cmd), cls->name, int(self->instance_size));
  KSObject* o = ks::rootFace(object);
  for (uint32_t n = o->retainCount(); n > 1; n--) {
    o->release();
    handler->incrementExtraRefCount();
  }
  handler->setTargetClass_extraData(cls, *secondWord(object));
  handler->retain();
  object->isa = self;  // the receiver: KSFault or a subclass
  *secondWord(object) = reinterpret_cast<uintptr_t>(handler);
}

BOOL isFaultClassSide(Class, SEL, id object) { return object && ks::rootFace(object)->isFault() ? YES : NO; }

void clearFault(Class self, SEL cmd, id fault) {
  if (!isFaultClassSide(self, cmd, fault))
    ks::raise(KSInvalidArgumentException, "%@: object not a fault", _KSMethodExceptionProem(ks::classAsObject(self), cmd));
  KSFaultHandler* handler = handlerOf(fault);
  handler->faultWillFire(fault);
  fault->isa = handler->targetClass();
  *secondWord(fault) = handler->extraData();
  for (uint32_t n = handler->extraRefCount(); n > 0; n--) ks::rootFace(fault)->retain();
  handler->release();
}

KSFaultHandler* handlerForFault(Class self, SEL cmd, id object) {
  return isFaultClassSide(self, cmd, object) ? handlerOf(object) : nullptr;
}
Class targetClassForFault(Class self, SEL cmd, id object) {
  return isFaultClassSide(self, cmd, object) ? handlerOf(object)->targetClass() : nullptr;
}

KSZone* classZone(Class, SEL) { return KSDefaultMallocZone(); }
uint32_t hash(id self, SEL) { return static_cast<uint32_t>(ks::pointerBits(self) >> 2); }
BOOL isEqual(id self, SEL, id other) { return self == other ? YES : NO; }
BOOL classIsMemberOfClass(Class self, SEL, Class cls) { return self->isa == cls ? YES : NO; }
BOOL classConformsToProtocol(Class self, SEL, Protocol* protocol) {
  return _KSClassConformsToProtocol(self, protocol);
}
KSString* classDescription(Class self, SEL) { return KSStringFromClass(self); }
KSString* debugDescription(id self, SEL) { return ks::send<KSString*>(self, sel<"description">()); }
BOOL no(id, SEL) { return NO; }
BOOL yes(id, SEL) { return YES; }

[[noreturn]] void notRecognized(KSString* proem) {
  KSLog(ks::str<"%@: selector not recognized">(), proem);
  ks::raise(KSInvalidArgumentException, "%@: selector not recognized", proem);
}
void classDoesNotRecognizeSelector(Class self, SEL, SEL s) { notRecognized(_KSMethodExceptionProem(ks::classAsObject(self), s)); }

// ---- Instance side: the receiver is a fault.

Class objectClass(id self, SEL) { return ks::send<Class>(handlerOf(self), sel<"classForFault:">(), self); }
Class superclass(id self, SEL cmd) { return objectClass(self, cmd)->super_class; }

template <class A>
BOOL askHandler(id self, SEL question, A argument) {
  return ks::send<BOOL>(handlerOf(self), question, argument, self);
}
BOOL isKindOfClass(id self, SEL, Class cls) { return askHandler(self, sel<"isKindOfClass:forFault:">(), cls); }
BOOL isMemberOfClass(id self, SEL, Class cls) { return askHandler(self, sel<"isMemberOfClass:forFault:">(), cls); }
BOOL conformsToProtocol(id self, SEL, Protocol* p) {
  return askHandler(self, sel<"conformsToProtocol:forFault:">(), p);
}
BOOL respondsToSelector(id self, SEL, SEL s) { return askHandler(self, sel<"respondsToSelector:forFault:">(), s); }
KSMethodSignature* methodSignatureForSelector(id self, SEL, SEL s) {
  return ks::send<KSMethodSignature*>(handlerOf(self), sel<"methodSignatureForSelector:forFault:">(), s, self);
}

KSString* description(id self, SEL) { return handlerOf(self)->descriptionForObject(self); }

id retain(id self, SEL) {
  handlerOf(self)->incrementExtraRefCount();
  return self;
}
void release(id self, SEL) {
  if (handlerOf(self)->decrementExtraRefCountWasZero()) ks::send<void>(self, sel<"dealloc">());
}
uint32_t retainCount(id self, SEL) { return handlerOf(self)->extraRefCount() + 1; }

id fire(id self, SEL) {
  handlerOf(self)->completeInitializationOfObject(self);
  return self;
}

// Cleared first, the object is its real class again and is freed by its rules.
void dealloc(id self, SEL) {
  KSFault::class_()->clearFault(self);
  ks::rootFace(self)->release();
}

obrt_retval forward(id, SEL, SEL, void*) {
  ks::raise(KSInvalidArgumentException, "*** -[KSFault forward::] not overridden!");
}

void forwardInvocation(id self, SEL, KSInvocation* invocation) {
  KSFaultHandler* handler = handlerOf(self);
  if (!handler->shouldPerformInvocation(invocation)) return;
  handler->completeInitializationOfObject(self);
  invocation->invokeWithTarget(self);
}

void doesNotRecognizeSelector(id self, SEL, SEL s) {
  notRecognized(ks::format("*** -[%s %s]", handlerOf(self)->targetClass()->name, sel_getName(s)));
}

}  // namespace

KS_ROOT_CLASS_DEFINITION(KSFault);
KS_REGISTER_CLASS(KSFault,
                  {
                      ks::method<objectClass>("class"),
                      ks::method<superclass>("superclass"),
                      ks::method<isKindOfClass>("isKindOfClass:"),
                      ks::method<isMemberOfClass>("isMemberOfClass:"),
                      ks::method<conformsToProtocol>("conformsToProtocol:"),
                      ks::method<respondsToSelector>("respondsToSelector:"),
                      ks::method<methodSignatureForSelector>("methodSignatureForSelector:"),
                      ks::method<description>("description"),
                      ks::method<debugDescription>("debugDescription"),
                      ks::method<retain>("retain"),
                      ks::method<release>("release"),
                      ks::method<retainCount>("retainCount"),
                      ks::method<ks::root::autorelease>("autorelease"),
                      ks::method<fire>("self"),
                      ks::method<ks::faults::zone>("zone"),
                      ks::method<yes>("isFault"),
                      ks::method<no>("isProxy"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<forward>("forward::"),
                      ks::method<forwardInvocation>("forwardInvocation:"),
                      ks::method<doesNotRecognizeSelector>("doesNotRecognizeSelector:"),
                  },
                  {
                      ks::method<load>("load"),
                      ks::method<initialize>("initialize"),
                      ks::method<makeObjectIntoFault>("makeObjectIntoFault:withHandler:"),
                      ks::method<clearFault>("clearFault:"),
                      ks::method<isFaultClassSide>("isFault:"),
                      ks::method<handlerForFault>("handlerForFault:"),
                      ks::method<targetClassForFault>("targetClassForFault:"),
                      ks::method<ks::faults::classSelf>("class"),
                      ks::method<ks::faults::classSelf>("self"),
                      ks::method<ks::faults::classSelf>("retain"),
                      ks::method<ks::faults::classSelf>("autorelease"),
                      ks::method<ks::faults::classRelease>("release"),
                      ks::method<ks::faults::classRetainCount>("retainCount"),
                      ks::method<ks::faults::classSuperclass>("superclass"),
                      ks::method<classZone>("zone"),
                      ks::method<hash>("hash"),
                      ks::method<isEqual>("isEqual:"),
                      ks::method<ks::faults::classIsKindOfClass>("isKindOfClass:"),
                      ks::method<classIsMemberOfClass>("isMemberOfClass:"),
                      ks::method<classConformsToProtocol>("conformsToProtocol:"),
                      ks::method<ks::faults::classRespondsToSelector>("respondsToSelector:"),
                      ks::method<classDescription>("description"),
                      ks::method<debugDescription>("debugDescription"),
                      ks::method<classDoesNotRecognizeSelector>("doesNotRecognizeSelector:"),
                      ks::method<ks::root::performSelector>("performSelector:"),
                      ks::method<ks::root::performSelectorWithObject>("performSelector:withObject:"),
                      ks::method<ks::root::performSelectorWithObjects>("performSelector:withObject:withObject:"),
                      ks::method<no>("isFault"),
                      ks::method<no>("isProxy"),
                  });
