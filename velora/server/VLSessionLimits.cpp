// The limits on sessions that requests without an ID make (see the header):
// the test whether a new session's ID went out, the settings read once, and
// the answer past the limit.
#include "velora/server/VLSessionLimits.h"

#include <atomic>
#include <string_view>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLCookie.h"
#include "velora/server/VLResponse.h"
#include "velora/server/VLSession.h"

extern "C" {
KSString* VLSessionLimitException = ks::str<"VLSessionLimitException">();
}

namespace {

using ks::str;

constexpr double kDefaultSingleRequestTimeOut = 600;
constexpr int kDefaultMaximumSessions = 50000;
// Sessions of one request leave within their shorter time-out; a client
// refused asks again after a minute.
constexpr const char* kRetryAfterSeconds = "60";

// A setting in seconds or a count: fallback when unset, 0 when not above 0.
double setting(KSString* name, double fallback) {
  id value = KSUserDefaults::class_()->standardUserDefaults()->objectForKey(name);
  if (!value) return fallback;
  double number = ks::send<double>(value, ks::sel<"doubleValue">());
  return number > 0 ? number : 0;
}

// -1 until read.
std::atomic<double> singleRequestTimeOut{-1};
std::atomic<int> maximum{-1};

bool holds(std::string_view bytes, std::string_view id) { return bytes.find(id) != std::string_view::npos; }

bool holds(KSString* text, std::string_view id) {
  const char* bytes = text ? text->UTF8String() : nullptr;
  return bytes && holds(std::string_view(bytes), id);
}

// Whether the ID is in the response's content, a header or a cookie.
bool carries(VLResponse* response, KSString* sessionID) {
  const char* idBytes = sessionID->UTF8String();
  if (!idBytes || !*idBytes) return true;
  std::string_view id(idBytes);
  // Content still to come from elsewhere may hold it: the session stays.
  if (response->_contentFaults) return true;
  if (KSData* content = response->_contentData)
    if (holds(std::string_view(static_cast<const char*>(content->bytes()), content->length()), id)) return true;
  if (KSArray* cookies = response->cookies())
    for (uint32_t i = 0, n = cookies->count(); i < n; i++)
      if (holds(ks::as<VLCookie>(cookies->objectAtIndex(i))->value(), id)) return true;
  KSArray* names = response->headerKeys();
  for (uint32_t i = 0, n = names ? names->count() : 0; i < n; i++) {
    KSArray* values = response->headersForKey(ks::as<KSString>(names->objectAtIndex(i)));
    for (uint32_t j = 0, m = values ? values->count() : 0; j < m; j++)
      if (holds(ks::as<KSString>(values->objectAtIndex(j)), id)) return true;
  }
  return false;
}

}  // namespace

namespace vl {

int maximumSessions() {
  int known = maximum.load(std::memory_order_relaxed);
  if (known >= 0) return known;
  known = static_cast<int>(setting(str<"VLMaximumSessions">(), kDefaultMaximumSessions));
  maximum.store(known, std::memory_order_relaxed);
  return known;
}

double singleRequestSessionTimeOut() {
  double known = singleRequestTimeOut.load(std::memory_order_relaxed);
  if (known >= 0) return known;
  known = setting(str<"VLSingleRequestSessionTimeOut">(), kDefaultSingleRequestTimeOut);
  singleRequestTimeOut.store(known, std::memory_order_relaxed);
  return known;
}

void dropSessionIfIDStayedIn(VLContext* context, VLResponse* response) {
  VLSession* session = context ? context->_session() : nil;
  // Made by this request? A restored session has joined at least two.
  if (!session || session->_requestCounter() != 1 || session->isTerminating()) return;
  if (response && carries(response, session->sessionID())) return;
  session->terminate();
}

VLResponse* sessionLimitResponse() {
  VLResponse* response = KSAutorelease(VLResponse::class_()->alloc()->init());
  response->setStatus(503);
  response->setHeader_forKey(KSString::class_()->stringWithCString(kRetryAfterSeconds), str<"retry-after">());
  response->setHeader_forKey(str<"text/html">(), str<"content-type">());
  response->appendContentString(str<"<html><head><title>Busy</title></head><body>The application serves as many "
                                    "sessions as it may; please try again later.</body></html>">());
  return response;
}

void forgetSessionLimits() {
  singleRequestTimeOut.store(-1);
  maximum.store(-1);
}

}  // namespace vl
