// KSHTTPURLHandle: loads through the connection for the canonical URL's
// host and port, one GET at a time; the handle is the client of its own
// request and, while redirected, of the handle that loads the target.
#include "keelson/os/KSHTTPURLHandle.h"

#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/os/KSHTTPConnection.h"
#include "keelson/os/KSHTTPRequest.h"
#include "keelson/os/KSLog.h"
#include "keelson/os/KSURL.h"
#include "keelson/os/KSURLHandleCache.h"
#include "keelson/os/KSURLPrivate.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

KS_DEFINE_CONSTANT_STRING_TEXT(errorPageInProgressKey, "_KSErrorPageInProgress");

ks::URLHandleCache& cache() {
  static auto* made = new ks::URLHandleCache;
  return *made;
}

bool caches(KSHTTPURLHandle* self) { return self->_headers != nil; }

template <class... A>
KSString* reason(const char* key, A... args) {
  return KSString::class_()->stringWithFormat(
      ks::url::localized(KSString::class_()->stringWithCString(key)), args...);
}

bool isHTTP(KSURL* url) {
  KSString* scheme = url->scheme();
  return scheme && scheme->caseInsensitiveCompare(ks::str<"http">()) == KSOrderedSame;
}

int portOf(KSURL* url) {
  KSNumber* port = url->port();
  return port ? port->intValue() : 80;
}

int statusOf(KSDictionary* headers) {
  return ks::as<KSNumber>(headers->objectForKey(KSHTTPPropertyStatusCodeKey))->intValue();
}

KSString* reasonOf(KSDictionary* headers) {
  KSString* text = ks::as<KSString>(headers->objectForKey(KSHTTPPropertyStatusReasonKey));
  return text ? text : __KSEmptyString;
}

// ---- Canonical URLs and the cache.

id canonicalHTTPURLForURL(Class, SEL, KSURL* url) {
  if (!url) return nil;
  KSURL* absolute = url->absoluteURL();
  KSString* host = absolute->host();
  host = host && host->length() ? host->lowercaseString() : ks::str<"localhost">();
  KSString* path = absolute->_relativeURLPath();
  if (!path || !path->length()) path = ks::str<"/">();
  // What follows the path up to the fragment: the parameters and the query.
  ks::url::ParsedString parsed(absolute->absoluteString(), true);
  uint32_t from = parsed.end(KSURLPathComponent), to = parsed.length();
  for (uint32_t i = from; i < to; i++)
    if (parsed.characters()[i] == '#') to = i;
  KSString* rest = parsed.substring(KSRange{from, to - from});
  return KSURL::class_()->URLWithString(
      ks::format("http://%@:%d%@%@", host, portOf(absolute), path, rest));
}

BOOL canInitWithURL(Class, SEL, KSURL* url) { return isHTTP(url); }

id cachedHandleForURL(Class cls, SEL, KSURL* url) {
  auto* handles = ks::asClass<KSHTTPURLHandle>(cls);
  KSURL* canonical = handles->canonicalHTTPURLForURL(url);
  if (!canonical) return nil;
  KSString* key = canonical->absoluteString();
  return cache().handleFor(key, [&] { return handles->alloc()->initWithURL_cached(canonical, YES); });
}

id initWithURLCached(KSHTTPURLHandle* self, SEL, KSURL* url, BOOL cached) {
  self = ks::sendSuper<KSHTTPURLHandle*>(&KSHTTPURLHandle::_obrt_class, self, ks::sel<"initWithURL:cached:">(), url,
                                          cached);
  self->_url = KSRetain(KSHTTPURLHandle::class_()->canonicalHTTPURLForURL(url));
  if (cached) self->_headers = KSDictionary::class_()->alloc()->init();
  return self;
}

id URL(KSHTTPURLHandle* self, SEL) { return self->_url; }
id redirectedHandle(KSHTTPURLHandle* self, SEL) { return self->_redirectedHandle; }

