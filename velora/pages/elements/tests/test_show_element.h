// VLTestShow, the dynamic element of the component tests and of the test
// application's template pages: it writes its "value" binding's value
// ("nil" for none), or, bound to an "action" only, the component-action
// URL of its place; in the action phase, at the sender's element ID, it
// answers its "action" binding's value.
#pragma once

#include "velora/pages/elements/VLDynamicElement.h"

struct VLTestShow : VLDynamicElement {
  KS_CLASS_FACE(VLTestShow)
  VLAssociation* _value;
  VLAssociation* _action;
};
