// OVMatrixAssociation: the association that shows a group's objects as the
// cells of a matrix. For now the class describes itself (aspects,
// signatures, usability, priority, keys taken, classes superseded) so the
// palette can offer it; connecting it binds and observes as every
// association does.
#pragma once

#include "ovinterface/OVAssociation.h"

struct OVMatrixAssociation : OVAssociation {
  KS_CLASS_FACE(OVMatrixAssociation)
};
