// The thread's queue of a freed tree's releases.
#include "lexorin/LXSTreeRelease.h"

#include <cstdlib>

#include "keelson/objects/KSObject.h"

namespace lx::detail {

thread_local constinit PendingReleases pendingReleases = {};

}  // namespace lx::detail

namespace {

using lx::detail::PendingReleases;

// A method's tree waits in a few dozen places, a module's of hundreds of
// methods in a few thousand: the ring starts small and doubles up to the
// largest, past which an object is released at once, its own children
// still queued where there is room (the nesting is never deeper than the
// tree).
constexpr uint32_t kFirstCapacity = 64;
constexpr uint32_t kLargestCapacity = 16384;

struct PendingReleasesEnd {
  ~PendingReleasesEnd() {
    PendingReleases& pending = lx::detail::pendingReleases;
    // Nothing waits here: every outermost node released its queue.
    free(pending.items);
    pending = {};
    pending.state = 2;  // what ends after this releases at once
  }
};

void armPendingReleasesEnd() {
  thread_local PendingReleasesEnd end;
  (void)end;
  lx::detail::pendingReleases.state = 1;
}

// A ring twice as large (or the first), the waiting objects moved to its
// start in their order; false where there is none.
bool grow(PendingReleases& pending) {
  uint32_t capacity = pending.capacity ? pending.capacity * 2 : kFirstCapacity;
  if (capacity > kLargestCapacity) return false;
  auto* items = static_cast<id*>(malloc(sizeof(id) * capacity));
  if (!items) return false;
  uint32_t waiting = pending.tail - pending.head;
  for (uint32_t i = 0; i < waiting; i++) items[i] = pending.items[(pending.head + i) & (pending.capacity - 1)];
  free(pending.items);
  pending.items = items;
  pending.capacity = capacity;
  pending.head = 0;
  pending.tail = waiting;
  return true;
}

}  // namespace

void lx::detail::queueSlowly(PendingReleases& pending, id object) {
  if (!object) return;
  if (pending.state == 2) return KSRelease(object);
  if (pending.tail - pending.head == pending.capacity) {
    if (!grow(pending)) return KSRelease(object);
    if (pending.state == 0) armPendingReleasesEnd();
  }
  uint32_t waiting = pending.tail - pending.head;
  pending.items[pending.tail & (pending.capacity - 1)] = object;
  pending.tail++;
  if (waiting < kReleaseAhead) fetchAhead(object);
}

// A release may queue more (the children of the object it frees) and grow
// the ring: the places are read again after each.
void lx::detail::releasePending(PendingReleases& pending) {
  SEL release = ks::sel<"release">();
  for (;;) {
    uint32_t at = pending.head, tail = pending.tail;
    if (at == tail) return;
    id* items = pending.items;
    uint32_t mask = pending.capacity - 1;
    pending.head = at + 1;
    id object = items[at & mask];
    if (tail - at > kReleaseAhead) fetchAhead(items[(at + kReleaseAhead) & mask]);
    ks::send<void>(object, release);
  }
}
