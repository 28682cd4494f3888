// What keeps requests without a session ID from filling memory with
// sessions. A session made by a request is kept only when its ID went out
// with the response (in a URL or header written into it, or its cookie):
// no later request could name it otherwise. A session that served one
// request only gets the shorter time-out "VLSingleRequestSessionTimeOut"
// (seconds, 600 when unset; 0 or below: its own time-out alone), and past
// "VLMaximumSessions" live sessions (50 000 when unset; 0 or below: no
// limit) a new session is refused: the request gets 503 with a
// Retry-After, and the sessions that exist serve on.
#pragma once

struct KSString;
struct VLContext;
struct VLResponse;

extern "C" {
// The name of the exception raised when a session would pass the limit.
extern KSString* VLSessionLimitException;
}

namespace vl {

// The limit on live sessions, 0 for none; read once from the user defaults.
int maximumSessions();
// The time-out of a session that served one request, 0 for none; read once.
double singleRequestSessionTimeOut();

// Ends the context's session when this request made it and the response
// does not carry its ID; called before the session's check-in.
void dropSessionIfIDStayedIn(VLContext* context, VLResponse* response);

// The answer to a request refused a new session: 503, Retry-After.
VLResponse* sessionLimitResponse();

// Forgets the settings read, so the next use reads them again (for tests).
void forgetSessionLimits();

}  // namespace vl
