// OVColumnAssociation: the association that binds a table column to a key of
// its group's objects. For now the class describes itself (aspects,
// signatures, usability, priority, keys taken, classes superseded) so the
// palette can offer it; connecting it binds and observes as every
// association does.
#pragma once

#include "ovinterface/OVAssociation.h"

struct OVColumnAssociation : OVAssociation {
  KS_CLASS_FACE(OVColumnAssociation)
};
