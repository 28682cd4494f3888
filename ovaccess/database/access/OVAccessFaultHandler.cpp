// OVAccessFaultHandler, the handler of a to-one fault of the database
// layer, and _OVDummyHandler, which only clears its fault. The handler owns
// a copy of its global ID and refers to its two contexts without retaining
// them; its fault's class questions fire only when the global ID is not
// final, since only the row tells the class of such an object.
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSInvocation.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSMethodSignature.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVAccessFaultHandler.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVKeyGlobalID.h"

namespace {

using ks::sel;
using H = OVAccessFaultHandler;

H* initWithGlobalID(H* self, SEL, OVKeyGlobalID* gid, OVDatabaseContext* dbc, OVEditingContext* ec) {
  self = ks::sendSuper<H*>(&H::_obrt_class, self, sel<"init">());
  if (!self) return self;
  self->_gid = ks::as<OVKeyGlobalID>(gid->copy());
  self->_databaseContext = dbc;
  self->_editingContext = ec;
  return self;
}

void dealloc(H* self, SEL cmd) {
  KSRelease(self->_gid);
  ks::sendSuper<void>(&H::_obrt_class, self, cmd);
}

OVKeyGlobalID* globalID(H* self, SEL) { return self->_gid; }
OVDatabaseContext* databaseContext(H* self, SEL) { return self->_databaseContext; }
OVEditingContext* editingContext(H* self, SEL) { return self->_editingContext; }

KSString* descriptionForObject(H* self, SEL, id fault) {
  return ks::format("<%@(0x%x) Fault %@>", ks::classAsObject(self->_targetClass), fault, self->_gid);
}

void fireToOne(OVDatabaseContext* dbc, id fault) { dbc->_fireFault(fault); }

void completeInitializationOfObject(H* self, SEL, id fault) {
  _OVAccessFaultRunFiring(self->_databaseContext, fireToOne, fault);
}

// Fires the fault through its own self (the handler may be gone afterwards).
void fire(id fault) { ks::send<id>(fault, sel<"self">()); }

Class classForFault(H* self, SEL, id fault) {
  if (self->_gid->isFinal()) return self->_targetClass;
  fire(fault);
  return ks::send<Class>(fault, sel<"class">());
}

// The inherited answer (from the target class) when it is YES; else NO
// when the global ID is final; else the fired object's own answer.
template <class A>
BOOL askTargetThenObject(H* self, SEL cmd, A argument, id fault) {
  if (ks::sendSuper<BOOL>(&H::_obrt_class, self, cmd, argument, fault)) return YES;
  if (self->_gid->isFinal()) return NO;
  fire(fault);
  SEL question = cmd == sel<"isKindOfClass:forFault:">()       ? sel<"isKindOfClass:">()
                 : cmd == sel<"isMemberOfClass:forFault:">()   ? sel<"isMemberOfClass:">()
                 : cmd == sel<"conformsToProtocol:forFault:">() ? sel<"conformsToProtocol:">()
                                                                : sel<"respondsToSelector:">();
  return ks::send<BOOL>(fault, question, argument);
}

BOOL isKindOfClassForFault(H* self, SEL cmd, Class cls, id fault) { return askTargetThenObject(self, cmd, cls, fault); }
BOOL isMemberOfClassForFault(H* self, SEL cmd, Class cls, id fault) {
  return askTargetThenObject(self, cmd, cls, fault);
}
BOOL conformsToProtocolForFault(H* self, SEL cmd, Protocol* protocol, id fault) {
  return askTargetThenObject(self, cmd, protocol, fault);
}
BOOL respondsToSelectorForFault(H* self, SEL cmd, SEL s, id fault) { return askTargetThenObject(self, cmd, s, fault); }

// A selector only the real class answers: the object fires to give its
// signature, then becomes a fault again (of a handler that only clears) so
// that the message being forwarded still reaches a fault.
KSMethodSignature* methodSignatureForSelectorForFault(H* self, SEL cmd, SEL s, id fault) {
  if (KSMethodSignature* inherited = ks::sendSuper<KSMethodSignature*>(&H::_obrt_class, self, cmd, s, fault))
    return inherited;
  if (self->_gid->isFinal()) return nullptr;
  fire(fault);
  KSMethodSignature* signature = ks::rootFace(fault)->methodSignatureForSelector(s);
  OVFault::class_()->makeObjectIntoFault_withHandler(fault,
                                                     _OVDummyHandler::class_()->alloc()->init()->autorelease());
  return signature;
}

BOOL shouldPerformInvocation(H* self, SEL, KSInvocation* invocation) {
  if (invocation->selector() != sel<"replacementObjectForArchiver:">()) return YES;
  if (!OVEditingContext::class_()->usesContextRelativeEncoding()) return YES;
  id replacement = self;
  invocation->setReturnValue(&replacement);
  return NO;
}

void encodeWithCoder(H* self, SEL, KSCoder* coder) {
  coder->encodeValuesOfObrtTypes("@@", &self->_gid, &self->_editingContext);
}

// The decoded handler is not kept: the editing context's fault (or object)
// for the global ID takes its place.
id initWithCoder(H* self, SEL, KSCoder* coder) {
  KSDeallocateObject(self);
  id gid = nil, ec = nil;
  coder->decodeValuesOfObrtTypes("@@", &gid, &ec);
  struct Owned {
    id gid, ec;
    ~Owned() {
      KSRelease(gid);
      KSRelease(ec);
    }
  } owned{gid, ec};
  return KSRetain(ks::as<OVEditingContext>(ec)->faultForGlobalID_editingContext(ks::as<OVGlobalID>(gid),
                                                                                ks::as<OVEditingContext>(ec)));
}

void dummyCompleteInitialization(_OVDummyHandler*, SEL, id fault) { OVFault::class_()->clearFault(fault); }

}  // namespace

