// KSConnection's proxies: the two tables by object number, the root proxy,
// resolving numbers a peer sends, and references given back over the wire.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSWalkData.h"
#include "keelson/os/KSConnectionPrivate.h"
#include "keelson/collections/KSDate.h"
#include "keelson/os/KSDistantObjectPrivate.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/os/KSPort.h"
#include "keelson/os/KSPortCoder.h"
#include "keelson/os/KSProtocolChecker.h"
#include "keelson/text/KSString.h"

namespace {

using ks::sel;
using ks::connection::ProxyTable;

constexpr uint32_t kReleasedProxies = 0x0E2FFEE1;
constexpr uint32_t kWireCount = 0x0E2FFEE2;

ProxyTable*& tableOf(KSConnection* self, uint8_t wire) {
  void** slot = wire == KSDistantObject::kLocal ? &self->localProxies : &self->remoteProxies;
  return *reinterpret_cast<ProxyTable**>(slot);
}

KSDistantObject* find(KSConnection* self, uint8_t wire, uint32_t number) {
  ks::HeldLock held(_KSConnectionHashTableLock);
  ProxyTable* table = tableOf(self, wire);
  if (!table) return nullptr;
  auto it = table->find(number);
  return it == table->end() ? nullptr : it->second;
}

bool isDistant(id object) {
  return object && ks::send<BOOL>(KSDistantObject::class_(), sel<"isAClassOfObject:">(), object);
}

id insertProxy(KSConnection* self, SEL, KSDistantObject* proxy) {
  if (!(ks::connection::flagsOf(self) & KSConnection::kValid)) return nil;
  uint8_t wire = proxy->wire;
  if (wire != KSDistantObject::kLocal && wire != KSDistantObject::kRemote) {
    ks::raise(KSInternalInconsistencyException, "entering bad KSDistantObject: %x %d\n", proxy, int(wire));
  }
  if (proxy->conn != self) {
    ks::raise(KSInternalInconsistencyException, "entering proxy with conn %x to %x\n", proxy->conn, self);
  }
  if (wire == KSDistantObject::kLocal && isDistant(ks::exports::objectFor(proxy->name))) {
    ks::raise(KSInternalInconsistencyException, "entering local proxy with proxy target!");
  }
  {
    ks::HeldLock held(_KSConnectionHashTableLock);
    bool wasServing = ks::connection::serving(self);
    ProxyTable*& table = tableOf(self, wire);
    if (!table) table = new ProxyTable;
    auto [it, added] = table->emplace(proxy->name, proxy);
    if (!added) return it->second;
    if (wire == KSDistantObject::kLocal) ks::connection::servingChanged(self, wasServing);
  }
  if (ks::connection::logging()) {
    ks::log("new %s %s %x for %x on conn %x\n", wire == KSDistantObject::kLocal ? "isLocal" : "isRemote",
            class_getName(proxy->isa), proxy, proxy->name, self);
  }
  return proxy;
}

id getRemote(KSConnection* self, SEL, uint32_t number) { return find(self, KSDistantObject::kRemote, number); }
id getLocal(KSConnection* self, SEL, uint32_t number) { return find(self, KSDistantObject::kLocal, number); }

void removeFrom(KSConnection* self, KSDistantObject* proxy, uint8_t wire) {
  ks::HeldLock held(_KSConnectionHashTableLock);
  bool wasServing = ks::connection::serving(self);
  ProxyTable* table = tableOf(self, wire);
  if (!table) return;
  auto it = table->find(proxy->name);
  if (it == table->end() || it->second != proxy) return;
  table->erase(it);
  if (wire == KSDistantObject::kLocal) ks::connection::servingChanged(self, wasServing);
}

void removeProxy(KSConnection* self, SEL, KSDistantObject* proxy) {
  removeFrom(self, proxy, KSDistantObject::kRemote);
  proxy->wire = KSDistantObject::kInvalid;
}

void removeLocal(KSConnection* self, SEL, KSDistantObject* proxy) {
  removeFrom(self, proxy, KSDistantObject::kLocal);
  proxy->wire = KSDistantObject::kInvalid;
}

// The local proxy for number on this connection. Only this connection's
// own exports count: a peer must not reach what was handed to another.
id proxyWithLocal(KSConnection* self, SEL, uint32_t number) { return find(self, KSDistantObject::kLocal, number); }

id proxyForObject(KSConnection* self, SEL, id object) {
  if (isDistant(object)) {
    auto* proxy = static_cast<KSDistantObject*>(static_cast<obrt_object*>(object));
    if (proxy->conn == self) return proxy;
    if (proxy->conn && proxy->conn->sendPort() == self->sendPort_) {
      return KSDistantObject::class_()->proxyWithTarget_connection(proxy->name, self);
    }
    return nil;
  }
  return KSDistantObject::class_()->proxyWithLocal_connection(object, self);
}

id proxiesOf(KSConnection* self, uint8_t wire, bool objects) {
  KSMutableArray* all = KSMutableArray::class_()->array();
  std::vector<KSDistantObject*> proxies;
  {
    ks::HeldLock held(_KSConnectionHashTableLock);
    if (ProxyTable* table = tableOf(self, wire))
      for (auto& entry : *table) proxies.push_back(entry.second);
  }
  for (KSDistantObject* p : proxies) all->addObject(objects ? p->local : reinterpret_cast<id>(p));
  return all;
}

id remoteObjects(KSConnection* self, SEL) { return proxiesOf(self, KSDistantObject::kRemote, false); }
id localProxies(KSConnection* self, SEL) { return proxiesOf(self, KSDistantObject::kLocal, false); }
id localObjects(KSConnection* self, SEL) { return proxiesOf(self, KSDistantObject::kLocal, true); }

// Wire-count messages handled so far, so a request can wait for the one
// that gives its connection the object it names.
std::mutex wireCountGate;
std::condition_variable wireCountDone;
uint64_t wireCountsHandled = 0;

constexpr auto kWireCountWait = std::chrono::seconds(1);

// A third party's first request names an object the owner learns of from
// a wire-count message that reached the same port before it. With several
// threads on that port another thread may still be handling that message:
// the request waits for it, for a number still exported somewhere, and
// for a bounded time, so a guessed number is refused as before, only later.
KSDistantObject* localArrivingByWireCount(KSConnection* self, uint32_t number) {
  if (!(ks::connection::flagsOf(self) & KSConnection::kMulti) || !ks::exports::objectFor(number)) return nullptr;
  auto deadline = std::chrono::steady_clock::now() + kWireCountWait;
  for (;;) {
    uint64_t seen;
    {
      std::lock_guard<std::mutex> held(wireCountGate);
      seen = wireCountsHandled;
    }
    if (KSDistantObject* local = find(self, KSDistantObject::kLocal, number)) return local;
    std::unique_lock<std::mutex> held(wireCountGate);
    if (!wireCountDone.wait_until(held, deadline, [&] { return wireCountsHandled != seen; })) {
      held.unlock();
      return find(self, KSDistantObject::kLocal, number);
    }
  }
}

// Number 0 is the connection itself behind the root-object protocol;
// otherwise only the root object and what this connection exported.
id objectWithName(KSConnection* self, SEL, uint32_t number) {
  if (number == 0) {
    return KSProtocolChecker::class_()->protocolCheckerWithTarget_protocol(self, ks::connection::rootProtocol());
  }
  if (self->rootObject_ && ks::exports::numberOf(self->rootObject_) == number) return self->rootObject_;
  KSDistantObject* local = find(self, KSDistantObject::kLocal, number);
  if (!local) local = localArrivingByWireCount(self, number);
  return local ? local->local : nil;
}

id description(KSConnection* self, SEL) {
  if (!(ks::connection::flagsOf(self) & KSConnection::kValid)) return ks::format("connection 0x%x is invalid", self);
  // The peer's objects are shown by number: describing them would message
  // every peer object, from inside log lines that run while a message is
  // being handled.
  KSMutableArray* remote = KSMutableArray::class_()->array();
  {
    ks::HeldLock held(_KSConnectionHashTableLock);
    if (ProxyTable* table = tableOf(self, KSDistantObject::kRemote))
      for (auto& entry : *table) remote->addObject(KSNumber::class_()->numberWithUnsignedInt(entry.first));
  }
  auto* local = ks::as<KSArray>(localObjects(self, nullptr));
  return ks::format("(**KSConnection receivePort %@ sendPort %@ refCount %d\n%d remote ids\n%@\n%d local ids\n%@\n**)\n",
                    self->receivePort_, self->sendPort_, int(ks::send<uint32_t>(self, sel<"retainCount">())),
                    int(remote->count()), remote,
                    int(local->count()), local);
}

id rootProxy(KSConnection* self, SEL) {
  auto* proxy = KSDistantObject::class_()->proxyWithTarget_connection(0, self);
  if (!proxy) return nil;
  proxy->setProtocolForProxy(ks::connection::rootProtocol());
  return ks::send<id>(proxy, sel<"rootObject">());
}

id rootProxyForName(Class self, SEL, KSString* name, KSString* host) {
  KSConnection* connection = ks::asClass<KSConnection>(self)->connectionWithRegisteredName_host(name, host);
  return connection ? connection->rootProxy() : nil;
}

void releaseName(KSConnection* self, SEL, uint32_t number, uint32_t count) {
  uint8_t bytes[18];
  uint32_t length = ks::compactInteger(&number, 4, bytes);
  length += ks::compactInteger(&count, 4, bytes + length);
  ks::HeldLock held(_KSConnectionLock);
  if (!self->releasedProxies) self->releasedProxies = KSMutableData::class_()->alloc()->init();
  self->releasedProxies->appendBytes_length(bytes, length);
}

double replyDeadline(KSConnection* self) { return KSDate::class_()->timeIntervalSinceReferenceDate() + self->replyLimit_; }

// Sends a message with only a payload after its kind; what goes wrong is
// not the sender's concern, the references are simply kept longer.
template <class Write>
void sendAdministrative(KSConnection* self, uint32_t kind, Write write) {
  auto* coder = KSConcretePortCoder::class_()->alloc()->initWithConnection_msgid(self, kind);
  if (!coder) return;
  KS_DURING
    coder->encodeValueOfObrtType_at("I", &kind);
    write(coder);
    if (ks::connection::flagsOf(self) & KSConnection::kEncrypt) coder->encryptWithDelegate(self->delegate_);
    coder->sendBeforeTime(replyDeadline(self));
  KS_HANDLER
  KS_ENDHANDLER
  coder->invalidate();
  coder->release();
}

void sendReleasedProxies(KSConnection* self, SEL) {
  KSMutableData* pending;
  {
    ks::HeldLock held(_KSConnectionLock);
    pending = self->releasedProxies;
    self->releasedProxies = nullptr;
  }
  if (!pending) return;
  sendAdministrative(self, kReleasedProxies, [&](KSConcretePortCoder* coder) {
    coder->encodeBytes_length(pending->bytes(), pending->length());
  });
  pending->release();
}

void sendWireCount(KSConnection* self, SEL, uint32_t number, KSPort* port) {
  sendAdministrative(self, kWireCount, [&](KSConcretePortCoder* coder) {
    coder->encodeValueOfObrtType_at("I", &number);
    coder->encodeValueOfObrtType_at("@", &port);
  });
}

void* getReleasedProxies(KSConnection*, SEL, KSConcretePortCoder* coder, uint32_t* length) {
  return coder->decodeBytesWithReturnedLength(length);
}

void handleReleasedProxies(KSConnection* self, SEL, const uint8_t* bytes, uint32_t length) {
  if (!bytes || length == 0) return;
  KSWalkCursor cursor{};
  cursor.position = const_cast<uint8_t*>(bytes);
  cursor.start = cursor.position;
  cursor.end = cursor.position + length;
  while (cursor.position < cursor.end) {
    uint32_t number = 0;
    uint32_t count = 0;
    _KSDecodeCompactInteger(&cursor, &number, 4);
    _KSDecodeCompactInteger(&cursor, &count, 4);
    KSDistantObject* local = find(self, KSDistantObject::kLocal, number);
    if (!local) continue;
    if (ks::connection::logging()) ks::log("piggybacked [0x%x _releaseWireCount:%u]", local, count);
    local->_releaseWireCount(count);
  }
}

void decodeReleasedProxies(KSConnection* self, SEL, KSConcretePortCoder* coder) {
  uint32_t length = 0;
  void* bytes = coder->decodeBytesWithReturnedLength(&length);
  handleReleasedProxies(self, nullptr, static_cast<const uint8_t*>(bytes), length);
}

}  // namespace

