// KSHTTPConnection on the threads that queue requests: queuing, one
// receiver (port and result queue) per queuing thread, delivery of the
// results on that thread's run loop, synchronous requests over the
// condition lock, and cancellation. No client is called with _lock held.
#include <atomic>

#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSConditionLock.h"
#include "keelson/os/KSHTTPConnectionPrivate.h"
#include "keelson/os/KSHTTPRequest.h"
#include "keelson/os/KSHost.h"
#include "keelson/os/KSLock.h"
#include "keelson/os/KSLog.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/KSPort.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/os/KSThread.h"
#include "keelson/os/KSURL.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

KS_DEFINE_CONSTANT_STRING(KSHTTPPropertyServerHTTPVersionKey);
KS_DEFINE_CONSTANT_STRING(KSHTTPPropertyStatusCodeKey);
KS_DEFINE_CONSTANT_STRING(KSHTTPPropertyStatusReasonKey);
KS_DEFINE_CONSTANT_STRING(KSHTTPPropertyRedirectionHeadersKey);
KS_DEFINE_CONSTANT_STRING(KSHTTPPropertyErrorPageDataKey);
KS_DEFINE_CONSTANT_STRING(KSHTTPHeadersKey);
KS_DEFINE_CONSTANT_STRING(KSHTTPDataKey);
KS_DEFINE_CONSTANT_STRING(KSHTTPRequestKey);
KS_DEFINE_CONSTANT_STRING_TEXT(KSHTTPTimeoutDefault, "KSHTTPTimeout");