void _OVAccessFaultRunFiring(OVDatabaseContext* dbc, void (*fireWith)(OVDatabaseContext*, id), id fault) {
  KS_DURING
    fireWith(dbc, fault);
  KS_HANDLER
    if (!dbc->availableChannel())
      ks::raise(KSInternalInconsistencyException,
                "A fault was fired while another fetch was in progress and no other channels were available to "
                "process the fault.  Either make sure not to touch faults while fetching, or register more channels "
                "with the OVDatabaseContext (perhaps in response to the OVDatabaseChannelNeededNotification). "
                "Original Exception: %@",
                localException);
    localException->raise();
  KS_ENDHANDLER
}

KS_CLASS_DEFINITION(OVAccessFaultHandler, OVAccessGenericFaultHandler);
KS_REGISTER_CLASS(OVAccessFaultHandler,
                  {
                      ks::method<initWithGlobalID>("initWithGlobalID:databaseContext:editingContext:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<globalID>("globalID"),
                      ks::method<databaseContext>("databaseContext"),
                      ks::method<editingContext>("editingContext"),
                      ks::method<descriptionForObject>("descriptionForObject:"),
                      ks::method<completeInitializationOfObject>("completeInitializationOfObject:"),
                      ks::method<classForFault>("classForFault:"),
                      ks::method<isKindOfClassForFault>("isKindOfClass:forFault:"),
                      ks::method<isMemberOfClassForFault>("isMemberOfClass:forFault:"),
                      ks::method<conformsToProtocolForFault>("conformsToProtocol:forFault:"),
                      ks::method<respondsToSelectorForFault>("respondsToSelector:forFault:"),
                      ks::method<methodSignatureForSelectorForFault>("methodSignatureForSelector:forFault:"),
                      ks::method<shouldPerformInvocation>("shouldPerformInvocation:"),
                      ks::method<encodeWithCoder>("encodeWithCoder:"),
                      ks::method<initWithCoder>("initWithCoder:"),
                  },
                  {},
                  {
                      ks::ivar<&H::_gid>("_gid"),
                      ks::ivar<&H::_databaseContext>("_databaseContext"),
                      ks::ivar<&H::_editingContext>("_editingContext"),
                  });

KS_CLASS_DEFINITION(_OVDummyHandler, OVFaultHandler);
KS_REGISTER_CLASS(_OVDummyHandler, {ks::method<dummyCompleteInitialization>("completeInitializationOfObject:")});
