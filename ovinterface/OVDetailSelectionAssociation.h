// OVDetailSelectionAssociation: the association that selects in a group the
// objects a key of another group's selection names. For now the class
// describes itself (aspects, signatures, usability, priority, keys taken,
// classes superseded) so the palette can offer it; connecting it binds and
// observes as every association does.
#pragma once

#include "ovinterface/OVAssociation.h"

struct OVDetailSelectionAssociation : OVAssociation {
  KS_CLASS_FACE(OVDetailSelectionAssociation)
};
