// OVActionCellAssociation: the association that shows and edits one value in
// a cell of a form or matrix, the default of a form cell. Its object is the
// cell, whose represented object it becomes; its control is the cell's
// control view. Of several cell associations on one form the last
// connected is the form's delegate, and each question goes on to the
// association of the selected cell, the one being typed into.
#pragma once

#include "ovinterface/OVGenericControlAssociation.h"

struct OVActionCellAssociation : OVGenericControlAssociation {
  KS_CLASS_FACE(OVActionCellAssociation)
};
