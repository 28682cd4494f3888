// The request: creation with its URL checks, the form values of query
// strings and URL-encoded bodies, cookies, browser languages and the URLs
// made back to the application. Every derived value is built on first use
// and kept in its instance variable (the application number's -9999 and
// the request type's 0 mean "not yet"). What the request needs of the
// application, its first adaptor and the component request handler is
// reached by class name, so a process without them has no adaptor URL, no
// adaptor port and no session ID. Language names come from the "Languages"
// resource of the library's framework, read once.
#include "velora/server/VLRequest.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSClassAnswer.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSBundle.h"
#include "keelson/os/KSProcessInfo.h"
#include "keelson/text/KSCharacterSet.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSStringEncoding.h"
#include "velora/server/VLDynamicURLString.h"
#include "velora/server/VLEncodingDetector.h"
#include "velora/server/VLRequestValues.h"
#include "velora/server/VLURLPathEscaping.h"

KSString* const VLIsmapCoords = ks::str<"VLIsmapCoords">();

namespace {

using ks::sel;

constexpr int32_t kApplicationNumberUnknown = -9999;
enum : int32_t { kRequestTypeUnknown = 0, kOrdinaryRequest = 1, kClientComponentRequest = 2 };

id classObject(VLRequest* self) { return ks::classAsObject(self->isa); }

// ---- What the request reaches by class name.

id application() {
  Class cls = KSClassFromString(ks::str<"VLApplication">());
  return cls ? ks::send<id>(cls, sel<"application">()) : nil;
}

KSString* cgiAdaptorURL() {
  Class cls = KSClassFromString(ks::str<"VLApplication">());
  return cls ? ks::send<KSString*>(cls, sel<"cgiAdaptorURL">()) : nil;
}

// The port of the application's first adaptor; 0 for none.
int32_t firstAdaptorPort() {
  KSArray* adaptors = ks::send<KSArray*>(application(), sel<"adaptors">());
  if (!adaptors || adaptors->count() == 0) return 0;
  return ks::send<int32_t>(adaptors->objectAtIndex(0), sel<"port">());
}

// Language code -> language name, from the framework's "Languages" resource.
KSDictionary* languageDictionary() {
  static KSDictionary* const languages = [] {
    KSBundle* bundle = KSBundle::class_()->bundleForClass(VLRequest::class_());
    KSString* path = bundle->pathForResource_ofType(ks::str<"Languages">(), ks::str<"plist">());
    return KSRetain(path ? KSDictionary::class_()->dictionaryWithContentsOfFile(path) : nil);
  }();
  return languages;
}

KSCharacterSet* languageSeparators() {
  static KSCharacterSet* const set =
      KSCharacterSet::class_()->characterSetWithCharactersInString(ks::str<", ">())->retain();
  return set;
}

// ---- Creation.

// The URL the request stands for; raises for one that is not a dynamic URL.
VLDynamicURLString* checkedURL(VLRequest* self, KSString* uri) {
  if (!uri) ks::raise(KSInvalidArgumentException, "<%@>: No URL was provided.", classObject(self));
  const char* bytes = uri->cString();
  VLDynamicURLString* url = VLDynamicURLString::class_()->alloc()->initWithCString_length(bytes, uri->cStringLength());
  self->_uri = url;
  url->checkURL();
  return url;
}

// A direct request whose URL is unusable stands for the application's entry
// URL: the path of the CGI adaptor URL, with the application's name.
void useEntryURL(VLRequest* self, KSException* cause) {
  KSString* adaptorURL = self->isUsingWebServer_ ? nil : cgiAdaptorURL();
  KSRange slashes = adaptorURL ? adaptorURL->rangeOfString(ks::str<"//">()) : KSMakeRange(KSNotFound, 0);
  KSRange path = KSMakeRange(KSNotFound, 0);
  uint32_t from = slashes.location + slashes.length;
  if (slashes.length && from < adaptorURL->length()) {
    path = adaptorURL->rangeOfString_options_range(ks::str<"/">(), 0, KSMakeRange(from, adaptorURL->length() - from));
  }
  if (!path.length)
    ks::raise(KSInvalidArgumentException, "<%@>: URI '%@' is invalid:\n%@", classObject(self), self->_uri,
              ks::rootFace(cause)->description());
  KSRelease(self->_uri);
  self->_uri = nil;
  KSString* entry = adaptorURL->substringFromIndex(path.location);
  self->_uri = VLDynamicURLString::class_()->alloc()->initWithCString_length(entry->cString(), entry->cStringLength());
  self->_uri->setURLApplicationName(ks::send<KSString*>(application(), sel<"name">()));
  self->_uri->checkURL();
}

// "/" and a request line without a URL are what a browser sends for the
// server's address alone; any other unusable path (an icon, a robots file)
// was never a page of the application.
bool isServerAddress(KSString* uri) {
  if (!uri) return true;
  std::string_view text(uri->cString(), uri->cStringLength());
  text = text.substr(0, text.find('?'));
  return text.empty() || text == "/";
}

void setUp(VLRequest* self, KSString* method, KSString* uri, KSString* version, KSDictionary* headers, KSData* content,
           KSDictionary* userInfo) {
  if (!method) ks::raise(KSInvalidArgumentException, "<%@>: No method was provided.", classObject(self));
  if (!method->isEqualToString(ks::str<"GET">()) && !method->isEqualToString(ks::str<"POST">()))
    ks::raise(KSInvalidArgumentException, "<%@>: Method '%@' is not supported.", classObject(self), method);
  self->_method = method->copy();
  self->_httpVersion = version ? version->copy() : ks::str<"HTTP/0.9">();
  self->_headers = headers->copy();
  self->_content = content->copy();
  self->_userInfo = userInfo->copy();
  self->_defaultFormValueEncoding = KSISOLatin1StringEncoding;
  self->_formValueEncoding = KSISOLatin1StringEncoding;
  self->_requestType = kRequestTypeUnknown;
  self->_applicationNumber = kApplicationNumberUnknown;
  self->isUsingWebServer_ = self->headerForKey(ks::str<"x-velora-adaptor-version">()) != nil;
  KS_DURING
    checkedURL(self, uri);
  KS_HANDLER
    useEntryURL(self, localException);
    self->standsForNoPage_ = !isServerAddress(uri);
  KS_ENDHANDLER
}

id initWithAll(VLRequest* self, SEL, KSString* method, KSString* uri, KSString* version, KSDictionary* headers,
               KSData* content, KSDictionary* userInfo) {
  self = ks::sendSuper<VLRequest*>(&VLRequest::_obrt_class, self, sel<"init">());
  if (!self) return nil;
  KS_DURING
    // A subclass overriding a replaced operation is refused.
    ks::send<void>(self, sel<"_validateAPI">());
    setUp(self, method, uri, version, headers, content, userInfo);
  KS_HANDLER
    id cls = classObject(self);
    KSRelease(self);
    ks::raise(localException->name(), "<%@>: Cannot initialize because:\n%@", cls,
              ks::rootFace(localException)->description());
  KS_ENDHANDLER
  return self;
}

void dealloc(VLRequest* self, SEL) {
  KSRelease(self->_method);
  KSRelease(self->_uri);
  KSRelease(self->_httpVersion);
  KSRelease(self->_headers);
  KSRelease(self->_content);
  KSRelease(self->_userInfo);
  KSRelease(self->formValues_);
  KSRelease(self->_cookie);
  KSRelease(self->applicationURLPrefix_);
  KSRelease(self->_requestHandlerPathArray);
  KSRelease(self->_browserLanguages);
  ks::sendSuper<void>(&VLRequest::_obrt_class, self, sel<"dealloc">());
}

id copyWithZone(VLRequest* self, SEL, KSZone* zone) {
  VLRequest* copy = ks::asClass<VLRequest>(self->isa)->allocWithZone(zone)->initWithMethod_uri_httpVersion_headers_content_userInfo(
      self->_method, self->_uri, self->_httpVersion, self->_headers, self->_content, self->_userInfo);
  copy->_defaultFormValueEncoding = self->_defaultFormValueEncoding;
  copy->_formValueEncoding = self->_defaultFormValueEncoding;
  copy->_formValueEncodingDetectionEnabled = self->_formValueEncodingDetectionEnabled;
  copy->standsForNoPage_ = self->standsForNoPage_;
  return copy;
}

KSString* description(VLRequest* self, SEL) {
  return KSString::class_()->stringWithFormat(
      ks::str<"<%@: 0x%x method=%@ uri=%@ httpVersion=%@ headers=0x%x content=0x%x userInfo=0x%x "
              "defaultFormValueEncoding=%d formValueEncodingDetectionEnabled=%s formValueEncoding=%d "
              "formValues=0x%x>">(),
      classObject(self), static_cast<const void*>(self), self->_method, self->_uri, self->_httpVersion,
      static_cast<const void*>(self->_headers), static_cast<const void*>(self->_content),
      static_cast<const void*>(self->_userInfo), self->_defaultFormValueEncoding,
      self->_formValueEncodingDetectionEnabled ? "YES" : "NO", self->_formValueEncoding,
      static_cast<const void*>(self->formValues_));
}

// ---- Basic access.

KSString* method(VLRequest* self, SEL) { return self->_method; }
VLDynamicURLString* uri(VLRequest* self, SEL) { return self->_uri; }
KSString* httpVersion(VLRequest* self, SEL) { return self->_httpVersion; }
KSData* content(VLRequest* self, SEL) { return self->_content; }
KSDictionary* userInfo(VLRequest* self, SEL) { return self->_userInfo; }
KSArray* headerKeys(VLRequest* self, SEL) { return self->_headers ? self->_headers->allKeys() : nil; }
KSArray* headersForKey(VLRequest* self, SEL, KSString* name) {
  return ks::as<KSArray>(self->_headers->objectForKey(name));
}
KSString* headerForKey(VLRequest* self, SEL, KSString* name) {
  KSArray* values = self->headersForKey(name);
  return values && values->count() ? ks::as<KSString>(values->objectAtIndex(0)) : nil;
}

// Encoded where the request's path holds a byte a URL may not: every URL
// made from the prefix goes into markup.
KSString* adaptorPrefix(VLRequest* self, SEL) { return vl::percentEncodedURLPath(self->_uri->urlPrefix()); }
KSString* applicationName(VLRequest* self, SEL) { return self->_uri->urlApplicationName(); }
KSString* requestHandlerKey(VLRequest* self, SEL) { return self->_uri->urlRequestHandlerKey(); }
KSString* requestHandlerPath(VLRequest* self, SEL) { return self->_uri->urlRequestHandlerPath(); }

// Whether the path's class splits and searches as KSString does (its own
// substrings the split asks for).
bool splitsAsKSString(Class cls) {
  return ks::answersLike(cls, KSString::class_(), {sel<"componentsSeparatedByString:">(), sel<"rangeOfString:options:range:">()});
}

// A path held one byte a character is split at its slashes found by their
// bytes, with the pieces componentsSeparatedByString: would make, into an
// immutable array made at once; a path without a slash is its own piece.
// Any other path is split by the string itself.
KSArray* newPathComponents(KSString* path) {
  uint32_t length = path->length();
  const char* bytes = path->_fastCStringContents();
  if (!bytes || path->cStringLength() != length || !splitsAsKSString(path->isa))
    return path->componentsSeparatedByString(ks::str<"/">())->retain();
  constexpr uint32_t kHeld = 8;
  id held[kHeld];
  std::vector<id> more;
  id* pieces = held;
  uint32_t count = 0;
  KSZone* zone = nullptr;
  uint32_t start = 0;
  for (;;) {
    const void* slash = length > start ? std::memchr(bytes + start, '/', length - start) : nullptr;
    if (!slash && count == 0) {
      id whole = reinterpret_cast<id>(path);
      return KSArray::class_()->alloc()->initWithObjects_count(&whole, 1);
    }
    uint32_t end = slash ? static_cast<uint32_t>(static_cast<const char*>(slash) - bytes) : length;
    if (!zone) zone = path->zone();
    if (count == kHeld) {
      more.assign(held, held + kHeld);
      pieces = nullptr;
    }
    id piece = reinterpret_cast<id>(path->_newSubstringWithRange_zone(KSMakeRange(start, end - start), zone));
    if (pieces) pieces[count] = piece;
    else more.push_back(piece);
    count++;
    if (!slash) break;
    start = end + 1;
  }
  id* all = pieces ? pieces : more.data();
  KSArray* array = KSArray::class_()->alloc()->initWithObjects_count(all, count);
  for (uint32_t i = 0; i < count; i++) KSRelease(all[i]);
  return array;
}

KSArray* requestHandlerPathArray(VLRequest* self, SEL) {
  if (!self->_requestHandlerPathArray) {
    KSString* path = self->_uri->urlRequestHandlerPath();
    if (path) self->_requestHandlerPathArray = newPathComponents(path);
  }
  return self->_requestHandlerPathArray;
}

int32_t applicationNumber(VLRequest* self, SEL) {
  if (self->_applicationNumber == kApplicationNumberUnknown) {
    int32_t number = self->_uri->urlApplicationNumber();
    if (number == -1) {
      KSString* cookie = self->cookieValueForKey(VLRequestValueInstance);
      if (cookie) number = cookie->intValue();
    }
    self->_applicationNumber = number;
  }
  return self->_applicationNumber;
}

KSString* sessionID(VLRequest* self, SEL) {
  Class handler = KSClassFromString(ks::str<"VLComponentRequestHandler">());
  if (!handler) return nil;
  KSDictionary* values = ks::send<KSDictionary*>(handler, sel<"_requestHandlerValuesForRequest:">(), self);
  return ks::as<KSString>(values->objectForKey(VLRequestValueSessionID));
}

// ---- Form values.

KSString* urlQueryString(VLRequest* self, SEL) { return self->_uri->urlQueryString(); }

KSString* contentType(VLRequest* self, SEL) {
  KSString* type = self->headerForKey(ks::str<"content-type">());
  if (!type) return nil;
  KSRange semicolon = type->rangeOfString(ks::str<";">());
  return semicolon.length ? type->substringToIndex(semicolon.location) : type;
}

bool isType(KSString* type, const char* name) {
  return type && type->caseInsensitiveCompare(KSString::class_()->stringWithCString(name)) == KSOrderedSame;
}
constexpr const char* kURLEncoded = "application/x-www-form-urlencoded";
constexpr const char* kMultipart = "multipart/form-data";

KSData* formData(VLRequest* self, SEL) {
  if (self->_method->isEqualToString(ks::str<"GET">()))
    return self->_urlQueryString()->dataUsingEncoding_allowLossyConversion(KSISOLatin1StringEncoding, YES);
  KSString* type = self->_contentType();
  return isType(type, kURLEncoded) || isType(type, kMultipart) ? self->_content : nil;
}

int hexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;  // not a hexadecimal digit
}

