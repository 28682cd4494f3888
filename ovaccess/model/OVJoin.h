// OVJoin, one pair of a source attribute and a destination attribute whose
// values must be equal for a row of the source entity to reach a row of the
// destination. A join never changes after it is made: copying answers the
// join itself.
//
//   OVJoin* j = OVJoin::class_()->alloc()->initWithSourceAttribute_destinationAttribute(a, b);
#pragma once

#include "keelson/objects/KSObject.h"

struct OVAttribute;

struct OVJoin : KSObject {
  KS_CLASS_FACE(OVJoin)

  OVAttribute* _sourceAttribute;       // retained
  OVAttribute* _destinationAttribute;  // retained

  OVJoin* initWithSourceAttribute_destinationAttribute(OVAttribute* source, OVAttribute* destination) {
    return ks::send<OVJoin*>(this, ks::sel<"initWithSourceAttribute:destinationAttribute:">(), source, destination);
  }
  OVAttribute* sourceAttribute() { return ks::send<OVAttribute*>(this, ks::sel<"sourceAttribute">()); }
  OVAttribute* destinationAttribute() { return ks::send<OVAttribute*>(this, ks::sel<"destinationAttribute">()); }
  // By names only: this source is named as the other's destination and
  // this destination as the other's source.
  BOOL isReciprocalToJoin(OVJoin* other) { return ks::send<BOOL>(this, ks::sel<"isReciprocalToJoin:">(), other); }
};
