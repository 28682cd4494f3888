// OVRadioMatrixAssociation: the association that shows one value of a
// group's selected object, a title or a tag, as the selected cell of a
// matrix of radio buttons and writes the chosen cell's title (or, with no
// title bound, its tag) back. The cell tagged with the tag for other
// values, else the last cell, is selected when no cell matches; of equal
// cells, the one in the lowest column and row. Its class version is 1,
// whose archives add the tag for other values.
#pragma once

#include <cstdint>

#include "ovinterface/OVAssociation.h"

struct OVRadioMatrixAssociation : OVAssociation {
  KS_CLASS_FACE(OVRadioMatrixAssociation)

  int32_t _tagValueForOther;  // -1 at first

  void setTagValueForOther(int32_t tag) { ks::send<void>(this, ks::sel<"setTagValueForOther:">(), tag); }
  int32_t tagValueForOther() { return ks::send<int32_t>(this, ks::sel<"tagValueForOther">()); }
  void controlActed(id sender) { ks::send<void>(this, ks::sel<"controlActed:">(), sender); }
};
