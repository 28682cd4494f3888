// The category Refusal of VLApplication: the hooks of the request-response
// loop, the refusal of new sessions and the redirection of a refused
// request to an instance that accepts them. The refusal settings change
// under the application's lock; the redirection flag is cleared by the
// request that acted on it, also when that request fails.
#include "velora/server/VLApplication.h"

#include "keelson/objects/KSLogFormat.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/os/KSLock.h"
#include "keelson/os/KSURL.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLApplicationPrivate.h"
#include "velora/server/VLDynamicURLString.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLResponse.h"
#include "velora/server/VLURLPathEscaping.h"

namespace {

using ks::sel;
using ks::str;
using App = VLApplication;

void awake(App*, SEL) {}
void sleep_(App*, SEL) {}

id sessionOf(id context) { return ks::send<id>(context, sel<"_session">()); }

void takeValuesFromRequestInContext(App*, SEL, VLRequest* request, id context) {
  ks::send<void>(sessionOf(context), sel<"takeValuesFromRequest:inContext:">(), request, context);
}

id invokeActionForRequestInContext(App*, SEL, VLRequest* request, id context) {
  return ks::send<id>(sessionOf(context), sel<"invokeActionForRequest:inContext:">(), request, context);
}

// Clears the redirection flag when the redirection step ends, however it ends.
struct RedirectionDone {
  App* app;
  ~RedirectionDone() { app->_refuseThisRequest = NO; }
};

void redirect(App* self, VLResponse* response, VLRequest* request, id session) {
  ks::HeldLock held(self);
  RedirectionDone done{self};
  self->debugWithFormat(str<"!!! Request will be REDIRECTED to non-refusing instance.">());
  response->setStatus(301);
  response->setHeader_forKey(self->_newLocationForRequest(request), str<"Location">());
  ks::send<void>(session, sel<"terminate">());
}

void addRecordingHeaders(VLResponse* response, VLRequest* request, id session) {
  if (!request->headerForKey(str<"x-velora-recording">()) && !App::class_()->recordingPath()) return;
  if (KSString* sessionID = ks::send<KSString*>(session, sel<"sessionID">()))
    response->setHeader_forKey(sessionID, str<"x-velora-session-id">());
  if (ks::send<BOOL>(session, sel<"storesIDsInURLs">())) response->setHeader_forKey(str<"yes">(), str<"x-velora-ids-url">());
  if (ks::send<BOOL>(session, sel<"storesIDsInCookies">()))
    response->setHeader_forKey(str<"yes">(), str<"x-velora-ids-cookie">());
  response->setHeader_forKey(ks::format("%d", request->applicationNumber()), str<"x-velora-application-number">());
}

void appendToResponseInContext(App* self, SEL, VLResponse* response, id context) {
  VLRequest* request = ks::send<VLRequest*>(context, sel<"request">());
  id session = sessionOf(context);
  if (self->_refuseThisRequest) redirect(self, response, request, session);
  ks::send<void>(session, sel<"appendToResponse:inContext:">(), response, context);
  addRecordingHeaders(response, request, session);
}

// ---- Refusal.

void refuseNewSessions(App* self, SEL, BOOL flag) {
  ks::HeldLock held(self);
  self->_refusingNewClients = flag;
  if (flag && self->activeSessionsCount() <= self->minimumActiveSessionsCount() && self->_shouldKill())
    self->terminate();
}

BOOL isRefusingNewSessions(App* self, SEL) { return self->_refusingNewClients; }

void setMinimumActiveSessionsCount(App* self, SEL, int count) {
  ks::HeldLock held(self);
  self->_minimumActiveSessions = count;
}

int minimumActiveSessionsCount(App* self, SEL) { return self->_minimumActiveSessions; }
// Sessions are counted under their own lock, from worker and time-out threads.
int activeSessionsCount(App* self, SEL) {
  ks::HeldLock held(self->_activeSessionsCountLock);
  return self->_activeSessionsCount;
}

void setShouldKill(App* self, SEL, BOOL flag) {
  ks::HeldLock held(self);
  self->_shouldDieWhenRefusing = flag;
}

BOOL shouldKill(App* self, SEL) { return self->_shouldDieWhenRefusing; }

}  // namespace

namespace velora {

KSString* redirectionPrefix(VLRequest* request) {
  KSString* prefix = nil;
  if (KSString* adaptorURL = App::class_()->cgiAdaptorURL(); adaptorURL && adaptorURL->length())
    prefix = KSURL::class_()->URLWithString(adaptorURL)->path();
  // The request's own prefix as it came: its leading run is made one "/"
  // before the rest is percent-encoded, so an encoded "\\" leads nowhere either.
  if (!prefix) prefix = request->uri()->urlPrefix();
  if (!prefix) return str<"">();
  uint32_t length = prefix->length(), start = 0;
  while (start < length && (prefix->characterAtIndex(start) == '/' || prefix->characterAtIndex(start) == '\\')) start++;
  if (start == 0) return vl::percentEncodedURLPath(prefix);
  return vl::percentEncodedURLPath(ks::format("/%@", prefix->substringFromIndex(start)));
}

}  // namespace velora

namespace {

KSString* newLocationForRequest(App* self, SEL, VLRequest* request) {
  // The monitor link is reached by name: without it there is no monitor to ask.
  if (id monitor = velora::monitorProxy(self); monitor && self->respondsToSelector(sel<"_monitorApplicationName">())) {
    KSString* instance = ks::send<KSString*>(self, sel<"_monitorApplicationName">());
    KSString* url = ks::send<KSString*>(monitor, sel<"nonRefusingInstanceURLForInstance:">(), instance);
    if (url && url->length()) return url;
  }
  return ks::format("%@/%@", velora::redirectionPrefix(request), request->applicationName());
}

}  // namespace

KS_REGISTER_CATEGORY(VLApplication, Refusal,
                     {ks::method<awake>("awake"), ks::method<sleep_>("sleep"),
                      ks::method<takeValuesFromRequestInContext>("takeValuesFromRequest:inContext:"),
                      ks::method<invokeActionForRequestInContext>("invokeActionForRequest:inContext:"),
                      ks::method<appendToResponseInContext>("appendToResponse:inContext:"),
                      ks::method<refuseNewSessions>("refuseNewSessions:"),
                      ks::method<isRefusingNewSessions>("isRefusingNewSessions"),
                      ks::method<setMinimumActiveSessionsCount>("setMinimumActiveSessionsCount:"),
                      ks::method<minimumActiveSessionsCount>("minimumActiveSessionsCount"),
                      ks::method<activeSessionsCount>("activeSessionsCount"),
                      ks::method<setShouldKill>("_setShouldKill:"), ks::method<shouldKill>("_shouldKill"),
                      ks::method<newLocationForRequest>("_newLocationForRequest:")});
