// The response: headers, content with its faults, escaping, client caching,
// cookies and finalisation. Content lives in _contentFaults (data faults
// and content faults, in order) followed by _contentData; strings enter the
// content already in _contentEncoding (Unicode as little-endian units with
// no byte-order mark, as pieces join content already there). ASCII text
// held in 8-bit form is copied as it is; all other text goes through the
// encoder, since C-string bytes are not the content encoding's bytes for it.
#include "velora/server/VLResponse.h"

#include <atomic>
#include <cstring>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSConcreteData.h"
#include "keelson/collections/KSConcreteDictionary.h"
#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSTimeZone.h"
#include "keelson/objects/KSClassAnswer.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSStringEncoding.h"
#include "velora/server/VLCookie.h"
#include "velora/server/VLKeelsonExtensions.h"

namespace {

using ks::sel;

constexpr uint32_t kReservedContent = 16384;

std::atomic<KSStringEncoding> defaultContentEncoding{KSISOLatin1StringEncoding};

KSArray* cacheControlValues() {
  static KSArray* const values = KSArray::class_()
                                     ->arrayWithObjects(ks::str<"private">(), ks::str<"no-cache">(),
                                                        ks::str<"max-age=0">())
                                     ->retain();
  return values;
}

// ---- Creation.

KSMutableData* newContentData() { return KSMutableData::class_()->alloc()->initWithCapacity(kReservedContent); }

id init(VLResponse* self, SEL) {
  self = ks::sendSuper<VLResponse*>(&VLResponse::_obrt_class, self, sel<"init">());
  if (!self) return nil;
  self->_httpVersion = ks::str<"HTTP/1.0">();
  self->_status = 200;
  self->_headers = KSMutableDictionary::class_()->alloc()->init();
  self->_contentData = newContentData();
  self->_contentEncoding = defaultContentEncoding.load(std::memory_order_relaxed);
  return self;
}

void dealloc(VLResponse* self, SEL) {
  KSRelease(self->_httpVersion);
  KSRelease(self->_headers);
  KSRelease(self->_contentFaults);
  KSRelease(self->_contentData);
  KSRelease(self->_userInfo);
  KSRelease(self->_cookies);
  ks::sendSuper<void>(&VLResponse::_obrt_class, self, sel<"dealloc">());
}

KSStringEncoding defaultEncoding(Class, SEL) { return defaultContentEncoding.load(std::memory_order_relaxed); }
void setDefaultEncoding(Class, SEL, KSStringEncoding encoding) {
  defaultContentEncoding.store(encoding, std::memory_order_relaxed);
}

// ---- Simple state.

KSString* httpVersion(VLResponse* self, SEL) { return self->_httpVersion; }
void setHTTPVersion(VLResponse* self, SEL, KSString* version) {
  KSString* copy = version->copy();
  KSRelease(self->_httpVersion);
  self->_httpVersion = copy;
}
uint32_t status(VLResponse* self, SEL) { return self->_status; }
void setStatus(VLResponse* self, SEL, uint32_t status) { self->_status = status; }
KSDictionary* userInfo(VLResponse* self, SEL) { return self->_userInfo; }
void setUserInfo(VLResponse* self, SEL, KSDictionary* userInfo) {
  KSDictionary* copy = userInfo->copy();
  KSRelease(self->_userInfo);
  self->_userInfo = copy;
}

// ---- Headers.

// A header line is "name: value": a line break anywhere, or a ":" in the
// name, would let the text start a line of its own.
void checkHeaderText(VLResponse* self, KSString* text, bool isName) {
  if (!velora::holdsAnyOf(text, isName ? "\r\n:" : "\r\n")) return;
  ks::raise(KSInvalidArgumentException, "<%@>: The header %s '%@' may not hold %s.", ks::classAsObject(self->isa),
            isName ? "name" : "value", text,
            isName ? "a carriage return, a line feed or \":\"" : "a carriage return or a line feed");
}

// Whether the names' classes answer lowercaseString as KSString does.
bool lowersAsKSString(Class cls) {
  return ks::answersLike(cls, KSString::class_(), {sel<"lowercaseString">(), sel<"_caseCopyAux::flags:">()});
}

// Names arrive mostly in lower case already, as 8-bit text: such a name is
// its own key (the table copies its keys), without a lowered 16-bit copy.
// A name in any other form, or of a class lowering otherwise, is lowered.
KSString* headerKey(VLResponse* self, KSString* name) {
  uint32_t length = name->length();
  const char* bytes = name->_fastCStringContents();
  bool lowered = bytes && name->cStringLength() == length;
  for (uint32_t i = 0; lowered && i < length; i++) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    lowered = c < 0x80 && !(c >= 'A' && c <= 'Z');
  }
  if (!lowered || !lowersAsKSString(name->isa)) return name->lowercaseString();
  return self->_headers->isa == __KSConcreteMutableDictionaryClass ? name : KSAutorelease(name->copy());
}

