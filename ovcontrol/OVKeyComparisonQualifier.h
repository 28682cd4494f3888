// OVKeyComparisonQualifier compares the values at two key paths of the same
// object by an operator selector. Both keys are copies taken at creation.
#pragma once

#include "ovcontrol/OVQualifier.h"

struct OVKeyComparisonQualifier : OVQualifier {
  KS_CLASS_FACE(OVKeyComparisonQualifier)

  SEL _selector;
  KSString* _leftKey;   // a copy
  KSString* _rightKey;  // a copy

  OVKeyComparisonQualifier* initWithLeftKey_operatorSelector_rightKey(KSString* left, SEL selector, KSString* right) {
    return ks::send<OVKeyComparisonQualifier*>(this, ks::sel<"initWithLeftKey:operatorSelector:rightKey:">(), left,
                                               selector, right);
  }
  KSString* leftKey() { return ks::send<KSString*>(this, ks::sel<"leftKey">()); }
  KSString* rightKey() { return ks::send<KSString*>(this, ks::sel<"rightKey">()); }
  SEL selector() { return ks::send<SEL>(this, ks::sel<"selector">()); }
};
