// KSConcreteMutableString, what allocating KSMutableString answers: its
// text lives in one string object, the contents. Until the first edit the
// contents are an immutable string it never writes (contentsIsMine off);
// from then on a gap buffer (KSStringWithGap.h) it edits in place, 8-bit
// while every text put in was 8-bit. Its immutable copy is that gap buffer,
// retained and packed, and the next edit copies a shared buffer first.
#pragma once

#include "keelson/text/KSMutableString.h"

// Bit fields of the flag word of KSConcreteMutableString, from the least
// significant bit.
namespace ks::mutableflags {
constexpr uint32_t refsMask = 0xFF;  // inline extra reference count
constexpr uint32_t contentsIsMine = 1u << 8;
constexpr uint32_t contentsIsCString = 1u << 9;  // the contents hold bytes of the internal encoding
constexpr uint32_t hasExternalRefCount = 1u << 10;
constexpr uint32_t capacityShift = 16;  // the requested capacity, encoded (KSStringWithGap.h)
}  // namespace ks::mutableflags

struct KSConcreteMutableString : KSMutableString {
  KS_CLASS_FACE(KSConcreteMutableString)
  uint32_t _flags;
  KSString* contents;

  // Replaces the text with format filled with arguments; locale is nil or a
  // dictionary of the locale keys (KSFormatEngine.h).
  void setStringWithFormat_locale_arguments(KSString* format, id locale, KSArgList arguments) {
    ks::send<void>(this, ks::sel<"setStringWithFormat:locale:arguments:">(), format, locale, arguments);
  }
  // An immutable string with the receiver's text, owned by the caller; the
  // receiver is released. The text is not copied when the receiver held it
  // alone.
  KSString* _copyAndRelease() { return ks::send<KSString*>(this, ks::sel<"_copyAndRelease">()); }
};