void setHeadersForKey(VLResponse* self, SEL, KSArray* values, KSString* name) {
  checkHeaderText(self, name, true);
  uint32_t n = values->count();
  for (uint32_t i = 0; i < n; i++) {
    id value = values->objectAtIndex(i);
    KSObject* object = ks::rootFace(value);
    // What the worker writes of a value that is not a string is its description.
    checkHeaderText(self, object->isKindOfClass(KSString::class_()) ? ks::as<KSString>(value) : object->description(),
                    false);
  }
  self->_headers->setObject_forKey(values, headerKey(self, name));
}

void setHeaderForKey(VLResponse* self, SEL, KSString* value, KSString* name) {
  self->setHeaders_forKey(KSArray::class_()->arrayWithObject(value), name);
}

KSArray* headerKeys(VLResponse* self, SEL) { return self->_headers->allKeys(); }
KSArray* headersForKey(VLResponse* self, SEL, KSString* name) {
  return ks::as<KSArray>(self->_headers->objectForKey(name));
}
KSString* headerForKey(VLResponse* self, SEL, KSString* name) {
  KSArray* values = self->headersForKey(name);
  return values && values->count() ? ks::as<KSString>(values->objectAtIndex(0)) : nil;
}

// ---- Content.

KSData* content(VLResponse* self, SEL) {
  if (self->_contentFaults)
    ks::raise(KSGenericException, "%@: Response content not available yet.", self);
  return self->_contentData;
}

void setContent(VLResponse* self, SEL, KSData* content) {
  KSRelease(self->_contentFaults);
  self->_contentFaults = nil;
  KSMutableData* data = content ? content->mutableCopy() : newContentData();
  KSRelease(self->_contentData);
  self->_contentData = data;
}

uint32_t contentDataLength(VLResponse* self, SEL) { return self->_contentData->length(); }
void appendContentData(VLResponse* self, SEL, KSData* data) {
  if (data) self->_contentData->appendData(data);
}
void appendContentBytes(VLResponse* self, SEL, const void* bytes, uint32_t length) {
  self->_contentData->appendBytes_length(bytes, length);
}
void appendContentCharacter(VLResponse* self, SEL, char c) { self->_contentData->appendBytes_length(&c, 1); }

// Encodings in which every ASCII character is its own single byte.
bool writesASCIIAsItself(KSStringEncoding encoding) {
  return encoding != 0 && encoding != KSUnicodeStringEncoding && encoding != KSNonLossyASCIIStringEncoding;
}

// The bytes of ASCII text held in 8-bit form when the content encoding
// writes them as they are (they are then already the content's), else null.
const char* contentBytesOfASCII(VLResponse* self, KSString* string, uint32_t length) {
  if (!writesASCIIAsItself(self->_contentEncoding)) return nullptr;
  const char* bytes = string->_fastCStringContents();
  if (!bytes) return nullptr;
  // Eight bytes at a time: a high bit set in any of them is a byte >= 0x80.
  uint32_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    memcpy(&word, bytes + i, 8);
    if (word & 0x8080808080808080ull) return nullptr;
  }
  for (; i < length; i++)
    if (static_cast<unsigned char>(bytes[i]) >= 0x80) return nullptr;
  return bytes;
}

