// The URLs a page writes (category VLURLGeneration). Component-action URLs
// and direct-action URLs of a context with a session are built in the
// context's one URL object, whose prefix, application name and instance
// number the request and the session set; only the handler key, path and
// query change here. A direct-action URL carries a session ID only when
// its query dictionary holds one: the request's own "vlsid" form value is
// never copied into it, so a crafted link cannot plant a session ID in the
// links and forms of a page.
//
// The links of a page share everything of their component action URL but
// the element ID at its end, so the context keeps that prefix, escaped, as
// the first link's URL gave it, with what it was made of: the URL object's
// adaptor prefix, application name and number (its own immutable parts,
// held so that no other string can take their addresses), the handler key,
// whether the session stores IDs in URLs, its ID and the context ID. A
// later link whose parts are all the same writes the kept prefix and its
// element ID, without setting the URL object's parts and composing it; any
// part changed makes the prefix anew from the URL the general way. Each
// thread keeps, besides, the escaped text of the last prefix it made up to
// the path (the session ID, when URLs carry it, else the context ID), with
// the texts of the parts it was made of: a page's next context on that
// thread whose parts read the same takes it, with its own session ID and
// context ID after it, without composing the URL. The session is not among
// the parts compared, since one thread serves the requests of many
// sessions in turn; only a session ID of the bytes that neither the URL nor
// escaping changes is written so. The texts, not the objects, are compared
// there: the URL object composes from its parts' bytes alone, and a
// request's parts are new objects each time. Only a
// context and URL object whose classes answer the methods read here with
// their own, a page cache in use (else the page's name leads the path) and
// ASCII text take this road.
#include <cstring>
#include <initializer_list>
#include <string>

#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/objects/KSClassAnswer.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLApplicationGlobals.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLDynamicURLString.h"
#include "velora/server/VLElementIDString.h"
#include "velora/server/VLKeelsonExtensions.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLRequestValues.h"
#include "velora/server/VLResponse.h"
#include "velora/server/VLSession.h"

struct vl::ComponentURLPrefix {
  KSString* urlPrefix = nil;  // retained, as the two below
  KSString* applicationName = nil;
  KSString* applicationNumber = nil;
  int number = -1;
  std::string handlerKey;
  KSString* handlerKeyObject = nil;  // retained when immutable, as the one below
  bool idsInURLs = false;
  std::string sessionID;
  KSString* sessionIDObject = nil;
  uint32_t contextID = 0;
  std::string escaped;  // the URL before the element ID, escaped as an attribute value
  bool made = false;

  void forget() {
    KSRelease(urlPrefix);
    KSRelease(applicationName);
    KSRelease(applicationNumber);
    KSRelease(handlerKeyObject);
    KSRelease(sessionIDObject);
    urlPrefix = applicationName = applicationNumber = handlerKeyObject = sessionIDObject = nil;
    made = false;
  }
  ~ComponentURLPrefix() { forget(); }
};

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

// The string's bytes when it has them at hand.
bool bytesOf(KSString* text, const char** bytes, uint32_t* length) {
  *bytes = text->_fastCStringContents();
  *length = *bytes ? text->cStringLength() : 0;
  return *bytes != nullptr;
}

// The string held when no other can take its address and its text cannot
// change: it is no mutable string.
KSString* heldIfImmutable(KSString* text) {
  for (Class c = text->isa; c; c = class_getSuperclass(c))
    if (c == KSMutableString::class_()) return nil;
  return KSRetain(text);
}

// Whether text reads as the kept text: the very string held, or the same bytes.
bool sameText(KSString* text, KSString* held, const std::string& kept) {
  if (text == held) return true;
  const char* bytes;
  uint32_t length;
  return bytesOf(text, &bytes, &length) && length == kept.size() && memcmp(bytes, kept.data(), length) == 0;
}

bool madeOf(const vl::ComponentURLPrefix& kept, VLDynamicURLString* url, KSString* key, bool ids,
            KSString* sessionID, uint32_t contextID) {
  return kept.made && kept.urlPrefix == url->_urlPrefix && kept.applicationName == url->_urlApplicationName &&
         kept.applicationNumber == url->_urlApplicationNumberString && kept.number == url->_urlApplicationNumber &&
         kept.contextID == contextID && kept.idsInURLs == ids && sameText(key, kept.handlerKeyObject, kept.handlerKey) &&
         (!ids || sameText(sessionID, kept.sessionIDObject, kept.sessionID));
}

// The bytes of a part as the URL object composes it: none for nil.
bool partBytes(KSString* part, const char** bytes, uint32_t* length) {
  if (part) return bytesOf(part, bytes, length);
  *bytes = "";
  *length = 0;
  return true;
}

bool samePart(KSString* part, const std::string& kept) {
  const char* bytes;
  uint32_t length;
  return partBytes(part, &bytes, &length) && length == kept.size() && memcmp(bytes, kept.data(), length) == 0;
}

