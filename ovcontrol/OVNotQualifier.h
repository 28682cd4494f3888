// OVNotQualifier, the negation of one qualifier, which it holds (retained)
// for its whole life.
#pragma once

#include "ovcontrol/OVQualifier.h"

struct OVNotQualifier : OVQualifier {
  KS_CLASS_FACE(OVNotQualifier)

  OVQualifier* _qualifier;  // retained

  OVNotQualifier* initWithQualifier(OVQualifier* qualifier) {
    return ks::send<OVNotQualifier*>(this, ks::sel<"initWithQualifier:">(), qualifier);
  }
  OVQualifier* qualifier() { return ks::send<OVQualifier*>(this, ks::sel<"qualifier">()); }
};
