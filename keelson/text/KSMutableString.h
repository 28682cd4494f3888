// KSMutableString, the abstract mutable string: a KSString whose whole
// editing interface rests on one primitive, replaceCharactersInRange:
// withString:. Allocating KSMutableString itself yields a
// KSConcreteMutableString (KSConcreteMutableString.h); a subclass gets a
// plain instance and must define the primitive and initWithCapacity:.
#pragma once

#include "keelson/text/KSString.h"

struct KSMutableString : KSString {
  // The constructors answer autoreleased mutable strings from the default zone.
  struct Meta : KSString::Meta {
    KSMutableString* string() { return ks::send<KSMutableString*>(this, ks::sel<"string">()); }
    KSMutableString* stringWithString(KSString* string) {
      return ks::send<KSMutableString*>(this, ks::sel<"stringWithString:">(), string);
    }
    KSMutableString* stringWithCapacity(uint32_t capacity) {
      return ks::send<KSMutableString*>(this, ks::sel<"stringWithCapacity:">(), capacity);
    }
    KSMutableString* stringWithCharacters_length(const unichar* characters, uint32_t length) {
      return ks::send<KSMutableString*>(this, ks::sel<"stringWithCharacters:length:">(), characters, length);
    }
    KSMutableString* stringWithCString(const char* bytes) {
      return ks::send<KSMutableString*>(this, ks::sel<"stringWithCString:">(), bytes);
    }
    KSMutableString* stringWithCString_length(const char* bytes, uint32_t length) {
      return ks::send<KSMutableString*>(this, ks::sel<"stringWithCString:length:">(), bytes, length);
    }
    KSMutableString* stringWithUTF8String(const char* bytes) {
      return ks::send<KSMutableString*>(this, ks::sel<"stringWithUTF8String:">(), bytes);
    }
    template <class... A>
    KSMutableString* stringWithFormat(KSString* format, A... args) {
      return ks::send<KSMutableString*>(this, ks::sel<"stringWithFormat:">(), format,
                                        ks::FormatArgs<A...>(args...).list());
    }
    template <class... A>
    KSMutableString* stringWithFormat_locale(KSString* format, id locale, A... args) {
      return ks::send<KSMutableString*>(this, ks::sel<"stringWithFormat:locale:">(), format, locale,
                                        ks::FormatArgs<A...>(args...).list());
    }
    template <class... A>
    KSMutableString* localizedStringWithFormat(KSString* format, A... args) {
      return ks::send<KSMutableString*>(this, ks::sel<"localizedStringWithFormat:">(), format,
                                        ks::FormatArgs<A...>(args...).list());
    }
    KSMutableString* stringWithContentsOfFile(KSString* path) {
      return ks::send<KSMutableString*>(this, ks::sel<"stringWithContentsOfFile:">(), path);
    }
  };
  KS_CLASS_FACE(KSMutableString)

  id initWithCapacity(uint32_t capacity) { return ks::send<id>(this, ks::sel<"initWithCapacity:">(), capacity); }

  // The primitive: the characters in range become string's. A range past
  // the end raises KSRangeException and changes nothing.
  void replaceCharactersInRange_withString(KSRange range, KSString* string) {
    ks::send<void>(this, ks::sel<"replaceCharactersInRange:withString:">(), range, string);
  }
  // The same with count bytes in the default C-string encoding.
  void replaceCharactersInRange_withCString_length(KSRange range, const char* bytes, uint32_t count) {
    ks::send<void>(this, ks::sel<"replaceCharactersInRange:withCString:length:">(), range, bytes, count);
  }
  void replaceCharactersInRange_withCharacters_length(KSRange range, const unichar* characters, uint32_t count) {
    ks::send<void>(this, ks::sel<"replaceCharactersInRange:withCharacters:length:">(), range, characters, count);
  }
  void insertString_atIndex(KSString* string, uint32_t index) {
    ks::send<void>(this, ks::sel<"insertString:atIndex:">(), string, index);
  }
  void appendString(KSString* string) { ks::send<void>(this, ks::sel<"appendString:">(), string); }
  void deleteCharactersInRange(KSRange range) {
    ks::send<void>(this, ks::sel<"deleteCharactersInRange:">(), range);
  }
  void setString(KSString* string) { ks::send<void>(this, ks::sel<"setString:">(), string); }
  template <class... A>
  void appendFormat(KSString* format, A... args) {
    ks::send<void>(this, ks::sel<"appendFormat:">(), format, ks::FormatArgs<A...>(args...).list());
  }
};
