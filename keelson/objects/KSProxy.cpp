// The proxy root class. Its questions about kind, membership, conformance
// and responding are forwarded, as invocations, to the object it stands
// for; everything it answers itself is here.
#include "keelson/objects/KSProxy.h"

#include "keelson/objects/KSInvocation.h"

#include "keelson/objects/KSExtraRefCount.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRootMethods.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSPlatformStartUp.h"
#include "keelson/os/KSZone.h"


namespace {

using ks::sel;

void load(Class, SEL) { _KSInitializePlatform(); }

// A proxy forwards as the root object does: its own forward:: takes the
// root's implementation once, before the first message to a proxy.
void initialize(Class self, SEL) {
  if (self == &KSProxy::_obrt_class) _KSAdoptRootForward(self);
  _KSInitializePlatform();
}
id alloc(Class self, SEL) { return ks::send<id>(self, sel<"allocWithZone:">(), static_cast<KSZone*>(nullptr)); }
id allocWithZone(Class self, SEL, KSZone* zone) { return KSAllocateObject(self, 0, zone); }
id self(id self, SEL) { return self; }
id selfWithZone(id self, SEL, KSZone*) { return self; }
void nothing(id, SEL) {}
uint32_t classRetainCount(id, SEL) { return 0xFFFFFFFFu; }
BOOL no(id, SEL) { return NO; }
BOOL yes(id, SEL) { return YES; }
BOOL classRespondsToSelector(Class self, SEL, SEL sel) { return class_respondsToMethod(self->isa, sel); }

Class objectClass(id self, SEL) { return self->isa; }
Class superclass(id self, SEL) { return self->isa->super_class; }
KSZone* zone(id self, SEL) { return KSZoneFromPointer(self); }
KSString* description(id self, SEL) {
  Class cls = ks::send<Class>(self, sel<"class">());
  return ks::format("<%s: 0x%lx>", cls ? cls->name : "nil", ks::pointerBits(self));
}
KSString* classDescription(Class self, SEL) { return KSStringFromClass(self); }
KSString* debugDescription(id self, SEL) { return ks::send<KSString*>(self, sel<"description">()); }
BOOL isEqual(id self, SEL, id other) { return self == other ? YES : NO; }
uint32_t hash(id self, SEL) { return static_cast<uint32_t>(ks::pointerBits(self) >> 2); }


// Asks the question of the object the proxy stands for: a builder records
// the root object's own message, and the subclass's forwardInvocation:
// passes it on.
template <class A>
BOOL forwardedQuestion(id self, SEL question, A argument) {
  KSInvocationBuilder* builder = KSInvocationBuilder::class_()->builderForClass(KSObject::class_());
  auto* invocation = ks::as<KSInvocation>(ks::send<id>(builder, question, argument));
  invocation->setTarget(self);
  ks::rootFace(self)->forwardInvocation(invocation);
  BOOL answer = NO;
  invocation->getReturnValue(&answer);
  return answer;
}
BOOL isKindOfClass(id self, SEL cmd, Class cls) { return forwardedQuestion(self, cmd, cls); }
BOOL isMemberOfClass(id self, SEL cmd, Class cls) { return forwardedQuestion(self, cmd, cls); }
BOOL conformsToProtocol(id self, SEL cmd, Protocol* protocol) { return forwardedQuestion(self, cmd, protocol); }
BOOL respondsToSelector(id self, SEL cmd, SEL sel) { return forwardedQuestion(self, cmd, sel); }

BOOL willForwardSelector(id self, SEL, SEL sel) { return class_respondsToMethod(self->isa, sel) ? NO : YES; }
obrt_retval forward(id, SEL, SEL, void*) {
  ks::raise(KSInvalidArgumentException, "*** -[KSProxy forward::] not overridden!");
}
void forwardInvocation(id, SEL, id) {
  ks::raise(KSInvalidArgumentException, "*** -[KSProxy forwardInvocation:] called!");
}
id methodSignatureForSelector(id, SEL, SEL) {
  ks::raise(KSInvalidArgumentException, "*** -[KSProxy methodSignatureForSelector:] called!");
}
void doesNotRecognizeSelector(id, SEL, SEL sel) {
  ks::raise(KSInvalidArgumentException, "*** -[KSProxy doesNotRecognizeSelector:%s] called!", sel_getName(sel));
}

}  // namespace

KS_ROOT_CLASS_DEFINITION(KSProxy);
KS_REGISTER_CLASS(KSProxy,
                  {
                      ks::method<ks::root::retain>("retain"),
                      ks::method<ks::root::release>("release"),
                      ks::method<ks::root::retainCount>("retainCount"),
                      ks::method<ks::root::autorelease>("autorelease"),
                      ks::method<ks::root::dealloc>("dealloc"),
                      ks::method<objectClass>("class"),
                      ks::method<superclass>("superclass"),
                      ks::method<self>("self"),
                      ks::method<zone>("zone"),
                      ks::method<description>("description"),
                      ks::method<debugDescription>("debugDescription"),
                      ks::method<isEqual>("isEqual:"),
                      ks::method<hash>("hash"),
                      ks::method<ks::root::performSelector>("performSelector:"),
                      ks::method<ks::root::performSelectorWithObject>("performSelector:withObject:"),
                      ks::method<ks::root::performSelectorWithObjects>("performSelector:withObject:withObject:"),
                      ks::method<no>("isFault"),
                      ks::method<yes>("isProxy"),
                      ks::method<willForwardSelector>("willForwardSelector:"),
                      ks::method<isKindOfClass>("isKindOfClass:"),
                      ks::method<isMemberOfClass>("isMemberOfClass:"),
                      ks::method<conformsToProtocol>("conformsToProtocol:"),
                      ks::method<respondsToSelector>("respondsToSelector:"),
                      ks::method<forward>("forward::"),
                      ks::method<forwardInvocation>("forwardInvocation:"),
                      ks::method<methodSignatureForSelector>("methodSignatureForSelector:"),
                      ks::method<doesNotRecognizeSelector>("doesNotRecognizeSelector:"),
                  },
                  {
                      ks::method<load>("load"),
                      ks::method<initialize>("initialize"),
                      ks::method<alloc>("alloc"),
                      ks::method<allocWithZone>("allocWithZone:"),
                      ks::method<self>("class"),
                      ks::method<self>("self"),
                      ks::method<self>("retain"),
                      ks::method<self>("autorelease"),
                      ks::method<selfWithZone>("copyWithZone:"),
                      ks::method<selfWithZone>("mutableCopyWithZone:"),
                      ks::method<nothing>("release"),
                      ks::method<classRetainCount>("retainCount"),
                      ks::method<classRespondsToSelector>("respondsToSelector:"),
                      ks::method<ks::root::isAncestorOfObject>("isAncestorOfObject:"),
                      ks::method<classDescription>("description"),
                      ks::method<no>("isFault"),
                      ks::method<no>("isProxy"),
                  });
