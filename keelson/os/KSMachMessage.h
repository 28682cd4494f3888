// The raw port message as the object runtime sees it: its type encoding,
// so that methods taking a message pointer (port delegates, the notify
// port's handler) can be registered and sent like any other.
#pragma once

#include "runtime/ks_runtime.h"
#include "services/porthold/mach_ports.h"

KS_ENCODE_STRUCT(msg_header_t, "{msg_header_t=[3C]CIIIIi}");
