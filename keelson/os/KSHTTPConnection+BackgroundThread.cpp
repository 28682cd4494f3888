// KSHTTPConnection's background thread: it takes the queued requests one
// by one, sends each on a new socket, reads the response with the response
// reader and queues what it finds as result records for the thread that
// queued the request. It never calls a client. A thread ends when it finds
// the queue empty; the next request queued starts another.
#include <atomic>
#include <string>

#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/os/KSHTTPConnectionPrivate.h"
#include "keelson/os/KSHTTPRequest.h"
#include "keelson/os/KSHTTPResponseReader.h"
#include "keelson/os/KSHTTPSocket.h"
#include "keelson/os/KSLock.h"
#include "keelson/os/KSLog.h"
#include "keelson/os/KSPortMessage.h"
#include "keelson/os/KSTime.h"
#include "keelson/os/KSURLPrivate.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

std::atomic<uint64_t> records{0};
std::atomic<uint64_t> wakeups{0};

KSString* stringOf(const std::string& bytes) {
  return KSString::class_()->stringWithCString_length(bytes.data(), uint32_t(bytes.size()));
}

KSDictionary* headersDictionary(const ks::http::Header& header) {
  KSMutableDictionary* headers = KSMutableDictionary::class_()->dictionaryWithCapacity(uint32_t(header.fields.size() + 3));
  for (const auto& [name, value] : header.fields) headers->setObject_forKey(stringOf(value), stringOf(name));
  headers->setObject_forKey(stringOf(header.version), KSHTTPPropertyServerHTTPVersionKey);
  headers->setObject_forKey(KSNumber::class_()->numberWithInt(header.status), KSHTTPPropertyStatusCodeKey);
  if (header.badStatusLine)
    headers->setObject_forKey(ks::url::localized(ks::str<"Bad header received from server">()),
                              KSHTTPPropertyStatusReasonKey);
  else if (!header.reason.empty())
    headers->setObject_forKey(stringOf(header.reason), KSHTTPPropertyStatusReasonKey);
  return headers;
}

struct SocketSource final : ks::http::ResponseSource {
  KSHTTPSocket* socket;
  explicit SocketSource(KSHTTPSocket* s) : socket(s) {}
  long read(char* buffer, size_t size) override { return ks::http::readSocket(socket, buffer, size); }
};

// What the reader finds becomes records.
struct RecordSink final : ks::http::ResponseSink {
  KSHTTPConnection* connection;
  KSHTTPRequest* request;
  RecordSink(KSHTTPConnection* c, KSHTTPRequest* r) : connection(c), request(r) {}
  void headers(const ks::http::Header& header, bool complete) override {
    for (const std::string& line : header.badLines) ks::log("Found bad HTTP header line <%@>", stringOf(line));
    ks::send<void>(connection, ks::sel<"signalHeaders:complete:forRequest:">(), headersDictionary(header),
                   BOOL(complete), request);
  }
  void bodyPiece(const std::string& piece) override {
    ks::send<void>(connection, ks::sel<"signalDataBlock:forRequest:finished:">(),
                   KSData::class_()->dataWithBytes_length(piece.data(), uint32_t(piece.size())), request, NO);
  }
  void bodyEnd() override {
    ks::send<void>(connection, ks::sel<"signalDataBlock:forRequest:finished:">(), static_cast<KSData*>(nil), request, YES);
  }
  void failed() override { ks::send<void>(connection, ks::sel<"signalConnectionFailureForRequest:">(), request); }
};

KSHTTPRequest* nextRequest(KSHTTPConnection* self) {
  self->_lock->lock();
  KSHTTPRequest* request = nil;
  if (self->_newJobs->count()) {
    request = ks::as<KSHTTPRequest>(self->_newJobs->objectAtIndex(0))->retain();
    self->_newJobs->removeObjectAtIndex(0);
  } else {
    self->_serving = NO;
  }
  self->_lock->unlock();
  return request;
}

