// The replaceable table of hooks to the port service and its unconnected
// form: no service to connect to, nothing to track, no other task reachable.
#include "services/porthold/service_hooks.h"

#include <atomic>

#include "services/porthold/mach_ports.h"

namespace {

int noConnect(uint32_t*, uint32_t*) { return KERN_FAILURE; }
int nothing(uint32_t) { return 0; }
int noChannel(uint32_t, const void*, uint32_t) { return SEND_INVALID_PORT; }

const porthold_hooks unconnected = {noConnect, nothing, nothing, nothing, noChannel};
std::atomic<const porthold_hooks*> current{&unconnected};

}  // namespace

extern "C" {

const porthold_hooks* __porthold_set_hooks(const porthold_hooks* hooks) {
  return current.exchange(hooks ? hooks : &unconnected);
}

const porthold_hooks* __porthold_hooks(void) { return current.load(); }

}  // extern "C"
