// Sending initWithCoder: for coders that keep no table of the objects they
// read, so that what a failed initializer left behind is freed exactly once.
#include <atomic>
#include <cstdint>

#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSObject.h"
#include "runtime/obrt.h"

namespace {
// Objects whose initializer is running on this thread, innermost first,
// each noted on its initializer's stack. Initializers free their receiver on
// most failures but not all (a count cut off by the end of the stream, for
// one); frees are watched so that the coder frees only what is left. The
// hook runs on every object freed in the process, and asks the hook
// installed before it.
struct Pending {
  id object;
  bool freed;
  Pending* outer;
};
thread_local constinit Pending* innermostPending = nullptr;
BOOL (*previousHook)(id) = nullptr;
// Initializers running on any thread: most frees happen while none is, and
// then skip the thread-local look-up.
std::atomic<uint32_t> initializersRunning{0};

BOOL noteFreed(id object) {
  if (initializersRunning.load(std::memory_order_relaxed) != 0)
    for (Pending* p = innermostPending; p; p = p->outer)
      if (p->object == object) p->freed = true;
  return previousHook ? previousHook(object) : NO;
}

void watchFrees() {
  [[maybe_unused]] static const bool installed = [] {
    // Installed on the first object read, while other threads may be
    // freeing or installing a hook of their own (the Java bridge's).
    BOOL (*current)(id) = __atomic_load_n(&_KSDeallocateObjectHook, __ATOMIC_ACQUIRE);
    do {
      previousHook = current;
    } while (!__atomic_compare_exchange_n(&_KSDeallocateObjectHook, &current, &noteFreed, false, __ATOMIC_ACQ_REL,
                                          __ATOMIC_ACQUIRE));
    return true;
  }();
}
}  // namespace

id ks::initializeFromCoder(id object, id coder) {
  watchFrees();
  struct Done {
    Pending pending;
    bool finished = false;
    explicit Done(id object) : pending{object, false, innermostPending} {
      innermostPending = &pending;
      initializersRunning.fetch_add(1, std::memory_order_relaxed);
    }
    ~Done() {
      innermostPending = pending.outer;
      initializersRunning.fetch_sub(1, std::memory_order_relaxed);
      // A placeholder answers dealloc by doing nothing.
      if (!finished && !pending.freed) ks::send<void>(pending.object, sel<"dealloc">());
    }
    Done(const Done&) = delete;
    Done& operator=(const Done&) = delete;
  } done(object);
  // The class may descend from any root, so this goes by selector.
  id result = ks::send<id>(object, sel<"initWithCoder:">(), coder);
  done.finished = true;
  return result;
}