KSHTTPConnection* connectionFor(KSHTTPURLHandle* self) {
  return KSHTTPConnection::class_()->connectionForHost_port(self->_url->host(), uint32_t(portOf(self->_url)));
}

// A request with the Host header, without which a server of several sites
// answers for the wrong one.
KSHTTPRequest* requestFor(KSHTTPURLHandle* self, KSString* method) {
  KSHTTPRequest* request = KSHTTPRequest::class_()->alloc()->initWithMethod_URL(method, self->_url)->autorelease();
  int port = portOf(self->_url);
  KSString* host = self->_url->host();
  request->addHeader_value(ks::str<"Host">(), port == 80 ? host : ks::format("%@:%d", host, port));
  return request;
}

void setRedirected(KSHTTPURLHandle* self, KSHTTPURLHandle* redirected) {
  if (self->_redirectedHandle == redirected) return;
  if (self->_redirectedHandle) self->_redirectedHandle->removeClient(self);
  KSRetain(redirected);
  KSRelease(self->_redirectedHandle);
  self->_redirectedHandle = redirected;
}

void setVisited(KSHTTPURLHandle* self, KSMutableArray* visited) {
  KSRetain(visited);
  KSRelease(self->_visited);
  self->_visited = visited;
}

// ---- Redirections.

enum class Redirection { none, otherScheme, loop, found };

// The URLs met since the load began, the handle's own last.
KSMutableArray* seenFrom(KSHTTPURLHandle* self) {
  KSMutableArray* seen = self->_visited ? self->_visited->mutableCopy()->autorelease()
                                        : KSMutableArray::class_()->arrayWithCapacity(4);
  seen->addObject(self->_url->absoluteString());
  return seen;
}

// The target of a Location header, resolved against the URL requested.
KSURL* locationOf(KSHTTPURLHandle* self, KSDictionary* headers) {
  id location = headers->objectForKey(ks::str<"Location">());
  if (!location) location = headers->objectForKey(ks::str<"location">());
  if (!location) return nil;
  return KSURL::class_()->URLWithString_relativeToURL(ks::as<KSString>(location), self->_url)->absoluteURL();
}

id redirectedHandleFromHeaders(KSHTTPURLHandle* self, SEL, KSDictionary* headers) {
  KSURL* target = locationOf(self, headers);
  if (!target || !isHTTP(target)) return nil;
  if (caches(self)) return KSHTTPURLHandle::class_()->cachedHandleForURL(target);
  return KSHTTPURLHandle::class_()->alloc()->initWithURL_cached(target, NO)->autorelease();
}

BOOL inRedirectionLoop(KSHTTPURLHandle* self, SEL) {
  KSMutableArray* seen = seenFrom(self);
  for (KSHTTPURLHandle* h = self->_redirectedHandle; h; h = h->_redirectedHandle) {
    KSString* url = h->_url->absoluteString();
    if (seen->containsObject(url)) return YES;
    seen->addObject(url);
    if (seen->count() > ks::http::kMostRedirections + 1) return YES;
  }
  return NO;
}

// Takes the redirection the headers give: the redirected handle is set and
// knows the URLs met so far, unless the answer is other than found.
Redirection follow(KSHTTPURLHandle* self, KSDictionary* headers) {
  KSURL* target = locationOf(self, headers);
  if (!target) return Redirection::none;
  if (!isHTTP(target)) return Redirection::otherScheme;
  KSHTTPURLHandle* redirected = self->redirectedHandleFromHeaders(headers);
  setRedirected(self, redirected);
  if (self->inRedirectionLoop()) {
    setRedirected(self, nil);
    return Redirection::loop;
  }
  setVisited(redirected, seenFrom(self));
  return Redirection::found;
}

// ---- The foreground load.

// A redirected handle kept from an earlier load is followed again only
// while the chain it starts neither repeats a URL nor runs too long.
bool redirectedAgain(KSHTTPURLHandle* self) {
  if (self->inRedirectionLoop()) return false;
  setVisited(self->_redirectedHandle, seenFrom(self));
  return true;
}