namespace ks::connection {

size_t localProxyCount(KSConnection* connection) {
  auto* table = static_cast<ProxyTable*>(connection->localProxies);
  return table ? table->size() : 0;
}

void invalidateProxies(KSConnection* connection) {
  std::vector<KSDistantObject*> all;
  {
    ks::HeldLock held(_KSConnectionHashTableLock);
    for (uint8_t wire : {KSDistantObject::kLocal, KSDistantObject::kRemote})
      if (ProxyTable* table = tableOf(connection, wire))
        for (auto& entry : *table) all.push_back(entry.second);
  }
  for (KSDistantObject* proxy : all) proxy->invalidateProxy();
}

void freeProxyTables(KSConnection* connection) {
  for (uint8_t wire : {KSDistantObject::kLocal, KSDistantObject::kRemote}) {
    ProxyTable*& table = tableOf(connection, wire);
    if (table && !table->empty()) {
      ks::log("XXX connection %x still has %d %s proxies", connection, int(table->size()),
              wire == KSDistantObject::kLocal ? "local" : "remote");
    }
    delete table;
    table = nullptr;
  }
  KSRelease(connection->releasedProxies);
  connection->releasedProxies = nullptr;
}

bool hasReleasedProxies(KSConnection* connection) {
  ks::HeldLock held(_KSConnectionLock);
  return connection->releasedProxies != nullptr;
}

}  // namespace ks::connection