// The byte a "%" at index i stands for; *next is set past its two digits.
// Digits missing at the end of the data count as "0".
unsigned char percentByte(const unsigned char* bytes, uint32_t length, uint32_t i, uint32_t* next) {
  int high = i + 1 < length ? hexValue(bytes[i + 1]) : 0;
  int low = i + 2 < length ? hexValue(bytes[i + 2]) : 0;
  *next = i + 3 < length ? i + 3 : length;
  return static_cast<unsigned char>(high * 16 + low);
}

KSStringEncoding formValueEncodingFromFormData(VLRequest* self, SEL, KSData* data) {
  uint32_t length = data->length();
  if (!self->_formValueEncodingDetectionEnabled || length == 0) return self->_defaultFormValueEncoding;
  const auto* bytes = static_cast<const unsigned char*>(data->bytes());
  std::string decoded;
  decoded.reserve(length);
  for (uint32_t i = 0; i < length;) {
    unsigned char c = bytes[i];
    if (c == '%') {
      decoded.push_back(static_cast<char>(percentByte(bytes, length, i, &i)));
      continue;
    }
    decoded.push_back(c == '+' ? ' ' : static_cast<char>(c));
    i++;
  }
  KSData* scratch = KSData::class_()->dataWithBytes_length(decoded.data(), static_cast<uint32_t>(decoded.size()));
  return scratch->detectEncodingWithDefaultEncoding(self->_defaultFormValueEncoding);
}

