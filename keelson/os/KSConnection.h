// KSConnection: links a receive port of this process with a send port of
// another. A process holds at most one connection per pair of port objects,
// kept in a process-wide table; a connection made for a new peer on a
// server's own port inherits the server connection's configuration.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSConcretePortCoder;
struct KSDate;
struct KSDistantObject;
struct KSInvocation;
struct KSMutableData;
struct KSDistributedObjectsStatistics;
struct KSMutableArray;
struct KSPort;
struct KSRunLoop;
struct KSString;

extern "C" {
extern KSString* const KSConnectionDidInitializeNotification;
extern KSString* const KSConnectionDidDieNotification;
extern KSString* const KSFailedAuthenticationException;
}

struct KSConnection : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // The existing connection for the pair, or a new one (autoreleased).
    Self* connectionWithReceivePort_sendPort(KSPort* receivePort, KSPort* sendPort) {
      return ks::send<Self*>(this, ks::sel<"connectionWithReceivePort:sendPort:">(), receivePort, sendPort);
    }
    // The calling thread's own connection, made on first use.
    Self* defaultConnection() { return ks::send<Self*>(this, ks::sel<"defaultConnection">()); }
    // The connection from the default connection's receive port to the port
    // registered under name; nil when the name is not found.
    Self* connectionWithRegisteredName_host(KSString* name, KSString* host) {
      return ks::send<Self*>(this, ks::sel<"connectionWithRegisteredName:host:">(), name, host);
    }
    // The root proxy of the connection to the port registered under name.
    id rootProxyForConnectionWithRegisteredName_host(KSString* name, KSString* host) {
      return ks::send<id>(this, ks::sel<"rootProxyForConnectionWithRegisteredName:host:">(), name, host);
    }
    // YES counts connection logging up, NO down; on while the count is not 0.
    void _enableLogging(BOOL on) { ks::send<void>(this, ks::sel<"_enableLogging:">(), on); }
    // The current thread's conversation, or nil.
    id currentConversation() { return ks::send<id>(this, ks::sel<"currentConversation">()); }
    // Runs the current thread's queued requests.
    void doQueuedWork() { ks::send<void>(this, ks::sel<"doQueuedWork">()); }
    KSArray* allConnections() { return ks::send<KSArray*>(this, ks::sel<"allConnections">()); }
    uint32_t connectionsCount() { return ks::send<uint32_t>(this, ks::sel<"connectionsCount">()); }
    // The summed counters of every live connection; nil when there is none.
    KSDistributedObjectsStatistics* statistics() {
      return ks::send<KSDistributedObjectsStatistics*>(this, ks::sel<"statistics">());
    }
  };
  KS_CLASS_FACE(KSConnection)

  // The flag bits, in their order.
  enum : uint16_t {
    kValid = 1 << 0,
    kDead = 1 << 1,
    kQueueing = 1 << 2,
    kAuthGen = 1 << 3,
    kAuthCheck = 1 << 4,
    kEncrypt = 1 << 5,
    kDecrypt = 1 << 6,
    kDoRequest = 1 << 7,
    kMulti = 1 << 8,
  };

  KSPort* receivePort_;
  KSPort* sendPort_;
  id delegate_;
  uint16_t flags;
  uint16_t refCount;
  KSMutableArray* runLoops;
  double requestLimit_;
  double replyLimit_;
  KSMutableArray* requestModes_;
  id rootObject_;
  KSString* registerName_;
  KSDistributedObjectsStatistics* statistics_;
  // Class name to the version a peer sent with it; made on first use.
  void* classInfoImported;
  // Object number to proxy, not retained; see KSConnection+Proxies.cpp.
  void* localProxies;
  void* remoteProxies;
  // Pairs of object number and count to give back to the peer.
  KSMutableData* releasedProxies;

  KSConnection* initWithReceivePort_sendPort(KSPort* receivePort, KSPort* sendPort) {
    return ks::send<KSConnection*>(this, ks::sel<"initWithReceivePort:sendPort:">(), receivePort, sendPort);
  }
  KSPort* receivePort() { return ks::send<KSPort*>(this, ks::sel<"receivePort">()); }
  KSPort* sendPort() { return ks::send<KSPort*>(this, ks::sel<"sendPort">()); }
  BOOL isValid() { return ks::send<BOOL>(this, ks::sel<"isValid">()); }
  void invalidate() { ks::send<void>(this, ks::sel<"invalidate">()); }

  id rootObject() { return ks::send<id>(this, ks::sel<"rootObject">()); }
  void setRootObject(id object) { ks::send<void>(this, ks::sel<"setRootObject:">(), object); }
  // Checks the held name out and, for a name, registers the receive port
  // under it; YES when a name is held afterwards, and for nil.
  BOOL registerName(KSString* name) { return ks::send<BOOL>(this, ks::sel<"registerName:">(), name); }

  id delegate() { return ks::send<id>(this, ks::sel<"delegate">()); }
  void setDelegate(id delegate) { ks::send<void>(this, ks::sel<"setDelegate:">(), delegate); }

  void addClassNamed_version(KSString* name, uint32_t version) {
    ks::send<void>(this, ks::sel<"addClassNamed:version:">(), name, version);
  }
  uint32_t versionForClassNamed(KSString* name) {
    return ks::send<uint32_t>(this, ks::sel<"versionForClassNamed:">(), name);
  }

  void addRunLoop(KSRunLoop* runLoop) { ks::send<void>(this, ks::sel<"addRunLoop:">(), runLoop); }
  void removeRunLoop(KSRunLoop* runLoop) { ks::send<void>(this, ks::sel<"removeRunLoop:">(), runLoop); }
  BOOL hasRunLoop(KSRunLoop* runLoop) { return ks::send<BOOL>(this, ks::sel<"hasRunLoop:">(), runLoop); }
  void addRequestMode(KSString* mode) { ks::send<void>(this, ks::sel<"addRequestMode:">(), mode); }
  void removeRequestMode(KSString* mode) { ks::send<void>(this, ks::sel<"removeRequestMode:">(), mode); }
  void removeAllRequestModes() { ks::send<void>(this, ks::sel<"removeAllRequestModes">()); }
  KSArray* requestModes() { return ks::send<KSArray*>(this, ks::sel<"requestModes">()); }
  void enableMultipleThreads() { ks::send<void>(this, ks::sel<"enableMultipleThreads">()); }
  BOOL multipleThreadsEnabled() { return ks::send<BOOL>(this, ks::sel<"multipleThreadsEnabled">()); }

  double requestTimeout() { return ks::send<double>(this, ks::sel<"requestTimeout">()); }
  void setRequestTimeout(double seconds) { ks::send<void>(this, ks::sel<"setRequestTimeout:">(), seconds); }
  double replyTimeout() { return ks::send<double>(this, ks::sel<"replyTimeout">()); }
  void setReplyTimeout(double seconds) { ks::send<void>(this, ks::sel<"setReplyTimeout:">(), seconds); }
  KSDate* requestLimit() { return ks::send<KSDate*>(this, ks::sel<"requestLimit">()); }

  BOOL independentConversationQueueing() {
    return ks::send<BOOL>(this, ks::sel<"independentConversationQueueing">());
  }
  void setIndependentConversationQueueing(BOOL on) {
    ks::send<void>(this, ks::sel<"setIndependentConversationQueueing:">(), on);
  }
  KSDistributedObjectsStatistics* statistics() {
    return ks::send<KSDistributedObjectsStatistics*>(this, ks::sel<"statistics">());
  }

  // ---- Proxies (KSConnection+Proxies.cpp).
  // The peer's root object, through a proxy for object number 0.
  id rootProxy() { return ks::send<id>(this, ks::sel<"rootProxy">()); }
  // The object a number received from the peer names, or nil.
  id _objectWithName(uint32_t number) { return ks::send<id>(this, ks::sel<"_objectWithName:">(), number); }
  KSDistantObject* getRemote(uint32_t number) {
    return ks::send<KSDistantObject*>(this, ks::sel<"getRemote:">(), number);
  }
  KSDistantObject* getLocal(uint32_t number) {
    return ks::send<KSDistantObject*>(this, ks::sel<"getLocal:">(), number);
  }
  KSArray* remoteObjects() { return ks::send<KSArray*>(this, ks::sel<"remoteObjects">()); }
  KSArray* localProxies_() { return ks::send<KSArray*>(this, ks::sel<"localProxies">()); }
  KSArray* localObjects() { return ks::send<KSArray*>(this, ks::sel<"localObjects">()); }
  void releaseName_count(uint32_t number, uint32_t count) {
    ks::send<void>(this, ks::sel<"releaseName:count:">(), number, count);
  }
  void sendReleasedProxies() { ks::send<void>(this, ks::sel<"sendReleasedProxies">()); }
  void sendWireCountForTarget_port(uint32_t number, KSPort* port) {
    ks::send<void>(this, ks::sel<"sendWireCountForTarget:port:">(), number, port);
  }

  // ---- Requests and replies (KSConnection+Requests.cpp).
  // Sends the invocation to the peer's object number; unless one-way,
  // waits for the reply and applies it, raising the peer's exception.
  void sendInvocation_target(KSInvocation* invocation, uint32_t number) {
    ks::send<void>(this, ks::sel<"sendInvocation:target:">(), invocation, number);
  }
  void handlePortCoder(KSConcretePortCoder* coder) { ks::send<void>(this, ks::sel<"handlePortCoder:">(), coder); }
  // The exception the invocation raised, or nil.
  id dispatchInvocation(KSInvocation* invocation) {
    return ks::send<id>(this, ks::sel<"dispatchInvocation:">(), invocation);
  }
  void returnResult_exception_sequence_imports(KSInvocation* invocation, id exception, uint32_t sequence,
                                               KSArray* imports) {
    ks::send<void>(this, ks::sel<"returnResult:exception:sequence:imports:">(), invocation, exception, sequence,
                   imports);
  }
};
