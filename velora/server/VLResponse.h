// VLResponse, the HTTP response that request handling builds: version,
// status, headers, cookies and content bytes in the response's content
// encoding, with content faults (objects that write their part later) kept
// in order before the current content data. Header names are stored in
// lower case; no header name or value can hold a line break (or a name a
// ":"), so no caller can split a header line. After the faults are resolved
// none can be added and the content is available.
//
//   VLResponse* r = VLResponse::class_()->alloc()->init();
//   r->appendContentHTMLString(userText);
//   r->_finalizeInContext(context);
#pragma once

#include "keelson/objects/KSObject.h"
#include "keelson/text/KSString.h"

struct KSArray;
struct KSData;
struct KSDictionary;
struct KSMutableArray;
struct KSMutableData;
struct KSMutableDictionary;
struct VLCookie;

struct VLResponse : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // The encoding new responses start with (ISO Latin-1 until set).
    KSStringEncoding defaultEncoding() { return ks::send<KSStringEncoding>(this, ks::sel<"defaultEncoding">()); }
    void setDefaultEncoding(KSStringEncoding encoding) {
      ks::send<void>(this, ks::sel<"setDefaultEncoding:">(), encoding);
    }
    // Escaped copies (nil for nil; a string with nothing to escape is answered itself).
    KSString* stringByEscapingHTMLString(KSString* string) {
      return ks::send<KSString*>(this, ks::sel<"stringByEscapingHTMLString:">(), string);
    }
    KSString* stringByEscapingHTMLAttributeValue(KSString* string) {
      return ks::send<KSString*>(this, ks::sel<"stringByEscapingHTMLAttributeValue:">(), string);
    }
  };
  KS_CLASS_FACE(VLResponse)

  KSString* _httpVersion;
  uint32_t _status;
  KSMutableDictionary* _headers;  // lower-case name -> KSArray of value strings
  KSMutableArray* _contentFaults;  // what comes before _contentData, in order; nil for none
  KSMutableData* _contentData;     // the content after the last fault
  KSStringEncoding _contentEncoding;
  KSDictionary* _userInfo;
  KSMutableArray* _cookies;  // made on first use
  BOOL isClientCachingDisabled_;  // the runtime's _isClientCachingDisabled
  BOOL _contentFaultsHaveBeenResolved;

  KSString* httpVersion() { return ks::send<KSString*>(this, ks::sel<"httpVersion">()); }
  void setHTTPVersion(KSString* version) { ks::send<void>(this, ks::sel<"setHTTPVersion:">(), version); }
  uint32_t status() { return ks::send<uint32_t>(this, ks::sel<"status">()); }
  void setStatus(uint32_t status) { ks::send<void>(this, ks::sel<"setStatus:">(), status); }

  // Headers. A name or value holding a carriage return or line feed, or a
  // name holding ":", raises KSInvalidArgumentException.
  void setHeaders_forKey(KSArray* values, KSString* name) {
    ks::send<void>(this, ks::sel<"setHeaders:forKey:">(), values, name);
  }
  void setHeader_forKey(KSString* value, KSString* name) {
    ks::send<void>(this, ks::sel<"setHeader:forKey:">(), value, name);
  }
  KSArray* headerKeys() { return ks::send<KSArray*>(this, ks::sel<"headerKeys">()); }
  // Looked up as given: only lower-case names find stored headers.
  KSArray* headersForKey(KSString* name) { return ks::send<KSArray*>(this, ks::sel<"headersForKey:">(), name); }
  KSString* headerForKey(KSString* name) { return ks::send<KSString*>(this, ks::sel<"headerForKey:">(), name); }

  // Content. content raises KSGenericException while faults are pending.
  KSData* content() { return ks::send<KSData*>(this, ks::sel<"content">()); }
  void setContent(KSData* content) { ks::send<void>(this, ks::sel<"setContent:">(), content); }
  KSStringEncoding contentEncoding() { return ks::send<KSStringEncoding>(this, ks::sel<"contentEncoding">()); }
  // Re-encodes everything held so far, content faults' data included.
  void setContentEncoding(KSStringEncoding encoding) {
    ks::send<void>(this, ks::sel<"setContentEncoding:">(), encoding);
  }
  KSDictionary* userInfo() { return ks::send<KSDictionary*>(this, ks::sel<"userInfo">()); }
  void setUserInfo(KSDictionary* userInfo) { ks::send<void>(this, ks::sel<"setUserInfo:">(), userInfo); }
  void appendContentData(KSData* data) { ks::send<void>(this, ks::sel<"appendContentData:">(), data); }
  void appendContentBytes_length(const void* bytes, uint32_t length) {
    ks::send<void>(this, ks::sel<"appendContentBytes:length:">(), bytes, length);
  }
  void appendContentCharacter(char c) { ks::send<void>(this, ks::sel<"appendContentCharacter:">(), c); }
  void appendContentString(KSString* string) { ks::send<void>(this, ks::sel<"appendContentString:">(), string); }
  // "&", "\"", "<" and ">" as character references; nil appends nothing.
  void appendContentHTMLString(KSString* string) {
    ks::send<void>(this, ks::sel<"appendContentHTMLString:">(), string);
  }
  // The same, and the tab, line feed, carriage return and apostrophe too.
  void appendContentHTMLAttributeValue(KSString* string) {
    ks::send<void>(this, ks::sel<"appendContentHTMLAttributeValue:">(), string);
  }
  uint32_t _contentDataLength() { return ks::send<uint32_t>(this, ks::sel<"_contentDataLength">()); }

  // "date" and "expires" set to now, "pragma" no-cache and three "cache-control" values.
  void disableClientCaching() { ks::send<void>(this, ks::sel<"disableClientCaching">()); }
  BOOL _isClientCachingDisabled() { return ks::send<BOOL>(this, ks::sel<"_isClientCachingDisabled">()); }

  // Cookies (nil is ignored).
  void addCookie(VLCookie* cookie) { ks::send<void>(this, ks::sel<"addCookie:">(), cookie); }
  void removeCookie(VLCookie* cookie) { ks::send<void>(this, ks::sel<"removeCookie:">(), cookie); }
  KSArray* cookies() { return ks::send<KSArray*>(this, ks::sel<"cookies">()); }
  KSString* _formattedCookiesString() { return ks::send<KSString*>(this, ks::sel<"_formattedCookiesString">()); }

  // Content faults: fault answers _resolveContentFaultWithResponse:inContext:.
  void _appendContentFault(id fault) { ks::send<void>(this, ks::sel<"_appendContentFault:">(), fault); }
  void _resolveContentFaultsInContext(id context) {
    ks::send<void>(this, ks::sel<"_resolveContentFaultsInContext:">(), context);
  }
  // Faults resolved, cookies written as "set-cookie" values, "content-length" set.
  void _finalizeInContext(id context) { ks::send<void>(this, ks::sel<"_finalizeInContext:">(), context); }
  VLResponse* generateResponse() { return ks::send<VLResponse*>(this, ks::sel<"generateResponse">()); }
  BOOL _responseIsEqual(VLResponse* other) { return ks::send<BOOL>(this, ks::sel<"_responseIsEqual:">(), other); }
  VLResponse* copy() { return ks::send<VLResponse*>(this, ks::sel<"copy">()); }
};

