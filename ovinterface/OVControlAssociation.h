// OVControlAssociation: the association that shows and edits one value in a
// control, the default of a text field. Its object is the control, which
// is also the one being edited; the rest is OVGenericControlAssociation's.
//
//   OVAssociation* a = OVControlAssociation::class_()->alloc()->initWithObject(field);
//   a->bindAspect_displayGroup_key(str<"value">(), group, str<"name">());
//   a->establishConnection();  // the field's target, action and delegate
#pragma once

#include "ovinterface/OVGenericControlAssociation.h"

struct OVControlAssociation : OVGenericControlAssociation {
  KS_CLASS_FACE(OVControlAssociation)
};
