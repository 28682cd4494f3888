// OVMatrixAssociation: the association that shows a group's displayed
// objects as the cells of a matrix, rows filled first, each cell with the
// object's image and title and its index as tag, and keeps the matrix's
// selected cells and the group's selection in step. The list group is the
// image aspect's, else the title aspect's. Cells are rebuilt only when the
// list group's contents changed; image and title lists of different
// lengths show an empty matrix, and a matrix without columns is filled as
// one column. Its class version is 1.
#pragma once

#include "ovinterface/OVAssociation.h"

struct OVMatrixAssociation : OVAssociation {
  KS_CLASS_FACE(OVMatrixAssociation)

  // Selects the cells tagged with the list group's selection indexes.
  void reflectSelection() { ks::send<void>(this, ks::sel<"reflectSelection">()); }
  // The matrix's action: the selected cells' tags become the selection.
  void controlActed(id sender) { ks::send<void>(this, ks::sel<"controlActed:">(), sender); }
};
