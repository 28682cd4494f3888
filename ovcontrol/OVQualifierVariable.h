// OVQualifierVariable, a named placeholder that stands where a qualifier's
// constant goes until qualifierWithBindings:requiresAllVariables: replaces
// it. Its name never holds the leading dollar sign of the text form.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSCoder;
struct KSString;
struct OVKeyValueArchiver;
struct OVKeyValueUnarchiver;

struct OVQualifierVariable : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // Autoreleased.
    Self* variableWithKey(KSString* name) { return ks::send<Self*>(this, ks::sel<"variableWithKey:">(), name); }
  };
  KS_CLASS_FACE(OVQualifierVariable)

  KSString* _key;  // retained

  OVQualifierVariable* initWithKey(KSString* name) {
    return ks::send<OVQualifierVariable*>(this, ks::sel<"initWithKey:">(), name);
  }
  // Drops one leading "$"; any other text is the whole name.
  OVQualifierVariable* initWithString(KSString* text) {
    return ks::send<OVQualifierVariable*>(this, ks::sel<"initWithString:">(), text);
  }
  KSString* key() { return ks::send<KSString*>(this, ks::sel<"key">()); }
  void encodeWithKeyValueArchiver(OVKeyValueArchiver* archiver) {
    ks::send<void>(this, ks::sel<"encodeWithKeyValueArchiver:">(), archiver);
  }
  id initWithKeyValueUnarchiver(OVKeyValueUnarchiver* unarchiver) {
    return ks::send<id>(this, ks::sel<"initWithKeyValueUnarchiver:">(), unarchiver);
  }
};
