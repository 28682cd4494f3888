// OVPopUpAssociation: the association that fills a pop-up button with titles
// and selects by title, tag or object. For now the class describes itself
// (aspects, signatures, usability, priority, keys taken, classes superseded)
// so the palette can offer it; connecting it binds and observes as every
// association does.
#pragma once

#include "ovinterface/OVAssociation.h"

struct OVPopUpAssociation : OVAssociation {
  KS_CLASS_FACE(OVPopUpAssociation)
};
