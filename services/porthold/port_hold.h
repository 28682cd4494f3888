// A server's hold on a port it remembers for others (a name table entry):
// a reference on the port's record, so the name is never given to another
// port while it is held, and the port's death stays visible to the holder.
#pragma once

#include "services/porthold/mach_ports.h"

struct port_record;

extern "C" {

// Holds the port the name stands for; null when the name is no live port.
port_record* __port_hold(port_t name);
// False once the port has died (its task ended, its owner destroyed it).
bool __port_hold_alive(const port_record* held);
port_t __port_hold_name(const port_record* held);
void __port_hold_release(port_record* held);

}  // extern "C"