id loadInForeground(KSHTTPURLHandle* self, SEL) {
  if (KSHTTPURLHandle* redirected = self->_redirectedHandle) {
    KSData* data = redirectedAgain(self) ? redirected->retain()->autorelease()->loadInForeground() : nil;
    setVisited(self, nil);
    return data;
  }
  KSHTTPConnection* connection = connectionFor(self);
  KSData* data = nil;
  KSDictionary* headers = nil;
  if (connection) data = connection->sendRequestSynchronously_headers(requestFor(self, ks::str<"GET">()), &headers);
  int status = headers ? statusOf(headers) : 0;
  if (!connection || (!data && !headers) || status >= 400) {
    setVisited(self, nil);
    return nil;
  }
  if (status < 300) {
    setVisited(self, nil);
    return data;
  }
  data = nil;
  if (follow(self, headers) == Redirection::found) {
    KSHTTPURLHandle* redirected = self->_redirectedHandle->retain()->autorelease();
    data = redirected->loadInForeground();
    if (!caches(self)) setRedirected(self, nil);
  }
  setVisited(self, nil);
  return data;
}

// ---- The background load.

void releaseConnection(KSHTTPURLHandle* self) {
  KSRelease(self->_connection);
  self->_connection = nil;
}

// The request's results are no longer wanted.
void dropRequest(KSHTTPURLHandle* self) {
  KSHTTPRequest* request = self->_request;
  self->_request = nil;
  if (request) {
    KSHTTPConnection* connection = self->_connection ? self->_connection : connectionFor(self);
    connection->cancelRequest(request);
    request->release();
  }
}

void fail(KSHTTPURLHandle* self, KSString* text) {
  setVisited(self, nil);
  self->backgroundLoadDidFailWithReason(text);
}

// A redirected load starts with loadInBackground, so that the target's
// handle is in progress and passes its body on; see docs/urls.md.
void startRedirected(KSHTTPURLHandle* self) {
  KSHTTPURLHandle* redirected = self->_redirectedHandle;
  if (!redirected->_clients || redirected->_clients->indexOfObjectIdenticalTo(self) == KSNotFound)
    redirected->addClient(self);
  if (redirected->_status == KSURLHandleLoadInProgress) return;
  redirected->loadInBackground();
}

void beginLoadInBackground(KSHTTPURLHandle* self, SEL) {
  if (self->_redirectedHandle) {
    if (redirectedAgain(self)) return startRedirected(self);
    return fail(self, reason("Detected a redirection loop while attempting to load URL %@", self->_url));
  }
  if (self->_connection) return;
  dropRequest(self);  // an error page still arriving from the last load
  KSHTTPConnection* connection = connectionFor(self);
  if (!connection) return fail(self, reason("Could not connect to host %@", self->_url->host()));
  self->_connection = connection->retain();
  self->_request = requestFor(self, ks::str<"GET">())->retain();
  connection->enqueueRequest_forClient(self->_request, self);
}

void endLoadInBackground(KSHTTPURLHandle* self, SEL) {
  setVisited(self, nil);
  if (KSHTTPURLHandle* redirected = self->_redirectedHandle) {
    redirected->removeClient(self);
    redirected->cancelLoadInBackground();
    return;
  }
  dropRequest(self);
  releaseConnection(self);
}

void storeHeaders(KSHTTPURLHandle* self, KSDictionary* headers) {
  if (!caches(self)) return;
  KSDictionary* kept = headers ? headers->copy() : KSDictionary::class_()->alloc()->init();
  KSRelease(self->_headers);
  self->_headers = kept;
}