namespace {

using ks::http::Receiver;
using ks::http::Record;

// The process-wide state: the connections, the free list of records and
// the lock over both and every connection's condition counter.
struct Shared {
  KSLock* connectionLock;
  KSMutableArray* connections;
  Record* freeRecords = nullptr;
};

Shared& shared() {
  static Shared state{KSLock::class_()->alloc()->init(), KSMutableArray::class_()->alloc()->initWithCapacity(4)};
  return state;
}

struct Held {
  KSLock* lock;
  explicit Held(KSLock* l) : lock(l) { lock->lock(); }
  ~Held() { lock->unlock(); }
};

Receiver*& receiversOf(KSHTTPConnection* self) { return reinterpret_cast<Receiver*&>(self->_receivers); }

// The calling thread's receiver, made (with its port in the thread's run
// loop) on first use. Only its own thread makes or retires a receiver, so
// the list is walked under _lock only against the background thread.
Receiver* currentReceiver(KSHTTPConnection* self, bool make) {
  id thread = _KSCurrentThread();
  {
    Held held(self->_lock);
    for (Receiver* r = receiversOf(self); r; r = r->next)
      if (r->thread == thread) return r;
  }
  if (!make) return nullptr;
  auto* receiver = new Receiver{};
  receiver->thread = thread;
  receiver->runLoop = KSRunLoop::class_()->currentRunLoop();
  receiver->port = KSPort::class_()->port()->retain();
  receiver->port->setDelegate(self);
  receiver->runLoop->addPort_forMode(receiver->port, KSDefaultRunLoopMode);
  KSNotificationCenter::class_()->defaultCenter()->addObserver_selector_name_object(
      self, ks::sel<"portBecameInvalid:">(), KSPortDidBecomeInvalidNotification, receiver->port);
  Held held(self->_lock);
  receiver->next = receiversOf(self);
  receiversOf(self) = receiver;
  return receiver;
}

void dropPort(KSHTTPConnection* self, Receiver* receiver) {
  KSNotificationCenter::class_()->defaultCenter()->removeObserver_name_object(
      self, KSPortDidBecomeInvalidNotification, receiver->port);
  receiver->runLoop->removePort_forMode(receiver->port, KSDefaultRunLoopMode);
  receiver->port->setDelegate(nil);
  KSPort* port = receiver->port;
  {
    Held held(self->_lock);  // the background thread retains it under the lock
    receiver->port = nil;
  }
  KSRelease(port);
}

// A receiver with nothing to come goes, port and all.
void retireIfIdle(KSHTTPConnection* self, Receiver* receiver) {
  {
    Held held(self->_lock);
    if (receiver->outstanding || receiver->head) return;
    for (Receiver** link = &receiversOf(self); *link; link = &(*link)->next)
      if (*link == receiver) {
        *link = receiver->next;
        break;
      }
  }
  dropPort(self, receiver);
  delete receiver;
}

double requestTimeout() {
  double seconds = KSUserDefaults::class_()->standardUserDefaults()->doubleForKey(KSHTTPTimeoutDefault);
  return seconds > 0 ? seconds : 60;
}

// ---- Making and finding connections.

// The listed connection for host and port; the caller holds the lock.
KSHTTPConnection* findConnection(KSHost* host, uint32_t port) {
  KSMutableArray* list = shared().connections;
  for (uint32_t i = 0, n = list->count(); i < n; i++) {
    auto* connection = ks::as<KSHTTPConnection>(list->objectAtIndex(i));
    if (connection->_remotePort == port && connection->_host->isEqualToHost(host)) return connection;
  }
  return nil;
}

id connectionForHostPort(Class cls, SEL, KSString* name, uint32_t port) {
  KSHost* host = KSHost::class_()->hostWithName(name);
  if (!host) host = KSHost::class_()->hostWithAddress(name);
  if (!host) return nil;
  Held held(shared().connectionLock);
  if (KSHTTPConnection* found = findConnection(host, port)) return found;
  KSHTTPConnection* made = ks::asClass<KSHTTPConnection>(cls)->alloc()->initWithHost_port(host, port);
  shared().connections->addObject(made);
  made->release();
  return made;
}

id cachedConnectionForHostPort(Class, SEL, KSHost* host, uint32_t port) {
  Held held(shared().connectionLock);
  return findConnection(host, port);
}

id initWithHostPort(KSHTTPConnection* self, SEL, KSHost* host, uint32_t port) {
  self = ks::sendSuper<KSHTTPConnection*>(&KSHTTPConnection::_obrt_class, self, ks::sel<"init">());
  self->_host = KSRetain(host);
  self->_remotePort = port;
  self->_lock = KSLock::class_()->alloc()->init();
  self->_newJobs = KSMutableArray::class_()->alloc()->initWithCapacity(4);
  self->_currentSynchCondition = -1;
  self->_synchCompletedJobs = KSMutableArray::class_()->alloc()->initWithCapacity(2);
  self->_synchLock = KSConditionLock::class_()->alloc()->initWithCondition(-1);
  return self;
}

id host(KSHTTPConnection* self, SEL) { return self->_host; }
uint32_t remotePortNumber(KSHTTPConnection* self, SEL) { return self->_remotePort; }

// ---- Queuing.

void enqueueRequestForClient(KSHTTPConnection* self, SEL, KSHTTPRequest* request, id client) {
  request->_setClient(client);
  request->_timeout = requestTimeout();
  Receiver* receiver = currentReceiver(self, true);
  bool start = false;
  {
    Held held(self->_lock);
    request->_receiver = receiver;
    receiver->outstanding++;
    uint32_t at = self->_newJobs->count();
    if (client == self)
      for (uint32_t i = 0; i < at; i++)
        if (ks::as<KSHTTPRequest>(self->_newJobs->objectAtIndex(i))->_client != self) {
          at = i;
          break;
        }
    self->_newJobs->insertObject_atIndex(request, at);
    start = !self->_serving;
    self->_serving = YES;
  }
  if (start)
    KSThread::class_()->detachNewThreadSelectorToTargetWithObject(ks::sel<"processRequests:">(), self, nil);
}

int nextSynchCondition(KSHTTPConnection* self, SEL) {
  Held held(shared().connectionLock);
  if (self->_currentSynchCondition < INT32_MAX) return ++self->_currentSynchCondition;
  // Past the last value: the lowest that nothing waiting uses.
  Held jobs(self->_lock);
  for (int candidate = 0; candidate < INT32_MAX; candidate++) {
    bool used = false;
    for (uint32_t i = 0, n = self->_newJobs->count(); i < n && !used; i++)
      used = ks::as<KSHTTPRequest>(self->_newJobs->objectAtIndex(i))->_condition == candidate;
    for (uint32_t i = 0, n = self->_synchCompletedJobs->count(); i < n && !used; i++) {
      auto* result = ks::as<KSDictionary>(self->_synchCompletedJobs->objectAtIndex(i));
      used = ks::as<KSHTTPRequest>(result->objectForKey(KSHTTPRequestKey))->_condition == candidate;
    }
    for (Receiver* r = receiversOf(self); r && !used; r = r->next)
      for (Record* record = r->head; record && !used; record = record->next)
        used = record->request && record->request->_condition == candidate;
    if (!used) return candidate;
  }
  ks::log("Ran out of condition lock values for HTTP requests!");
  return -1;
}

// ---- Delivery, on the thread whose run loop holds the receiver's port.

void handlePortMessage(KSHTTPConnection* self, SEL, id) {
  Receiver* receiver = currentReceiver(self, false);
  if (!receiver) return;
  for (;;) {
    Record* record;
    id client = nil;
    {
      Held held(self->_lock);
      record = receiver->head;
      if (!record) break;
      receiver->head = record->next;
      if (!receiver->head) receiver->tail = nullptr;
      client = KSRetain(record->request->_client);
    }
    ks::AutoreleasePool pool;
    KSHTTPRequest* request = record->request;
    int kind = record->kind;
    id payload = record->payload;
    ks::http::returnRecord(record);
    bool last = kind == ks::http::failedKind || kind == ks::http::endKind || kind == ks::http::completeHeadersKind;
    if (last) {
      Held held(self->_lock);
      receiver->outstanding--;
    }
    if (client) {
      switch (kind) {
        case ks::http::failedKind:
          ks::send<void>(client, ks::sel<"connectionFailedDuringRequest:">(), request);
          break;
        case ks::http::dataKind:
        case ks::http::endKind:
          ks::send<void>(client, ks::sel<"receivedDataBlock:forRequest:finished:">(), payload, request,
                         BOOL(kind == ks::http::endKind));
          break;
        case ks::http::headersKind:
        case ks::http::completeHeadersKind:
          ks::send<void>(client, ks::sel<"receivedHeaders:forRequest:">(), payload, request);
          if (kind == ks::http::completeHeadersKind)
            ks::send<void>(client, ks::sel<"receivedDataBlock:forRequest:finished:">(), static_cast<KSData*>(nil), request, YES);
          break;
        default:
          ks::log("Got unknown status code %d from HTTP background thread!", kind);
      }
    }
    KSRelease(client);
    KSRelease(request);
    KSRelease(payload);
  }
  retireIfIdle(self, receiver);
}

void portBecameInvalid(KSHTTPConnection* self, SEL, KSNotification* notification) {
  Receiver* receiver = currentReceiver(self, false);
  if (!receiver || ks::rootFace(notification->object()) != receiver->port) return;
  dropPort(self, receiver);
  KSPort* port = KSPort::class_()->port()->retain();
  port->setDelegate(self);
  receiver->runLoop->addPort_forMode(port, KSDefaultRunLoopMode);
  KSNotificationCenter::class_()->defaultCenter()->addObserver_selector_name_object(
      self, ks::sel<"portBecameInvalid:">(), KSPortDidBecomeInvalidNotification, port);
  {
    Held held(self->_lock);
    receiver->port = port;
  }
  handlePortMessage(self, nullptr, nil);
}

// ---- Synchronous requests: the connection is their client.

KSMutableDictionary* resultFor(KSHTTPConnection* self, KSHTTPRequest* request, bool remove) {
  Held held(self->_lock);
  for (uint32_t i = 0, n = self->_synchCompletedJobs->count(); i < n; i++) {
    auto* result = ks::as<KSMutableDictionary>(self->_synchCompletedJobs->objectAtIndex(i));
    if (result->objectForKey(KSHTTPRequestKey) == request) {
      if (!remove) return result;
      result->retain()->autorelease();
      self->_synchCompletedJobs->removeObjectAtIndex(i);
      return result;
    }
  }
  return nil;
}

void wake(KSHTTPConnection* self, int condition) {
  self->_synchLock->lockWhenCondition(-1);
  self->_synchLock->unlockWithCondition(condition);
}

id sendRequestSynchronouslyHeaders(KSHTTPConnection* self, SEL, KSHTTPRequest* request, KSDictionary** headers) {
  int condition = self->_nextSynchCondition();
  request->_setCondition(condition);
  self->enqueueRequest_forClient(request, self);
  KSRunLoop* loop = KSRunLoop::class_()->currentRunLoop();
  while (!self->_synchLock->tryLockWhenCondition(condition)) {
    ks::AutoreleasePool pool;
    loop->runMode_beforeDate(KSDefaultRunLoopMode, KSDate::class_()->distantFuture());
  }
  self->_synchLock->unlockWithCondition(-1);
  KSMutableDictionary* result = resultFor(self, request, true);
  if (headers) *headers = result ? ks::as<KSDictionary>(result->objectForKey(KSHTTPHeadersKey)) : nil;
  return result ? result->objectForKey(KSHTTPDataKey) : nil;
}

// Room for the body its length announces, up to 16 MiB: growing a buffer
// of pages piece by piece would map and copy it again and again.
uint32_t announcedLength(KSDictionary* headers) {
  auto* length = headers ? ks::as<KSString>(headers->objectForKey(ks::str<"content-length">())) : nil;
  int value = length ? length->intValue() : 0;
  return value > 0 && value <= (16 << 20) ? uint32_t(value) : 0;
}

void receivedHeadersForRequest(KSHTTPConnection* self, SEL, KSDictionary* headers, KSHTTPRequest* request) {
  KSMutableDictionary* result = KSMutableDictionary::class_()->dictionaryWithCapacity(3);
  if (headers) result->setObject_forKey(headers, KSHTTPHeadersKey);
  result->setObject_forKey(KSMutableData::class_()->dataWithCapacity(announcedLength(headers)), KSHTTPDataKey);
  result->setObject_forKey(request, KSHTTPRequestKey);
  Held held(self->_lock);
  self->_synchCompletedJobs->addObject(result);
}

void receivedDataBlockForRequestFinished(KSHTTPConnection* self, SEL, KSData* data, KSHTTPRequest* request,
                                         BOOL finished) {
  if (request->_condition == -1) return;
  if (data && data->length()) {
    KSMutableDictionary* result = resultFor(self, request, false);
    if (!result) {  // a headerless response: its body is all there is
      receivedHeadersForRequest(self, nullptr, nil, request);
      result = resultFor(self, request, false);
    }
    ks::as<KSMutableData>(result->objectForKey(KSHTTPDataKey))->appendData(data);
  }
  if (finished) {
    if (!resultFor(self, request, false)) receivedHeadersForRequest(self, nullptr, nil, request);
    wake(self, request->_condition);
  }
}

void requestEndedWithoutResult(KSHTTPConnection* self, SEL, KSHTTPRequest* request) {
  int condition = request->_condition;
  request->_setCondition(-1);
  resultFor(self, request, true);
  if (condition != -1) wake(self, condition);
  // The waiting thread may be asleep in its run loop with nothing to come.
  if (auto* receiver = static_cast<Receiver*>(request->_receiver)) receiver->runLoop->_wakeup();
}

// ---- Cancellation.

void cancelRequest(KSHTTPConnection* self, SEL, KSHTTPRequest* request) {
  id client;
  Receiver* unqueued = nullptr;
  {
    Held held(self->_lock);
    client = KSRetain(request->_client);
    uint32_t at = self->_newJobs->indexOfObjectIdenticalTo(request);
    if (at != KSNotFound) {
      unqueued = static_cast<Receiver*>(request->_receiver);
      unqueued->outstanding--;
      self->_newJobs->removeObjectAtIndex(at);
    }
    request->_setClient(nil);
  }
  ks::send<void>(client, ks::sel<"requestWasCancelled:">(), request);
  KSRelease(client);
  if (unqueued && unqueued->thread == _KSCurrentThread()) retireIfIdle(self, unqueued);
}

void cancelFetchOfURL(KSHTTPConnection* self, SEL, id url) {
  KSHTTPRequest* found = nil;
  {
    Held held(self->_lock);
    for (uint32_t i = 0, n = self->_newJobs->count(); i < n && !found; i++) {
      auto* request = ks::as<KSHTTPRequest>(self->_newJobs->objectAtIndex(i));
      if (request->fetchesURL(ks::as<KSURL>(url))) found = request->retain();
    }
  }
  if (found) self->cancelRequest(found);
  KSRelease(found);
}

}  // namespace

