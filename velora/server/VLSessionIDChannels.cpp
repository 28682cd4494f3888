// The ways a session ID comes with a request, checked against the ways its
// session sends its ID out (see the header for why).
#include "velora/server/VLSessionIDChannels.h"

#include "keelson/collections/KSArray.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLRequestValues.h"
#include "velora/server/VLSession.h"

namespace vl {

namespace {

bool holds(KSArray* values, KSString* sessionID) { return values && values->containsObject(sessionID); }

}  // namespace

bool requestCarriesIDInURL(VLRequest* request, KSString* sessionID) {
  return holds(request->requestHandlerPathArray(), sessionID) ||
         holds(request->formValuesForKey(VLRequestValueSessionID), sessionID);
}

bool requestCarriesIDInCookie(VLRequest* request, KSString* sessionID) {
  return holds(request->cookieValuesForKey(VLRequestValueSessionID), sessionID);
}

bool sessionTakesIDFromRequest(VLSession* session, KSString* sessionID, VLRequest* request) {
  if (!request || !sessionID) return true;
  bool inURL = requestCarriesIDInURL(request, sessionID);
  bool inCookie = requestCarriesIDInCookie(request, sessionID);
  // An ID the request does not carry came from the application's own code.
  if (!inURL && !inCookie) return true;
  return (inURL && session->storesIDsInURLs()) || (inCookie && session->storesIDsInCookies());
}

}  // namespace vl
