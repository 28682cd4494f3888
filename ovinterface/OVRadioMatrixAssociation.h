// OVRadioMatrixAssociation: the association that selects one cell of a
// matrix by title or tag. For now the class describes itself (aspects,
// signatures, usability, priority, keys taken, classes superseded) so the
// palette can offer it; connecting it binds and observes as every
// association does.
#pragma once

#include "ovinterface/OVAssociation.h"

struct OVRadioMatrixAssociation : OVAssociation {
  KS_CLASS_FACE(OVRadioMatrixAssociation)
};
