// The category Creation on KSString: the class-side constructors, the
// initializers every string class inherits, copying, substrings and
// appending, files and archiving (faces in KSString.h), and the C function
// that joins strings. The helpers below are shared with the mutable strings.
#pragma once

#include "keelson/text/KSString.h"

extern "C" {
// A new string (owned by the caller) in zone (nil: default) holding the
// given strings one after another, up to the first nil; at most 40 strings,
// a 41st raises KSInternalInconsistencyException "Too many strings to append".
KSString* _KSNewStringByAppendingStrings(KSZone* zone, KSString* first, ...);
}

namespace ks {

// The same over an array of count strings (nil entries count as empty).
KSString* newStringByAppendingStrings(KSZone* zone, KSString* const* strings, uint32_t count);

// Whether bytes of a C string in the default C-string encoding are already
// bytes of the internal encoding: that encoding is the default one, or every
// byte is below 0x80.
bool keepsCStringBytes(const char* bytes, uint32_t count);

// The locale of the user's defaults (what localizedStringWithFormat: uses),
// nil while the process has no user defaults.
id userLocale();

// What the string classes ask of a coder.
inline uint32_t coderVersionForClassName(KSCoder* coder, KSString* className) {
  return send<uint32_t>(coder, sel<"versionForClassName:">(), className);
}
inline id coderDecodePropertyList(KSCoder* coder) { return send<id>(coder, sel<"decodePropertyList">()); }
// Reads the byte run of a string archived in the current form and sends
// string initWithBytes:length:encoding: with it as UTF-8.
id initStringFromCoderBytes(KSString* string, KSCoder* coder);

}  // namespace ks
