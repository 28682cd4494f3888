// The bootstrap port and the name-service calls. They need the service:
// until a transport connects this process, each fails with KERN_FAILURE
// and one warning, and the bootstrap port keeps its unknown value -2.
#include "services/porthold/port_log.h"
#include "services/porthold/port_record.h"
#include "services/porthold/service_hooks.h"

extern "C" {
port_t bootstrap_port = static_cast<port_t>(-2);
port_t name_server_port = static_cast<port_t>(-2);
}

namespace {

constexpr port_t unknownPort = static_cast<port_t>(-2);

}  // namespace

kern_return_t __portlibrary_bootstrap_port(port_t* port) {
  mutex_lock(&portLibraryLock);
  kern_return_t result = KERN_SUCCESS;
  if (bootstrap_port == unknownPort && !portLibrary.connected) {
    uint32_t taskId = 0, bootstrapId = 0;
    if (__porthold_hooks()->connect(&taskId, &bootstrapId) == 0) {
      portLibrary.taskId = taskId;
      portLibrary.connected = true;
      if (port_record* r = __receive_portinfo(bootstrapId)) bootstrap_port = r->name;  // the right keeps its reference
    }
  }
  if (bootstrap_port == unknownPort) result = KERN_FAILURE;
  *port = bootstrap_port;
  mutex_unlock(&portLibraryLock);
  return result;
}

extern "C" {

kern_return_t bootstrap_look_up(port_t bootstrapPort, const char*, port_t* port) {
  if (port) *port = 0;
  if (bootstrapPort == unknownPort && __portlibrary_bootstrap_port(&bootstrapPort) != KERN_SUCCESS) {
    __mach_warning("can't connect to the bootstrap server");
    return KERN_FAILURE;
  }
  __mach_warning("bootstrap requests are not served in this process");
  return KERN_FAILURE;
}

kern_return_t bootstrap_register(port_t bootstrapPort, const char*, port_t) {
  if (bootstrapPort == unknownPort && __portlibrary_bootstrap_port(&bootstrapPort) != KERN_SUCCESS) {
    __mach_warning("can't connect to the bootstrap server");
    return KERN_FAILURE;
  }
  __mach_warning("bootstrap requests are not served in this process");
  return KERN_FAILURE;
}

}  // extern "C"

namespace {

// The name server, found through the bootstrap server under "NetMessage";
// the requests themselves travel once the name server can be reached.
kern_return_t nameServerCall(port_t server) {
  port_t bootstrap;
  if (server == unknownPort && __portlibrary_bootstrap_port(&bootstrap) != KERN_SUCCESS) {
    __mach_warning("error connecting to bootstrap server");
    return KERN_FAILURE;
  }
  __mach_warning("can't connect to the nmserver; is it running?");
  return KERN_FAILURE;
}

}  // namespace

extern "C" {

kern_return_t netname_check_in(port_t server, const char*, port_t, port_t) { return nameServerCall(server); }

kern_return_t netname_look_up(port_t server, const char*, const char*, port_t* port) {
  if (port) *port = 0;
  return nameServerCall(server);
}

kern_return_t netname_check_out(port_t server, const char*, port_t) { return nameServerCall(server); }

}  // extern "C"