void receivedHeadersForRequest(KSHTTPURLHandle* self, SEL, KSDictionary* headers, KSHTTPRequest* request) {
  if (request != self->_request) return;
  int status = statusOf(headers);
  if (status < 200 || status > 599) {
    ks::log("Handle for URL %@ received bad server response %@", self->_url, reasonOf(headers));
    dropRequest(self);
    releaseConnection(self);
    return fail(self, reason("Received unknown HTTP server response %@: %@",
                             ks::format("%d", status), reasonOf(headers)));
  }
  if (status < 300) return storeHeaders(self, headers);
  if (status >= 400) {
    storeHeaders(self, headers);
    releaseConnection(self);  // the body still comes: it is the error page
    return fail(self, reason("HTTP request failed for URL %@:%@", self->_url, reasonOf(headers)));
  }
  // A redirection: its own body is not wanted.
  storeHeaders(self, headers);
  dropRequest(self);
  releaseConnection(self);
  switch (follow(self, headers)) {
    case Redirection::found:
      return startRedirected(self);
    case Redirection::loop:
      return fail(self, reason("Detected a redirection loop while attempting to load URL %@", self->_url));
    case Redirection::otherScheme:
      return fail(self, reason("Cannot follow the redirection of URL %@ to another scheme", self->_url));
    case Redirection::none:
      return fail(self, reason("HTTP request failed for URL %@:%@", self->_url, reasonOf(headers)));
  }
}

// A failed response's body, kept under the error-page key: collected under
// the in-progress key until its last piece. An empty body gives empty data.
void collectErrorPage(KSHTTPURLHandle* self, KSData* data, BOOL finished) {
  KSMutableDictionary* headers = self->_headers->mutableCopy()->autorelease();
  // The headers are kept as an immutable copy, whose values are copies too:
  // the bytes so far are taken into a new buffer each time.
  KSMutableData* buffer = KSMutableData::class_()->dataWithCapacity(0);
  buffer->appendData(ks::as<KSData>(headers->objectForKey(errorPageInProgressKey)));
  if (data) buffer->appendData(data);
  headers->setObject_forKey(buffer, errorPageInProgressKey);
  if (finished) {
    headers->setObject_forKey(buffer->copy()->autorelease(), KSHTTPPropertyErrorPageDataKey);
    headers->removeObjectForKey(errorPageInProgressKey);
  }
  storeHeaders(self, headers);
}

void receivedDataBlockForRequestFinished(KSHTTPURLHandle* self, SEL, KSData* data, KSHTTPRequest* request,
                                         BOOL finished) {
  if (request != self->_request) return;
  if (finished) {
    self->_request = nil;
    releaseConnection(self);
  }
  if (self->_status == KSURLHandleLoadInProgress) {
    if (finished) setVisited(self, nil);
    if (data || finished) self->didLoadBytes_loadComplete(data, finished);
  } else if (caches(self)) {
    collectErrorPage(self, data, finished);
  }
  if (finished) KSRelease(request);
}

void connectionFailedDuringRequest(KSHTTPURLHandle* self, SEL, KSHTTPRequest* request) {
  if (request != self->_request) return;
  self->_request = nil;
  KSRelease(request);
  releaseConnection(self);
  if (self->_status == KSURLHandleLoadInProgress)
    fail(self, reason("Lost connection to host %@", self->_url->host()));
  else if (caches(self) && self->_headers->objectForKey(errorPageInProgressKey))
    collectErrorPage(self, nil, YES);
}

void requestWasCancelled(KSHTTPURLHandle*, SEL, KSHTTPRequest*) {}

// While redirected, a caching handle's own data stays empty: the data is
// the target's.
id availableResourceData(KSHTTPURLHandle* self, SEL _cmd) {
  if (caches(self) && self->_redirectedHandle && self->_status == KSURLHandleLoadSucceeded)
    return self->_redirectedHandle->availableResourceData();
  return ks::sendSuper<id>(&KSHTTPURLHandle::_obrt_class, self, _cmd);
}

