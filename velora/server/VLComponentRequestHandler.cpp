// The road of one component action, in order:
//   handleRequest:        global request lock (when requests are serialised)
//   _handleRequest:       values from the URL, statistics start, context,
//                         application awake, then on exception the
//                         exception page with the session still saved;
//                         response finalised in every case, ID generator
//                         stirred, statistics end
//   ...Application:       session created or checked out (or its error page),
//                         awake components put to sleep, session checked in
//   ...Session:           page restored from the session's cache, or made
//                         by name; page cache save after the page answered
//   ...Page:              a repeated submission answers the page it already
//                         produced; otherwise take values, invoke the
//                         action, render
// The context remembers the context ID the request named, so the page
// cache signs its record with it and a double submit is recognised.
#include "velora/server/VLComponentRequestHandler.h"

#include <iterator>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRange.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLApplicationGlobals.h"
#include "velora/server/VLApplicationPrivate.h"
#include "velora/server/VLComponentActionPath.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLRequestValues.h"
#include "velora/server/VLResponse.h"
#include "velora/server/VLSession.h"
#include "velora/server/VLSessionLimits.h"
#include "velora/server/VLUniqueIDGenerator.h"

extern "C" {
KSString* VLRequestHandlerDidHandleRequestNotification = ks::str<"VLRequestHandlerDidHandleRequestNotification">();
}

