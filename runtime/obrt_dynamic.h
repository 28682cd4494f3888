// The dynamic half of the runtime's C interface: frame calls and methods
// made at run time, forwarding, module loading.
#pragma once

#include "runtime/obrt_forward.h"
#include "runtime/obrt_frame.h"
#include "runtime/obrt_load.h"
