// Which way a session ID came with a request, and whether the session it
// names takes it from there. An ID reaches a session only through a way the
// session sends its IDs out itself: one in the URL (a segment of the request
// handler path or the "vlsid" form value) only while it stores its IDs in
// URLs, one in the "vlsid" cookie only while it stores them in cookies.
// Otherwise a link or a cookie planted by another site would put its
// visitor in a session the planter knows.
#pragma once

struct KSString;
struct VLRequest;
struct VLSession;

namespace vl {

// Whether the request carries sessionID in its URL, resp. in its ID cookie.
bool requestCarriesIDInURL(VLRequest* request, KSString* sessionID);
bool requestCarriesIDInCookie(VLRequest* request, KSString* sessionID);

// Whether session may serve a request that named it by sessionID: YES also
// when the request does not carry the ID at all (the application's code
// restores a session it knows). Read while the request holds the session
// checked out.
bool sessionTakesIDFromRequest(VLSession* session, KSString* sessionID, VLRequest* request);

}  // namespace vl
