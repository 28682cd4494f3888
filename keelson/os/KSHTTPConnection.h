// KSHTTPConnection: the HTTP/1.0 client for one remote host and port. It
// queues requests and serves them one after another on a background thread
// of its own, one new TCP connection per request; every result goes back
// to the run loop of the thread that queued that request, through a port
// per thread and connection that the thread's run loop watches in the
// default mode. docs/urls.md describes the records, the wake-ups and the
// time-outs.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSConditionLock;
struct KSData;
struct KSDictionary;
struct KSHost;
struct KSHTTPRequest;
struct KSHTTPSocket;
struct KSLock;
struct KSMutableArray;
struct KSPortMessage;

extern "C" {
// Keys of the response headers besides the header names in lower case.
extern KSString* const KSHTTPPropertyServerHTTPVersionKey;
extern KSString* const KSHTTPPropertyStatusCodeKey;
extern KSString* const KSHTTPPropertyStatusReasonKey;
// Asked of a URL handle: the headers of a redirection response itself, and
// the body of a failed response.
extern KSString* const KSHTTPPropertyRedirectionHeadersKey;
extern KSString* const KSHTTPPropertyErrorPageDataKey;
// The result of a synchronous request.
extern KSString* const KSHTTPHeadersKey;
extern KSString* const KSHTTPDataKey;
extern KSString* const KSHTTPRequestKey;
// The user default that gives, in seconds, how long a connect, a read or a
// write may wait before the request fails; 60 when absent or not above 0.
extern KSString* const KSHTTPTimeoutDefault;
}

struct KSHTTPConnection : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // The connection for a host name or dotted address; nil when neither
    // resolves.
    Self* connectionForHost_port(KSString* host, uint32_t port) {
      return ks::send<Self*>(this, ks::sel<"connectionForHost:port:">(), host, port);
    }
    Self* cachedConnectionForHost_port(KSHost* host, uint32_t port) {
      return ks::send<Self*>(this, ks::sel<"cachedConnectionForHost:port:">(), host, port);
    }
  };
  KS_CLASS_FACE(KSHTTPConnection)

  KSHost* _host;
  uint32_t _remotePort;
  KSLock* _lock;  // guards the queues, the receivers and _serving
  KSMutableArray* _newJobs;
  void* _receivers;  // one record per thread with results to come: its port and result queue
  int _currentSynchCondition;
  KSMutableArray* _synchCompletedJobs;
  KSConditionLock* _synchLock;
  KSHTTPSocket* _socket;  // of the request being served; only the background thread touches it
  BOOL _serving;          // a background thread runs

  KSHTTPConnection* initWithHost_port(KSHost* host, uint32_t port) {
    return ks::send<KSHTTPConnection*>(this, ks::sel<"initWithHost:port:">(), host, port);
  }
  KSHost* host() { return ks::send<KSHost*>(this, ks::sel<"host">()); }
  uint32_t remotePortNumber() { return ks::send<uint32_t>(this, ks::sel<"remotePortNumber">()); }
  void enqueueRequest_forClient(KSHTTPRequest* request, id client) {
    ks::send<void>(this, ks::sel<"enqueueRequest:forClient:">(), request, client);
  }
  // Waits, running the current run loop, for the request's result: the body
  // (nil on failure or cancellation), the headers through the pointer.
  KSData* sendRequestSynchronously_headers(KSHTTPRequest* request, KSDictionary** headers) {
    return ks::send<KSData*>(this, ks::sel<"sendRequestSynchronously:headers:">(), request, headers);
  }
  void cancelRequest(KSHTTPRequest* request) { ks::send<void>(this, ks::sel<"cancelRequest:">(), request); }
  void cancelFetchOfURL(id url) { ks::send<void>(this, ks::sel<"cancelFetchOfURL:">(), url); }
  void handlePortMessage(KSPortMessage* message) {
    ks::send<void>(this, ks::sel<"handlePortMessage:">(), message);
  }
  int _nextSynchCondition() { return ks::send<int>(this, ks::sel<"_nextSynchCondition">()); }
};

// Counts since the process started, for tests and the benchmark: result
// records queued and wake-up messages sent by background threads.
namespace ks::http {
uint64_t recordsSignalled();
uint64_t wakeupsSent();
}  // namespace ks::http
