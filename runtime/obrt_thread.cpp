// Ties the emulation library's thread start to the runtime: before every
// cthread_fork the runtime learns that the process is multithreaded, so it
// guards its tables from then on. The hook is set when the runtime loads.
#include "runtime/obrt_thread.h"

#include "runtime/obrt.h"

namespace {

void becomeMultithreaded() { obrt_setMultithreaded(1); }

[[maybe_unused]] const bool hookSet = (_cthread_set_fork_hook(becomeMultithreaded), true);

}  // namespace
