// The URLs a page writes (category VLURLGeneration). Component-action URLs
// and direct-action URLs of a context with a session are built in the
// context's one URL object, whose prefix, application name and instance
// number the request and the session set; only the handler key, path and
// query change here. A direct-action URL carries a session ID only when
// its query dictionary holds one: the request's own "vlsid" form value is
// never copied into it, so a crafted link cannot plant a session ID in the
// links and forms of a page.
#include <cstring>
#include <initializer_list>

#include "keelson/collections/KSDictionary.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLApplicationGlobals.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLDynamicURLString.h"
#include "velora/server/VLElementIDString.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLRequestValues.h"
#include "velora/server/VLSession.h"

namespace {

using ks::sel;
using ks::str;

KSString* orEmpty(KSString* text) { return text ? text : str<"">(); }

uint32_t applicationPageCacheSize() { return ks::send<uint32_t>(VLApp, sel<"pageCacheSize">()); }

// Sets the URL's path to the parts joined. Their bytes are joined into it
// without a string made for them when every part has its bytes at hand,
// they fit and the URL sets its path as VLDynamicURLString does; else the
// joined string is sent to it.
void setPathOfParts(KSMutableString* url, std::initializer_list<KSString*> parts) {
  char path[256];
  uint32_t at = 0;
  bool joined = true;
  for (KSString* part : parts) {
    const char* bytes = part->_fastCStringContents();
    uint32_t length = bytes ? part->cStringLength() : 0;
    if (!bytes || length > sizeof path - at) {
      joined = false;
      break;
    }
    memcpy(path + at, bytes, length);
    at += length;
  }
  if (joined && vl::setURLRequestHandlerPathBytes(url, path, at)) return;
  KSMutableString* text = KSMutableString::class_()->string();
  for (KSString* part : parts) text->appendString(part);
  url->setURLRequestHandlerPath(KSString::class_()->stringWithString(text));
}

KSString* componentActionURL(VLContext* self, SEL) {
  VLSession* session = self->session();
  KSString* contextID = orEmpty(self->contextID());
  KSString* elementID = orEmpty(self->elementID());
  self->_url->setURLRequestHandlerKey(VLApplication::class_()->componentRequestHandlerKey());
  BOOL idsInURLs = session->storesIDsInURLs();
  KSString* sessionID = idsInURLs ? orEmpty(session->sessionID()) : nil;
  if (applicationPageCacheSize() == 0) {
    // Without a page cache the page is made anew from its name.
    KSString* pageName = orEmpty(ks::send<KSString*>(self->page(), sel<"name">()));
    if (idsInURLs)
      setPathOfParts(self->_url, {pageName, str<"/">(), sessionID, str<"/">(), contextID, str<".">(), elementID});
    else
      setPathOfParts(self->_url, {pageName, str<"/">(), contextID, str<".">(), elementID});
  } else if (idsInURLs) {
    setPathOfParts(self->_url, {sessionID, str<"/">(), contextID, str<".">(), elementID});
  } else {
    setPathOfParts(self->_url, {contextID, str<".">(), elementID});
  }
  self->_url->setURLQueryString(nil);
  return self->_url;
}

KSString* fillDirectActionURL(VLContext*, SEL, KSString* action, KSDictionary* query, KSMutableString* url) {
  url->setURLRequestHandlerKey(VLApplication::class_()->directActionRequestHandlerKey());
  url->setURLRequestHandlerPath(action);
  url->setURLQueryString(query && query->count() ? query->_encodeAsCGIFormValues() : nil);
  return url;
}

KSString* directActionURL(VLContext* self, SEL, KSString* action, KSDictionary* query) {
  KSMutableString* url = self->_url;
  if (!self->session_ && !query->objectForKey(VLRequestValueSessionID)) {
    // A URL of no session names no instance either.
    url = KSAutorelease(VLDynamicURLString::class_()->alloc()->initWithCString_length(self->_url->cString(),
                                                                                     self->_url->cStringLength()));
    url->setURLApplicationNumber(-1);
  }
  return self->_directActionURLForActionNamed_queryDictionary_url(action, query, url);
}

KSString* urlWithRequestHandlerKey(VLContext* self, SEL, KSString* key, KSString* path, KSString* query) {
  return self->_request->_urlWithRequestHandlerKey_path_queryString(key, path, query);
}

KSString* completeURLWithRequestHandlerKey(VLContext* self, SEL, KSString* key, KSString* path, KSString* query,
                                           BOOL secure, int port) {
  return self->_request->_completeURLWithRequestHandlerKey_path_queryString_isSecure_port(key, path, query, secure,
                                                                                          port);
}

void generateCompleteURLs(VLContext* self, SEL) {
  BOOL direct = VLApplication::class_()->isDirectConnectEnabled();
  KSString* connectURL = ks::send<KSString*>(VLApp, direct ? sel<"_directConnectURL">() : sel<"_webserverConnectURL">());
  self->_url->setURLPrefix(ks::send<KSString*>(connectURL, sel<"urlPrefix">()));
}

}  // namespace

KS_REGISTER_CATEGORY(VLContext, VLURLGeneration,
                     {ks::method<componentActionURL>("componentActionURL"),
                      ks::method<directActionURL>("directActionURLForActionNamed:queryDictionary:"),
                      ks::method<urlWithRequestHandlerKey>("urlWithRequestHandlerKey:path:queryString:"),
                      ks::method<completeURLWithRequestHandlerKey>(
                          "completeURLWithRequestHandlerKey:path:queryString:isSecure:port:")});
KS_REGISTER_CATEGORY(VLContext, VLURLGenerationPrivate,
                     {ks::method<fillDirectActionURL>("_directActionURLForActionNamed:queryDictionary:url:"),
                      ks::method<generateCompleteURLs>("_generateCompleteURLs")});