// Content appended before a content fault, standing in the fault list for it.
struct VLResponseContentDataFault : KSObject {
  KS_CLASS_FACE(VLResponseContentDataFault)

  KSData* _data;  // a copy; empty data when made with nil

  VLResponseContentDataFault* initWithData(KSData* data) {
    return ks::send<VLResponseContentDataFault*>(this, ks::sel<"initWithData:">(), data);
  }
  KSData* data() { return ks::send<KSData*>(this, ks::sel<"data">()); }
  void _resolveContentFaultWithResponse_inContext(VLResponse* response, id context) {
    ks::send<void>(this, ks::sel<"_resolveContentFaultWithResponse:inContext:">(), response, context);
  }
};

namespace vl {
// For a response of VLResponse itself that answers contentEncoding,
// appendContentBytes:length: and appendContentString: with VLResponse's
// own methods: the encoding read from its field, and text whose bytes in
// encoding were made beforehand written straight into its content data
// while that is the concrete kind and has room (the bytes when the content
// is in that encoding, else the text, converted). A page walk writes many
// short texts, for which the sends cost more than the copy. Any other
// response is sent the messages.
KSStringEncoding contentEncodingOf(VLResponse* response);
void appendPreparedText(VLResponse* response, KSString* text, KSStringEncoding encoding, const void* bytes,
                        uint32_t length);
// ASCII text whose bytes are given beside it (a constant's), as
// appendContentString: writes it: straight into the content data of such a
// response whose encoding writes ASCII as itself while it has room; any
// other response is sent appendContentString:.
void appendASCIIText(VLResponse* response, KSString* text, const char* bytes, uint32_t length);
// A constant ASCII text, with its bytes beside it.
struct ASCIIText {
  KSString* text;
  const char* bytes;
  uint32_t length;
};
// A constant text (ASCII) as appendASCIIText writes it, then text escaped
// as an attribute value beforehand (ASCII), then ASCII bytes escaped as one
// (what appendContentHTMLAttributeValue: writes of the two unescaped texts
// joined), then another constant: written straight into the content data
// of such a response that answers appendContentHTMLAttributeValue: with
// VLResponse's own method too. False, with nothing written, for any other
// response or bytes that are not all ASCII.
bool appendEscapedAttributeTail(VLResponse* response, const ASCIIText& before, const char* escaped,
                                uint32_t escapedLength, const char* bytes, uint32_t length, const ASCIIText& after);
// ASCII bytes as appendContentHTMLString: writes a string of them: escaped
// straight into the content data of such a response that answers
// appendContentHTMLString: with VLResponse's own method. False, with
// nothing written, for any other response or bytes that are not all ASCII.
bool appendEscapedTextBytes(VLResponse* response, const char* bytes, uint32_t length);
}  // namespace vl
