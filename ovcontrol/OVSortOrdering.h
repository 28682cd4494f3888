// OVSortOrdering, one key of a multi-key order: a key path and the
// comparison selector sent to its values. Immutable: copying answers the
// receiver, and a port coder sends it by copy unless it asks for a
// reference. Arrays of them sort arrays in memory (KSArray's
// sortedArrayUsingKeyOrderArray:) and become ORDER BY clauses.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSCoder;

struct OVSortOrdering : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // An autoreleased sort ordering.
    Self* sortOrderingWithKey_selector(KSString* key, SEL selector) {
      return ks::send<Self*>(this, ks::sel<"sortOrderingWithKey:selector:">(), key, selector);
    }
  };
  KS_CLASS_FACE(OVSortOrdering)

  SEL _selector;
  KSString* _key;

  // Holds key (not copied) and selector.
  OVSortOrdering* initWithKey_selector(KSString* key, SEL selector) {
    return ks::send<OVSortOrdering*>(this, ks::sel<"initWithKey:selector:">(), key, selector);
  }
  KSString* key() { return ks::send<KSString*>(this, ks::sel<"key">()); }
  SEL selector() { return ks::send<SEL>(this, ks::sel<"selector">()); }
  id replacementObjectForPortCoder(KSCoder* coder) {
    return ks::send<id>(this, ks::sel<"replacementObjectForPortCoder:">(), coder);
  }
};