KSString* decoded(const std::string& bytes, KSStringEncoding encoding) {
  KSString* s = KSString::class_()->alloc()->initWithBytes_length_encoding(bytes.data(),
                                                                           static_cast<uint32_t>(bytes.size()), encoding);
  if (!s) ks::raise(KSInvalidArgumentException, "A form value cannot be decoded in the encoding %u", encoding);
  return s->autorelease();
}


KSDictionary* extractValues(VLRequest*, SEL, KSData* data, KSStringEncoding encoding) {
  uint32_t length = data->length();
  // Most requests carry no form: the shared empty dictionary, whose copy is
  // itself, spares making a table only to copy and drop it.
  if (length == 0) return KSDictionary::class_()->dictionary();
  KSMutableDictionary* values = KSMutableDictionary::class_()->dictionary();
  const auto* bytes = static_cast<const unsigned char*>(data->bytes());
  std::string key, value;
  bool inValue = false;  // an "=" was seen in this item
  for (uint32_t i = 0; i <= length;) {
    // "&" or the end closes the item; one without "=" is an image map's coordinates.
    if (i == length || bytes[i] == '&') {
      if (inValue)
        vl::addFormValue(values, decoded(key, encoding), decoded(value, encoding));
      else
        vl::addFormValue(values, VLIsmapCoords, decoded(key, encoding));
      key.clear();
      value.clear();
      inValue = false;
      i++;
      continue;
    }
    unsigned char c = bytes[i];
    std::string& into = inValue ? value : key;
    if (c == '=') {
      inValue = true;  // a further "=" in the item is dropped
      i++;
    } else if (c == '+') {
      into.push_back(' ');
      i++;
    } else if (c == '%') {
      into.push_back(static_cast<char>(percentByte(bytes, length, i, &i)));
    } else {
      into.push_back(static_cast<char>(c));
      i++;
    }
  }
  return values;
}

