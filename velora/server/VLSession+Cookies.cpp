// The session's ID cookies "vlsid" and "vlinst". Their path is computed
// once for the process, from the first request that needs it, under the
// application's lock, and then answered to every session: the request's
// adaptor prefix, "/", its application name and ".vla", so the cookies come
// back with every URL of the application whatever the instance. Expired
// copies (a month in the past) delete cookies the session does not want.
#include <atomic>

#include "keelson/collections/KSCalendarDate.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLApplicationGlobals.h"
#include "velora/server/VLApplicationPrivate.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLCookie.h"
#include "velora/server/VLInstanceNumber.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLRequestValues.h"
#include "velora/server/VLResponse.h"
#include "velora/server/VLSession.h"

namespace {

using ks::str;

std::atomic<KSString*> cookiePath{nil};

KSDate* aMonthAgo() {
  return KSCalendarDate::class_()->calendarDate()->dateByAddingYears_months_days_hours_minutes_seconds(0, -1, 0, 0, 0,
                                                                                                      0);
}

KSString* domainForIDCookies(VLSession* self, SEL) {
  if (KSString* known = cookiePath.load()) return known;
  VLApplication* app = ks::as<VLApplication>(VLApp);
  ks::HeldLock held(velora::applicationLock(app));
  if (KSString* known = cookiePath.load()) return known;
  VLRequest* request = self->_currentContext->request();
  // Without a request there is nothing to fix the path by yet: the
  // application's own URL prefix serves this once.
  if (!request) return velora::applicationURLPrefix(app);
  KSString* path = KSRetain(KSString::class_()->_stringWithStrings(request->adaptorPrefix(), str<"/">(),
                                                                   request->applicationName(), str<".vla">()));
  cookiePath.store(path);
  return path;
}

KSDate* expirationDateForIDCookies(VLSession*, SEL) { return nil; }

VLCookie* idCookie(KSString* name, KSString* value, KSString* path, KSDate* expires) {
  return VLCookie::class_()->cookieWithName_value_path_domain_expires_isSecure(name, value, path, nil, expires, NO);
}

void appendCookieToResponse(VLSession* self, SEL, VLResponse* response) {
  if (!self->storesIDsInCookies()) return;
  KSString* path = self->domainForIDCookies();
  KSDate* expires = self->expirationDateForIDCookies();
  response->addCookie(idCookie(VLRequestValueSessionID, self->_sessionID, path, expires));
  if (self->isDistributionEnabled()) {
    response->addCookie(idCookie(VLRequestValueInstance, str<"-1">(), path, aMonthAgo()));
    return;
  }
  VLRequest* request = self->_currentContext->request();
  int32_t number = velora::urlInstanceNumber(request);
  response->addCookie(idCookie(VLRequestValueInstance, ks::format("%d", number < 0 ? -1 : number), path, expires));
}

void clearCookieFromResponse(VLSession* self, SEL, VLResponse* response) {
  VLRequest* request = self->_currentContext->request();
  KSDictionary* cookies = request->cookieValues();
  if (!cookies || !cookies->count()) return;
  if (!cookies->objectForKey(VLRequestValueSessionID) && !cookies->objectForKey(VLRequestValueInstance)) return;
  KSString* path = self->domainForIDCookies();
  KSDate* past = aMonthAgo();
  response->addCookie(idCookie(VLRequestValueSessionID, self->_sessionID, path, past));
  response->addCookie(idCookie(VLRequestValueInstance, str<"-1">(), path, past));
}

}  // namespace

namespace velora {

void forgetIDCookiePath() { KSRelease(cookiePath.exchange(nil)); }

}  // namespace velora

KS_REGISTER_CATEGORY(VLSession, VLIDCookies,
                     {ks::method<domainForIDCookies>("domainForIDCookies"),
                      ks::method<expirationDateForIDCookies>("expirationDateForIDCookies")});
KS_REGISTER_CATEGORY(VLSession, VLCookieRendezVousPrivate,
                     {ks::method<appendCookieToResponse>("_appendCookieToResponse:"),
                      ks::method<clearCookieFromResponse>("_clearCookieFromResponse:")});
