// Fuzz target for the port service's control requests: the bytes a client
// writes to the service's endpoint, handled as the reader thread does. The
// fuzzing process is a connected task, so requests that name it reach the
// interest tables; connects name endpoints that do not exist. Beyond memory
// safety, no request may register a task under a name that is not a plain
// short name.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/fuzzing.h"
#include "services/porthold/daemon/porthold_service.h"
#include "services/porthold/daemon/task_registry.h"
#include "services/porthold/port_log.h"
#include "services/porthold/porthold_protocol.h"

namespace {

bool prepared() {
  static bool ready = [] {
    __mach_set_log_target(__mach_log_none);
    // Endpoints of its own, away from the user's runtime directory.
    char pattern[] = "/tmp/porthold-fuzz-XXXXXX";
    fuzzing::check(mkdtemp(pattern) != nullptr);
    setenv("TARVO_PORT_DIRECTORY", pattern, 1);
    static std::string made = pattern;
    atexit([] { std::filesystem::remove_all(made); });
    fuzzing::check(__porthold_connect() != 0);
    fuzzing::check(taskid_create("fuzz", 0, 0, getpid()) == 0x400000u);
    return true;
  }();
  return ready;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  prepared();
  if (size > 4096) return 0;
  __mach_handle_control_message(data, static_cast<uint32_t>(size), getpid(), getuid());
  if (size >= porthold::connectRequestSize && porthold::word(data, porthold::codeAt) == porthold::connectRequest) {
    char name[33] = {};
    __builtin_memcpy(name, data + porthold::argAt, 32);
    fuzzing::check(!taskid_name_in_use(name) || porthold::validChannelName(name, 32));
  }
  return 0;
}
