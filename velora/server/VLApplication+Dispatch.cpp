// The category Dispatch of VLApplication: the registry of request handlers
// by request handler key, the choice of a handler for a request, the global
// request lock and the hooks of the request-response loop. The registry and
// the default handler change only under the application's lock; the global
// request lock is real only while the application is multi-threaded and
// serialises requests, and its pool lives exactly while it is held.
#include "velora/server/VLApplication.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/os/KSLock.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLRecording.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLRequestHandler.h"
#include "velora/server/VLResponse.h"

namespace {

using ks::sel;
using ks::str;
using App = VLApplication;

// ---- The registry.

void registerRequestHandlerForKey(App* self, SEL, VLRequestHandler* handler, KSString* key) {
  ks::HeldLock held(self);
  self->_requestHandlers->setObject_forKey(handler, key);
}

VLRequestHandler* removeRequestHandlerForKey(App* self, SEL, KSString* key) {
  ks::HeldLock held(self);
  VLRequestHandler* handler = ks::as<VLRequestHandler>(self->_requestHandlers->objectForKey(key));
  // Kept alive past the removal for the caller.
  KSRetain(handler);
  self->_requestHandlers->removeObjectForKey(key);
  return handler->autorelease();
}

VLRequestHandler* requestHandlerForKey(App* self, SEL, KSString* key) {
  if (!key) return nil;
  ks::HeldLock held(self);
  return ks::as<VLRequestHandler>(self->_requestHandlers->objectForKey(key));
}

KSArray* registeredRequestHandlerKeys(App* self, SEL) {
  ks::HeldLock held(self);
  return self->_requestHandlers->allKeys();
}

VLRequestHandler* defaultRequestHandler(App* self, SEL) { return self->_defaultRequestHandler; }

void setDefaultRequestHandler(App* self, SEL, VLRequestHandler* handler) {
  ks::HeldLock held(self);
  VLRequestHandler* old = self->_defaultRequestHandler;
  self->_defaultRequestHandler = KSRetain(handler);
  if (old) old->autorelease();
}

VLRequestHandler* handlerForRequest(App* self, SEL, VLRequest* request) {
  return self->requestHandlerForKey(request->requestHandlerKey());
}

// The handlers of the later subsystems are registered only when their
// classes are linked in; the component request handler is the default.
void registerRequestHandlers(App* self, SEL) {
  if (VLRequestHandler* component = App::class_()->_componentRequestHandler()) {
    KSString* key = App::class_()->componentRequestHandlerKey();
    if (key) self->registerRequestHandler_forKey(component, key);
    self->setDefaultRequestHandler(component);
  }
  struct Late {
    const char* className;
    KSString* (*key)();
  } late[] = {
      {"VLResourceRequestHandler", [] { return App::class_()->resourceRequestHandlerKey(); }},
      {"VLDirectActionRequestHandler", [] { return App::class_()->directActionRequestHandlerKey(); }},
  };
  for (const Late& l : late) {
    Class cls = obrt_getClass(l.className);
    KSString* key = l.key();
    if (cls && key) self->registerRequestHandler_forKey(ks::asClass<VLRequestHandler>(cls)->handler(), key);
  }
}

// A dispatch that ends by an exception posts no did-dispatch notice; the
// recorder's transaction of this thread ends with the dispatch all the same,
// so the recording lock is never kept past the request.
struct RecordingTransactionEnd {
  bool noticed = false;
  ~RecordingTransactionEnd() {
    if (!noticed) velora::recordingDispatchEnded();
  }
};

// A direct request for a path that is no URL of the application (a
// browser's icon, a robots file) or for a URL naming another application is
// answered 404 before a handler could make a session for it: each browser
// visit would otherwise leave sessions nobody uses, and a page of another
// application is not this one's to serve. The web server's module has
// already chosen the application of what it forwards.
bool isNotTheApplications(App* self, VLRequest* request) {
  if (request->isUsingWebServer_) return false;
  if (request->standsForNoPage_) return true;
  KSString* named = request->applicationName();
  KSString* own = self->name();
  return !named || !own || !named->isEqualToString(own);
}

VLResponse* notFound() {
  VLResponse* response = VLResponse::class_()->alloc()->init()->autorelease();
  response->setStatus(404);
  response->setHeader_forKey(str<"text/plain; charset=utf-8">(), str<"content-type">());
  response->appendContentString(str<"Not Found\n">());
  return response;
}

VLResponse* dispatchRequest(App* self, SEL, VLRequest* request) {
  velora::setLastApplicationAccessTime(KSDate::class_()->timeIntervalSinceReferenceDate());
  KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
  RecordingTransactionEnd transaction;
  center->postNotificationName_object(VLApplicationWillDispatchRequestNotification, request);
  VLRequestHandler* handler = self->handlerForRequest(request);
  if (!handler) handler = self->defaultRequestHandler();
  VLResponse* response = isNotTheApplications(self, request) ? notFound() : handler->handleRequest(request);
  center->postNotificationName_object(VLApplicationDidDispatchRequestNotification, response);
  transaction.noticed = true;
  if (ks::rootFace(self)->respondsToSelector(sel<"_resetCache">())) ks::send<void>(self, sel<"_resetCache">());
  return response;
}

// ---- Concurrency.

BOOL allowsConcurrentRequestHandling(App*, SEL) { return NO; }
BOOL adaptorsDispatchRequestsConcurrently(App* self, SEL) { return self->_isMultiThreadedFlag; }
BOOL isConcurrentRequestHandlingEnabled(App* self, SEL) {
  return self->_isMultiThreadedFlag && !self->_isMTProtectedFlag;
}

bool serialises(App* self) { return self->_isMultiThreadedFlag && self->_isMTProtectedFlag; }

void lockRequestHandling(App* self, SEL) {
  if (!serialises(self)) return;
  self->_globalLock->lock();
  self->_globalAutoreleasePool = KSAutoreleasePool::class_()->alloc()->init();
}

void unlockRequestHandling(App* self, SEL) {
  if (!serialises(self)) return;
  KSAutoreleasePool* pool = self->_globalAutoreleasePool;
  self->_globalAutoreleasePool = nil;
  KSRelease(pool);
  self->_globalLock->unlock();
}

}  // namespace

KS_REGISTER_CATEGORY(VLApplication, Dispatch,
                     {ks::method<registerRequestHandlerForKey>("registerRequestHandler:forKey:"),
                      ks::method<removeRequestHandlerForKey>("removeRequestHandlerForKey:"),
                      ks::method<requestHandlerForKey>("requestHandlerForKey:"),
                      ks::method<registeredRequestHandlerKeys>("registeredRequestHandlerKeys"),
                      ks::method<defaultRequestHandler>("defaultRequestHandler"),
                      ks::method<setDefaultRequestHandler>("setDefaultRequestHandler:"),
                      ks::method<handlerForRequest>("handlerForRequest:"),
                      ks::method<registerRequestHandlers>("registerRequestHandlers"),
                      ks::method<dispatchRequest>("dispatchRequest:"),
                      ks::method<allowsConcurrentRequestHandling>("allowsConcurrentRequestHandling"),
                      ks::method<adaptorsDispatchRequestsConcurrently>("adaptorsDispatchRequestsConcurrently"),
                      ks::method<isConcurrentRequestHandlingEnabled>("isConcurrentRequestHandlingEnabled"),
                      ks::method<lockRequestHandling>("lockRequestHandling"),
                      ks::method<unlockRequestHandling>("unlockRequestHandling")});
