// VLRequest, one HTTP request as the application sees it: method, URL
// (parsed into the dynamic URL's parts), version, headers, body and user
// information, fixed at creation. The values derived from them (form
// values, cookies, browser languages, the URL prefix and handler path, the
// request type and the application number) are worked out on first use and
// kept; only a change of the default form value encoding drops the form
// values. A request is used by one thread at a time.
//
//   VLRequest* r = VLRequest::class_()->alloc()->initWithMethod_uri_httpVersion_headers_content_userInfo(
//       ks::str<"GET">(), uri, ks::str<"HTTP/1.1">(), headers, nil, nil);
//   KSString* name = r->formValueForKey(ks::str<"name">());
#pragma once

#include "keelson/objects/KSObject.h"
#include "keelson/text/KSString.h"

struct KSArray;
struct KSData;
struct KSDictionary;
struct KSMutableArray;
struct KSMutableDictionary;
struct VLDynamicURLString;

struct VLRequest : KSObject {
  KS_CLASS_FACE(VLRequest)

  KSString* _method;               // "GET" or "POST"
  VLDynamicURLString* _uri;        // the request URL, parsed
  KSString* _httpVersion;          // "HTTP/0.9" when the request line had none
  KSDictionary* _headers;          // lower-case name -> KSArray of values, in arrival order
  KSData* _content;                // the body; nil without one
  KSDictionary* _userInfo;         // the caller's; may be nil
  KSStringEncoding _defaultFormValueEncoding;  // used when none is detected
  KSStringEncoding _formValueEncoding;         // the one the form values were decoded with
  KSDictionary* formValues_;       // _formValues: key -> KSArray of values; built on first use
  KSDictionary* _cookie;           // name -> KSMutableArray of values; built on first use
  VLDynamicURLString* applicationURLPrefix_;  // _applicationURLPrefix: reused by every URL made from it
  KSArray* _requestHandlerPathArray;
  KSArray* _browserLanguages;
  int32_t _requestType;            // 0 not yet known, 1 ordinary, 2 from a client-side component
  BOOL isUsingWebServer_;          // _isUsingWebServer: forwarded by the web server's module
  BOOL _formValueEncodingDetectionEnabled;
  int32_t _applicationNumber;      // -9999 until computed
  BOOL standsForNoPage_;           // a direct request's unusable URL other than "/": no page answers it

  // Raises (with the reason "<VLRequest>: Cannot initialize because:\n...")
  // for a method other than "GET" or "POST", and for a URL that does not
  // follow the dynamic URL format unless it can stand for the application's
  // entry URL; the receiver is freed then.
  VLRequest* initWithMethod_uri_httpVersion_headers_content_userInfo(KSString* method, KSString* uri,
                                                                     KSString* httpVersion, KSDictionary* headers,
                                                                     KSData* content, KSDictionary* userInfo) {
    return ks::send<VLRequest*>(this, ks::sel<"initWithMethod:uri:httpVersion:headers:content:userInfo:">(), method,
                                uri, httpVersion, headers, content, userInfo);
  }
  VLRequest* copy() { return ks::send<VLRequest*>(this, ks::sel<"copy">()); }

  KSString* method() { return ks::send<KSString*>(this, ks::sel<"method">()); }
  VLDynamicURLString* uri() { return ks::send<VLDynamicURLString*>(this, ks::sel<"uri">()); }
  KSString* httpVersion() { return ks::send<KSString*>(this, ks::sel<"httpVersion">()); }
  KSData* content() { return ks::send<KSData*>(this, ks::sel<"content">()); }
  KSDictionary* userInfo() { return ks::send<KSDictionary*>(this, ks::sel<"userInfo">()); }
  KSArray* headerKeys() { return ks::send<KSArray*>(this, ks::sel<"headerKeys">()); }
  // name in lower case, as the headers are stored.
  KSArray* headersForKey(KSString* name) { return ks::send<KSArray*>(this, ks::sel<"headersForKey:">(), name); }
  KSString* headerForKey(KSString* name) { return ks::send<KSString*>(this, ks::sel<"headerForKey:">(), name); }

  // The URL's parts.
  KSString* adaptorPrefix() { return ks::send<KSString*>(this, ks::sel<"adaptorPrefix">()); }
  KSString* applicationName() { return ks::send<KSString*>(this, ks::sel<"applicationName">()); }
  KSString* requestHandlerKey() { return ks::send<KSString*>(this, ks::sel<"requestHandlerKey">()); }
  KSString* requestHandlerPath() { return ks::send<KSString*>(this, ks::sel<"requestHandlerPath">()); }
  KSArray* requestHandlerPathArray() { return ks::send<KSArray*>(this, ks::sel<"requestHandlerPathArray">()); }
  // The URL's instance number, else the "vlinst" cookie's; -1 for none.
  int32_t applicationNumber() { return ks::send<int32_t>(this, ks::sel<"applicationNumber">()); }
  // Nil while the component request handler is absent.
  KSString* sessionID() { return ks::send<KSString*>(this, ks::sel<"sessionID">()); }