// The text of a kept prefix up to its context ID, and the texts of the
// parts it was made of; one per thread, of the prefix it made last.
struct PrefixHead {
  std::string urlPrefix, applicationName, applicationNumber;
  int number = -1;
  bool numbered = false;  // whether the URL writes the number
  std::string handlerKey;
  bool idsInURLs = false;
  // The URL before its path, escaped as an attribute value: before the
  // session ID when idsInURLs, else before the context ID.
  std::string escaped;
  bool made = false;
};
thread_local PrefixHead lastHead;

bool numbered(VLDynamicURLString* url) {
  return url->_urlApplicationNumberString && url->_urlApplicationNumber != -1;
}

// The context ID's text as componentActionURL writes it, when it is
// digits alone, which escaping leaves as they are.
bool contextIDDigits(VLContext* self, const char** bytes, uint32_t* length) {
  KSString* text = self->contextID();
  if (!text || !bytesOf(text, bytes, length) || !*length) return false;
  for (uint32_t i = 0; i < *length; i++)
    if ((*bytes)[i] < '0' || (*bytes)[i] > '9') return false;
  return true;
}

// Whether a session ID's bytes read the same in a URL and escaped as an
// attribute value, so that they can be written after a kept head as they are.
bool plainSessionID(const char* bytes, uint32_t length) {
  for (uint32_t i = 0; i < length; i++) {
    char c = bytes[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
      return false;
  }
  return true;
}

// Keeps the head of a prefix just made when its escaped text ends in the
// session ID when URLs carry it and a slash, then the context ID's digits
// and a dot, before the element ID.
void keepHead(const vl::ComponentURLPrefix& kept, VLContext* self, VLDynamicURLString* url) {
  PrefixHead& head = lastHead;
  head.made = false;
  const char* digits;
  uint32_t digitCount;
  const char *prefixBytes, *nameBytes, *numberBytes;
  uint32_t prefixLength, nameLength, numberLength;
  if (!contextIDDigits(self, &digits, &digitCount) || kept.escaped.size() < digitCount + 1 ||
      !partBytes(url->_urlPrefix, &prefixBytes, &prefixLength) ||
      !partBytes(url->_urlApplicationName, &nameBytes, &nameLength) ||
      !partBytes(url->_urlApplicationNumberString, &numberBytes, &numberLength))
    return;
  size_t before = kept.escaped.size() - digitCount - 1;
  if (memcmp(kept.escaped.data() + before, digits, digitCount) != 0 || kept.escaped[before + digitCount] != '.')
    return;
  if (kept.idsInURLs) {
    const std::string& session = kept.sessionID;
    size_t tail = session.size() + 1;
    if (before < tail || !plainSessionID(session.data(), static_cast<uint32_t>(session.size())) ||
        kept.escaped.compare(before - tail, session.size(), session) != 0 || kept.escaped[before - 1] != '/')
      return;
    before -= tail;
  }
  head.urlPrefix.assign(prefixBytes, prefixLength);
  head.applicationName.assign(nameBytes, nameLength);
  head.applicationNumber.assign(numberBytes, numberLength);
  head.number = url->_urlApplicationNumber;
  head.numbered = numbered(url);
  head.handlerKey = kept.handlerKey;
  head.idsInURLs = kept.idsInURLs;
  head.escaped.assign(kept.escaped, 0, before);
  head.made = true;
}

// Sets what the context keeps of its prefix, made of the URL's parts now,
// the handler key and the session ID.
void keepParts(vl::ComponentURLPrefix& kept, VLContext* self, VLDynamicURLString* url, KSString* key, bool ids,
               KSString* sessionID, const char* keyBytes, uint32_t keyLength, const char* sessionBytes,
               uint32_t sessionLength) {
  kept.urlPrefix = KSRetain(url->_urlPrefix);
  kept.applicationName = KSRetain(url->_urlApplicationName);
  kept.applicationNumber = KSRetain(url->_urlApplicationNumberString);
  kept.number = url->_urlApplicationNumber;
  kept.handlerKey.assign(keyBytes, keyLength);
  kept.handlerKeyObject = heldIfImmutable(key);
  kept.idsInURLs = ids;
  kept.sessionID.assign(sessionBytes, sessionLength);
  if (ids) kept.sessionIDObject = heldIfImmutable(sessionID);
  kept.contextID = self->_contextID;
  kept.made = true;
}

// Makes the prefix from the thread's last head when the parts read as its
// own, with the session's ID (when URLs carry it) and the context's ID
// after it; false when they do not.
bool prefixFromHead(vl::ComponentURLPrefix& kept, VLContext* self, VLDynamicURLString* url, KSString* key, bool ids,
                    KSString* sessionID) {
  const PrefixHead& head = lastHead;
  const char *keyBytes, *sessionBytes = "", *digits;
  uint32_t keyLength, sessionLength = 0, digitCount;
  if (!head.made || head.idsInURLs != ids || head.number != url->_urlApplicationNumber ||
      head.numbered != numbered(url) || !samePart(url->_urlPrefix, head.urlPrefix) ||
      !samePart(url->_urlApplicationName, head.applicationName) ||
      !samePart(url->_urlApplicationNumberString, head.applicationNumber) ||
      !bytesOf(key, &keyBytes, &keyLength) || keyLength != head.handlerKey.size() ||
      memcmp(keyBytes, head.handlerKey.data(), keyLength) != 0)
    return false;
  if (ids && (!bytesOf(sessionID, &sessionBytes, &sessionLength) || !plainSessionID(sessionBytes, sessionLength)))
    return false;
  if (!contextIDDigits(self, &digits, &digitCount)) return false;
  kept.forget();
  kept.escaped.reserve(head.escaped.size() + (ids ? sessionLength + 1 : 0) + digitCount + 1);
  kept.escaped.assign(head.escaped);
  if (ids) kept.escaped.append(sessionBytes, sessionLength).push_back('/');
  kept.escaped.append(digits, digitCount).push_back('.');
  keepParts(kept, self, url, key, ids, sessionID, keyBytes, keyLength, sessionBytes, sessionLength);
  return true;
}

// Makes the prefix from the URL componentActionURL answers now, ending in
// the element ID of elementLength bytes; false when it cannot be kept.
bool makePrefix(vl::ComponentURLPrefix& kept, VLContext* self, VLDynamicURLString* url, KSString* key, bool ids,
                KSString* sessionID, const char* element, uint32_t elementLength) {
  kept.forget();
  const char *keyBytes, *sessionBytes = "", *text;
  uint32_t keyLength, sessionLength = 0, length;
  if (!bytesOf(key, &keyBytes, &keyLength) || (ids && !bytesOf(sessionID, &sessionBytes, &sessionLength)))
    return false;
  KSString* made = componentActionURL(self, nullptr);
  if (!bytesOf(made, &text, &length) || length < elementLength) return false;
  uint32_t before = length - elementLength;
  if (memcmp(text + before, element, elementLength) != 0) return false;
  for (uint32_t i = 0; i < before; i++)
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  KSMutableData* escaped = KSMutableData::class_()->dataWithCapacity(before + 16);
  vl::appendEscapedASCII(escaped, text, before, true);
  kept.escaped.assign(static_cast<const char*>(escaped->bytes()), escaped->length());
  keepParts(kept, self, url, key, ids, sessionID, keyBytes, keyLength, sessionBytes, sessionLength);
  keepHead(kept, self, url);
  return true;
}

// Whether VLContext makes component action URLs with the method here.
ks::KeptClassCheck componentURLsHere;

bool appendFromKeptPrefix(VLContext* self, VLResponse* response, const vl::ASCIIText& before,
                          const vl::ASCIIText& after) {
  if (!vl::answersURLPartsAsHere(self) || !vl::composesAsHere(self->_url)) return false;
  Class cls = VLContext::class_();
  if (!componentURLsHere([cls] {
        return ks::answersWith(cls, {{sel<"componentActionURL">(), reinterpret_cast<IMP>(&componentActionURL)}});
      }))
    return false;
  VLSession* session = self->session_;
  VLElementIDString* elementID = self->_elementID;
  if (!session || !elementID || applicationPageCacheSize() == 0) return false;
  const char* element;
  uint32_t elementLength;
  if (!vl::elementIDBytes(elementID, &element, &elementLength)) return false;
  KSString* key = VLApplication::class_()->componentRequestHandlerKey();
  bool ids = session->storesIDsInURLs();
  KSString* sessionID = ids ? orEmpty(session->sessionID()) : nil;
  auto* url = reinterpret_cast<VLDynamicURLString*>(self->_url);
  if (!self->_componentURLPrefix) self->_componentURLPrefix = new vl::ComponentURLPrefix;
  vl::ComponentURLPrefix& kept = *self->_componentURLPrefix;
  if (!madeOf(kept, url, key, ids, sessionID, self->_contextID) &&
      !prefixFromHead(kept, self, url, key, ids, sessionID) &&
      !makePrefix(kept, self, url, key, ids, sessionID, element, elementLength))
    return false;
  return vl::appendEscapedAttributeTail(response, before, kept.escaped.data(),
                                        static_cast<uint32_t>(kept.escaped.size()), element, elementLength, after);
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

void vl::appendComponentActionURL(VLContext* context, VLResponse* response) {
  appendComponentActionURL(context, response, {str<"">(), "", 0}, {str<"">(), "", 0});
}

void vl::appendComponentActionURL(VLContext* context, VLResponse* response, const ASCIIText& before,
                                  const ASCIIText& after) {
  if (appendFromKeptPrefix(context, response, before, after)) return;
  if (before.length) vl::appendASCIIText(response, before.text, before.bytes, before.length);
  response->appendContentHTMLAttributeValue(context->componentActionURL());
  if (after.length) vl::appendASCIIText(response, after.text, after.bytes, after.length);
}

void vl::freeComponentURLPrefix(ComponentURLPrefix* prefix) { delete prefix; }
