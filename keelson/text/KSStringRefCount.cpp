// The strings' inline reference count. The eight-bit field counts the
// retains beyond the first; when it is full, the next retain empties it and
// moves one unit of 256 into the side table (the first unit is the external
// bit itself), so the field is never saturated while counting goes on.
#include "keelson/text/KSStringRefCount.h"

#include "keelson/objects/KSExtraRefCount.h"
#include "keelson/objects/KSSpinLock.h"
#include "keelson/os/KSAllocationEvents.h"
#include "runtime/obrt_send.h"

extern "C" {
uint32_t __KSStringRetainLock = 0;
}

namespace {
constexpr uint32_t kRetainEvent = ks::objectRetained;
constexpr uint32_t kReleaseEvent = ks::objectReleased;
}  // namespace

namespace ks {

id stringRetain(id object, uint32_t* word, uint32_t externalBit) {
  {
    SpinLockGuard lock(&__KSStringRetainLock);
    if ((*word & stringRefsMask) < stringRefsMask) {
      (*word)++;
    } else {
      *word &= ~stringRefsMask;
      if (*word & externalBit) KSIncrementExtraRefCount(object);
      *word |= externalBit;
    }
  }
  recordAllocationEvent(kRetainEvent, reinterpret_cast<uintptr_t>(object));
  return object;
}

void stringRelease(id object, uint32_t* word, uint32_t externalBit) {
  recordAllocationEvent(kReleaseEvent, reinterpret_cast<uintptr_t>(object));
  {
    SpinLockGuard lock(&__KSStringRetainLock);
    if (*word & stringRefsMask) {
      (*word)--;
      return;
    }
    if (*word & externalBit) {
      // One unit of 256 comes back into the field.
      if (KSDecrementExtraRefCountWasZero(object)) *word &= ~externalBit;
      *word |= stringRefsMask;
      return;
    }
  }
  send<void>(object, sel<"dealloc">());
}

uint32_t stringRetainCount(id object, uint32_t word, uint32_t externalBit) {
  uint32_t count = 1 + (word & stringRefsMask);
  if (word & externalBit) count += 256 * (1 + KSExtraRefCount(object));
  return count;
}

}  // namespace ks
