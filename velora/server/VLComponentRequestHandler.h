// VLComponentRequestHandler, the application's default request handler: it
// serves component actions, whose URL names a page, a session, the context
// the page was answered in and the element that was clicked or submitted,
// and the first request of a visitor, which names none of these. Stateless
// and shared by every worker; the request's state lives in its context,
// session and response. VLComponentRequestHandler.cpp lists the road of one
// request step by step.
//
//   app->registerRequestHandler_forKey(VLComponentRequestHandler::class_()->handler(), ks::str<"vc">());
#pragma once

#include "velora/server/VLRequestHandler.h"

struct KSDictionary;
struct KSMutableDictionary;
struct KSString;
struct VLApplication;
struct VLContext;
struct VLSession;

struct VLComponentRequestHandler : VLRequestHandler {
  template <class Self>
  struct Meta : VLRequestHandler::Meta<Self> {
    // The page name, session ID (path, then form value, then cookie),
    // context ID and sender ID the request names.
    KSMutableDictionary* _requestHandlerValuesForRequest(VLRequest* request) {
      return ks::send<KSMutableDictionary*>(this, ks::sel<"_requestHandlerValuesForRequest:">(), request);
    }
  };
  KS_CLASS_FACE(VLComponentRequestHandler)

  // The whole road of one component action; never raises.
  VLResponse* _handleRequest(VLRequest* request) {
    return ks::send<VLResponse*>(this, ks::sel<"_handleRequest:">(), request);
  }
  VLResponse* _dispatchWithPreparedApplication_inContext_elements(VLApplication* app, VLContext* context,
                                                                   KSDictionary* values) {
    return ks::send<VLResponse*>(this, ks::sel<"_dispatchWithPreparedApplication:inContext:elements:">(), app,
                                 context, values);
  }
  VLResponse* _dispatchWithPreparedSession_inContext_elements(VLSession* session, VLContext* context,
                                                               KSDictionary* values) {
    return ks::send<VLResponse*>(this, ks::sel<"_dispatchWithPreparedSession:inContext:elements:">(), session,
                                 context, values);
  }
  VLResponse* _dispatchWithPreparedPage_inSession_inContext_elements(id page, VLSession* session, VLContext* context,
                                                                      KSDictionary* values) {
    return ks::send<VLResponse*>(this, ks::sel<"_dispatchWithPreparedPage:inSession:inContext:elements:">(), page,
                                 session, context, values);
  }
  id _restorePageForContextID_inSession(KSString* contextID, VLSession* session) {
    return ks::send<id>(this, ks::sel<"_restorePageForContextID:inSession:">(), contextID, session);
  }
};

extern "C" {
// "VLRequestHandlerDidHandleRequestNotification", posted with the context.
extern KSString* VLRequestHandlerDidHandleRequestNotification;
}

namespace vl {
// After a request failed and its exception page was made: the awake
// components put to sleep when asked, the context's session saved and the
// application put to sleep; a second failure there is logged and swallowed.
void cleanUpAfterFailure(VLApplication* application, VLContext* context, bool putComponentsToSleep);
// NO for a page name that, taken as a path, has a leading "/" or an empty,
// "." or ".." component: such a name is refused like an unknown page.
bool isPlainPageName(KSString* name);
}  // namespace vl
