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

// Adds delta (modulo 2^32) to the word, which read loaded. Once threads
// exist, the owner may change its own bits at any moment, so the change is
// one atomic addition; before, no other thread can be touching the word,
// and a plain store of the sum spares the locked instruction, which waits
// until every store before it has reached the cache (a parse retains its
// token strings right after writing the nodes that take them).
inline void addToWord(uint32_t* word, uint32_t loaded, uint32_t delta, bool threads) {
  if (threads)
    __atomic_fetch_add(word, delta, __ATOMIC_RELAXED);
  else
    __atomic_store_n(word, loaded + delta, __ATOMIC_RELAXED);
}
}  // namespace

namespace ks {

// The count's bits change only under the lock, but other bits of the word
// (a mutable string's contents flags and capacity) are its owner's and change
// without it: every change here is one atomic addition that leaves them alone
// (a plain store while the process has no other thread).
id stringRetain(id object, uint32_t* word, uint32_t externalBit) {
  {
    SpinLockGuard lock(&__KSStringRetainLock);
    uint32_t w = loadFlagWord(word);
    if ((w & stringRefsMask) < stringRefsMask) {
      addToWord(word, w, 1u, lock.held());
    } else {
      // The field empties and the external bit is (or stays) set.
      if (w & externalBit) KSIncrementExtraRefCount(object);
      addToWord(word, w, (w & externalBit ? 0u : externalBit) - stringRefsMask, lock.held());
    }
  }
  recordAllocationEvent(kRetainEvent, ks::pointerBits(object));
  return object;
}

void stringRelease(id object, uint32_t* word, uint32_t externalBit) {
  recordAllocationEvent(kReleaseEvent, ks::pointerBits(object));
  {
    SpinLockGuard lock(&__KSStringRetainLock);
    uint32_t w = loadFlagWord(word);
    if (w & stringRefsMask) {
      addToWord(word, w, ~0u, lock.held());  // minus one
      return;
    }
    if (w & externalBit) {
      // One unit of 256 comes back into the field.
      uint32_t clear = KSDecrementExtraRefCountWasZero(object) ? externalBit : 0u;
      addToWord(word, w, stringRefsMask - clear, lock.held());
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
