// VLConditional shows its content when exactly one of its "condition"
// and "negate" bindings is true in the current component (an absent
// negate is false), in each of the three phases.
//
//   Shown: VLConditional { condition = hasItems; negate = hidden; }
#pragma once

#include "velora/pages/elements/VLDynamicElement.h"

struct VLHTMLStaticGroup;

struct VLConditional : VLDynamicElement {
  KS_CLASS_FACE(VLConditional)

  VLAssociation* _condition;
  VLAssociation* _negate;  // nil when not bound
  VLHTMLStaticGroup* _childrenGroup;
};
