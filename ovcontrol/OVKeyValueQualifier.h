// OVKeyValueQualifier compares the value at a key path of the evaluated
// object with a constant by an operator selector. The constant is never nil
// for a qualifier built by initWithKey:operatorSelector:value: (nil becomes
// the null object); only one decoded from a key-value archive without a
// "value" entry holds nil.
#pragma once

#include "ovcontrol/OVQualifier.h"

struct OVKeyValueQualifier : OVQualifier {
  KS_CLASS_FACE(OVKeyValueQualifier)

  SEL _selector;
  KSString* _key;  // a copy
  id _value;       // retained

  OVKeyValueQualifier* initWithKey_operatorSelector_value(KSString* key, SEL selector, id value) {
    return ks::send<OVKeyValueQualifier*>(this, ks::sel<"initWithKey:operatorSelector:value:">(), key, selector,
                                          value);
  }
  KSString* key() { return ks::send<KSString*>(this, ks::sel<"key">()); }
  id value() { return ks::send<id>(this, ks::sel<"value">()); }
  SEL selector() { return ks::send<SEL>(this, ks::sel<"selector">()); }
};
