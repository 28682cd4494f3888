// KSProtocolChecker: a proxy that passes on to its target only the
// messages of one protocol, and is always exported by reference. A
// server exports a narrow interface by vending a checker instead of the
// object itself.
//
//   id vended = KSProtocolChecker::class_()->protocolCheckerWithTarget_protocol(service, serviceProtocol);
//   connection->setRootObject(vended);
#pragma once

#include "keelson/objects/KSProxy.h"

struct KSProtocolChecker : KSProxy {
  template <class Self>
  struct Meta : KSProxy::Meta<Self> {
    Self* protocolCheckerWithTarget_protocol(id target, Protocol* protocol) {
      return ks::send<Self*>(this, ks::sel<"protocolCheckerWithTarget:protocol:">(), target, protocol);
    }
  };
  KS_CLASS_FACE(KSProtocolChecker)

  id target() { return ks::send<id>(this, ks::sel<"target">()); }
  Protocol* protocol() { return ks::send<Protocol*>(this, ks::sel<"protocol">()); }
};

struct KSConcreteProtocolChecker : KSProtocolChecker {
  KS_CLASS_FACE(KSConcreteProtocolChecker)

  id _target;            // retained
  Protocol* _protocol;   // not retained
};