void appendContentString(VLResponse* self, SEL, KSString* string) {
  uint32_t length = string->length();
  if (length == 0) return;
  if (const char* bytes = contentBytesOfASCII(self, string, length)) {
    self->_contentData->appendBytes_length(bytes, length);
    return;
  }
  vl::appendStringInEncoding(self->_contentData, string, self->_contentEncoding);
}

// Appends string escaped. ASCII bytes are escaped as they are copied, in
// one pass: asking first whether the text needs escaping and whether the
// encoding holds it walked every character through the converter twice.
// Other text takes the plain path when nothing needs escaping and the
// content encoding holds every character, since the plain path's lossy
// conversion could turn a character into a reserved one.
void appendEscaped(VLResponse* self, KSString* string, bool attribute) {
  uint32_t length = string ? string->length() : 0;
  if (length == 0) return;
  if (const char* bytes = contentBytesOfASCII(self, string, length)) {
    vl::appendEscapedASCII(self->_contentData, bytes, length, attribute);
    return;
  }
  if (!vl::needsHTMLEscaping(string, attribute) && string->canBeConvertedToEncoding(self->_contentEncoding)) {
    self->appendContentString(string);
    return;
  }
  if (attribute)
    self->_contentData->appendHTMLAttributeValue_withEncoding(string, self->_contentEncoding);
  else
    self->_contentData->appendHTMLString_withEncoding(string, self->_contentEncoding);
}

void appendContentHTMLString(VLResponse* self, SEL, KSString* string) { appendEscaped(self, string, false); }
void appendContentHTMLAttributeValue(VLResponse* self, SEL, KSString* string) { appendEscaped(self, string, true); }

KSString* stringByEscapingHTMLString(Class, SEL, KSString* string) { return vl::stringByEscapingHTML(string, false); }
KSString* stringByEscapingHTMLAttributeValue(Class, SEL, KSString* string) {
  return vl::stringByEscapingHTML(string, true);
}

// ---- Content faults.

void appendContentFault(VLResponse* self, SEL, id fault) {
  if (self->_contentFaultsHaveBeenResolved)
    ks::raise(KSGenericException, "%@: Too late to add response content fault.", self);
  if (!self->_contentFaults) self->_contentFaults = KSMutableArray::class_()->alloc()->init();
  // What was appended so far goes before the fault.
  if (self->_contentData->length()) {
    VLResponseContentDataFault* before =
        VLResponseContentDataFault::class_()->alloc()->initWithData(self->_contentData);
    self->_contentFaults->addObject(before);
    KSRelease(before);
    KSRelease(self->_contentData);
    self->_contentData = newContentData();
  }
  self->_contentFaults->addObject(fault);
}

void resolveContentFaults(VLResponse* self, SEL, id context) {
  self->_contentFaultsHaveBeenResolved = YES;
  KSMutableArray* faults = self->_contentFaults;
  if (!faults) return;
  self->_contentFaults = nil;  // content is available to the faults as they resolve
  KSMutableData* after = self->_contentData;
  self->_contentData = newContentData();
  uint32_t n = faults->count();
  for (uint32_t i = 0; i < n; i++)
    ks::send<void>(faults->objectAtIndex(i), sel<"_resolveContentFaultWithResponse:inContext:">(), self, context);
  self->_contentData->appendData(after);
  KSRelease(after);
  KSRelease(faults);
}

// Content bytes as text, a new string. Unicode content holds little-endian
// units without a byte-order mark, which the decoder reads only after one.
KSString* newStringOfContent(KSData* data, KSStringEncoding encoding) {
  if (encoding != KSUnicodeStringEncoding || data->length() == 0)
    return KSString::class_()->alloc()->initWithData_encoding(data, encoding);
  static const unsigned char mark[2] = {0xFF, 0xFE};
  KSMutableData* marked = KSMutableData::class_()->alloc()->initWithCapacity(data->length() + 2);
  marked->appendBytes_length(mark, 2);
  marked->appendData(data);
  KSString* text = KSString::class_()->alloc()->initWithData_encoding(marked, encoding);
  KSRelease(marked);
  return text;
}