KSDictionary* formValuesFromURLEncoding(VLRequest* self) {
  KSData* data = self->_formData();
  self->_formValueEncoding = self->_formValueEncodingFromFormData(data);
  return self->_extractValuesFromFormData_withEncoding(data, self->_formValueEncoding)->copy();
}

KSDictionary* builtFormValues(VLRequest* self, SEL) {
  if (self->formValues_) return self->formValues_;
  KSString* type = self->_contentType();
  if (!type || isType(type, kURLEncoded))
    self->formValues_ = formValuesFromURLEncoding(self);
  else if (isType(type, kMultipart))
    self->_getFormValuesFromMultipartFormData();
  return self->formValues_;
}

KSDictionary* formValues(VLRequest* self, SEL) { return self->_formValues(); }
KSArray* formValueKeys(VLRequest* self, SEL) { return self->_formValues()->allKeys(); }
KSArray* formValuesForKey(VLRequest* self, SEL, KSString* key) {
  return ks::as<KSArray>(self->_formValues()->objectForKey(key));
}
id formValueForKey(VLRequest* self, SEL, KSString* key) {
  KSArray* values = self->formValuesForKey(key);
  return values && values->count() ? values->objectAtIndex(0) : nil;
}
id nonNilFormValueForKey(VLRequest* self, SEL, KSString* key) {
  id value = self->formValueForKey(key);
  return value ? value : ks::str<"">();
}

