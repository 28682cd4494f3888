// OVMasterDetailAssociation: the association that shows in a group what a
// relationship of another group's selected object holds. For now the class
// describes itself (aspects, signatures, usability, priority, keys taken,
// classes superseded) so the palette can offer it; connecting it binds and
// observes as every association does.
#pragma once

#include "ovinterface/OVAssociation.h"

struct OVMasterDetailAssociation : OVAssociation {
  KS_CLASS_FACE(OVMasterDetailAssociation)
};