void setContentEncoding(VLResponse* self, SEL, KSStringEncoding encoding) {
  KSStringEncoding old = self->_contentEncoding;
  if (encoding == old) return;
  KSMutableArray* kept = self->_contentFaults;
  KSString* current = newStringOfContent(self->_contentData, old);
  self->_contentEncoding = encoding;
  self->_contentFaults = nil;
  self->_contentData->setLength(0);
  uint32_t n = kept->count();
  for (uint32_t i = 0; i < n; i++) {
    id fault = kept->objectAtIndex(i);
    if (ks::rootFace(fault)->isKindOfClass(VLResponseContentDataFault::class_())) {
      KSString* text = newStringOfContent(ks::as<VLResponseContentDataFault>(fault)->_data, old);
      self->appendContentString(text);
      KSRelease(text);
    } else {
      self->_appendContentFault(fault);
    }
  }
  self->appendContentString(current);
  KSRelease(current);
  KSRelease(kept);
}
KSStringEncoding contentEncoding(VLResponse* self, SEL) { return self->_contentEncoding; }

// ---- Caching and cookies.

void disableClientCaching(VLResponse* self, SEL) {
  KSString* now = KSDate::class_()->date()->descriptionWithCalendarFormat_timeZone_locale(
      ks::str<"%a, %d %b %Y %H:%M:%S GMT">(), KSTimeZone::class_()->timeZoneForSecondsFromGMT(0), nil);
  self->setHeader_forKey(now, ks::str<"date">());
  self->setHeader_forKey(now, ks::str<"expires">());
  self->setHeader_forKey(ks::str<"no-cache">(), ks::str<"pragma">());
  self->setHeaders_forKey(cacheControlValues(), ks::str<"cache-control">());
  self->isClientCachingDisabled_ = YES;
}
BOOL isClientCachingDisabled(VLResponse* self, SEL) { return self->isClientCachingDisabled_; }

void addCookie(VLResponse* self, SEL, VLCookie* cookie) {
  if (!cookie) return;
  if (!self->_cookies) self->_cookies = KSMutableArray::class_()->alloc()->init();
  self->_cookies->addObject(cookie);
}
void removeCookie(VLResponse* self, SEL, VLCookie* cookie) {
  if (cookie) self->_cookies->removeObject(cookie);
}
KSArray* cookies(VLResponse* self, SEL) { return self->_cookies; }

KSString* headerStringOf(id cookie) {
  KSString* header = ks::as<VLCookie>(cookie)->headerString();
  return header ? header : ks::str<"Bozos live here!">();
}

KSString* formattedCookiesString(VLResponse* self, SEL) {
  if (!self->_cookies) return nil;
  KSMutableString* text = KSMutableString::class_()->string();
  uint32_t n = self->_cookies->count();
  for (uint32_t i = 0; i < n; i++)
    text->appendFormat(ks::str<"Set-Cookie: %@\n">(), headerStringOf(self->_cookies->objectAtIndex(i)));
  return text;
}

// -1 until read: the user default "VLProtectionHeadersEnabled", YES unless
// the application sets it NO.
std::atomic<int> protectionHeaders{-1};

bool sendsProtectionHeaders() {
  int known = protectionHeaders.load(std::memory_order_relaxed);
  if (known < 0) {
    KSUserDefaults* defaults = KSUserDefaults::class_()->standardUserDefaults();
    KSString* name = ks::str<"VLProtectionHeadersEnabled">();
    known = defaults->objectForKey(name) && !defaults->boolForKey(name) ? 0 : 1;
    protectionHeaders.store(known, std::memory_order_relaxed);
  }
  return known != 0;
}

// A page is framed only by pages of its own origin, and no content is read
// as another type than it says; a value the application set stays.
void addProtectionHeaders(VLResponse* self) {
  if (!sendsProtectionHeaders()) return;
  if (!self->headerForKey(ks::str<"x-frame-options">()))
    self->setHeader_forKey(ks::str<"SAMEORIGIN">(), ks::str<"x-frame-options">());
  if (!self->headerForKey(ks::str<"x-content-type-options">()))
    self->setHeader_forKey(ks::str<"nosniff">(), ks::str<"x-content-type-options">());
}

