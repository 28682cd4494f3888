// VLDynamicURLString: a mutable string that holds a URL of the dynamic URL
// format both as text and as its parts. A text edit re-parses at once, so
// the parts always match the text after it; a part edit only marks the text
// stale (_composed NO), and the next text access composes it once, however
// many parts changed. While _composed is YES, _urlBuffer holds the text's
// bytes (one character per byte) and one terminating NUL.
#pragma once

#include "keelson/text/KSMutableString.h"

struct KSMutableData;

struct VLDynamicURLString : KSMutableString {
  KS_CLASS_FACE(VLDynamicURLString)
  KS_INIT_AS_FACE(KSString, initWithCString)
  KS_INIT_AS_FACE(KSString, initWithCString_length)

  KSMutableData* _urlBuffer;
  KSString* _urlPrefix;
  KSString* _urlApplicationName;
  KSString* _urlApplicationNumberString;
  KSString* _urlRequestHandlerKey;
  KSString* _urlQueryString;
  KSString* _urlRequestHandlerPath;
  int _urlApplicationNumber;  // -1 when absent
  char _composed;

  // From the category VLDynamicURLStringInternals.
  void _parse() { ks::send<void>(this, ks::sel<"_parse">()); }
  void _compose() { ks::send<void>(this, ks::sel<"_compose">()); }
};

namespace vl {
// Sets url's request handler path to the bytes without a string made for
// them first, when url is a VLDynamicURLString whose class answers
// setURLRequestHandlerPath: with its own method; answers false and changes
// nothing otherwise, for the caller to send it.
bool setURLRequestHandlerPathBytes(KSMutableString* url, const char* bytes, uint32_t length);

// Whether url is a VLDynamicURLString whose class sets its request handler
// key, path and query string and gives its text with its own methods, so
// that the text after those are set is the parts joined as VLComposeURL_40
// joins them: code that writes such a URL from parts it kept may skip the
// sends.
bool composesAsHere(KSMutableString* url);

// Raises KSInternalInconsistencyException naming the faulty part when code
// (a VLCheckURL_40 result) is not 0; url is the text the message shows.
void raiseForURLCheckCode(int code, KSString* url);
}  // namespace vl