ks::http::Record* ks::http::takeRecord() {
  Held held(shared().connectionLock);
  Record* record = shared().freeRecords;
  if (record)
    shared().freeRecords = record->next;
  else
    record = new Record;
  *record = Record{};
  return record;
}

void ks::http::returnRecord(Record* record) {
  Held held(shared().connectionLock);
  record->next = shared().freeRecords;
  shared().freeRecords = record;
}

KS_CLASS_DEFINITION(KSHTTPConnection, KSObject);
KS_REGISTER_CLASS(KSHTTPConnection,
                  {
                      ks::method<initWithHostPort>("initWithHost:port:"),
                      ks::method<host>("host"),
                      ks::method<remotePortNumber>("remotePortNumber"),
                      ks::method<enqueueRequestForClient>("enqueueRequest:forClient:"),
                      ks::method<sendRequestSynchronouslyHeaders>("sendRequestSynchronously:headers:"),
                      ks::method<cancelRequest>("cancelRequest:"),
                      ks::method<cancelFetchOfURL>("cancelFetchOfURL:"),
                      ks::method<handlePortMessage>("handlePortMessage:"),
                      ks::method<portBecameInvalid>("portBecameInvalid:"),
                      ks::method<nextSynchCondition>("_nextSynchCondition"),
                      ks::method<receivedHeadersForRequest>("receivedHeaders:forRequest:"),
                      ks::method<receivedDataBlockForRequestFinished>("receivedDataBlock:forRequest:finished:"),
                      ks::method<requestEndedWithoutResult>("connectionFailedDuringRequest:"),
                      ks::method<requestEndedWithoutResult>("requestWasCancelled:"),
                  },
                  {
                      ks::method<connectionForHostPort>("connectionForHost:port:"),
                      ks::method<cachedConnectionForHostPort>("cachedConnectionForHost:port:"),
                  },
                  {
                      ks::ivar<&KSHTTPConnection::_host>("_host"),
                      ks::ivar<&KSHTTPConnection::_remotePort>("_remotePort"),
                      ks::ivar<&KSHTTPConnection::_lock>("_lock"),
                      ks::ivar<&KSHTTPConnection::_newJobs>("_newJobs"),
                      ks::ivar<&KSHTTPConnection::_receivers>("_receivers"),
                      ks::ivar<&KSHTTPConnection::_currentSynchCondition>("_currentSynchCondition"),
                      ks::ivar<&KSHTTPConnection::_synchCompletedJobs>("_synchCompletedJobs"),
                      ks::ivar<&KSHTTPConnection::_synchLock>("_synchLock"),
                      ks::ivar<&KSHTTPConnection::_socket>("_socket"),
                      ks::ivar<&KSHTTPConnection::_serving>("_serving"),
                  });
