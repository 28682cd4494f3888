// The replaceable table of hooks to the port service. Every process starts
// with the client's table, which reaches the service through the transports.
#include "services/porthold/service_hooks.h"

#include <atomic>

#include "services/porthold/porthold_client.h"

namespace {

std::atomic<const porthold_hooks*> current{&__porthold_client_hooks};

}  // namespace

extern "C" {

const porthold_hooks* __porthold_set_hooks(const porthold_hooks* hooks) {
  return current.exchange(hooks ? hooks : &__porthold_client_hooks);
}

const porthold_hooks* __porthold_hooks(void) { return current.load(); }

}  // extern "C"
