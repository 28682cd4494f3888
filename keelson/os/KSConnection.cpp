// KSConnection: the process-wide table, making and finding connections,
// reference counting, invalidation and the connection's plain properties.
// Run loops and request modes are in KSConnection+RunLoops.cpp.
#include "keelson/os/KSConnection.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSMethodSignature.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSConnectionPrivate.h"
#include "keelson/os/KSDistributedObjectsStatistics.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/KSPort.h"
#include "keelson/os/KSPortNameServer.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/os/KSThread.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

KS_DEFINE_CONSTANT_STRING(KSConnectionDidInitializeNotification);
KS_DEFINE_CONSTANT_STRING(KSConnectionDidDieNotification);

namespace {

using PortPair = std::pair<KSPort*, KSPort*>;

struct PairHash {
  size_t operator()(const PortPair& p) const {
    return reinterpret_cast<uintptr_t>(p.first) + reinterpret_cast<uintptr_t>(p.second);
  }
};

// A connection is entered before it is set up, so that no second one is
// made for its pair meanwhile; until made, only its maker may use it.
struct Entry {
  KSConnection* connection;
  std::thread::id maker;
  bool made;
};

// Every live connection by its two port objects; not retained. Guarded by
// _KSConnectionTableLock.
std::unordered_map<PortPair, Entry, PairHash>* conn_table;

// Counts entries made or withdrawn, for threads waiting for one.
std::mutex madeGate;
std::condition_variable madeChanged;
uint64_t madeCount = 0;

void announceMade() {
  {
    std::lock_guard<std::mutex> held(madeGate);
    madeCount++;
  }
  madeChanged.notify_all();
}

bool usable(const Entry& entry) { return entry.made || entry.maker == std::this_thread::get_id(); }

int loggingCount = 0;
bool loggingSwitch = false;

constexpr double kNoLimit = 4294967295.0;

ks::connection::ClassVersions* versions(KSConnection* self) {
  return static_cast<ks::connection::ClassVersions*>(self->classInfoImported);
}

BOOL answers(id object, SEL selector) { return ks::send<BOOL>(object, ks::sel<"respondsToSelector:">(), selector); }

KSNotificationCenter* center() { return KSNotificationCenter::class_()->defaultCenter(); }

// The signatures every proxy answers without asking its peer.
KSMethodSignature* describeSignature;
KSMethodSignature* releaseSignature;

KSMethodSignature* rootSignature(SEL selector) {
  obrt_method_description* description = _KSMethodDescriptionForSelector(KSObject::class_(), selector);
  return KSRetain(KSMethodSignature::class_()->signatureWithObrtTypes(description->types));
}

void initialize(Class, SEL) {
  if (conn_table) return;
  conn_table = new std::unordered_map<PortPair, Entry, PairHash>;
  describeSignature = rootSignature(ks::sel<"methodDescriptionForSelector:">());
  releaseSignature = rootSignature(ks::sel<"release">());
}

// What the table holds for the pair; a connection another thread is still
// making counts as busy. Called with the table lock held.
enum class Found { none, usable, busy };

Found lookUp(KSPort* receivePort, KSPort* sendPort, KSConnection** connection) {
  *connection = nullptr;
  auto it = conn_table->find({receivePort, sendPort});
  if (it == conn_table->end()) return Found::none;
  if (!usable(it->second)) return Found::busy;
  *connection = it->second.connection;
  return Found::usable;
}

// Taken with the table lock held, before letting it go to wait.
uint64_t madeSoFar() {
  std::lock_guard<std::mutex> held(madeGate);
  return madeCount;
}

// Waits for another thread to finish or withdraw a connection it makes.
void awaitMade(uint64_t seen) {
  std::unique_lock<std::mutex> held(madeGate);
  madeChanged.wait(held, [&] { return madeCount != seen; });
}

id connectionWithReceivePort(Class self, SEL, KSPort* receivePort, KSPort* sendPort) {
  for (;;) {
    uint64_t seen;
    {
      ks::HeldLock held(_KSConnectionTableLock);
      KSConnection* found;
      Found state = lookUp(receivePort, sendPort ? sendPort : receivePort, &found);
      if (state == Found::usable) return found;
      if (state == Found::none) break;
      seen = madeSoFar();
    }
    awaitMade(seen);
  }
  return KSAutorelease(ks::asClass<KSConnection>(self)->alloc()->initWithReceivePort_sendPort(receivePort, sendPort));
}

void takeParentConfiguration(KSConnection* self, KSConnection* parent) {
  if (parent->rootObject_) self->setRootObject(parent->rootObject_);
  if (parent->delegate_) self->setDelegate(parent->delegate_);
  {
    ks::HeldLock held(_KSConnectionModesLock);
    self->requestModes_->addObjectsFromArray(parent->requestModes_);
    uint32_t n = parent->runLoops ? parent->runLoops->count() : 0;
    for (uint32_t i = 0; i < n; i++) self->addRunLoop(ks::as<KSRunLoop>(parent->runLoops->objectAtIndex(i)));
  }
  self->requestLimit_ = parent->requestLimit_;
  self->replyLimit_ = parent->replyLimit_;
  uint16_t inherited = ks::connection::flagsOf(parent);
  ks::connection::setFlags(self, KSConnection::kQueueing, inherited & KSConnection::kQueueing);
  ks::connection::setFlags(self, KSConnection::kMulti, inherited & KSConnection::kMulti);
}

// The delegate's say on a new connection; one that answers neither question accepts.
BOOL delegateAccepts(KSConnection* self, KSConnection* parent) {
  id delegate = self->delegate_;
  if (!delegate) return YES;
  if (answers(delegate, ks::sel<"connection:shouldMakeNewConnection:">())) {
    return ks::send<BOOL>(delegate, ks::sel<"connection:shouldMakeNewConnection:">(), parent, self);
  }
  if (answers(delegate, ks::sel<"makeNewConnection:sender:">())) {
    return ks::send<BOOL>(delegate, ks::sel<"makeNewConnection:sender:">(), self, parent);
  }
  return YES;
}

void leaveTable(KSConnection* self) {
  bool unmade = false;
  {
    ks::HeldLock held(_KSConnectionTableLock);
    auto it = conn_table->find({self->receivePort_, self->sendPort_});
    if (it == conn_table->end() || it->second.connection != self) return;
    unmade = !it->second.made;
    conn_table->erase(it);
  }
  if (unmade) announceMade();
}

// From here on every thread may use the connection.
void markMade(KSConnection* self) {
  {
    ks::HeldLock held(_KSConnectionTableLock);
    auto it = conn_table->find({self->receivePort_, self->sendPort_});
    if (it == conn_table->end() || it->second.connection != self || it->second.made) return;
    it->second.made = true;
  }
  announceMade();
}

// A delegate or parent that raises while the connection is being made
// must not leave other threads waiting for it.
struct MadeAtLatest {
  KSConnection* connection;
  void now() {
    if (connection) markMade(connection);
    connection = nullptr;
  }
  ~MadeAtLatest() { now(); }
};

id initWithReceivePort(KSConnection* self, SEL, KSPort* receivePort, KSPort* sendPort) {
  if (!receivePort) {
    KSDeallocateObject(self);
    return nil;
  }
  if (!sendPort) sendPort = receivePort;
  KSConnection* parent = nullptr;
  for (;;) {
    uint64_t seen;
    {
      ks::HeldLock held(_KSConnectionTableLock);
      KSConnection* existing;
      Found pair = lookUp(receivePort, sendPort, &existing);
      if (pair == Found::usable) {
        held.unlock();
        KSDeallocateObject(self);
        return existing->retain();
      }
      // The new connection copies its parent's settings: it waits for a
      // parent still being made too.
      Found server = pair == Found::none ? lookUp(receivePort, receivePort, &parent) : Found::busy;
      if (server != Found::busy) {
        if (parent == nullptr || parent->sendPort_ != receivePort) parent = nullptr;
        self->receivePort_ = receivePort->retain();
        self->sendPort_ = sendPort->retain();
        self->statistics_ = ks::as<KSDistributedObjectsStatistics>(
            KSAllocateObject(KSDistributedObjectsStatistics::class_(), 0, nullptr));
        self->requestModes_ = KSMutableArray::class_()->alloc()->init();
        self->flags = KSConnection::kValid;
        (*conn_table)[{receivePort, sendPort}] = Entry{self, std::this_thread::get_id(), false};
        break;
      }
      seen = madeSoFar();
    }
    awaitMade(seen);
  }
  MadeAtLatest made{self};
  center()->addObserver_selector_name_object(self, ks::sel<"portalDied:">(), KSPortDidBecomeInvalidNotification,
                                             receivePort);
  if (sendPort != receivePort) {
    center()->addObserver_selector_name_object(self, ks::sel<"portalDied:">(), KSPortDidBecomeInvalidNotification,
                                               sendPort);
  }
  if (parent) {
    takeParentConfiguration(self, parent);
  } else {
    self->requestModes_->addObject(KSDefaultRunLoopMode);
    self->addRunLoop(KSRunLoop::class_()->currentRunLoop());
    self->requestLimit_ = kNoLimit;
    self->replyLimit_ = kNoLimit;
  }
  if (!delegateAccepts(self, parent)) {
    made.connection = nullptr;
    leaveTable(self);
    self->release();
    return nil;
  }
  made.now();
  center()->postNotificationName_object(KSConnectionDidInitializeNotification, self);
  if (!(ks::connection::flagsOf(self) & KSConnection::kValid)) {
    self->release();
    return nil;
  }
  return self;
}

id init(KSConnection* self, SEL) { return self->initWithReceivePort_sendPort(KSPort::class_()->port(), nil); }

id defaultConnection(Class self, SEL) {
  KSMutableDictionary* perThread = KSThread::class_()->currentThread()->threadDictionary();
  KSString* key = ks::str<"KSPerThreadConnection">();
  id found = perThread->objectForKey(key);
  if (found) return found;
  KSConnection* made = ks::asClass<KSConnection>(self)->alloc()->initWithReceivePort_sendPort(KSPort::class_()->port(), nil);
  perThread->setObject_forKey(made, key);
  return KSAutorelease(made);
}

id connectionWithRegisteredName(Class self, SEL, KSString* name, KSString* host) {
  KSPort* port = KSPortNameServer::class_()->defaultPortNameServer()->portForName_onHost(name, host);
  if (!port) return nil;
  KSPort* receive = ks::asClass<KSConnection>(self)->defaultConnection()->receivePort();
  return ks::asClass<KSConnection>(self)->connectionWithReceivePort_sendPort(receive, port);
}

id allConnections(Class, SEL) {
  KSMutableArray* all = KSMutableArray::class_()->array();
  ks::HeldLock held(_KSConnectionTableLock);
  for (auto& entry : *conn_table)
    if (usable(entry.second)) all->addObject(entry.second.connection);
  return all;
}

uint32_t connectionsCount(Class, SEL) {
  ks::HeldLock held(_KSConnectionTableLock);
  return static_cast<uint32_t>(conn_table->size());
}

id classStatistics(Class, SEL) {
  ks::HeldLock held(_KSConnectionTableLock);
  if (conn_table->empty()) return nil;
  auto* sum = ks::as<KSDistributedObjectsStatistics>(
      KSAllocateObject(KSDistributedObjectsStatistics::class_(), 0, nullptr));
  for (auto& entry : *conn_table) sum->addStatistics(entry.second.connection->statistics_);
  return KSAutorelease(sum);
}

id retain(KSConnection* self, SEL) {
  ks::HeldLock held(_KSConnectionLock);
  self->refCount++;
  return self;
}

// Read under the lock too: a log line may describe a connection while
// another thread releases it.
uint32_t retainCount(KSConnection* self, SEL) {
  ks::HeldLock held(_KSConnectionLock);
  return self->refCount + 1u;
}

void release(KSConnection* self, SEL) {
  ks::HeldLock held(_KSConnectionLock);
  if (self->refCount != 0) {
    self->refCount--;
    return;
  }
  if (ks::connection::flagsOf(self) & KSConnection::kDead) {
    held.unlock();
    ks::send<void>(self, ks::sel<"dealloc">());
    return;
  }
  ks::connection::setFlags(self, KSConnection::kDead, true);
  held.unlock();
  leaveTable(self);
  if ((ks::connection::flagsOf(self) & KSConnection::kValid) && ks::connection::hasReleasedProxies(self)) self->sendReleasedProxies();
  self->invalidate();
  // References that invalidation handed out (an autoreleased copy, say) are
  // now the connection's only ones: the last of them deallocates it.
  ks::HeldLock again(_KSConnectionLock);
  if (self->refCount != 0) {
    self->refCount--;
    return;
  }
  again.unlock();
  ks::send<void>(self, ks::sel<"dealloc">());
}

BOOL registerName(KSConnection* self, SEL, KSString* name) {
  KSPortNameServer* names = KSPortNameServer::class_()->defaultPortNameServer();
  if (self->registerName_) {
    names->removePortForName(self->registerName_);
    KSRelease(self->registerName_);
    self->registerName_ = nil;
  }
  if (!name) return YES;
  if (!names->registerPort_forName(self->receivePort_, name)) return NO;
  self->registerName_ = ks::as<KSString>(name->copy());
  return YES;
}

void dealloc(KSConnection* self, SEL _cmd) {
  center()->removeObserver(self);
  leaveTable(self);
  ks::connection::freeProxyTables(self);
  if (self->registerName_) self->registerName(nil);
  KSRelease(self->registerName_);
  KSRelease(self->receivePort_);
  KSRelease(self->sendPort_);
  KSRelease(self->rootObject_);
  KSRelease(self->requestModes_);
  KSRelease(self->runLoops);
  KSRelease(self->statistics_);
  delete versions(self);
  ks::sendSuper<void>(&KSConnection::_obrt_class, self, _cmd);
}

void invalidate(KSConnection* self, SEL) {
  {
    ks::HeldLock held(_KSConnectionLock);
    if (!(ks::connection::flagsOf(self) & KSConnection::kValid)) return;
    ks::connection::setFlags(self, KSConnection::kValid, false);
  }
  {
    ks::HeldLock held(_KSConnectionModesLock);
    while (self->runLoops && self->runLoops->count() != 0) {
      self->removeRunLoop(ks::as<KSRunLoop>(self->runLoops->lastObject()));
    }
  }
  center()->postNotificationName_object(KSConnectionDidDieNotification, self);
  ks::connection::invalidateProxies(self);
}

void portalDied(KSConnection* self, SEL, id notification) {
  KSPort* port = ks::send<KSPort*>(notification, ks::sel<"object">());
  if (ks::connection::logging()) {
    ks::log("KSConnection: %x death notification for port %x (%d)\n", self, port, port->hash());
  }
  if (ks::connection::flagsOf(self) & KSConnection::kValid) self->invalidate();
}

BOOL isValid(KSConnection* self, SEL) { return (ks::connection::flagsOf(self) & KSConnection::kValid) != 0; }
id receivePort(KSConnection* self, SEL) { return self->receivePort_; }
id sendPort(KSConnection* self, SEL) { return self->sendPort_; }
id statistics(KSConnection* self, SEL) { return self->statistics_; }
id rootObject(KSConnection* self, SEL) { return self->rootObject_; }

void setRootObject(KSConnection* self, SEL, id object) {
  bool before = ks::connection::serving(self);
  id old = self->rootObject_;
  self->rootObject_ = KSRetain(object);
  KSRelease(old);
  ks::connection::servingChanged(self, before);
}

id delegate(KSConnection* self, SEL) { return self->delegate_; }

void setDelegate(KSConnection* self, SEL, id delegate) {
  struct Bit {
    const char* selector;
    uint16_t bit;
  };
  static const Bit bits[] = {
      {"authenticationDataForComponents:", KSConnection::kAuthGen},
      {"authenticateComponents:withData:", KSConnection::kAuthCheck},
      {"decryptComponents:", KSConnection::kDecrypt},
      {"encryptComponents:", KSConnection::kEncrypt},
      {"connection:handleRequest:", KSConnection::kDoRequest},
  };
  self->delegate_ = delegate;
  for (const Bit& b : bits) {
    bool has = delegate && answers(delegate, sel_registerName(b.selector));
    ks::connection::setFlags(self, b.bit, has);
  }
}

void addClassNamed(KSConnection* self, SEL, KSString* name, uint32_t version) {
  ks::HeldLock held(_KSConnectionLock);
  if (!self->classInfoImported) self->classInfoImported = new ks::connection::ClassVersions;
  (*versions(self))[name->cString()] = version;
}

uint32_t versionForClassNamed(KSConnection* self, SEL, KSString* name) {
  ks::HeldLock held(_KSConnectionLock);
  if (!self->classInfoImported) return 0;
  auto it = versions(self)->find(name->cString());
  return it == versions(self)->end() ? 0 : it->second;
}

double requestTimeout(KSConnection* self, SEL) { return self->requestLimit_; }
void setRequestTimeout(KSConnection* self, SEL, double seconds) { self->requestLimit_ = seconds; }
double replyTimeout(KSConnection* self, SEL) { return self->replyLimit_; }
void setReplyTimeout(KSConnection* self, SEL, double seconds) { self->replyLimit_ = seconds; }

id requestLimit(KSConnection* self, SEL) {
  return KSDate::class_()->dateWithTimeIntervalSinceNow(self->requestLimit_);
}

BOOL independentConversationQueueing(KSConnection* self, SEL) { return (ks::connection::flagsOf(self) & KSConnection::kQueueing) != 0; }

void setIndependentConversationQueueing(KSConnection* self, SEL, BOOL on) {
  ks::connection::setFlags(self, KSConnection::kQueueing, on);
}

void enableLogging(Class, SEL, BOOL on) { loggingCount += on ? 1 : -1; }

void toggleLogging(Class, SEL) {
  loggingSwitch = !loggingSwitch;
  for (const char* name : {"KSConnection", "KSInvocation", "KSDistantObject", "KSConcretePortCoder"}) {
    Class cls = obrt_getClass(name);
    if (cls && answers(reinterpret_cast<id>(cls), ks::sel<"_enableLogging:">())) {
      ks::send<void>(cls, ks::sel<"_enableLogging:">(), loggingSwitch ? YES : NO);
    }
  }
}

}  // namespace

