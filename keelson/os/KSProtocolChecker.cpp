// KSProtocolChecker and its concrete class, the forwarding-methods
// protocol every checker answers, and protocol conformance by name on both
// root classes.
#include "keelson/os/KSProtocolChecker.h"

#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSInvocation.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSMethodSignature.h"
#include "keelson/os/KSDistantObject.h"
#include "runtime/Object.h"

namespace {

using ks::sel;

Protocol* forwardingMethods() {
  static Protocol* protocol = ks::defineProtocol("KSProtocolCheckerForwardingMethods", {},
                                                 {
                                                     ks::describe<BOOL(id, SEL, const char*)>("_conformsToProtocolNamed:"),
                                                     ks::describe<BOOL(id, SEL, SEL)>("respondsToSelector:"),
                                                     ks::describe<obrt_method_description*(id, SEL, SEL)>(
                                                         "methodDescriptionForSelector:"),
                                                     ks::describe<void(id, SEL, id)>("forwardInvocation:"),
                                                 });
  return protocol;
}

[[noreturn]] void raiseUnknown(SEL selector) {
  ks::raise(KSInvalidArgumentException, "*** KSProtocolChecker: target protocol does not recognize selector:%s",
            sel_getName(selector));
}

id allocWithZone(Class self, SEL cmd, KSZone* zone) {
  if (self == KSProtocolChecker::class_()) return KSAllocateObject(KSConcreteProtocolChecker::class_(), 0, zone);
  return ks::sendSuper<id>(&KSProtocolChecker::_obrt_meta, ks::classAsObject(self), cmd, zone);
}

id protocolCheckerWithTarget(Class self, SEL, id target, Protocol* protocol) {
  id made = ks::send<id>(ks::send<id>(self, sel<"alloc">()), sel<"initWithTarget:protocol:">(), target, protocol);
  return made ? ks::send<id>(made, sel<"autorelease">()) : nil;
}

id abstractInit(id self, SEL cmd, id, Protocol*) { _KSRequestConcreteObject(self, cmd); }
id abstractTarget(id self, SEL cmd) { KSRequestConcreteImplementation(self, cmd, KSProtocolChecker::class_()); }

Protocol* protocolOf(id checker) { return ks::send<Protocol*>(checker, sel<"protocol">()); }

obrt_method_description* methodDescriptionForSelector(id self, SEL, SEL selector) {
  if (auto* d = protocol_descriptionForInstanceMethod(forwardingMethods(), selector)) return d;
  return protocol_descriptionForInstanceMethod(protocolOf(self), selector);
}

id methodSignatureForSelector(id self, SEL, SEL selector) {
  obrt_method_description* d = methodDescriptionForSelector(self, nullptr, selector);
  return d ? KSMethodSignature::class_()->signatureWithObrtTypes(d->types) : nil;
}

BOOL respondsToSelector(id self, SEL, SEL selector) {
  return protocol_descriptionForInstanceMethod(protocolOf(self), selector) ? YES : NO;
}

void forwardInvocation(id self, SEL, KSInvocation* invocation) {
  SEL selector = invocation->selector();
  if (!protocol_descriptionForInstanceMethod(protocolOf(self), selector)) raiseUnknown(selector);
  invocation->invokeWithTarget(ks::send<id>(self, sel<"target">()));
}

void doesNotRecognizeSelector(id, SEL, SEL selector) { raiseUnknown(selector); }

BOOL conformsToProtocolNamed(id self, SEL, const char* name) {
  obrt_protocol named{};
  named.protocol_name = name ? name : "";
  return protocol_conformsTo(protocolOf(self), &named);
}

id replacementObjectForPortCoder(id self, SEL, id coder) {
  return KSDistantObject::class_()->proxyWithLocal_connection(self, ks::send<KSConnection*>(coder, sel<"connection">()));
}

id itself(id self, SEL, id) { return self; }
BOOL no(id, SEL) { return NO; }

id concreteInit(KSConcreteProtocolChecker* self, SEL, id target, Protocol* protocol) {
  self->_target = KSRetain(target);
  self->_protocol = protocol;
  return self;
}

id concreteTarget(KSConcreteProtocolChecker* self, SEL) { return self->_target; }
Protocol* concreteProtocol(KSConcreteProtocolChecker* self, SEL) { return self->_protocol; }

void concreteDealloc(KSConcreteProtocolChecker* self, SEL cmd) {
  KSRelease(self->_target);
  ks::sendSuper<void>(&KSConcreteProtocolChecker::_obrt_class, self, cmd);
}

// Conformance by a protocol's name alone: protocols compare by name.
BOOL classConformsToProtocolNamed(id self, SEL, const char* name) {
  obrt_protocol named{};
  named.protocol_name = name ? name : "";
  return class_conformsToProtocol(self->isa, &named);
}

}  // namespace

KS_CLASS_DEFINITION(KSProtocolChecker, KSProxy);
KS_REGISTER_CLASS(KSProtocolChecker,
                  {
                      ks::method<abstractInit>("initWithTarget:protocol:"),
                      ks::method<abstractTarget>("target"),
                      ks::method<abstractTarget>("protocol"),
                      ks::method<methodDescriptionForSelector>("methodDescriptionForSelector:"),
                      ks::method<methodSignatureForSelector>("methodSignatureForSelector:"),
                      ks::method<respondsToSelector>("respondsToSelector:"),
                      ks::method<forwardInvocation>("forwardInvocation:"),
                      ks::method<doesNotRecognizeSelector>("doesNotRecognizeSelector:"),
                      ks::method<conformsToProtocolNamed>("_conformsToProtocolNamed:"),
                      ks::method<replacementObjectForPortCoder>("replacementObjectForPortCoder:"),
                      ks::method<itself>("awakeAfterUsingCoder:"),
                      // Asked of a request's target while it is read.
                      ks::method<no>("isKSIDispatchProxy"),
                  },
                  {
                      ks::method<allocWithZone>("allocWithZone:"),
                      ks::method<protocolCheckerWithTarget>("protocolCheckerWithTarget:protocol:"),
                  });

KS_CLASS_DEFINITION(KSConcreteProtocolChecker, KSProtocolChecker);
KS_REGISTER_CLASS(KSConcreteProtocolChecker,
                  {
                      ks::method<concreteInit>("initWithTarget:protocol:"),
                      ks::method<concreteTarget>("target"),
                      ks::method<concreteProtocol>("protocol"),
                      ks::method<concreteDealloc>("dealloc"),
                  },
                  {},
                  {
                      ks::ivar<&KSConcreteProtocolChecker::_target>("_target"),
                      ks::ivar<&KSConcreteProtocolChecker::_protocol>("_protocol"),
                  });

KS_REGISTER_CATEGORY(KSObject, KSConformsToProtocolNamed,
                     {ks::method<classConformsToProtocolNamed>("_conformsToProtocolNamed:")});
KS_REGISTER_CATEGORY(Object, KSConformsToProtocolNamed,
                     {ks::method<classConformsToProtocolNamed>("_conformsToProtocolNamed:")});
