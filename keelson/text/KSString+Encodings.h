// The category KSStringOtherEncodings on KSString: the main encoder
// getBytes:maxLength:filledLength:encoding:allowLossyConversion:range:remainingRange:
// and what is built on it (C strings in the default C-string encoding, UTF-8
// C strings, convertibility, the smallest and fastest encodings), plus the
// class-side encoding queries. Every operation reads the string only
// through the encoder's character stream, so a concrete class that
// overrides the encoder changes them all consistently. The instance-side
// faces are members of KSString; the class side is reached through the
// functions below.
#pragma once

#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"

extern "C" {
// Raised when a string has a character its C-string form cannot hold.
extern KSString* const KSCharacterConversionException;
}

namespace ks {

// +[KSString defaultCStringEncoding]
inline KSStringEncoding defaultCStringEncoding() {
  return ks::send<KSStringEncoding>(KSString::class_(), ks::sel<"defaultCStringEncoding">());
}
// +[KSString availableStringEncodings]: zero-terminated.
inline const KSStringEncoding* availableStringEncodings() {
  return ks::send<const KSStringEncoding*>(KSString::class_(), ks::sel<"availableStringEncodings">());
}
// +[KSString localizedNameOfStringEncoding:]
inline KSString* localizedNameOfStringEncoding(KSStringEncoding encoding) {
  return ks::send<KSString*>(KSString::class_(), ks::sel<"localizedNameOfStringEncoding:">(), encoding);
}
// -[KSString getCString:] and -[KSString getCString:maxLength:]
inline void getCString(KSString* string, char* buffer) {
  ks::send<void>(string, ks::sel<"getCString:">(), buffer);
}
inline void getCString_maxLength(KSString* string, char* buffer, uint32_t maxLength) {
  ks::send<void>(string, ks::sel<"getCString:maxLength:">(), buffer, maxLength);
}

}  // namespace ks
