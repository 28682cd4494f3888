// The road of one direct action, in order:
//   refused visitor   an instance refusing new sessions answers a request
//                     without a session ID with 301 to the same URL without
//                     the instance number (no lock, no statistics)
//   handleRequest:    request lock, statistics start; class and action
//                     from the path; the action made, performed, released;
//                     the result's response; recording headers; session
//                     saved. On exception the exception page, with the
//                     session still saved. Response finalised, statistics
//                     end, lock released; nil answers the nil-result page.
#include "velora/server/VLDirectActionRequestHandler.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLApplicationGlobals.h"
#include "velora/server/VLApplicationPrivate.h"
#include "velora/server/VLComponentRequestHandler.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLDirectAction.h"
#include "velora/server/VLDynamicURLString.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLRequestValues.h"
#include "velora/server/VLResponse.h"
#include "velora/server/VLSession.h"
#include "velora/server/VLSessionLimits.h"

namespace {

using ks::sel;
using ks::str;
using Handler = VLDirectActionRequestHandler;

VLApplication* app() { return ks::as<VLApplication>(VLApp); }

// The store is told with the arguments the selector takes (the action's name, or none).
template <class... Name>
void tellStatistics(VLApplication* application, SEL selector, Name... name) {
  id store = ks::send<id>(application, sel<"statisticsStore">());
  if (store && ks::rootFace(store)->respondsToSelector(selector)) ks::send<void>(store, selector, name...);
}

Class defaultActionClass() {
  Class named = _directActionClassForName(str<"DirectAction">());
  return named ? named : Class(VLDirectAction::class_());
}

VLResponse* redirectRefusedVisitor(VLApplication* application, VLRequest* request) {
  // The location's beginning comes from the application's own refusal, so
  // a URL that begins "//host" or "/\host" still leads to this host.
  KSString* prefix = velora::redirectionPrefix(request);
  VLDynamicURLString* uri = request->uri();
  uri->setURLApplicationNumber(-1);
  uri->setURLPrefix(prefix);
  VLResponse* response = KSAutorelease(VLResponse::class_()->alloc()->init());
  application->debugWithFormat(str<"!!! Request will be REDIRECTED to non-refusing instance.">());
  response->setStatus(301);
  response->setHeader_forKey(ks::as<KSString>(uri->copy())->autorelease(), str<"Location">());
  return response;
}

void addRecordingHeaders(VLResponse* response, VLRequest* request, VLContext* context) {
  if (!request->headerForKey(str<"x-velora-recording">()) && !VLApplication::class_()->recordingPath()) return;
  VLSession* session = context->hasSession() ? context->session() : nil;
  // The request's own sessionID reads the path as a component action's,
  // which would take an action's name for an ID; the ID the request named
  // by form value or cookie is the one recorded in the context.
  KSString* sessionID = session ? session->sessionID() : context->_requestSessionID();
  if (sessionID) response->setHeader_forKey(sessionID, str<"x-velora-session-id">());
  BOOL inURLs = session && session->storesIDsInURLs();
  BOOL inCookies = session && session->storesIDsInCookies();
  if (inURLs || !inCookies) response->setHeader_forKey(str<"yes">(), str<"x-velora-ids-url">());
  if (inCookies) response->setHeader_forKey(str<"yes">(), str<"x-velora-ids-cookie">());
  response->setHeader_forKey(ks::format("%d", request->applicationNumber()), str<"x-velora-application-number">());
}

// Class and action from the path's components; the action is set only with a class.
Class resolve(VLRequest* request, KSArray* path, KSString** action) {
  uint32_t count = path ? path->count() : 0;
  if (count > 2)
    ks::raise(KSGenericException, "Direct Action type URL \"%@\" doesn't contain direct action class and/or action name.",
              request->uri());
  if (count == 0) {
    *action = str<"default">();
    return defaultActionClass();
  }
  KSString* first = ks::as<KSString>(path->objectAtIndex(0));
  if (count == 1) {
    if (Class named = _directActionClassForName(first)) {
      *action = str<"default">();
      return named;
    }
    *action = first;
    return defaultActionClass();
  }
  Class named = _directActionClassForName(first);
  if (!named) ks::raise(KSGenericException, "Couldn't locate direct action class named \"%@\".", first);
  *action = ks::as<KSString>(path->objectAtIndex(1));
  return named;
}

VLResponse* handleRequest(Handler* self, SEL, VLRequest* request) {
  VLApplication* application = app();
  if (application->isRefusingNewSessions() && !request->_isSessionIDinRequest())
    return redirectRefusedVisitor(application, request);
  application->lockRequestHandling();
  tellStatistics(application, sel<"_applicationWillHandleDirectActionRequest">());
  VLContext* context = nil;
  VLResponse* response = nil;
  KSString* actionName = nil;
  KS_DURING
    KSString* submitted = self->submitButtonsActionPathFromRequest(request);
    KSArray* path = submitted ? submitted->componentsSeparatedByString(str<"/">()) : request->requestHandlerPathArray();
    Class cls = resolve(request, path, &actionName);
    // Kept past the pools the session's check-in releases, for the statistics at the end.
    actionName = KSRetain(actionName);
    application->awake();
    VLDirectAction* action = ks::asClass<VLDirectAction>(cls)->alloc()->initWithRequest(request);
    context = KSAutorelease(KSRetain(action->context()));
    // Released on every way out: an unknown action name raises here.
    id result = nil;
    KS_DURING
      result = KSAutorelease(KSRetain(action->performActionNamed(actionName)));
    KS_HANDLER
      KSRelease(action);
      localException->raise();
    KS_ENDHANDLER
    KSRelease(action);
    response = result ? ks::send<VLResponse*>(result, sel<"generateResponse">()) : nil;
    KSNotificationCenter::class_()->defaultCenter()->postNotificationName_object(
        VLRequestHandlerDidHandleRequestNotification, context);
    context->_putAwakeComponentsToSleep();
    if (response) addRecordingHeaders(response, request, context);
    vl::dropSessionIfIDStayedIn(context, response);
    // The check-in releases the session's pool, in which the response may have been made.
    KSRetain(response);
    application->saveSessionForContext(context);
    KSAutorelease(response);
    application->sleep();
  KS_HANDLER
    KSException* exception = localException;
    // A refusal at the session limit is no fault, and a flood would fill the log.
    bool atLimit = exception->name()->isEqualToString(VLSessionLimitException);
    if (!atLimit)
      application->logWithFormat(str<"<%@>: %@ exception occurred while handling request:\n%@">(),
                                 KSStringFromClass(self->getClass()), exception->name(),
                                 ks::rootFace(exception)->description());
    if (!context) {
      context = VLContext::class_()->contextWithRequest(request);
      vl::recordRequestSessionID(context);
    }
    if (atLimit)
      response = KSRetain(vl::sessionLimitResponse());
    else
      response = KSRetain(application->handleException_inContext(exception, context));
    vl::cleanUpAfterFailure(application, context, true);
    KSAutorelease(response);
  KS_ENDHANDLER
  if (response) response->_finalizeInContext(context);
  tellStatistics(application, sel<"_applicationDidHandleDirectActionRequestWithActionNamed:">(), actionName);
  KSRelease(actionName);
  KSRetain(response);
  // The unlock releases the request's pool; the response outlives it.
  application->unlockRequestHandling();
  KSAutorelease(response);
  return response ? response : self->_nilResponse();
}

KSString* submitButtonsActionPath(Handler*, SEL, VLRequest* request) {
  KSArray* paths = request->formValuesForKey(str<"VLSubmitAction">());
  for (uint32_t i = 0, n = paths ? paths->count() : 0; i < n; i++) {
    KSString* path = ks::as<KSString>(paths->objectAtIndex(i));
    if (!ks::rootFace(path)->isKindOfClass(KSString::class_())) continue;  // a file's bytes name no action
    if (request->formValueForKey(path) || request->formValueForKey(ks::format("%@.x", path))) return path;
  }
  return nil;
}

void initializeRequestSessionID(Handler*, SEL, VLContext* context) { vl::recordRequestSessionID(context); }

VLResponse* nilResponse(Handler*, SEL) {
  VLResponse* response = KSAutorelease(VLResponse::class_()->alloc()->init());
  response->appendContentString(str<"<HTML><HEAD><TITLE>Error</TITLE></HEAD><BODY>The result of a direct action "
                                    "returned NULL/nil.</BODY></HTML>">());
  return response;
}

}  // namespace

