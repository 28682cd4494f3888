// Fuzz targets over the port service's servers: the port library writes
// no log lines, and two ports of the process (names 0x100 and 0x200) exist
// for inputs to name as their own.
#pragma once

#include "fuzz/fuzzing.h"
#include "services/porthold/mach_ports.h"
#include "services/porthold/port_log.h"

namespace fuzzing {

inline void prepareTwoPorts() {
  static bool ready = [] {
    __mach_set_log_target(__mach_log_none);
    port_t a = 0, b = 0;
    check(port_allocate(0, &a) == KERN_SUCCESS && port_allocate(0, &b) == KERN_SUCCESS);
    return true;
  }();
  (void)ready;
}

}  // namespace fuzzing
