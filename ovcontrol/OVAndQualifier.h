// OVAndQualifier and OVOrQualifier, the conjunction and the disjunction of
// an immutable array of qualifiers, evaluated in array order and stopping
// at the first answer that decides. The two share their layout and all but
// their evaluation and the word their description joins with.
#pragma once

#include "ovcontrol/OVQualifier.h"

struct OVAndQualifier : OVQualifier {
  KS_CLASS_FACE(OVAndQualifier)

  KSArray* _qualifiers;  // an immutable copy

  OVAndQualifier* initWithQualifierArray(KSArray* qualifiers) {
    return ks::send<OVAndQualifier*>(this, ks::sel<"initWithQualifierArray:">(), qualifiers);
  }
  // The qualifiers up to the first nil; a nil first raises
  // KSInvalidArgumentException.
  template <class... T>
  OVAndQualifier* initWithQualifiers(OVQualifier* first, T... rest) {
    return ks::send<OVAndQualifier*>(this, ks::sel<"initWithQualifiers:">(), first,
                                     ks::ArgPack<T..., id>(rest..., id(nil)).list());
  }
  KSArray* qualifiers() { return ks::send<KSArray*>(this, ks::sel<"qualifiers">()); }
};

struct OVOrQualifier : OVQualifier {
  KS_CLASS_FACE(OVOrQualifier)

  KSArray* _qualifiers;  // an immutable copy

  OVOrQualifier* initWithQualifierArray(KSArray* qualifiers) {
    return ks::send<OVOrQualifier*>(this, ks::sel<"initWithQualifierArray:">(), qualifiers);
  }
  template <class... T>
  OVOrQualifier* initWithQualifiers(OVQualifier* first, T... rest) {
    return ks::send<OVOrQualifier*>(this, ks::sel<"initWithQualifiers:">(), first,
                                    ks::ArgPack<T..., id>(rest..., id(nil)).list());
  }
  KSArray* qualifiers() { return ks::send<KSArray*>(this, ks::sel<"qualifiers">()); }
};
