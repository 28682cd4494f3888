// KSMutableString, the abstract mutable string: a KSString whose whole
// editing interface rests on one primitive, replaceCharactersInRange:
// withString:. Allocating KSMutableString itself yields a
// KSConcreteMutableString (KSConcreteMutableString.h); a subclass gets a
// plain instance and must define the primitive and initWithCapacity:.
#pragma once

#include "keelson/text/KSString.h"

struct KSMutableString : KSString {
  // KSString's constructors, sent here, answer autoreleased mutable strings
  // from the default zone, typed KSMutableString*.
  template <class Self>
  struct Meta : KSString::Meta<Self> {
    Self* stringWithCapacity(uint32_t capacity) {
      return ks::send<Self*>(this, ks::sel<"stringWithCapacity:">(), capacity);
    }
  };
  KS_CLASS_FACE(KSMutableString)

  KSMutableString* initWithCapacity(uint32_t capacity) {
    return ks::send<KSMutableString*>(this, ks::sel<"initWithCapacity:">(), capacity);
  }
  // KSString's initializers, sent to a mutable string, answer a mutable one.
  KS_INIT_AS_FACE(KSString, initWithCharacters_length)
  KS_INIT_AS_FACE(KSString, initWithCString_length)
  KS_INIT_AS_FACE(KSString, initWithCString)
  KS_INIT_AS_FACE(KSString, initWithString)
  KS_INIT_AS_FACE(KSString, initWithBytes_length_encoding)
  KS_INIT_AS_FACE(KSString, initWithUTF8String)
  KS_INIT_AS_FACE(KSString, initWithContentsOfFile)
  KS_INIT_AS_FACE(KSString, initWithContentsOfURL)
  KS_INIT_AS_FACE(KSString, initWithData_encoding)
  KS_INIT_AS_FACE(KSString, _initWithDataOfUnknownEncoding)
  KS_INIT_AS_FACE(KSString, initWithFormat)
  KS_INIT_AS_FACE(KSString, initWithFormat_locale)
  KS_INIT_AS_FACE(KSString, initWithFormat_arguments)
  KS_INIT_AS_FACE(KSString, initWithFormat_locale_arguments)
  KS_INIT_AS_FACE(KSString, initWithCoder)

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
  // From the web library's category VLExtensions (velora/server): append
  // "\\" and a resource path component, "." and an extension.
  void appendPathComponent(KSString* component) {
    ks::send<void>(this, ks::sel<"appendPathComponent:">(), component);
  }
  void appendPathExtension(KSString* extension) {
    ks::send<void>(this, ks::sel<"appendPathExtension:">(), extension);
  }
  // From the web library's category VLElementIDComponentManagement: the
  // receiver's text edited as an element ID ("0.1.2"): a component appended
  // after a "." (none before the first), the last numeric component raised
  // by one ("0.9" becomes "0.10", the empty ID "0"), the last or every
  // component removed.
  void appendElementIDComponent(KSString* component) {
    ks::send<void>(this, ks::sel<"appendElementIDComponent:">(), component);
  }
  void appendZeroElementIDComponent() { ks::send<void>(this, ks::sel<"appendZeroElementIDComponent">()); }
  void incrementLastElementIDComponent() { ks::send<void>(this, ks::sel<"incrementLastElementIDComponent">()); }
  void deleteLastElementIDComponent() { ks::send<void>(this, ks::sel<"deleteLastElementIDComponent">()); }
  void deleteAllElementIDComponents() { ks::send<void>(this, ks::sel<"deleteAllElementIDComponents">()); }
  // From the web library's category VLDynamicURLComponentManipulation: one
  // part of the receiver, read as a dynamic URL, replaced (nil clears it).
  void setURLPrefix(KSString* prefix) { ks::send<void>(this, ks::sel<"setURLPrefix:">(), prefix); }
  void setURLApplicationName(KSString* name) { ks::send<void>(this, ks::sel<"setURLApplicationName:">(), name); }
  void setURLApplicationNumber(int number) { ks::send<void>(this, ks::sel<"setURLApplicationNumber:">(), number); }
  void setURLRequestHandlerKey(KSString* key) { ks::send<void>(this, ks::sel<"setURLRequestHandlerKey:">(), key); }
  void setURLQueryString(KSString* query) { ks::send<void>(this, ks::sel<"setURLQueryString:">(), query); }
  void setURLRequestHandlerPath(KSString* path) {
    ks::send<void>(this, ks::sel<"setURLRequestHandlerPath:">(), path);
  }
  template <class... A>
  void appendFormat(KSString* format, A... args) {
    ks::send<void>(this, ks::sel<"appendFormat:">(), format, ks::FormatArgs<A...>(args...).list());
  }

  // ---- Character-set edits and replacing (KSMutableString+CharacterSetMethods.cpp).
  void _deleteAllCharactersFromSet(KSCharacterSet* set) {
    ks::send<void>(this, ks::sel<"_deleteAllCharactersFromSet:">(), set);
  }
  // Replaced text is never searched again.
  void _replaceAllAppearancesOfString_withString(KSString* target, KSString* replacement) {
    ks::send<void>(this, ks::sel<"_replaceAllAppearancesOfString:withString:">(), target, replacement);
  }
  void _replaceFirstAppearanceOfString_withString(KSString* target, KSString* replacement) {
    ks::send<void>(this, ks::sel<"_replaceFirstAppearanceOfString:withString:">(), target, replacement);
  }
  void _replaceLastAppearanceOfString_withString(KSString* target, KSString* replacement) {
    ks::send<void>(this, ks::sel<"_replaceLastAppearanceOfString:withString:">(), target, replacement);
  }
};