KS_REGISTER_CATEGORY(KSConnection, Proxies,
                     {
                         ks::method<insertProxy>("insertProxy:"),
                         ks::method<getRemote>("getRemote:"),
                         ks::method<getLocal>("getLocal:"),
                         ks::method<removeProxy>("removeProxy:"),
                         ks::method<removeLocal>("removeLocal:"),
                         ks::method<proxyWithLocal>("proxyWithLocal:"),
                         ks::method<proxyForObject>("proxyForObject:"),
                         ks::method<remoteObjects>("remoteObjects"),
                         ks::method<localProxies>("localProxies"),
                         ks::method<localObjects>("localObjects"),
                         ks::method<objectWithName>("_objectWithName:"),
                         ks::method<rootProxy>("rootProxy"),
                         ks::method<description>("description"),
                         ks::method<releaseName>("releaseName:count:"),
                         ks::method<sendReleasedProxies>("sendReleasedProxies"),
                         ks::method<sendWireCount>("sendWireCountForTarget:port:"),
                         ks::method<getReleasedProxies>("getReleasedProxies:length:"),
                         ks::method<handleReleasedProxies>("handleReleasedProxies:length:"),
                         ks::method<decodeReleasedProxies>("decodeReleasedProxies:"),
                     },
                     {ks::method<rootProxyForName>("rootProxyForConnectionWithRegisteredName:host:")});

void ks::connection::wireCountHandled() {
  {
    std::lock_guard<std::mutex> held(wireCountGate);
    wireCountsHandled++;
  }
  wireCountDone.notify_all();
}