namespace {

using ks::sel;
using ks::str;
using Handler = VLComponentRequestHandler;

std::once_flag warnedRestorePage;

VLApplication* app() { return ks::as<VLApplication>(VLApp); }
bool answers(id object, SEL selector) { return object && ks::rootFace(object)->respondsToSelector(selector); }
VLElement* element(id page) { return reinterpret_cast<VLElement*>(page); }  // a component is an element
id object(VLElement* page) { return reinterpret_cast<id>(page); }

KSString* value(KSDictionary* values, KSString* key) { return ks::as<KSString>(values->objectForKey(key)); }

void tellStatistics(VLApplication* application, SEL selector) {
  id store = ks::send<id>(application, sel<"statisticsStore">());
  if (answers(store, selector)) ks::send<void>(store, selector);
}

VLResponse* handleRequest(Handler* self, SEL, VLRequest* request) {
  VLApplication* application = app();
  application->lockRequestHandling();
  VLResponse* response = nil;
  KS_DURING
    if (velora::requiresEarlierRelease(application) && answers(application, sel<"handleRequest:">()))
      response = ks::send<VLResponse*>(application, sel<"handleRequest:">(), request);
    else
      response = self->_handleRequest(request);
    KSRetain(response);
  KS_HANDLER
    application->unlockRequestHandling();
    localException->raise();
  KS_ENDHANDLER
  // The unlock releases the request's pool; the response outlives it.
  application->unlockRequestHandling();
  return KSAutorelease(response);
}

KSMutableDictionary* requestHandlerValues(Class, SEL, VLRequest* request) {
  return vl::componentActionValues(request->requestHandlerPathArray(), request);
}

VLResponse* privateHandleRequest(Handler* self, SEL, VLRequest* request) {
  KSMutableDictionary* values = Handler::class_()->_requestHandlerValuesForRequest(request);
  KSString* senderID = value(values, VLRequestValueSenderID);
  VLApplication* application = app();
  BOOL concurrent = application->isConcurrentRequestHandlingEnabled();
  tellStatistics(application, sel<"_applicationWillHandleComponentActionRequest">());
  VLContext* context = nil;
  VLResponse* response = nil;
  KS_DURING
    context = VLContext::class_()->contextWithRequest(request);
    context->_setSenderID(senderID);
    context->_setRequestContextID(value(values, VLRequestValueContextID));
    if (!concurrent) application->_setContext(context);
    application->awake();
    response = self->_dispatchWithPreparedApplication_inContext_elements(application, context, values);
    KSNotificationCenter::class_()->defaultCenter()->postNotificationName_object(
        VLRequestHandlerDidHandleRequestNotification, context);
    application->sleep();
  KS_HANDLER
    KSException* exception = localException;
    if (context) context->_putAwakeComponentsToSleep();
    // A refusal at the session limit is no fault, and a flood would fill the log.
    bool atLimit = exception->name()->isEqualToString(VLSessionLimitException);
    if (!atLimit)
      application->logWithFormat(str<"<VLApplication '%@'>: %@ exception occurred while handling request:\n%@">(),
                                 application->name(), exception->name(), ks::rootFace(exception)->description());
    // Made in the session's pool, which the check-in below releases.
    if (atLimit)
      response = KSRetain(vl::sessionLimitResponse());
    else
      response = KSRetain(application->handleException_inContext(exception, context));
    vl::cleanUpAfterFailure(application, context, false);
    KSAutorelease(response);
  KS_ENDHANDLER
  if (response) response->_finalizeInContext(context);
  if (!concurrent) application->_setContext(nil);
  VLUniqueIDGenerator::class_()->sharedInstance()->randomize();
  tellStatistics(application, sel<"_applicationDidHandleComponentActionRequest">());
  return response;
}

VLResponse* dispatchWithPreparedApplication(Handler* self, SEL, VLApplication* application, VLContext* context,
                                            KSDictionary* values) {
  KSString* sessionID = value(values, VLRequestValueSessionID);
  VLResponse* response = nil;
  VLSession* session = nil;
  if (!sessionID) {
    session = application->_initializeSessionInContext(context);
    if (!session) response = application->handleSessionCreationErrorInContext(context);
  } else {
    session = application->restoreSessionWithID_inContext(sessionID, context);
    if (!session && context->_sessionIDRefused()) {
      // Named by a way the session does not send its ID: as if none came.
      KSMutableDictionary* without = KSAutorelease(ks::as<KSMutableDictionary>(ks::rootFace(values)->mutableCopy()));
      without->removeObjectForKey(VLRequestValueSessionID);
      values = without;
      session = application->_initializeSessionInContext(context);
      if (!session) response = application->handleSessionCreationErrorInContext(context);
    } else if (!session) {
      response = application->handleSessionRestorationErrorInContext(context);
    }
  }
  if (!response) response = self->_dispatchWithPreparedSession_inContext_elements(session, context, values);
  context->_putAwakeComponentsToSleep();
  vl::dropSessionIfIDStayedIn(context, response);
  KSRetain(response);
  KS_DURING
    application->saveSessionForContext(context);
  KS_HANDLER
    KSRelease(response);
    localException->raise();
  KS_ENDHANDLER
  return KSAutorelease(response);
}

// Stale ID cookies of an earlier session on a first request without a page name?
bool hasStaleIDCookies(VLSession* session, VLRequest* request) {
  if (session->storesIDsInCookies() || !request->headerForKey(str<"cookie">())) return false;
  KSDictionary* cookies = request->cookieValues();
  return cookies && (cookies->objectForKey(VLRequestValueSessionID) || cookies->objectForKey(VLRequestValueInstance));
}

VLResponse* dispatchWithPreparedSession(Handler* self, SEL, VLSession* session, VLContext* context,
                                        KSDictionary* values) {
  VLApplication* application = app();
  KSString* pageName = value(values, VLRequestValuePageName);
  KSString* contextID = value(values, VLRequestValueContextID);
  KSString* sessionID = value(values, VLRequestValueSessionID);
  id page = nil;
  bool clearCookies = false;
  if (sessionID && contextID) {
    page = self->_restorePageForContextID_inSession(contextID, session);
    if (!page && !application->_isPageRecreationEnabled())
      return application->handlePageRestorationErrorInContext(context);
  } else {
    clearCookies = !pageName && hasStaleIDCookies(session, context->request());
  }
  if (!page) {
    // A name from the URL is looked up as a path: one that climbs or is
    // absolute is no page of this application.
    if (pageName && !vl::isPlainPageName(pageName))
      ks::raise(KSGenericException, "Unable to create component definition for %@.", pageName);
    page = application->pageWithName_inContext(pageName, context);
  }
  context->_setPageElement(element(page));
  VLResponse* response = self->_dispatchWithPreparedPage_inSession_inContext_elements(page, session, context, values);
  if (application->isPageRefreshOnBacktrackEnabled()) response->disableClientCaching();
  session->_saveCurrentPage();
  if (clearCookies) session->_clearCookieFromResponse(response);
  return response;
}

bool isComponent(id result) {
  Class component = velora::classNamed("VLComponent");
  return component && ks::rootFace(result)->isKindOfClass(component);
}

VLResponse* dispatchWithPreparedPage(Handler* self, SEL, id, VLSession* session, VLContext* context,
                                     KSDictionary* values) {
  VLApplication* application = app();
  VLRequest* request = context->request();
  VLResponse* response = KSAutorelease(VLResponse::class_()->alloc()->init());
  KSString* contextID = value(values, VLRequestValueContextID);
  KSString* senderID = context->senderID();
  KSString* matching = session->_contextIDMatchingContextID_requestSenderID(contextID, senderID);
  response->setHTTPVersion(request->httpVersion());
  response->setHeader_forKey(str<"text/html">(), str<"content-type">());
  context->_setResponse(response);
  id oldPage = KSAutorelease(KSRetain(reinterpret_cast<id>(context->page())));
  BOOL fromClient = request->isFromClientComponent();
  BOOL replaced = fromClient;
  if (matching) {
    // A repeated submission: the page it already produced, no action again.
    id page = self->_restorePageForContextID_inSession(matching, session);
    context->_setPageReplaced(replaced);
    if (page) context->_setPageElement(element(page));
  } else {
    if (senderID && (velora::requiresEarlierRelease(application) || request->_hasFormValues()))
      application->takeValuesFromRequest_inContext(request, context);
    context->_setPageChanged(NO);
    context->_setPageReplaced(replaced);
    if (senderID) {
      id result = application->invokeActionForRequest_inContext(request, context);
      // An action may answer a response, or anything that makes one.
      if (result && !isComponent(result)) return ks::send<VLResponse*>(result, sel<"generateResponse">());
      if (result && ks::send<VLContext*>(result, sel<"context">()) != context)
        ks::send<void>(result, sel<"_awakeInContext:">(), context);
      replaced = !result && fromClient;
      context->_setPageReplaced(replaced);
      if (result && object(context->_pageElement()) != result) {
        context->_setPageChanged(YES);
        context->_setPageElement(element(result));
      }
    }
  }
  id remembered = nil;
  bool replyLine = fromClient && !replaced;
  if (replyLine) {
    response->appendContentString(str<"VLRemoteInvocationReplyURL = \"">());
    response->appendContentString(context->componentActionURL());
    response->appendContentString(str<"\";\n">());
    remembered = KSAutorelease(KSRetain(reinterpret_cast<id>(context->page())));
    context->_setPageElement(element(oldPage));
  }
  application->appendToResponse_inContext(response, context);
  if (replyLine) context->_setPageElement(element(remembered));
  return response;
}

id restorePageForContextID(Handler*, SEL, KSString* contextID, VLSession* session) {
  VLApplication* application = app();
  if (velora::useEarlierRelease(
          application, warnedRestorePage, sel<"restorePageForContextID:">(),
          "-restorePageForContextID: on VLSession by reimplementing it there instead of on VLApplication."))
    return ks::send<id>(application, sel<"restorePageForContextID:">(), contextID);
  return reinterpret_cast<id>(session->restorePageForContextID(contextID));
}

}  // namespace

