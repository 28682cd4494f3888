// OVActionInsertionAssociation: the association that makes a button add
// the selected objects of the source aspect's group to the relationship,
// named by the destination aspect's key, of the destination group's
// selected object, both sides of it kept in step. The button is enabled
// (when it answers setEnabled:) while the source group has a selection,
// the destination group exactly one selected object, and the enabled
// aspect no value or 1.
#pragma once

#include "ovinterface/OVAssociation.h"

struct OVActionInsertionAssociation : OVAssociation {
  KS_CLASS_FACE(OVActionInsertionAssociation)

  void action(id sender) { ks::send<void>(this, ks::sel<"action:">(), sender); }
};
