// KSDistantObject: messages that become requests to the peer, the method
// signatures they are sent with, and the few root messages a proxy sends
// on to the peer's object as invocations of its own.
#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSInvocation.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSMethodSignature.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSConnection.h"
#include "keelson/os/KSConnectionPrivate.h"
#include "keelson/os/KSDistantObjectPrivate.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/text/KSString.h"

namespace {

using ks::sel;

void forwardInvocation(KSDistantObject* self, SEL, KSInvocation* invocation) {
  switch (self->wire) {
    case KSDistantObject::kRemote: break;
    case KSDistantObject::kInvalid: ks::raise(KSObjectInaccessibleException, "KSDistantObject is invalid");
    case KSDistantObject::kLocal: ks::raise(KSInternalInconsistencyException, "messaging a local proxy");
    default: ks::raise(KSInternalInconsistencyException, "messaging garbage!");
  }
  KSConnection* connection = self->conn;
  if (!invocation->methodSignature()->isOneway()) {
    KSRunLoop* current = KSRunLoop::class_()->currentRunLoop();
    if (!connection->hasRunLoop(current)) {
      if (!connection->multipleThreadsEnabled()) {
        ks::raise(KSObjectInaccessibleException, "KSDistantObject accessed attempted from another thread");
      }
      connection->addRunLoop(current);
    }
  }
  connection->sendInvocation_target(invocation, self->name);
}

id methodSignatureForSelector(KSDistantObject* self, SEL, SEL selector) {
  if (KSMethodSignature* fixed = ks::connection::fixedSignature(selector)) return fixed;
  if (KSMethodSignature* known = ks::distant::knownSignature(self, selector)) return known;
  obrt_method_description* description = nullptr;
  switch (self->wire) {
    case KSDistantObject::kRemote:
      description = ks::send<obrt_method_description*>(self, sel<"methodDescriptionForSelector:">(), selector);
      break;
    case KSDistantObject::kLocal:
      description = ks::send<obrt_method_description*>(self->local, sel<"methodDescriptionForSelector:">(), selector);
      break;
    case KSDistantObject::kInvalid: ks::raise(KSObjectInaccessibleException, "KSDistantObject is invalid");
    default: ks::raise(KSInternalInconsistencyException, "methodSignature for bad wire type: %d", int(self->wire));
  }
  if (!description || !description->types) return nil;
  KSMethodSignature* signature = KSMethodSignature::class_()->signatureWithObrtTypes(description->types);
  ks::distant::rememberSignature(self, selector, signature);
  return signature;
}

void enterProtocol(KSDistantObject* self, Protocol* protocol) {
  if (obrt_method_description_list* methods = protocol->instance_methods) {
    for (int i = 0; i < methods->count; i++) {
      ks::distant::rememberSignature(self, methods->list[i].name,
                                     KSMethodSignature::class_()->signatureWithObrtTypes(methods->list[i].types));
    }
  }
  for (obrt_protocol_list* l = protocol->protocol_list; l; l = l->next)
    for (int i = 0; i < l->count; i++) enterProtocol(self, l->list[i]);
}

void setProtocolForProxy(KSDistantObject* self, SEL, Protocol* protocol) {
  if (protocol) enterProtocol(self, protocol);
}

BOOL conformsToProtocol(KSDistantObject* self, SEL cmd, Protocol* protocol) {
  if (self->wire != KSDistantObject::kRemote) {
    ks::raise(KSInternalInconsistencyException, "%s sent to invalid KSDistantObject", sel_getName(cmd));
  }
  return ks::send<BOOL>(self, sel<"_conformsToProtocolNamed:">(), protocol ? protocol->protocol_name : "");
}

BOOL isEqual(KSDistantObject* self, SEL cmd, id other) {
  if (other == self) return YES;
  return ks::distant::sendOn<BOOL>(self, KSObject::class_(), cmd, other);
}

uint32_t hash(KSDistantObject* self, SEL cmd) { return ks::distant::sendOn<uint32_t>(self, KSObject::class_(), cmd); }
id description(KSDistantObject* self, SEL cmd) { return ks::distant::sendOn<id>(self, KSObject::class_(), cmd); }

// The peer autoreleased the copy for its reply; the caller owns a copy.
id copy(KSDistantObject* self, SEL cmd) { return KSRetain(ks::distant::sendOn<id>(self, KSObject::class_(), cmd)); }
id copyWithZone(KSDistantObject* self, SEL cmd, KSZone* zone) {
  return KSRetain(ks::distant::sendOn<id>(self, KSArray::class_(), cmd, zone));
}

id replacementObjectForPortCoder(id self, SEL, id) { return self; }
Class classForPortCoder(id self, SEL) { return self->isa; }
id awakeAfterUsingCoder(id self, SEL, id) { return self; }
Class classForArchiver(id, SEL) { ks::raise(KSInvalidArgumentException, "KSDistantObject asked to archive"); }

}  // namespace

KS_REGISTER_CATEGORY(KSDistantObject, Forwarding,
                     {
                         ks::method<forwardInvocation>("forwardInvocation:"),
                         ks::method<methodSignatureForSelector>("methodSignatureForSelector:"),
                         ks::method<setProtocolForProxy>("setProtocolForProxy:"),
                         ks::method<conformsToProtocol>("conformsToProtocol:"),
                         ks::method<isEqual>("isEqual:"),
                         ks::method<hash>("hash"),
                         ks::method<description>("description"),
                         ks::method<copy>("copy"),
                         ks::method<copy>("mutableCopy"),
                         ks::method<copyWithZone>("copyWithZone:"),
                         ks::method<copyWithZone>("mutableCopyWithZone:"),
                         ks::method<replacementObjectForPortCoder>("replacementObjectForPortCoder:"),
                         ks::method<classForPortCoder>("classForPortCoder"),
                         ks::method<awakeAfterUsingCoder>("awakeAfterUsingCoder:"),
                         ks::method<classForArchiver>("classForArchiver"),
                     });