  // Form values.
  KSArray* formValueKeys() { return ks::send<KSArray*>(this, ks::sel<"formValueKeys">()); }
  KSArray* formValuesForKey(KSString* key) { return ks::send<KSArray*>(this, ks::sel<"formValuesForKey:">(), key); }
  id formValueForKey(KSString* key) { return ks::send<id>(this, ks::sel<"formValueForKey:">(), key); }
  // formValueForKey:, or "" when there is none.
  id nonNilFormValueForKey(KSString* key) { return ks::send<id>(this, ks::sel<"nonNilFormValueForKey:">(), key); }
  KSDictionary* formValues() { return ks::send<KSDictionary*>(this, ks::sel<"formValues">()); }
  KSStringEncoding defaultFormValueEncoding() {
    return ks::send<KSStringEncoding>(this, ks::sel<"defaultFormValueEncoding">());
  }
  void setDefaultFormValueEncoding(KSStringEncoding encoding) {
    ks::send<void>(this, ks::sel<"setDefaultFormValueEncoding:">(), encoding);
  }
  BOOL isFormValueEncodingDetectionEnabled() {
    return ks::send<BOOL>(this, ks::sel<"isFormValueEncodingDetectionEnabled">());
  }
  void setFormValueEncodingDetectionEnabled(BOOL enabled) {
    ks::send<void>(this, ks::sel<"setFormValueEncodingDetectionEnabled:">(), enabled);
  }
  KSStringEncoding formValueEncoding() { return ks::send<KSStringEncoding>(this, ks::sel<"formValueEncoding">()); }
  BOOL isFromClientComponent() { return ks::send<BOOL>(this, ks::sel<"isFromClientComponent">()); }
  // The form values built once (nil for a content type without any).
  KSDictionary* _formValues() { return ks::send<KSDictionary*>(this, ks::sel<"_formValues">()); }
  BOOL _hasFormValues() { return ks::send<BOOL>(this, ks::sel<"_hasFormValues">()); }
  KSString* _urlQueryString() { return ks::send<KSString*>(this, ks::sel<"_urlQueryString">()); }
  KSString* _contentType() { return ks::send<KSString*>(this, ks::sel<"_contentType">()); }
  KSData* _formData() { return ks::send<KSData*>(this, ks::sel<"_formData">()); }
  KSStringEncoding _formValueEncodingFromFormData(KSData* data) {
    return ks::send<KSStringEncoding>(this, ks::sel<"_formValueEncodingFromFormData:">(), data);
  }
  // A new mutable dictionary of arrays (autoreleased).
  KSDictionary* _extractValuesFromFormData_withEncoding(KSData* data, KSStringEncoding encoding) {
    return ks::send<KSDictionary*>(this, ks::sel<"_extractValuesFromFormData:withEncoding:">(), data, encoding);
  }

  // The multipart reader (VLRequest+Multipart.cpp). A header value's
  // parameters: a bare token maps to itself, a quoted value runs to the
  // next quote.
  void _getFormValuesFromMultipartFormData() { ks::send<void>(this, ks::sel<"_getFormValuesFromMultipartFormData">()); }
  KSMutableDictionary* _parseOneHeader(KSString* value) {
    return ks::send<KSMutableDictionary*>(this, ks::sel<"_parseOneHeader:">(), value);
  }
  // The parts' bytes between the delimiter lines, or nil when no boundary is
  // given or found in the body (nil boundary: taken from the body).
  KSMutableArray* _decodeMultipartBody_boundary(KSData* body, KSString* boundary) {
    return ks::send<KSMutableArray*>(this, ks::sel<"_decodeMultipartBody:boundary:">(), body, boundary);
  }
  // {lower-case header name -> value, body data}.
  KSArray* _parseData(KSData* part) { return ks::send<KSArray*>(this, ks::sel<"_parseData:">(), part); }

  // Cookies.
  KSDictionary* cookieValues() { return ks::send<KSDictionary*>(this, ks::sel<"cookieValues">()); }
  KSArray* cookieValuesForKey(KSString* key) {
    return ks::send<KSArray*>(this, ks::sel<"cookieValuesForKey:">(), key);
  }
  KSString* cookieValueForKey(KSString* key) {
    return ks::send<KSString*>(this, ks::sel<"cookieValueForKey:">(), key);
  }
  KSString* _cookieDescription() { return ks::send<KSString*>(this, ks::sel<"_cookieDescription">()); }

