// OVActionCellAssociation: the association that shows and edits one value in
// a cell of a form or matrix, the default of a form cell. For now the class
// describes itself (aspects, signatures, usability, priority, keys taken,
// classes superseded) so the palette can offer it; connecting it binds and
// observes as every association does.
#pragma once

#include "ovinterface/OVGenericControlAssociation.h"

struct OVActionCellAssociation : OVGenericControlAssociation {
  KS_CLASS_FACE(OVActionCellAssociation)
};