void processRequests(KSHTTPConnection* self, SEL, id) {
  for (;;) {
    ks::AutoreleasePool pool;
    KSHTTPRequest* request = nextRequest(self);
    if (!request) return;
    bool failed = false;
    KS_DURING
      self->_socket = KSHTTPSocket::class_()->descriptorWithStreamSocket()->retain();
      self->_socket->setTimeout(request->_timeout);
      self->_socket->connectToHost_withPort(self->_host, self->_remotePort);
      self->_socket->writeData(request->serializedRequest());
    KS_HANDLER
      failed = true;
    KS_ENDHANDLER
    if (failed)
      ks::send<void>(self, ks::sel<"signalConnectionFailureForRequest:">(), request);
    else
      ks::send<void>(self, ks::sel<"fetchResponseForRequest:">(), request);
    KSRelease(self->_socket);
    self->_socket = nil;
    request->release();
  }
}

void fetchResponseForRequest(KSHTTPConnection* self, SEL, KSHTTPRequest* request) {
  SocketSource source(self->_socket);
  RecordSink sink(self, request);
  ks::http::readResponse(source, request->requestMethod()->isEqualToString(ks::str<"HEAD">()), sink);
}

void signalConnectionFailureForRequest(KSHTTPConnection* self, SEL, KSHTTPRequest* request) {
  ks::http::signal(self, ks::http::failedKind, request, nil);
}

void signalDataBlockForRequestFinished(KSHTTPConnection* self, SEL, KSData* data, KSHTTPRequest* request,
                                       BOOL finished) {
  ks::http::signal(self, finished ? ks::http::endKind : ks::http::dataKind, request, data);
}

void signalHeadersCompleteForRequest(KSHTTPConnection* self, SEL, KSDictionary* headers, BOOL complete,
                                     KSHTTPRequest* request) {
  ks::http::signal(self, complete ? ks::http::completeHeadersKind : ks::http::headersKind, request, headers);
}

}  // namespace

// A wake-up goes only to a queue that was empty: a receiver drains its whole
// queue on each wake-up, taking each record under the lock, so a record
// added to a queue that still holds one is delivered by the wake-up already
// sent for that one.
void ks::http::signal(KSHTTPConnection* connection, int kind, KSHTTPRequest* request, id payload) {
  Record* record = takeRecord();
  record->kind = kind;
  record->request = request->retain();
  record->payload = KSRetain(payload);
  KSPort* port = nil;
  connection->_lock->lock();
  auto* receiver = static_cast<Receiver*>(request->_receiver);
  if (receiver->tail)
    receiver->tail->next = record;
  else {
    receiver->head = record;
    // The receiver's thread may swap its port meanwhile; ours stays alive.
    port = KSRetain(receiver->port);
  }
  receiver->tail = record;
  connection->_lock->unlock();
  records.fetch_add(1, std::memory_order_relaxed);
  if (!port) return;
  wakeups.fetch_add(1, std::memory_order_relaxed);
  // A full queue already holds a wake-up, so the message is not waited for.
  // A port that died meanwhile is no failure: its receiver makes a new one
  // and then looks at its queue by itself.
  KS_DURING
    KSPortMessage::class_()->sendBeforeTime_streamData_components_to_from_msgid_reserved(_KSCurrentTime(), nil, nil,
                                                                                        port, nil, 0, 0);
  KS_HANDLER
    if (!localException->name()->isEqualToString(KSInvalidSendPortException)) ks::log("Couldn't send port message!");
  KS_ENDHANDLER
  KSRelease(port);
}

uint64_t ks::http::recordsSignalled() { return records.load(std::memory_order_relaxed); }
uint64_t ks::http::wakeupsSent() { return wakeups.load(std::memory_order_relaxed); }

KS_REGISTER_CATEGORY(KSHTTPConnection, KSHTTPConnectionBackgroundThread,
                     {
                         ks::method<processRequests>("processRequests:"),
                         ks::method<fetchResponseForRequest>("fetchResponseForRequest:"),
                         ks::method<signalConnectionFailureForRequest>("signalConnectionFailureForRequest:"),
                         ks::method<signalDataBlockForRequestFinished>("signalDataBlock:forRequest:finished:"),
                         ks::method<signalHeadersCompleteForRequest>("signalHeaders:complete:forRequest:"),
                     });