  // Language names for the "accept-language" codes, "LanguageNotFound" for an unknown code.
  KSArray* browserLanguages() { return ks::send<KSArray*>(this, ks::sel<"browserLanguages">()); }

  // URLs back to the application.
  BOOL _isUsingWebServer() { return ks::send<BOOL>(this, ks::sel<"_isUsingWebServer">()); }
  void _setIsUsingWebServer(BOOL flag) { ks::send<void>(this, ks::sel<"_setIsUsingWebServer:">(), flag); }
  // The request URL without handler key, path and query string; the same
  // object every time, so the next call overwrites what it showed.
  VLDynamicURLString* _applicationURLPrefix() {
    return ks::send<VLDynamicURLString*>(this, ks::sel<"_applicationURLPrefix">());
  }
  VLDynamicURLString* _urlWithRequestHandlerKey_path_queryString(KSString* key, KSString* path, KSString* query) {
    return ks::send<VLDynamicURLString*>(this, ks::sel<"_urlWithRequestHandlerKey:path:queryString:">(), key, path,
                                         query);
  }
  // "http://host:port/..." (https when secure); port 0 takes the request's or the application's.
  KSString* _completeURLWithRequestHandlerKey_path_queryString_isSecure_port(KSString* key, KSString* path,
                                                                             KSString* query, BOOL secure,
                                                                             int32_t port) {
    return ks::send<KSString*>(this, ks::sel<"_completeURLWithRequestHandlerKey:path:queryString:isSecure:port:">(),
                               key, path, query, secure, port);
  }
  BOOL _isSessionIDinFormValues() { return ks::send<BOOL>(this, ks::sel<"_isSessionIDinFormValues">()); }
  BOOL _isSessionIDinCookies() { return ks::send<BOOL>(this, ks::sel<"_isSessionIDinCookies">()); }
  BOOL _isSessionIDinRequest() { return ks::send<BOOL>(this, ks::sel<"_isSessionIDinRequest">()); }

  // Image maps for application code (VLRequest+VXImageMapHandling.cpp): a
  // click on the image input N comes as the form values N.x and N.y.
  KSString* formKeyWithSuffix(KSString* suffix) {
    return ks::send<KSString*>(this, ks::sel<"formKeyWithSuffix:">(), suffix);
  }
  KSString* xCoord() { return ks::send<KSString*>(this, ks::sel<"xCoord">()); }
  KSString* yCoord() { return ks::send<KSString*>(this, ks::sel<"yCoord">()); }
  KSString* selectedButtonName() { return ks::send<KSString*>(this, ks::sel<"selectedButtonName">()); }
  // The name of the first of the geometric regions holding the click.
  KSString* valueFromImageMap(KSArray* regions) {
    return ks::send<KSString*>(this, ks::sel<"valueFromImageMap:">(), regions);
  }
  KSString* valueFromImageMapNamed_inFramework(KSString* name, KSString* framework) {
    return ks::send<KSString*>(this, ks::sel<"valueFromImageMapNamed:inFramework:">(), name, framework);
  }
  KSString* valueFromImageMapNamed(KSString* name) {
    return ks::send<KSString*>(this, ks::sel<"valueFromImageMapNamed:">(), name);
  }
  // key -> first form value of each key that has one (the face adds the nil).
  template <class... T>
  KSMutableDictionary* dictionaryWithKeys(KSString* first, T... rest) {
    return ks::send<KSMutableDictionary*>(this, ks::sel<"dictionaryWithKeys:">(), first,
                                          ks::ArgPack<T..., id>(rest..., id(nil)).list());
  }
};

extern "C" {
// The key of form values without "=" (a server-side image map's coordinates): "VLIsmapCoords".
extern KSString* const VLIsmapCoords;
}

namespace velora {
// The status a request's multipart/form-data body is refused with: 413
// when it holds more parts than "VLMaximumMultipartParts" (1000) or more
// bytes of part headers than "VLMaximumMultipartHeaderBytes" (256 KiB), 0
// otherwise (and for any other body). No value is made while counting.
int multipartRefusal(VLRequest* request);
}  // namespace velora

namespace vl {
// Appends value to the array under key in form values (a new array for a new key).
void addFormValue(KSMutableDictionary* values, KSString* key, id value);
// What request answers isFromClientComponent (NO for nil), without the
// send while its class answers it with VLRequest's own method: every
// element a page writes asks it.
bool isFromClientComponent(VLRequest* request);
// Whether VLRequest answers isFromClientComponent with its own method, which
// keeps its answer in _requestType once known (asked again only when the
// runtime's dispatch changes, by the callers' kept checks).
bool requestsAnswerClientComponentHere();
}  // namespace vl