// The name a browser knows the content encoding by; nil for an encoding
// no browser reads, whose text is then left to the browser's guess as
// before.
const char* charsetName(KSStringEncoding encoding) {
  switch (encoding) {
    case KSASCIIStringEncoding: return "us-ascii";
    case KSJapaneseEUCStringEncoding: return "euc-jp";
    case KSUTF8StringEncoding: return "utf-8";
    case KSISOLatin1StringEncoding: return "iso-8859-1";
    case KSShiftJISStringEncoding: return "shift_jis";
    case KSISOLatin2StringEncoding: return "iso-8859-2";
    case KSUnicodeStringEncoding: return "utf-16le";  // the content's units carry no byte-order mark
    case KSWindowsCP1251StringEncoding: return "windows-1251";
    case KSWindowsCP1252StringEncoding: return "windows-1252";
    case KSWindowsCP1253StringEncoding: return "windows-1253";
    case KSWindowsCP1254StringEncoding: return "windows-1254";
    case KSWindowsCP1250StringEncoding: return "windows-1250";
    case KSISO2022JPStringEncoding: return "iso-2022-jp";
    default: return nullptr;
  }
}

// A text type says the encoding its bytes are in, so that a browser reads
// them so and posts its forms so; a charset the application wrote stays.
void addCharset(VLResponse* self) {
  KSString* type = ks::as<KSString>(self->headerForKey(ks::str<"content-type">()));
  if (!type) return;
  KSString* lower = type->lowercaseString();
  if (!lower->hasPrefix(ks::str<"text/">()) || lower->rangeOfString(ks::str<"charset=">()).length) return;
  const char* name = charsetName(self->_contentEncoding);
  if (!name) return;
  self->setHeader_forKey(ks::format("%@; charset=%s", type, name), ks::str<"content-type">());
}

void finalizeInContext(VLResponse* self, SEL, id context) {
  self->_resolveContentFaultsInContext(context);
  addProtectionHeaders(self);
  addCharset(self);
  if (!self->headersForKey(ks::str<"set-cookie">())) {
    // Without cookies the key is still filed, with the shared empty array,
    // for which the head writes no line.
    uint32_t n = self->_cookies ? self->_cookies->count() : 0;
    KSArray* values = KSArray::class_()->array();
    if (n) {
      KSMutableArray* lines = KSMutableArray::class_()->arrayWithCapacity(n);
      for (uint32_t i = 0; i < n; i++) lines->addObject(headerStringOf(self->_cookies->objectAtIndex(i)));
      values = lines;
    }
    self->setHeaders_forKey(values, ks::str<"set-cookie">());
  }
  uint32_t length = self->_contentData->length();
  if (length)
    self->setHeader_forKey(KSString::class_()->_sharedUnsignedInt(length), ks::str<"content-length">());
}

// ---- Copies, equality and text.

VLResponse* generateResponse(VLResponse* self, SEL) { return self; }

BOOL responseIsEqual(VLResponse* self, SEL, VLResponse* other) {
  if (self == other) return YES;
  if (!other) return NO;
  return self->_headers->isEqualToDictionary(other->_headers) && self->_contentData->isEqualToData(other->_contentData);
}

id copyWithZone(VLResponse* self, SEL, KSZone* zone) {
  VLResponse* copy = ks::asClass<VLResponse>(self->isa)->allocWithZone(zone)->init();
  copy->setHTTPVersion(self->_httpVersion);
  copy->_status = self->_status;
  KSRelease(copy->_headers);
  copy->_headers = self->_headers->mutableCopy();
  copy->_contentEncoding = self->_contentEncoding;
  uint32_t n = self->_contentFaults->count();
  for (uint32_t i = 0; i < n; i++) copy->_appendContentFault(self->_contentFaults->objectAtIndex(i));
  if (self->_contentData->length()) copy->appendContentData(self->_contentData);
  copy->setUserInfo(self->_userInfo);
  return copy;
}