KSStringEncoding defaultFormValueEncoding(VLRequest* self, SEL) { return self->_defaultFormValueEncoding; }
void setDefaultFormValueEncoding(VLRequest* self, SEL, KSStringEncoding encoding) {
  if (encoding == self->_defaultFormValueEncoding) return;
  self->_defaultFormValueEncoding = encoding;
  self->_formValueEncoding = encoding;
  KSRelease(self->formValues_);
  self->formValues_ = nil;
}
BOOL isFormValueEncodingDetectionEnabled(VLRequest* self, SEL) { return self->_formValueEncodingDetectionEnabled; }
void setFormValueEncodingDetectionEnabled(VLRequest* self, SEL, BOOL enabled) {
  self->_formValueEncodingDetectionEnabled = enabled;
}
KSStringEncoding formValueEncoding(VLRequest* self, SEL) { return self->_formValueEncoding; }

// Two values whose first key ends in ".x" or ".y" are an image button's click alone.
BOOL hasFormValues(VLRequest* self, SEL) {
  KSArray* keys = self->formValueKeys();
  uint32_t n = keys->count();
  if (n == 0) return NO;
  if (n != 2) return YES;
  KSString* first = ks::as<KSString>(keys->objectAtIndex(0));
  return first->_hasSuffix_caseSensitive(ks::str<".x">(), NO) || first->_hasSuffix_caseSensitive(ks::str<".y">(), NO)
             ? NO
             : YES;
}