void didLoadBytesLoadComplete(KSHTTPURLHandle* self, SEL _cmd, KSData* data, BOOL complete) {
  if (caches(self) && self->_redirectedHandle) {
    if (data) {
      KSAutorelease(KSRetain(self));
      KSArray* clients = self->_clients ? KSArray::class_()->arrayWithArray(self->_clients) : nil;
      for (uint32_t i = 0, n = clients->count(); i < n; i++)
        ks::send<void>(clients->objectAtIndex(i), ks::sel<"URLHandle:resourceDataDidBecomeAvailable:">(), self, data);
    }
    if (complete) ks::sendSuper<void>(&KSHTTPURLHandle::_obrt_class, self, _cmd, static_cast<KSData*>(nil), YES);
    return;
  }
  ks::sendSuper<void>(&KSHTTPURLHandle::_obrt_class, self, _cmd, data, complete);
}

// ---- The handle as client of its redirected handle.

// The redirected load is over: the handle stops listening to the target's
// handle, which a caching handle keeps (other loads of it are not its own).
void letGoOfRedirected(KSHTTPURLHandle* self) {
  if (!caches(self)) return setRedirected(self, nil);
  if (self->_redirectedHandle) self->_redirectedHandle->removeClient(self);
}

void relayData(KSHTTPURLHandle* self, SEL, KSURLHandle*, KSData* data) { self->didLoadBytes_loadComplete(data, NO); }
void relayBegin(KSHTTPURLHandle*, SEL, KSURLHandle*) {}

void relayFinish(KSHTTPURLHandle* self, SEL, KSURLHandle*) {
  KSAutorelease(KSRetain(self));
  setVisited(self, nil);
  self->didLoadBytes_loadComplete(nil, YES);
  letGoOfRedirected(self);
}

void relayCancel(KSHTTPURLHandle* self, SEL, KSURLHandle*) {
  KSAutorelease(KSRetain(self));
  setVisited(self, nil);
  if (self->_status == KSURLHandleLoadInProgress) self->_status = KSURLHandleNotLoaded;
  KSArray* clients = self->_clients ? KSArray::class_()->arrayWithArray(self->_clients) : nil;
  for (uint32_t i = 0, n = clients->count(); i < n; i++)
    ks::send<void>(clients->objectAtIndex(i), ks::sel<"URLHandleResourceDidCancelLoading:">(), self);
  letGoOfRedirected(self);
}

void relayFailure(KSHTTPURLHandle* self, SEL, KSURLHandle*, KSString* text) {
  KSAutorelease(KSRetain(self));
  fail(self, text);
  letGoOfRedirected(self);
}

// ---- Properties.

// The headers keep the response's names in lower case and the status, the
// reason, the version and the error page under their own keys: a key is
// looked up as given, then in lower case.
id headerValue(KSDictionary* headers, KSString* key) {
  id value = headers->objectForKey(key);
  return value ? value : headers->objectForKey(key->lowercaseString());
}

id propertyForKeyIfAvailable(KSHTTPURLHandle* self, SEL, KSString* key) {
  if (self->_redirectedHandle) {
    if (key->isEqualToString(KSHTTPPropertyRedirectionHeadersKey))
      return self->_headers && self->_headers->count() ? self->_headers : nil;
    return self->_redirectedHandle->propertyForKeyIfAvailable(key);
  }
  return self->_headers ? headerValue(self->_headers, key) : nil;
}

id propertyForKey(KSHTTPURLHandle* self, SEL, KSString* key) {
  if (self->_status != KSURLHandleNotLoaded) return self->propertyForKeyIfAvailable(key);
  KSHTTPConnection* connection = connectionFor(self);
  if (!connection) return nil;
  KSDictionary* headers = nil;
  connection->sendRequestSynchronously_headers(requestFor(self, ks::str<"HEAD">()), &headers);
  if (!headers) return nil;
  int status = statusOf(headers);
  bool redirection = status >= 300 && status <= 399;
  if (caches(self)) {
    storeHeaders(self, headers);
    if (!redirection) return self->propertyForKeyIfAvailable(key);
  } else if (!redirection) {
    return headerValue(headers, key);
  }
  if (key->isEqualToString(KSHTTPPropertyRedirectionHeadersKey)) {
    if (caches(self)) setRedirected(self, self->redirectedHandleFromHeaders(headers));
    return headers;
  }
  id value = nil;
  if (follow(self, headers) == Redirection::found) value = self->_redirectedHandle->propertyForKey(key);
  setVisited(self, nil);
  letGoOfRedirected(self);
  return value;
}

