// The 16-bit concrete strings: KSSimpleString over an external buffer of
// characters, KSUnicodeString adding a flag word (laid out as KSCString's)
// with an inline reference count, KSUnicodeSubstring sharing a parent's
// characters, and KSInlineUnicodeString keeping its characters inside the
// object.
#pragma once

#include "keelson/text/KSSimpleCString.h"

struct KSSimpleString : KSString {
  KS_CLASS_FACE(KSSimpleString)
  unichar* characters;
  uint32_t numCharacters;

  KSSimpleString* initWithCharactersNoCopy_length(unichar* characters, uint32_t length) {
    return ks::send<KSSimpleString*>(this, ks::sel<"initWithCharactersNoCopy:length:">(), characters, length);
  }
  const unichar* _characters() { return ks::send<const unichar*>(this, ks::sel<"_characters">()); }
};

struct KSUnicodeString : KSSimpleString {
  KS_CLASS_FACE(KSUnicodeString)
  KS_INIT_AS_FACE(KSString, initWithCharactersNoCopy_length_freeWhenDone)
  KS_INIT_AS_FACE(KSSimpleString, initWithCharactersNoCopy_length)
  uint32_t _flags;  // bits as ks::cstringflags
};

// Shares its parent's characters; a retain makes it copy them (and let the
// parent go, _referenceString then being nil) when it uses less than nine
// tenths of the parent (KSStringStorage.h says why the widths differ).
struct KSUnicodeSubstring : KSUnicodeString {
  KS_CLASS_FACE(KSUnicodeSubstring)
  KSString* _referenceString;

  KSUnicodeSubstring* initWithCharactersNoCopy_length_referencedString(unichar* characters, uint32_t length,
                                                                       KSString* parent) {
    return ks::send<KSUnicodeSubstring*>(this, ks::sel<"initWithCharactersNoCopy:length:referencedString:">(),
                                         characters, length, parent);
  }
};

struct KSInlineUnicodeString : KSString {
  KS_CLASS_FACE(KSInlineUnicodeString)
  uint32_t _flags;  // bits as ks::inlineflags

  // The characters, which follow the instance variables: raw memory of the
  // allocation, read as characters.
  unichar* inlineCharacters() { return reinterpret_cast<unichar*>(this + 1); }
  uint32_t inlineLength() const { return ks::loadFlagWord(&_flags) >> ks::inlineflags::lengthShift; }
};

namespace ks {
// The characters and length of string when its class keeps them in a
// buffer of 16-bit characters laid out as above; false otherwise (nil too).
bool storedCharacters(KSString* string, const unichar** characters, uint32_t* count);
}  // namespace ks