KSString* description(VLResponse* self, SEL) {
  return KSString::class_()->stringWithFormat(
      ks::str<"<%@: 0x%x httpVersion=%@ status=%d headers=0x%x contentFaults=0x%x contentData=0x%x "
              "contentEncoding=%d userInfo=0x%x>">(),
      ks::classAsObject(self->isa), static_cast<const void*>(self), self->_httpVersion, self->_status,
      static_cast<const void*>(self->_headers), static_cast<const void*>(self->_contentFaults),
      static_cast<const void*>(self->_contentData), self->_contentEncoding, static_cast<const void*>(self->_userInfo));
}

// ---- VLResponseContentDataFault.

id faultInitWithData(VLResponseContentDataFault* self, SEL, KSData* data) {
  self = ks::sendSuper<VLResponseContentDataFault*>(&VLResponseContentDataFault::_obrt_class, self, sel<"init">());
  if (self) self->_data = data ? data->copy() : KSData::class_()->alloc()->init();
  return self;
}
void faultDealloc(VLResponseContentDataFault* self, SEL) {
  KSRelease(self->_data);
  ks::sendSuper<void>(&VLResponseContentDataFault::_obrt_class, self, sel<"dealloc">());
}
KSData* faultData(VLResponseContentDataFault* self, SEL) { return self->_data; }
void faultResolve(VLResponseContentDataFault* self, SEL, VLResponse* response, id) {
  response->appendContentData(self->_data);
}
KSString* faultDescription(VLResponseContentDataFault* self, SEL) {
  return KSString::class_()->stringWithFormat(ks::str<"<%@: 0x%x data=0x%x>">(), ks::classAsObject(self->isa),
                                              static_cast<const void*>(self), static_cast<const void*>(self->_data));
}

}  // namespace

