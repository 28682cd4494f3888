// KSDistantObject on the wire: the proxy reference, by which a receiver
// finds or makes the proxy for an object of the sender, its own object
// again, or an object of a third process.
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/os/KSConnection.h"
#include "keelson/os/KSDistantObjectPrivate.h"
#include "keelson/os/KSPort.h"
#include "keelson/os/KSPortCoder.h"

namespace {

using ks::sel;

KSConnection* connectionOf(KSCoder* coder, SEL cmd) {
  auto* connection = ks::send<KSConnection*>(coder, sel<"connection">());
  if (!connection) ks::raise(KSInternalInconsistencyException, "%s broken invariant", sel_getName(cmd));
  return connection;
}

void encodeWithCoder(KSDistantObject* self, SEL cmd, KSCoder* coder) {
  KSConnection* c = connectionOf(coder, cmd);
  int32_t number = static_cast<int32_t>(self->name);
  int32_t kind;
  KSPort* port = nullptr;
  switch (self->wire) {
    case KSDistantObject::kRemote:
      if (self->conn == c) {
        kind = 1;
      } else {
        // The owner is told that a reference goes to c's peer.
        kind = 2;
        port = self->conn->sendPort();
        KSAutorelease(ks::send<id>(self, sel<"retain">()));
        self->conn->sendWireCountForTarget_port(self->name, c->sendPort());
      }
      break;
    case KSDistantObject::kLocal:
      if (self->conn == c) {
        kind = 0;
        self->retainWireCount();
      } else {
        kind = 2;
        port = self->conn->receivePort();
        KSConnection* toPeer = KSConnection::class_()->connectionWithReceivePort_sendPort(port, c->sendPort());
        auto* local = ks::send<KSDistantObject*>(self->isa, sel<"proxyWithLocal:connection:">(), self->local, toPeer);
        if (local) local->retainWireCount();
      }
      break;
    default:
      ks::raise(KSInternalInconsistencyException, "%s invalid Proxy %x, wire %d", sel_getName(cmd), self,
                int(self->wire));
  }
  coder->encodeValueOfObrtType_at("i", &number);
  coder->encodeValueOfObrtType_at("i", &kind);
  if (kind == 2) coder->encodeValueOfObrtType_at("@", &port);
}

id newDistantObjectWithCoder(Class self, SEL cmd, KSCoder* coder) {
  KSConnection* c = connectionOf(coder, cmd);
  int32_t number = 0;
  int32_t kind = 0;
  coder->decodeValueOfObrtType_at("i", &number);
  coder->decodeValueOfObrtType_at("i", &kind);
  uint32_t name = static_cast<uint32_t>(number);
  switch (kind) {
    case 1: {
      id object = c->_objectWithName(name);
      if (!object && ks::distant::logging()) ks::log("initWithCoder: %x not given away", name);
      return KSRetain(object);
    }
    case 0: {
      auto* proxy = ks::send<KSDistantObject*>(c, sel<"getRemote:">(), name);
      if (proxy) {
        ks::send<id>(proxy, sel<"retain">());
      } else {
        proxy = ks::send<KSDistantObject*>(ks::send<id>(self, sel<"allocWithZone:">(), coder->objectZone()),
                                           sel<"initWithTarget:connection:">(), name, c);
        if (!proxy) return nil;
      }
      proxy->retainWireCount();
      ks::send<void>(coder, sel<"importObject:">(), proxy);
      return proxy;
    }
    case 2: {
      KSPort* port = nullptr;
      coder->decodeValueOfObrtType_at("@", &port);
      if (!port) ks::raise(KSInternalInconsistencyException, "%s broken invariant", sel_getName(cmd));
      struct Release {
        KSPort* port;
        ~Release() { KSRelease(port); }
      } done{port};
      auto* third = ks::send<KSConnection*>(c->isa, sel<"connectionWithReceivePort:sendPort:">(), c->receivePort(), port);
      auto* proxy = ks::send<KSDistantObject*>(self, sel<"proxyWithTarget:connection:">(), name, third);
      if (!proxy) return nil;
      ks::send<id>(proxy, sel<"retain">());
      proxy->retainWireCount();
      return proxy;
    }
    default: ks::raise(KSInternalInconsistencyException, "%s bad wire type: %x!", sel_getName(cmd), kind);
  }
}

}  // namespace

KS_REGISTER_CATEGORY(KSDistantObject, Coding, {ks::method<encodeWithCoder>("encodeWithCoder:")},
                     {ks::method<newDistantObjectWithCoder>("newDistantObjectWithCoder:")});
