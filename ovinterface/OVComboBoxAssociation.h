// OVComboBoxAssociation: the association that fills a combo box with titles
// and selects by title or object. For now the class describes itself
// (aspects, signatures, usability, priority, keys taken, classes superseded)
// so the palette can offer it; connecting it binds and observes as every
// association does.
#pragma once

#include "ovinterface/OVAssociation.h"

struct OVComboBoxAssociation : OVAssociation {
  KS_CLASS_FACE(OVComboBoxAssociation)
};