KS_CLASS_DEFINITION(VLResponse, KSObject);
KS_REGISTER_CLASS(VLResponse,
                  {
                      ks::method<init>("init"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<httpVersion>("httpVersion"),
                      ks::method<setHTTPVersion>("setHTTPVersion:"),
                      ks::method<status>("status"),
                      ks::method<setStatus>("setStatus:"),
                      ks::method<userInfo>("userInfo"),
                      ks::method<setUserInfo>("setUserInfo:"),
                      ks::method<setHeadersForKey>("setHeaders:forKey:"),
                      ks::method<setHeaderForKey>("setHeader:forKey:"),
                      ks::method<headerKeys>("headerKeys"),
                      ks::method<headersForKey>("headersForKey:"),
                      ks::method<headerForKey>("headerForKey:"),
                      ks::method<content>("content"),
                      ks::method<setContent>("setContent:"),
                      ks::method<contentDataLength>("_contentDataLength"),
                      ks::method<contentEncoding>("contentEncoding"),
                      ks::method<setContentEncoding>("setContentEncoding:"),
                      ks::method<appendContentData>("appendContentData:"),
                      ks::method<appendContentBytes>("appendContentBytes:length:"),
                      ks::method<appendContentCharacter>("appendContentCharacter:"),
                      ks::method<appendContentString>("appendContentString:"),
                      ks::method<appendContentHTMLString>("appendContentHTMLString:"),
                      ks::method<appendContentHTMLAttributeValue>("appendContentHTMLAttributeValue:"),
                      ks::method<disableClientCaching>("disableClientCaching"),
                      ks::method<isClientCachingDisabled>("_isClientCachingDisabled"),
                      ks::method<addCookie>("addCookie:"),
                      ks::method<removeCookie>("removeCookie:"),
                      ks::method<cookies>("cookies"),
                      ks::method<formattedCookiesString>("_formattedCookiesString"),
                      ks::method<appendContentFault>("_appendContentFault:"),
                      ks::method<resolveContentFaults>("_resolveContentFaultsInContext:"),
                      ks::method<finalizeInContext>("_finalizeInContext:"),
                      ks::method<generateResponse>("generateResponse"),
                      ks::method<responseIsEqual>("_responseIsEqual:"),
                      ks::method<copyWithZone>("copyWithZone:"),
                      ks::method<description>("description"),
                  },
                  {
                      ks::method<defaultEncoding>("defaultEncoding"),
                      ks::method<setDefaultEncoding>("setDefaultEncoding:"),
                      ks::method<stringByEscapingHTMLString>("stringByEscapingHTMLString:"),
                      ks::method<stringByEscapingHTMLAttributeValue>("stringByEscapingHTMLAttributeValue:"),
                  },
                  {
                      ks::ivar<&VLResponse::_httpVersion>("_httpVersion"),
                      ks::ivar<&VLResponse::_status>("_status"),
                      ks::ivar<&VLResponse::_headers>("_headers"),
                      ks::ivar<&VLResponse::_contentFaults>("_contentFaults"),
                      ks::ivar<&VLResponse::_contentData>("_contentData"),
                      ks::ivar<&VLResponse::_contentEncoding>("_contentEncoding"),
                      ks::ivar<&VLResponse::_userInfo>("_userInfo"),
                      ks::ivar<&VLResponse::_cookies>("_cookies"),
                      ks::ivar<&VLResponse::isClientCachingDisabled_>("_isClientCachingDisabled"),
                      ks::ivar<&VLResponse::_contentFaultsHaveBeenResolved>("_contentFaultsHaveBeenResolved"),
                  });
KS_CLASS_DEFINITION(VLResponseContentDataFault, KSObject);
KS_REGISTER_CLASS(VLResponseContentDataFault,
                  {
                      ks::method<faultInitWithData>("initWithData:"),
                      ks::method<faultDealloc>("dealloc"),
                      ks::method<faultData>("data"),
                      ks::method<faultResolve>("_resolveContentFaultWithResponse:inContext:"),
                      ks::method<faultDescription>("description"),
                  },
                  {}, {ks::ivar<&VLResponseContentDataFault::_data>("_data")});

namespace {

// Whether VLResponse answers the content methods the helpers below stand
// in for with the ones here.
ks::KeptClassCheck contentHere;

// Whether the response is a VLResponse answering them so.
bool contentAsHere(VLResponse* response) {
  Class cls = VLResponse::class_();
  if (!response || response->isa != cls) return false;
  return contentHere([cls] {
    return ks::answersWith(cls, {{sel<"appendContentBytes:length:">(), reinterpret_cast<IMP>(&appendContentBytes)},
                                 {sel<"appendContentString:">(), reinterpret_cast<IMP>(&appendContentString)},
                                 {sel<"contentEncoding">(), reinterpret_cast<IMP>(&contentEncoding)}});
  });
}

// What the data's own append does when it need not grow; false when it
// would, or is another kind.
bool appendInPlace(KSMutableData* data, const void* bytes, uint32_t length) {
  if (data->isa != __KSConcreteMutableDataClass) return false;
  auto* fields = reinterpret_cast<KSConcreteMutableData*>(data);
  uint64_t end = uint64_t(fields->_length) + length;
  if (!fields->_bytes || end > fields->_capacity) return false;
  memcpy(static_cast<char*>(fields->_bytes) + fields->_length, bytes, length);
  fields->_length = uint32_t(end);
  return true;
}

// Every case but the common one: another response, another encoding, or
// data that must grow first.
[[gnu::noinline]] void appendPreparedTextOtherwise(VLResponse* response, KSString* text, KSStringEncoding encoding,
                                                   const void* bytes, uint32_t length) {
  if (!contentAsHere(response)) {
    if (response->contentEncoding() == encoding) response->appendContentBytes_length(bytes, length);
    else response->appendContentString(text);
  } else if (response->_contentEncoding != encoding) {
    appendContentString(response, nullptr, text);
  } else {
    response->_contentData->appendBytes_length(bytes, length);
  }
}

}  // namespace

KSStringEncoding vl::contentEncodingOf(VLResponse* response) {
  return contentAsHere(response) ? response->_contentEncoding : response->contentEncoding();
}

void vl::appendASCIIText(VLResponse* response, KSString* text, const char* bytes, uint32_t length) {
  if (contentAsHere(response) && writesASCIIAsItself(response->_contentEncoding) &&
      (!length || appendInPlace(response->_contentData, bytes, length)))
    return;
  response->appendContentString(text);
}

void vl::appendPreparedText(VLResponse* response, KSString* text, KSStringEncoding encoding, const void* bytes,
                            uint32_t length) {
  if (contentAsHere(response) && response->_contentEncoding == encoding &&
      (!length || appendInPlace(response->_contentData, bytes, length)))
    return;
  appendPreparedTextOtherwise(response, text, encoding, bytes, length);
}

namespace {

// Whether VLResponse escapes attribute values with the method here.
ks::KeptClassCheck attributesHere;
// Whether VLResponse escapes text with the method here.
ks::KeptClassCheck textHere;

bool isASCII(const char* bytes, uint32_t length) {
  for (uint32_t i = 0; i < length; i++)
    if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
  return true;
}

// Whether the bytes are digits and dots alone, which escaping leaves as
// they are: the element IDs of a page walk but those of a repetition's
// identifiers, and the texts of most numbers.
bool digitsAndDots(const char* bytes, uint32_t length) {
  for (uint32_t i = 0; i < length; i++)
    if ((bytes[i] < '0' || bytes[i] > '9') && bytes[i] != '.') return false;
  return true;
}

}  // namespace

bool vl::appendEscapedTextBytes(VLResponse* response, const char* bytes, uint32_t length) {
  if (!contentAsHere(response) || !writesASCIIAsItself(response->_contentEncoding)) return false;
  bool plain = digitsAndDots(bytes, length);
  if (!plain && !isASCII(bytes, length)) return false;
  Class cls = VLResponse::class_();
  bool here = textHere([cls] {
    return ks::answersWith(cls, {{sel<"appendContentHTMLString:">(), reinterpret_cast<IMP>(&appendContentHTMLString)}});
  });
  if (!here) return false;
  if (plain && appendInPlace(response->_contentData, bytes, length)) return true;
  vl::appendEscapedASCII(response->_contentData, bytes, length, false);
  return true;
}

namespace {

// The four parts written one after another in one step when the data is
// the concrete kind and has room for them all; false, with nothing
// written, when it has not.
bool appendFourInPlace(KSMutableData* data, const vl::ASCIIText& before, const char* escaped, uint32_t escapedLength,
                       const char* bytes, uint32_t length, const vl::ASCIIText& after) {
  if (data->isa != __KSConcreteMutableDataClass) return false;
  auto* fields = reinterpret_cast<KSConcreteMutableData*>(data);
  uint64_t end = uint64_t(fields->_length) + before.length + escapedLength + length + after.length;
  if (!fields->_bytes || end > fields->_capacity) return false;
  char* out = static_cast<char*>(fields->_bytes) + fields->_length;
  memcpy(out, before.bytes, before.length);
  out += before.length;
  memcpy(out, escaped, escapedLength);
  out += escapedLength;
  memcpy(out, bytes, length);
  out += length;
  memcpy(out, after.bytes, after.length);
  fields->_length = uint32_t(end);
  return true;
}

}  // namespace

bool vl::appendEscapedAttributeTail(VLResponse* response, const ASCIIText& before, const char* escaped,
                                    uint32_t escapedLength, const char* bytes, uint32_t length,
                                    const ASCIIText& after) {
  if (!contentAsHere(response) || !writesASCIIAsItself(response->_contentEncoding)) return false;
  bool plain = digitsAndDots(bytes, length);
  if (!plain && !isASCII(bytes, length)) return false;
  Class cls = VLResponse::class_();
  bool here = attributesHere([cls] {
    return ks::answersWith(
        cls, {{sel<"appendContentHTMLAttributeValue:">(), reinterpret_cast<IMP>(&appendContentHTMLAttributeValue)}});
  });
  if (!here) return false;
  KSMutableData* data = response->_contentData;
  if (plain && appendFourInPlace(data, before, escaped, escapedLength, bytes, length, after)) return true;
  if (before.length && !appendInPlace(data, before.bytes, before.length))
    data->appendBytes_length(before.bytes, before.length);
  if (!appendInPlace(data, escaped, escapedLength)) data->appendBytes_length(escaped, escapedLength);
  vl::appendEscapedASCII(data, bytes, length, true);
  if (after.length && !appendInPlace(data, after.bytes, after.length)) data->appendBytes_length(after.bytes, after.length);
  return true;
}
