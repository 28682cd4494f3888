// VLText, a text area: the "value" binding (settable) is written as the
// element's escaped content and takes the submitted text back. Browsers
// send line ends as CR LF; every CR LF becomes LF both ways, so a value
// shown and submitted unchanged comes back unchanged.
//
//   Notes: VLText { value = order.notes; rows = 4; cols = 40; }
#pragma once

#include "velora/pages/forms/VLInput.h"

struct VLText : VLInput {
  KS_CLASS_FACE(VLText)

  KSString* _filterSoftReturnsFromString(KSString* string) {
    return ks::send<KSString*>(this, ks::sel<"_filterSoftReturnsFromString:">(), string);
  }
};
