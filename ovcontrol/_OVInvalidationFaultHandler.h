// _OVInvalidationFaultHandler, the handler of the objects an editing context
// gave up when it was reset or freed: the objects stay faults for good, and
// the first message that would fire one raises instead of reaching data
// that no context keeps any more.
#pragma once

#include "ovcontrol/OVFault.h"

struct _OVInvalidationFaultHandler : OVFaultHandler {
  KS_CLASS_FACE(_OVInvalidationFaultHandler)
};
