// KSDistantObject: a proxy on one connection. A remote proxy stands for an
// object of the peer and sends every message it does not answer itself as
// a request; a local proxy stands for an object of this process that was
// handed to the peer and keeps it alive while the peer holds references.
// A proxy is named on its connection by an object number: a local
// object's number comes from the process-wide table of exported objects.
//
//   KSDistantObject* root = ks::as<KSDistantObject>(connection->rootProxy());
//   int sum = ks::send<int>(root, ks::sel<"add:to:">(), 2, 3);   // one request
#pragma once

#include "keelson/objects/KSProxy.h"

struct KSConnection;

struct KSDistantObject : KSProxy {
  template <class Self>
  struct Meta : KSProxy::Meta<Self> {
    // The connection's remote proxy for number, or a new one (autoreleased).
    Self* proxyWithTarget_connection(uint32_t number, KSConnection* connection) {
      return ks::send<Self*>(this, ks::sel<"proxyWithTarget:connection:">(), number, connection);
    }
    // The connection's local proxy for object, or a new one (autoreleased).
    Self* proxyWithLocal_connection(id object, KSConnection* connection) {
      return ks::send<Self*>(this, ks::sel<"proxyWithLocal:connection:">(), object, connection);
    }
    void _enableLogging(BOOL on) { ks::send<void>(this, ks::sel<"_enableLogging:">(), on); }
  };
  KS_CLASS_FACE(KSDistantObject)

  enum : uint8_t { kLocal = 0, kRemote = 1, kThirdParty = 2, kInvalid = 3 };

  uint32_t name;    // the object number on the connection
  uint8_t wire;     // kLocal, kRemote or kInvalid
  uint32_t refCount;
  KSConnection* conn;  // retained
  uint32_t wireCount;
  void* _knownSelectors;  // selector to retained signature; see KSDistantObject.cpp
  id local;               // a local proxy's object, retained

  KSConnection* connectionForProxy() { return ks::send<KSConnection*>(this, ks::sel<"connectionForProxy">()); }
  void setProtocolForProxy(Protocol* protocol) {
    ks::send<void>(this, ks::sel<"setProtocolForProxy:">(), protocol);
  }
  void retainWireCount() { ks::send<void>(this, ks::sel<"retainWireCount">()); }
  void _releaseWireCount(uint32_t count) { ks::send<void>(this, ks::sel<"_releaseWireCount:">(), count); }
  void _anticipateRelease() { ks::send<void>(this, ks::sel<"_anticipateRelease">()); }
  void invalidateProxy() { ks::send<void>(this, ks::sel<"invalidateProxy">()); }
};

// The proxy a KSMutableString passed by reference arrives as: it fetches
// characters and bytes in one request each.
struct KSMutableStringProxy : KSDistantObject {
  KS_CLASS_FACE(KSMutableStringProxy)
};

// The process-wide numbers of exported objects. A number is never 0 and
// is not handed out again while a local proxy still uses it.
namespace ks::exports {

// The object's number, made on first use; each call counts one use.
uint32_t retainNumber(id object);
// Gives one use back; the number is forgotten at the last.
void releaseNumber(uint32_t number);
// The object with the number, or nil.
id objectFor(uint32_t number);
// The number the object has now, or 0.
uint32_t numberOf(id object);

}  // namespace ks::exports