BOOL isFromClientComponent(VLRequest* self, SEL) {
  if (self->_requestType == kRequestTypeUnknown)
    self->_requestType =
        self->formValueForKey(ks::str<"VLRemoteInvocationPost">()) ? kClientComponentRequest : kOrdinaryRequest;
  return self->_requestType == kClientComponentRequest;
}

// ---- Cookies.

KSString* cookieDescription(VLRequest* self, SEL) { return self->headerForKey(ks::str<"cookie">()); }

KSDictionary* cookieValues(VLRequest* self, SEL) {
  if (self->_cookie) return self->_cookie;
  KSString* header = self->_cookieDescription();
  // Most requests carry no cookie: the shared empty dictionary serves them all.
  if (!header) return self->_cookie = KSRetain(KSDictionary::class_()->dictionary());
  KSMutableDictionary* cookies = KSMutableDictionary::class_()->alloc()->init();
  self->_cookie = cookies;
  KSArray* pieces = header->componentsSeparatedByString(ks::str<";">());
  uint32_t n = pieces->count();
  for (uint32_t i = 0; i < n; i++) {
    KSArray* parts = ks::as<KSString>(pieces->objectAtIndex(i))->componentsSeparatedByString(ks::str<"=">());
    if (parts->count() < 2) continue;  // a flag without a value
    KSString* name = ks::as<KSString>(parts->objectAtIndex(0));
    if (name->hasPrefix(ks::str<" ">())) name = name->substringFromIndex(1);
    vl::addFormValue(cookies, name, parts->objectAtIndex(1));
  }
  return cookies;
}
KSArray* cookieValuesForKey(VLRequest* self, SEL, KSString* key) {
  return ks::as<KSArray>(self->cookieValues()->objectForKey(key));
}
// Whether cls reads its cookies with the methods here, from the cookie
// header alone.
bool readsCookiesAsVLRequest(Class cls) {
  return ks::answersLike(cls, VLRequest::class_(),
                         {sel<"cookieValuesForKey:">(), sel<"cookieValues">(), sel<"_cookieDescription">(),
                          sel<"headerForKey:">(), sel<"headersForKey:">()});
}

KSString* cookieValueForKey(VLRequest* self, SEL, KSString* key) {
  // Most requests carry no cookie: one look-up of the header answers, with
  // no table made or searched.
  if (!self->_cookie && readsCookiesAsVLRequest(self->isa) && !self->_headers->objectForKey(ks::str<"cookie">()))
    return nil;
  KSArray* values = self->cookieValuesForKey(key);
  return values && values->count() ? ks::as<KSString>(values->objectAtIndex(0)) : nil;
}

// ---- Languages.

KSArray* browserLanguages(VLRequest* self, SEL) {
  if (self->_browserLanguages) return self->_browserLanguages;
  KSMutableArray* names = KSMutableArray::class_()->alloc()->init();
  self->_browserLanguages = names;
  KSString* accepted = self->headerForKey(ks::str<"accept-language">());
  if (!accepted) return names;
  KSArray* codes = accepted->_componentsSeparatedByCharacterSet(languageSeparators());
  KSDictionary* languages = languageDictionary();
  uint32_t n = codes->count();
  for (uint32_t i = 0; i < n; i++) {
    KSString* code = ks::as<KSString>(codes->objectAtIndex(i));
    KSRange quality = code->rangeOfString(ks::str<";">());
    if (quality.length) code = code->substringToIndex(quality.location);
    id name = languages->objectForKey(code);
    names->addObject(name ? name : ks::str<"LanguageNotFound">());
  }
  return names;
}

// ---- URLs back to the application.

BOOL isUsingWebServer(VLRequest* self, SEL) { return self->isUsingWebServer_; }
void setIsUsingWebServer(VLRequest* self, SEL, BOOL flag) { self->isUsingWebServer_ = flag; }

VLDynamicURLString* applicationURLPrefix(VLRequest* self, SEL) {
  if (!self->applicationURLPrefix_) {
    KSString* url = self->_uri;
    self->applicationURLPrefix_ =
        VLDynamicURLString::class_()->alloc()->initWithCString_length(url->cString(), url->cStringLength());
    KSString* prefix = self->applicationURLPrefix_->urlPrefix();
    KSString* encoded = vl::percentEncodedURLPath(prefix);
    if (encoded != prefix) self->applicationURLPrefix_->setURLPrefix(encoded);
  }
  VLDynamicURLString* prefix = self->applicationURLPrefix_;
  prefix->setURLRequestHandlerKey(nil);
  prefix->setURLRequestHandlerPath(nil);
  prefix->setURLQueryString(nil);
  return prefix;
}

