#include "services/porthold/port_hold.h"

#include "services/porthold/port_record.h"

extern "C" {

port_record* __port_hold(port_t name) {
  PortLibraryLocked lock;
  return __portinfo_for_port(name);
}

bool __port_hold_alive(const port_record* held) {
  PortLibraryLocked lock;
  return held && !held->dead;
}

port_t __port_hold_name(const port_record* held) { return held ? held->name : 0; }

void __port_hold_release(port_record* held) {
  if (!held) return;
  PortLibraryLocked lock;
  __portinfo_release(held);
}

}  // extern "C"
