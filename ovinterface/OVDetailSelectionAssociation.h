// OVDetailSelectionAssociation: the association that ties a display
// group's selection (its object, the detail group) to a to-many
// relationship of another group's selected object (the selectedObjects
// aspect: the master group and the key). A new master selection selects
// in the detail group the objects the relationship holds; selecting and
// deselecting in the detail group adds them to and removes them from the
// relationship, on both sides. A to-one relationship reads as a list of
// one. The association observes the detail group too, from
// establishConnection to breakConnection.
#pragma once

#include "ovinterface/OVAssociation.h"

struct OVDetailSelectionAssociation : OVAssociation {
  KS_CLASS_FACE(OVDetailSelectionAssociation)

  OVDisplayGroup* _nonRetainedObject;  // the detail group observed while connected
};