VLDynamicURLString* urlWithKeyPathQuery(VLRequest* self, SEL, KSString* key, KSString* path, KSString* query) {
  VLDynamicURLString* url = self->_applicationURLPrefix();
  url->setURLRequestHandlerKey(key);
  url->setURLRequestHandlerPath(path);
  url->setURLQueryString(query);
  return url;
}

KSString* completeURL(VLRequest* self, SEL, KSString* key, KSString* path, KSString* query, BOOL secure,
                      int32_t port) {
  KSString* host = self->isUsingWebServer_ ? self->headerForKey(ks::str<"x-velora-server-name">())
                                           : KSProcessInfo::class_()->processInfo()->hostName();
  if (!host)
    ks::raise(KSInvalidArgumentException,
              "<%@>: Unable to build complete url as no server name was provided in the headers of the request.",
              classObject(self));
  KSString* portText = nil;
  if (port != 0)
    portText = KSString::class_()->stringWithFormat(ks::str<"%d">(), port);
  else if (self->isUsingWebServer_)
    portText = self->headerForKey(ks::str<"x-velora-server-port">());
  else if (int32_t adaptorPort = firstAdaptorPort())
    portText = KSString::class_()->stringWithFormat(ks::str<"%d">(), adaptorPort);
  if (!portText)
    ks::raise(KSInvalidArgumentException,
              "<%@>: Unable to build complete url as no server port was provided in the headers of the request.",
              classObject(self));
  return KSString::class_()->stringWithFormat(ks::str<"%@%@:%@%@">(), secure ? ks::str<"https://">() : ks::str<"http://">(),
                                              host, portText, self->_urlWithRequestHandlerKey_path_queryString(key, path, query));
}

BOOL isSessionIDinFormValues(VLRequest* self, SEL) { return self->formValueForKey(VLRequestValueSessionID) != nil; }
BOOL isSessionIDinCookies(VLRequest* self, SEL) { return self->cookieValueForKey(VLRequestValueSessionID) != nil; }
BOOL isSessionIDinRequest(VLRequest* self, SEL) {
  return self->_isSessionIDinCookies() || self->_isSessionIDinFormValues();
}

}  // namespace

