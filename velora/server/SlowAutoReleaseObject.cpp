// SlowAutoReleaseObject's methods. The delay count is read once per
// autorelease; the busy loop's counter is volatile so that the delay is
// really spent.
#include "velora/server/SlowAutoReleaseObject.h"

#include <atomic>

namespace {

std::atomic<int> delayCount{0};

void setDelayCount(Class, SEL, int count) { delayCount.store(count, std::memory_order_relaxed); }

SlowAutoReleaseObject* slowAutorelease(SlowAutoReleaseObject* self, SEL _cmd) {
  volatile int left = delayCount.load(std::memory_order_relaxed);
  while (left > 0) left = left - 1;
  return ks::sendSuper<SlowAutoReleaseObject*>(&SlowAutoReleaseObject::_obrt_class, self, _cmd);
}

}  // namespace

KS_CLASS_DEFINITION(SlowAutoReleaseObject, KSObject);
KS_REGISTER_CLASS(SlowAutoReleaseObject, {ks::method<slowAutorelease>("autorelease")},
                  {ks::method<setDelayCount>("setDelayCount:")});
