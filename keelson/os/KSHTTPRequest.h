// KSHTTPRequest: one HTTP/1.0 request (method, URL, headers in the order
// first added, an optional body) and the text it is sent as. Header names
// must be tokens and values free of control characters, so that no caller
// can add lines to the request or split it.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSData;
struct KSMutableArray;
struct KSMutableDictionary;
struct KSURL;

struct KSHTTPRequest : KSObject {
  KS_CLASS_FACE(KSHTTPRequest)

  KSString* _req;
  KSURL* _url;
  KSMutableDictionary* _headers;
  KSMutableArray* _headerOrder;
  KSData* _data;
  id _client;      // nil once cancelled
  int _condition;  // of a synchronous request; -1 otherwise
  // Set when the request is queued, for the connection: the waits' time-out
  // and the record of the thread whose run loop gets the results.
  double _timeout;
  void* _receiver;

  KSHTTPRequest* initWithMethod_URL(KSString* method, KSURL* url) {
    return ks::send<KSHTTPRequest*>(this, ks::sel<"initWithMethod:URL:">(), method, url);
  }
  // Raises KSInvalidArgumentException for a name that is not a token or a
  // value holding a control character other than a tab.
  void addHeader_value(KSString* name, KSString* value) {
    ks::send<void>(this, ks::sel<"addHeader:value:">(), name, value);
  }
  void setData(KSData* data) { ks::send<void>(this, ks::sel<"setData:">(), data); }
  KSData* serializedRequest() { return ks::send<KSData*>(this, ks::sel<"serializedRequest">()); }
  KSString* requestMethod() { return ks::send<KSString*>(this, ks::sel<"requestMethod">()); }
  KSURL* URL() { return ks::send<KSURL*>(this, ks::sel<"URL">()); }
  BOOL fetchesURL(KSURL* url) { return ks::send<BOOL>(this, ks::sel<"fetchesURL:">(), url); }
  id _client_() { return ks::send<id>(this, ks::sel<"_client">()); }
  void _setClient(id client) { ks::send<void>(this, ks::sel<"_setClient:">(), client); }
  int _condition_() { return ks::send<int>(this, ks::sel<"_condition">()); }
  void _setCondition(int condition) { ks::send<void>(this, ks::sel<"_setCondition:">(), condition); }
};

namespace ks::http {

// The request target of a URL: its path ("/" when empty), parameters and
// query, without the fragment; spaces, control characters and "#" are
// percent-escaped.
KSString* requestTarget(KSURL* url);

}  // namespace ks::http