namespace ks::connection {

bool logging() { return loggingCount != 0; }

KSMethodSignature* fixedSignature(SEL selector) {
  if (selector == ks::sel<"methodDescriptionForSelector:">()) return describeSignature;
  if (selector == ks::sel<"release">()) return releaseSignature;
  return nil;
}

Protocol* rootProtocol() {
  static Protocol* protocol = ks::defineProtocol("KSConnectionProtocol", {}, {ks::describe<id(id, SEL)>("rootObject")});
  return protocol;
}

}  // namespace ks::connection

KS_CLASS_DEFINITION(KSConnection, KSObject);
KS_REGISTER_CLASS(KSConnection,
                  {
                      ks::method<initWithReceivePort>("initWithReceivePort:sendPort:"),
                      ks::method<init>("init"),
                      ks::method<retain>("retain"),
                      ks::method<release>("release"),
                      ks::method<retainCount>("retainCount"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<invalidate>("invalidate"),
                      ks::method<portalDied>("portalDied:"),
                      ks::method<isValid>("isValid"),
                      ks::method<receivePort>("receivePort"),
                      ks::method<sendPort>("sendPort"),
                      ks::method<statistics>("statistics"),
                      ks::method<rootObject>("rootObject"),
                      ks::method<registerName>("registerName:"),
                      ks::method<setRootObject>("setRootObject:"),
                      ks::method<delegate>("delegate"),
                      ks::method<setDelegate>("setDelegate:"),
                      ks::method<addClassNamed>("addClassNamed:version:"),
                      ks::method<versionForClassNamed>("versionForClassNamed:"),
                      ks::method<requestTimeout>("requestTimeout"),
                      ks::method<setRequestTimeout>("setRequestTimeout:"),
                      ks::method<replyTimeout>("replyTimeout"),
                      ks::method<setReplyTimeout>("setReplyTimeout:"),
                      ks::method<requestLimit>("requestLimit"),
                      ks::method<independentConversationQueueing>("independentConversationQueueing"),
                      ks::method<setIndependentConversationQueueing>("setIndependentConversationQueueing:"),
                  },
                  {
                      ks::method<initialize>("initialize"),
                      ks::method<connectionWithReceivePort>("connectionWithReceivePort:sendPort:"),
                      ks::method<defaultConnection>("defaultConnection"),
                      ks::method<connectionWithRegisteredName>("connectionWithRegisteredName:host:"),
                      ks::method<allConnections>("allConnections"),
                      ks::method<connectionsCount>("connectionsCount"),
                      ks::method<classStatistics>("statistics"),
                      ks::method<enableLogging>("_enableLogging:"),
                      ks::method<toggleLogging>("_toggleLogging"),
                  },
                  {
                      ks::ivar<&KSConnection::receivePort_>("receivePort"),
                      ks::ivar<&KSConnection::sendPort_>("sendPort"),
                      ks::ivar<&KSConnection::delegate_>("delegate"),
                      ks::ivar<&KSConnection::flags>("flags"),
                      ks::ivar<&KSConnection::refCount>("refCount"),
                      ks::ivar<&KSConnection::runLoops>("runLoops"),
                      ks::ivar<&KSConnection::requestLimit_>("requestLimit"),
                      ks::ivar<&KSConnection::replyLimit_>("replyLimit"),
                      ks::ivar<&KSConnection::requestModes_>("requestModes"),
                      ks::ivar<&KSConnection::rootObject_>("rootObject"),
                      ks::ivar<&KSConnection::registerName_>("registerName"),
                      ks::ivar<&KSConnection::statistics_>("statistics"),
                      ks::ivar<&KSConnection::classInfoImported>("classInfoImported"),
                      ks::ivar<&KSConnection::localProxies>("localProxies"),
                      ks::ivar<&KSConnection::remoteProxies>("remoteProxies"),
                      ks::ivar<&KSConnection::releasedProxies>("releasedProxies"),
                  });
