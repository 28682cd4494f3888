// KSHTTPURLHandle: the URL handle of the "http" scheme. Every URL is
// reduced to a canonical form (host in lower case, the port always
// written, no fragment), which is both the key of the handle cache and the
// URL requested. GET loads the resource in the foreground or in the
// background, HEAD answers properties before a load, redirections are
// followed (relative ones against the URL requested) with loop detection
// and a bound on their number, and the body of a failed response is kept
// as the error page. docs/urls.md has the choices.
#pragma once

#include "keelson/os/KSURLHandle.h"

struct KSHTTPConnection;
struct KSHTTPRequest;
struct KSMutableArray;

struct KSHTTPURLHandle : KSURLHandle {
  template <class Self>
  struct Meta : KSURLHandle::Meta<Self> {
    KSURL* canonicalHTTPURLForURL(KSURL* url) {
      return ks::send<KSURL*>(this, ks::sel<"canonicalHTTPURLForURL:">(), url);
    }
  };
  KS_CLASS_FACE(KSHTTPURLHandle)

  KSURL* _url;
  KSDictionary* _headers;  // nil for a handle that does not cache
  KSHTTPConnection* _connection;
  KSHTTPURLHandle* _redirectedHandle;
  KSHTTPRequest* _request;    // the GET whose results the handle takes
  KSMutableArray* _visited;  // URL strings met on the way here in this load

  KS_INIT_AS_FACE(KSURLHandle, initWithURL_cached)
  KSURL* _URL() { return ks::send<KSURL*>(this, ks::sel<"_URL">()); }
  KSHTTPURLHandle* _redirectedHandle_() {
    return ks::send<KSHTTPURLHandle*>(this, ks::sel<"_redirectedHandle">());
  }
  KSHTTPURLHandle* redirectedHandleFromHeaders(KSDictionary* headers) {
    return ks::send<KSHTTPURLHandle*>(this, ks::sel<"redirectedHandleFromHeaders:">(), headers);
  }
  BOOL inRedirectionLoop() { return ks::send<BOOL>(this, ks::sel<"inRedirectionLoop">()); }
};

namespace ks::http {
// The longest chain of redirections a load follows; one more fails it
// like a loop.
constexpr uint32_t kMostRedirections = 20;
}  // namespace ks::http