KS_CLASS_DEFINITION(VLRequest, KSObject);
KS_REGISTER_CLASS(VLRequest,
                  {
                      ks::method<initWithAll>("initWithMethod:uri:httpVersion:headers:content:userInfo:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<copyWithZone>("copyWithZone:"),
                      ks::method<description>("description"),
                      ks::method<method>("method"),
                      ks::method<uri>("uri"),
                      ks::method<httpVersion>("httpVersion"),
                      ks::method<content>("content"),
                      ks::method<userInfo>("userInfo"),
                      ks::method<headerKeys>("headerKeys"),
                      ks::method<headersForKey>("headersForKey:"),
                      ks::method<headerForKey>("headerForKey:"),
                      ks::method<adaptorPrefix>("adaptorPrefix"),
                      ks::method<applicationName>("applicationName"),
                      ks::method<requestHandlerKey>("requestHandlerKey"),
                      ks::method<requestHandlerPath>("requestHandlerPath"),
                      ks::method<requestHandlerPathArray>("requestHandlerPathArray"),
                      ks::method<applicationNumber>("applicationNumber"),
                      ks::method<sessionID>("sessionID"),
                      ks::method<urlQueryString>("_urlQueryString"),
                      ks::method<contentType>("_contentType"),
                      ks::method<formData>("_formData"),
                      ks::method<formValueEncodingFromFormData>("_formValueEncodingFromFormData:"),
                      ks::method<extractValues>("_extractValuesFromFormData:withEncoding:"),
                      ks::method<builtFormValues>("_formValues"),
                      ks::method<formValues>("formValues"),
                      ks::method<formValueKeys>("formValueKeys"),
                      ks::method<formValuesForKey>("formValuesForKey:"),
                      ks::method<formValueForKey>("formValueForKey:"), ks::method<nonNilFormValueForKey>("nonNilFormValueForKey:"),
                      ks::method<defaultFormValueEncoding>("defaultFormValueEncoding"),
                      ks::method<setDefaultFormValueEncoding>("setDefaultFormValueEncoding:"),
                      ks::method<isFormValueEncodingDetectionEnabled>("isFormValueEncodingDetectionEnabled"),
                      ks::method<setFormValueEncodingDetectionEnabled>("setFormValueEncodingDetectionEnabled:"),
                      ks::method<formValueEncoding>("formValueEncoding"),
                      ks::method<hasFormValues>("_hasFormValues"),
                      ks::method<isFromClientComponent>("isFromClientComponent"),
                      ks::method<cookieDescription>("_cookieDescription"),
                      ks::method<cookieValues>("cookieValues"),
                      ks::method<cookieValuesForKey>("cookieValuesForKey:"),
                      ks::method<cookieValueForKey>("cookieValueForKey:"),
                      ks::method<browserLanguages>("browserLanguages"),
                      ks::method<isUsingWebServer>("_isUsingWebServer"),
                      ks::method<setIsUsingWebServer>("_setIsUsingWebServer:"),
                      ks::method<applicationURLPrefix>("_applicationURLPrefix"),
                      ks::method<urlWithKeyPathQuery>("_urlWithRequestHandlerKey:path:queryString:"),
                      ks::method<completeURL>("_completeURLWithRequestHandlerKey:path:queryString:isSecure:port:"),
                      ks::method<isSessionIDinFormValues>("_isSessionIDinFormValues"),
                      ks::method<isSessionIDinCookies>("_isSessionIDinCookies"),
                      ks::method<isSessionIDinRequest>("_isSessionIDinRequest"),
                  },
                  {},
                  {
                      ks::ivar<&VLRequest::_method>("_method"),
                      ks::ivar<&VLRequest::_uri>("_uri"),
                      ks::ivar<&VLRequest::_httpVersion>("_httpVersion"),
                      ks::ivar<&VLRequest::_headers>("_headers"),
                      ks::ivar<&VLRequest::_content>("_content"),
                      ks::ivar<&VLRequest::_userInfo>("_userInfo"),
                      ks::ivar<&VLRequest::_defaultFormValueEncoding>("_defaultFormValueEncoding"),
                      ks::ivar<&VLRequest::_formValueEncoding>("_formValueEncoding"),
                      ks::ivar<&VLRequest::formValues_>("_formValues"),
                      ks::ivar<&VLRequest::_cookie>("_cookie"),
                      ks::ivar<&VLRequest::applicationURLPrefix_>("_applicationURLPrefix"),
                      ks::ivar<&VLRequest::_requestHandlerPathArray>("_requestHandlerPathArray"),
                      ks::ivar<&VLRequest::_browserLanguages>("_browserLanguages"),
                      ks::ivar<&VLRequest::_requestType>("_requestType"),
                      ks::ivar<&VLRequest::isUsingWebServer_>("_isUsingWebServer"),
                      ks::ivar<&VLRequest::_formValueEncodingDetectionEnabled>("_formValueEncodingDetectionEnabled"),
                      ks::ivar<&VLRequest::_applicationNumber>("_applicationNumber"),
                  });

namespace vl {

void addFormValue(KSMutableDictionary* values, KSString* key, id value) {
  KSMutableArray* list = ks::as<KSMutableArray>(values->objectForKey(key));
  if (!list) {
    list = KSMutableArray::class_()->array();
    values->setObject_forKey(list, key);
  }
  list->addObject(value);
}

namespace {
// Whether VLRequest answers isFromClientComponent with the method here.
ks::KeptClassCheck clientComponentHere;
}  // namespace

bool requestsAnswerClientComponentHere() {
  return ks::answersWith(VLRequest::class_(),
                         {{ks::sel<"isFromClientComponent">(), reinterpret_cast<IMP>(&::isFromClientComponent)}});
}

bool isFromClientComponent(VLRequest* request) {
  if (!request) return false;
  Class cls = VLRequest::class_();
  if (request->isa == cls && clientComponentHere(requestsAnswerClientComponentHere))
    return ::isFromClientComponent(request, nullptr);
  return request->isFromClientComponent();
}

}  // namespace vl