namespace vl {

void cleanUpAfterFailure(VLApplication* application, VLContext* context, bool putComponentsToSleep) {
  // The session goes back to the store whatever failed, so its next request is served.
  KS_DURING
    if (context && putComponentsToSleep) context->_putAwakeComponentsToSleep();
    if (context) application->saveSessionForContext(context);
    application->sleep();
  KS_HANDLER
    application->logWithFormat(
        str<"<VLApplication '%@'>: Another exception, %@, occurred while trying to clean the application:\n%@">(),
        application->name(), localException->name(), ks::rootFace(localException)->description());
  KS_ENDHANDLER
}

bool isPlainPageName(KSString* name) {
  // Read as characters: "/" and "." alone matter, and a UTF-8 copy of the
  // name would cost more than the check (a NUL is one more character, so
  // nothing behind it goes unread).
  uint32_t length = name->length();
  if (length == 0) return false;
  unichar small[64];
  std::vector<unichar> large;
  unichar* text = small;
  if (length > std::size(small)) {
    large.resize(length);
    text = large.data();
  }
  name->getCharacters_range(text, KSRange{0, length});
  if (text[0] == '/') return false;
  for (uint32_t start = 0;;) {
    uint32_t end = start;
    while (end < length && text[end] != '/') end++;
    uint32_t part = end - start;
    if (part == 0 || (part == 1 && text[start] == '.') || (part == 2 && text[start] == '.' && text[start + 1] == '.'))
      return false;
    if (end == length) return true;
    start = end + 1;
  }
}

}  // namespace vl

KS_CLASS_DEFINITION(VLComponentRequestHandler, VLRequestHandler);
KS_REGISTER_CLASS(VLComponentRequestHandler,
                  {ks::method<handleRequest>("handleRequest:"), ks::method<privateHandleRequest>("_handleRequest:"),
                   ks::method<dispatchWithPreparedApplication>("_dispatchWithPreparedApplication:inContext:elements:"),
                   ks::method<dispatchWithPreparedSession>("_dispatchWithPreparedSession:inContext:elements:"),
                   ks::method<dispatchWithPreparedPage>("_dispatchWithPreparedPage:inSession:inContext:elements:"),
                   ks::method<restorePageForContextID>("_restorePageForContextID:inSession:")},
                  {ks::method<requestHandlerValues>("_requestHandlerValuesForRequest:")}, {});
