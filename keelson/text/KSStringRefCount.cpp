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

// The count's bits change only under the lock, but other bits of the word
// (a mutable string's contents flags and capacity) are its owner's and change
// without it: every change here is one atomic addition that leaves them alone.
id stringRetain(id object, uint32_t* word, uint32_t externalBit) {
  {
    SpinLockGuard lock(&__KSStringRetainLock);
    uint32_t w = loadFlagWord(word);
    if ((w & stringRefsMask) < stringRefsMask) {
      __atomic_fetch_add(word, 1u, __ATOMIC_RELAXED);
    } else {
      // The field empties and the external bit is (or stays) set.
      if (w & externalBit) KSIncrementExtraRefCount(object);
      __atomic_fetch_add(word, (w & externalBit ? 0u : externalBit) - stringRefsMask, __ATOMIC_RELAXED);
    }
  }
  recordAllocationEvent(kRetainEvent, reinterpret_cast<uintptr_t>(object));
  return object;
}

void stringRelease(id object, uint32_t* word, uint32_t externalBit) {
  recordAllocationEvent(kReleaseEvent, reinterpret_cast<uintptr_t>(object));
  {
    SpinLockGuard lock(&__KSStringRetainLock);
    uint32_t w = loadFlagWord(word);
    if (w & stringRefsMask) {
      __atomic_fetch_sub(word, 1u, __ATOMIC_RELAXED);
      return;
    }
    if (w & externalBit) {
      // One unit of 256 comes back into the field.
      uint32_t clear = KSDecrementExtraRefCountWasZero(object) ? externalBit : 0u;
      __atomic_fetch_add(word, stringRefsMask - clear, __ATOMIC_RELAXED);
      return;
    }
  }
  send<void>(object, sel<"dealloc">());
}

uint32_t stringRetainCount(id object, const uint32_t* word, uint32_t externalBit) {
  uint32_t w = loadFlagWord(word);
  uint32_t count = 1 + (w & stringRefsMask);
  if (w & externalBit) count += 256 * (1 + KSExtraRefCount(object));
  return count;
}

}  // namespace ks
