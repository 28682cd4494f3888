// The installed allocation-event recorder. The pointer is atomic because
// the recorder may be installed while other threads allocate.
#include "keelson/os/KSAllocationEvents.h"

#include <atomic>

#include "keelson/os/KSDebugSwitches.h"

namespace {
std::atomic<KSAllocationEventRecorder> recorder{nullptr};
}

namespace ks {

void handAllocationEvent(uint32_t code, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d) {
  if (KSAllocationEventRecorder r = recorder.load(std::memory_order_acquire)) r(code, a, b, c, d);
}

}  // namespace ks

extern "C" KSAllocationEventRecorder _KSSetAllocationEventRecorder(KSAllocationEventRecorder r) {
  return recorder.exchange(r, std::memory_order_acq_rel);
}