BOOL refuseWrite(KSHTTPURLHandle*, SEL, KSData*) { return NO; }
BOOL refuseWriteProperty(KSHTTPURLHandle*, SEL, id, KSString*) { return NO; }

void flushCachedData(KSHTTPURLHandle* self, SEL _cmd) {
  ks::sendSuper<void>(&KSHTTPURLHandle::_obrt_class, self, _cmd);
  if (caches(self)) storeHeaders(self, nil);
  setRedirected(self, nil);
}

void dealloc(KSHTTPURLHandle* self, SEL _cmd) {
  self->flushCachedData();
  dropRequest(self);
  releaseConnection(self);
  KSRelease(self->_url);
  KSRelease(self->_headers);
  KSRelease(self->_visited);
  ks::sendSuper<void>(&KSHTTPURLHandle::_obrt_class, self, _cmd);
}

}  // namespace

KS_CLASS_DEFINITION(KSHTTPURLHandle, KSURLHandle);
KS_REGISTER_CLASS(KSHTTPURLHandle,
                  {
                      ks::method<initWithURLCached>("initWithURL:cached:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<URL>("_URL"),
                      ks::method<redirectedHandle>("_redirectedHandle"),
                      ks::method<loadInForeground>("loadInForeground"),
                      ks::method<beginLoadInBackground>("beginLoadInBackground"),
                      ks::method<endLoadInBackground>("endLoadInBackground"),
                      ks::method<propertyForKey>("propertyForKey:"),
                      ks::method<propertyForKeyIfAvailable>("propertyForKeyIfAvailable:"),
                      ks::method<refuseWrite>("writeData:"),
                      ks::method<refuseWriteProperty>("writeProperty:forKey:"),
                      ks::method<flushCachedData>("flushCachedData"),
                      ks::method<redirectedHandleFromHeaders>("redirectedHandleFromHeaders:"),
                      ks::method<inRedirectionLoop>("inRedirectionLoop"),
                      ks::method<availableResourceData>("availableResourceData"),
                      ks::method<didLoadBytesLoadComplete>("didLoadBytes:loadComplete:"),
                      ks::method<receivedHeadersForRequest>("receivedHeaders:forRequest:"),
                      ks::method<receivedDataBlockForRequestFinished>("receivedDataBlock:forRequest:finished:"),
                      ks::method<connectionFailedDuringRequest>("connectionFailedDuringRequest:"),
                      ks::method<requestWasCancelled>("requestWasCancelled:"),
                      ks::method<relayData>("URLHandle:resourceDataDidBecomeAvailable:"),
                      ks::method<relayBegin>("URLHandleResourceDidBeginLoading:"),
                      ks::method<relayFinish>("URLHandleResourceDidFinishLoading:"),
                      ks::method<relayCancel>("URLHandleResourceDidCancelLoading:"),
                      ks::method<relayFailure>("URLHandle:resourceDidFailLoadingWithReason:"),
                  },
                  {
                      ks::method<canonicalHTTPURLForURL>("canonicalHTTPURLForURL:"),
                      ks::method<canInitWithURL>("canInitWithURL:"),
                      ks::method<cachedHandleForURL>("cachedHandleForURL:"),
                  },
                  {
                      ks::ivar<&KSHTTPURLHandle::_url>("_url"),
                      ks::ivar<&KSHTTPURLHandle::_headers>("_headers"),
                      ks::ivar<&KSHTTPURLHandle::_connection>("_connection"),
                      ks::ivar<&KSHTTPURLHandle::_redirectedHandle>("_redirectedHandle"),
                      ks::ivar<&KSHTTPURLHandle::_request>("_request"),
                      ks::ivar<&KSHTTPURLHandle::_visited>("_visited"),
                  });