namespace vl {

void recordRequestSessionID(VLContext* context) {
  VLRequest* request = context->request();
  id sessionID = request->formValueForKey(VLRequestValueSessionID);
  if (!sessionID) sessionID = request->cookieValueForKey(VLRequestValueSessionID);
  if (sessionID) context->_setRequestSessionID(ks::as<KSString>(sessionID));
}

}  // namespace vl

extern "C" Class _directActionClassForName(KSString* name) {
  VLApplication* application = app();
  BOOL caching = application ? application->isCachingEnabled() : YES;
  auto scripted = [&]() -> Class {
    Class scripts = velora::classNamed("VLScriptedClass");
    return scripts ? ks::send<Class>(scripts, sel<"_scriptedClassWithName:superclassName:">(), name, str<"VLComponent">())
                   : nil;
  };
  Class found = caching ? KSClassFromString(name) : scripted();
  if (!found) found = caching ? scripted() : KSClassFromString(name);
  return found && velora::inheritsFrom(found, VLDirectAction::class_()) ? found : nil;
}

KS_CLASS_DEFINITION(VLDirectActionRequestHandler, VLRequestHandler);
KS_REGISTER_CLASS(VLDirectActionRequestHandler,
                  {ks::method<handleRequest>("handleRequest:"),
                   ks::method<submitButtonsActionPath>("submitButtonsActionPathFromRequest:"),
                   ks::method<initializeRequestSessionID>("_initializeRequestSessionIDInContext:"),
                   ks::method<nilResponse>("_nilResponse")},
                  {}, {});
