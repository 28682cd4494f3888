// OVFaultHandler: what a fault knows of the object it stands for while it
// is a fault. It answers the fault's class questions from the target class
// and holds the object's whole reference count; the fault takes whatever
// lock the counting needs around these methods, which take none.
#include "keelson/objects/KSFaultMethods.h"
#include "keelson/objects/KSMethodSignature.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVFault.h"
#include "ovcontrol/OVGlobalLocks.h"

namespace {

void initialize(Class, SEL) { _OVInitGlobalRetainLock(); }

void setTargetClassExtraData(OVFaultHandler* self, SEL, Class cls, uintptr_t extraData) {
  self->_targetClass = cls;
  self->_extraData = extraData;
}
Class targetClass(OVFaultHandler* self, SEL) { return self->_targetClass; }
uintptr_t extraData(OVFaultHandler* self, SEL) { return self->_extraData; }
void incrementExtraRefCount(OVFaultHandler* self, SEL) { self->_extraRefCount++; }
BOOL decrementExtraRefCountIsZero(OVFaultHandler* self, SEL) { return --self->_extraRefCount == 0 ? YES : NO; }
uint32_t extraRefCount(OVFaultHandler* self, SEL) { return self->_extraRefCount; }
void setExtraRefCount(OVFaultHandler* self, SEL, uint32_t count) { self->_extraRefCount = count; }

KSString* descriptionForObject(OVFaultHandler* self, SEL, id fault) {
  return KSString::class_()->stringWithFormat(ks::str<"<%@(Fault 0x%x)>">(), ks::classAsObject(self->_targetClass),
                                              static_cast<void*>(fault));
}

// The root object's class answers instanceMethodSignatureForSelector: in
// every process that links the base library; the description's types are
// the way left when it does not.
KSMethodSignature* methodSignatureForSelectorForFault(OVFaultHandler* self, SEL, SEL s, id) {
  static const bool rootAnswers =
      class_respondsToMethod(KSObject::class_()->isa, ks::sel<"instanceMethodSignatureForSelector:">());
  if (rootAnswers)
    return ks::send<KSMethodSignature*>(self->_targetClass, ks::sel<"instanceMethodSignatureForSelector:">(), s);
  auto* description = ks::send<obrt_method_description*>(self->_targetClass,
                                                          ks::sel<"instanceMethodDescriptionForSelector:">(), s);
  if (!description || !description->types) return nullptr;
  return KSMethodSignature::class_()->signatureWithObrtTypes(description->types);
}

BOOL shouldPerformInvocation(OVFaultHandler*, SEL, KSInvocation*) { return YES; }
void faultWillFire(OVFaultHandler*, SEL, id) {}
void completeInitializationOfObject(OVFaultHandler* self, SEL cmd, id) {
  _OVRequestConcreteImplementation(self, cmd, OVFaultHandler::class_());
}

}  // namespace

KS_CLASS_DEFINITION(OVFaultHandler, KSObject);
KS_REGISTER_CLASS(OVFaultHandler,
                  {
                      ks::method<setTargetClassExtraData>("setTargetClass:extraData:"),
                      ks::method<targetClass>("targetClass"),
                      ks::method<extraData>("extraData"),
                      ks::method<incrementExtraRefCount>("incrementExtraRefCount"),
                      ks::method<decrementExtraRefCountIsZero>("decrementExtraRefCountIsZero"),
                      ks::method<extraRefCount>("extraRefCount"),
                      ks::method<descriptionForObject>("descriptionForObject:"),
                      ks::method<ks::faults::classForFault<OVFaultHandler>>("classForFault:"),
                      ks::method<ks::faults::isKindOfClassForFault<OVFaultHandler>>("isKindOfClass:forFault:"),
                      ks::method<ks::faults::isMemberOfClassForFault<OVFaultHandler>>("isMemberOfClass:forFault:"),
                      ks::method<ks::faults::conformsToProtocolForFault<OVFaultHandler>>("conformsToProtocol:forFault:"),
                      ks::method<ks::faults::respondsToSelectorForFault<OVFaultHandler>>("respondsToSelector:forFault:"),
                      ks::method<methodSignatureForSelectorForFault>("methodSignatureForSelector:forFault:"),
                      ks::method<shouldPerformInvocation>("shouldPerformInvocation:"),
                      ks::method<faultWillFire>("faultWillFire:"),
                      ks::method<completeInitializationOfObject>("completeInitializationOfObject:"),
                  },
                  {ks::method<initialize>("initialize")});
KS_REGISTER_CATEGORY(OVFaultHandler, _OVFaultPrivate, {ks::method<setExtraRefCount>("_setExtraRefCount:")});
