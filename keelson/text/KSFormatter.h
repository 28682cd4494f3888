// KSFormatter, the abstract converter between objects and the text a user
// sees and types: subclasses write an object (stringForObjectValue:) and
// read text back (getObjectValue:forString:errorDescription:). Formatters
// never change once made, so a copy is the formatter itself.
//
//   KSString* error = nil;
//   id value = nil;
//   if (!formatter->getObjectValue_forString_errorDescription(&value, text, &error)) show(error);
#pragma once

#include "keelson/objects/KSObject.h"

struct KSAttributedString;
struct KSDictionary;
struct KSString;

struct KSFormatter : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // From the web library's category VLLocking: makes the formatter lock.
    void initVLLocking() { ks::send<void>(this, ks::sel<"initVLLocking">()); }
  };
  KS_CLASS_FACE(KSFormatter)

  // From the web library's category VLLocking (velora/server): one lock
  // shared by every formatter, made by +initVLLocking.
  void lock() { ks::send<void>(this, ks::sel<"lock">()); }
  void unlock() { ks::send<void>(this, ks::sel<"unlock">()); }

  // Abstract: the text of object, nil for an object of the wrong kind.
  KSString* stringForObjectValue(id object) {
    return ks::send<KSString*>(this, ks::sel<"stringForObjectValue:">(), object);
  }
  // Nil unless a subclass has an attributed form.
  KSAttributedString* attributedStringForObjectValue_withDefaultAttributes(id object, KSDictionary* attributes) {
    return ks::send<KSAttributedString*>(this, ks::sel<"attributedStringForObjectValue:withDefaultAttributes:">(),
                                         object, attributes);
  }
  // The text to edit; stringForObjectValue: unless a subclass differs.
  KSString* editingStringForObjectValue(id object) {
    return ks::send<KSString*>(this, ks::sel<"editingStringForObjectValue:">(), object);
  }
  // Abstract: YES with the value read from string stored through object,
  // or NO with the reason through error; either pointer may be null.
  BOOL getObjectValue_forString_errorDescription(id* object, KSString* string, KSString** error) {
    return ks::send<BOOL>(this, ks::sel<"getObjectValue:forString:errorDescription:">(), object, string, error);
  }
  // YES: every partial text is acceptable unless a subclass says otherwise.
  BOOL isPartialStringValid_newEditingString_errorDescription(KSString* partial, KSString** replacement,
                                                              KSString** error) {
    return ks::send<BOOL>(this, ks::sel<"isPartialStringValid:newEditingString:errorDescription:">(), partial,
                          replacement, error);
  }
};

namespace ks {
// The localized text of a formatter's failure key, from the base library's
// "Formatter" strings table (the key itself when the table lacks it).
KSString* formatterMessage(KSString* key);
}  // namespace ks
