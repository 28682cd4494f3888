// KSFaultHandler: what a fault knows about the object it stands for while
// it is a fault. The extra reference count moves here on conversion and
// back on clearing, so the total count seen by holders never changes.
#include "keelson/objects/KSFault.h"

#include "keelson/objects/KSFaultMethods.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSMethodSignature.h"
#include "keelson/objects/KSRaise.h"

namespace {

// Guards the count once the process has threads (the lock exists from then on).
template <class F>
auto underRetainLock(F f) {
  id lock = _KSGlobalRetainLock;
  if (lock) ks::send<void>(lock, ks::sel<"lock">());
  auto result = f();
  if (lock) ks::send<void>(lock, ks::sel<"unlock">());
  return result;
}

void setTargetClassExtraData(KSFaultHandler* self, SEL, Class cls, uintptr_t extraData) {
  self->_targetClass = cls;
  self->_extraData = extraData;
}
Class targetClass(KSFaultHandler* self, SEL) { return self->_targetClass; }
uintptr_t extraData(KSFaultHandler* self, SEL) { return self->_extraData; }
uint32_t extraRefCount(KSFaultHandler* self, SEL) { return self->_extraRefCount; }

void incrementExtraRefCount(KSFaultHandler* self, SEL) {
  underRetainLock([self] { return ++self->_extraRefCount; });
}

BOOL decrementExtraRefCountWasZero(KSFaultHandler* self, SEL) {
  return underRetainLock([self]() -> BOOL {
    if (self->_extraRefCount == 0) return YES;
    self->_extraRefCount--;
    return NO;
  });
}

KSString* descriptionForObject(KSFaultHandler* self, SEL, id fault) {
  return ks::format("<%s(Fault 0x%lx)>", self->_targetClass->name, ks::pointerBits(fault));
}
KSMethodSignature* methodSignatureForSelectorForFault(KSFaultHandler* self, SEL, SEL sel, id) {
  return ks::send<KSMethodSignature*>(self->_targetClass, ks::sel<"instanceMethodSignatureForSelector:">(), sel);
}
BOOL shouldPerformInvocation(KSFaultHandler*, SEL, id) { return YES; }
void faultWillFire(KSFaultHandler*, SEL, id) {}
void completeInitializationOfObject(KSFaultHandler* self, SEL cmd, id) {
  KSRequestConcreteImplementation(self, cmd, KSFaultHandler::class_());
}

}  // namespace

KS_CLASS_DEFINITION(KSFaultHandler, KSObject);
KS_REGISTER_CLASS(KSFaultHandler,
                  {
                      ks::method<setTargetClassExtraData>("setTargetClass:extraData:"),
                      ks::method<targetClass>("targetClass"),
                      ks::method<extraData>("extraData"),
                      ks::method<extraRefCount>("extraRefCount"),
                      ks::method<incrementExtraRefCount>("incrementExtraRefCount"),
                      ks::method<decrementExtraRefCountWasZero>("decrementExtraRefCountWasZero"),
                      ks::method<descriptionForObject>("descriptionForObject:"),
                      ks::method<ks::faults::classForFault<KSFaultHandler>>("classForFault:"),
                      ks::method<ks::faults::isKindOfClassForFault<KSFaultHandler>>("isKindOfClass:forFault:"),
                      ks::method<ks::faults::isMemberOfClassForFault<KSFaultHandler>>("isMemberOfClass:forFault:"),
                      ks::method<ks::faults::conformsToProtocolForFault<KSFaultHandler>>("conformsToProtocol:forFault:"),
                      ks::method<ks::faults::respondsToSelectorForFault<KSFaultHandler>>("respondsToSelector:forFault:"),
                      ks::method<methodSignatureForSelectorForFault>("methodSignatureForSelector:forFault:"),
                      ks::method<shouldPerformInvocation>("shouldPerformInvocation:"),
                      ks::method<faultWillFire>("faultWillFire:"),
                      ks::method<completeInitializationOfObject>("completeInitializationOfObject:"),
                  },
                  {});
