// OVActionInsertionAssociation: the association that inserts into a group
// when its object acts. For now the class describes itself (aspects,
// signatures, usability, priority, keys taken, classes superseded) so the
// palette can offer it; connecting it binds and observes as every
// association does.
#pragma once

#include "ovinterface/OVAssociation.h"

struct OVActionInsertionAssociation : OVAssociation {
  KS_CLASS_FACE(OVActionInsertionAssociation)
};
