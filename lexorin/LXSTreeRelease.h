// Releasing the children of a freed syntax tree. A tree freed after a parse
// lies mostly outside the processor's caches, and a node released as its
// parent is freed stalls on its miss before it can even read which
// children it holds, so a tree was freed one miss after another. A node's
// dealloc hands what it holds to its thread's queue instead, and the
// outermost node being freed releases the queue in the order it was filled,
// each object asked for a few releases before its turn: the misses of a
// tree's nodes overlap, as far as the tree's shape lets them.
//
// Every release the queue holds is made before the outermost node's
// dealloc returns, so what a freed tree lets go of is gone when its release
// answers, as before; only the order among the tree's own objects changes.
#pragma once

#include <cstdint>

#include "keelson/objects/KSClassAnswer.h"
#include "keelson/objects/KSObject.h"
#include "runtime/ks_runtime.h"

namespace lx {

namespace detail {

// A thread's releases waiting: a ring of capacity entries (a power of two,
// 0 before the first), the next to release at head and the next free place
// at tail, both counting up without wrapping into the ring.
struct PendingReleases {
  id* items;
  uint32_t capacity;
  uint32_t head;
  uint32_t tail;
  bool releasing;  // an outermost node is freeing
  uint8_t state;   // 0 until the ring is made, 1 after, 2 once the thread's end freed it
};

extern thread_local constinit PendingReleases pendingReleases [[gnu::tls_model("initial-exec")]];

// How many releases ahead an object is asked for: most releases only
// count down a string or a source that others hold, a few instructions
// each, and a miss lasts hundreds of them.
constexpr uint32_t kReleaseAhead = 24;

// Asks for an object's first two lines: most nodes reach into the second.
inline void fetchAhead(id object) {
  __builtin_prefetch(object, 1);
  __builtin_prefetch(reinterpret_cast<char*>(object) + 64, 1);
}

// Queues object (nil is none) one by one: the ring full or not made, or
// the thread ending. Out of line.
void queueSlowly(PendingReleases& pending, id object);
void releasePending(PendingReleases& pending);

}  // namespace detail

// Within a node's dealloc: later() for each object the node holds, then,
// after the super dealloc, finish(). The first of a thread's nested deallocs
// to begin one is the outermost, and its finish() releases everything
// queued, its own children and their children down to the leaves; the
// others only queue.
class TreeRelease {
 public:
  TreeRelease() {
    detail::PendingReleases& pending = detail::pendingReleases;
    outermost_ = !pending.releasing;
    pending.releasing = true;
  }
  TreeRelease(const TreeRelease&) = delete;
  TreeRelease& operator=(const TreeRelease&) = delete;
  // A raise out of a release leaves the rest queued for the thread's next
  // outermost node, which releases them.
  ~TreeRelease() {
    if (outermost_) detail::pendingReleases.releasing = false;
  }

  // Releases each object (nil is none) before the outermost node's finish
  // returns.
  template <class... T>
  void later(T*... objects) {
    id list[] = {objects...};
    laterEach(list, sizeof...(T));
  }
  template <class T>
  void laterEach(T* const* objects, uint32_t count) {
    detail::PendingReleases& pending = detail::pendingReleases;
    uint32_t head = pending.head, tail = pending.tail;
    if (__builtin_expect(pending.capacity - (tail - head) < count, 0)) {
      for (uint32_t i = 0; i < count; i++) detail::queueSlowly(pending, objects[i]);
      return;
    }
    id* items = pending.items;
    uint32_t mask = pending.capacity - 1;
    for (uint32_t i = 0; i < count; i++) {
      id object = objects[i];
      if (!object) continue;
      items[tail & mask] = object;
      // An object further back is asked for when the release kReleaseAhead
      // before it is made.
      if (tail - head < detail::kReleaseAhead) detail::fetchAhead(object);
      tail++;
    }
    pending.tail = tail;
  }

  void finish() {
    detail::PendingReleases& pending = detail::pendingReleases;
    if (outermost_ && pending.head != pending.tail) detail::releasePending(pending);
  }

 private:
  bool outermost_;
};

// A node's dealloc ends with its superclass's dealloc, as
// ks::sendSuper(&Node::_obrt_class, self, dealloc) would reach it; while
// the search from Node's superclass finds the root's own dealloc, which
// only frees the object (superDealloc), or the library's own dealloc of a
// base node class, Above (superDeallocThrough), that is called straight,
// and freeing a tree of thousands of nodes makes no super send. The check
// is kept per dispatch generation, so a category or posing that changes
// the answer is seen at once.
template <class Node>
inline void superDealloc(Node* self) {
  static ks::KeptClassCheck findsRoot;
  if (findsRoot([] { return ks::findsRootDealloc(Node::_obrt_class.super_class); })) return KSDeallocateObject(self);
  ks::sendSuper<void>(&Node::_obrt_class, self, ks::sel<"dealloc">());
}

template <class Node, auto Above>
inline void superDeallocThrough(Node* self) {
  static ks::KeptClassCheck findsAbove;
  if (findsAbove([] {
        return class_lookupMethod(Node::_obrt_class.super_class, ks::sel<"dealloc">()) == reinterpret_cast<IMP>(Above);
      }))
    return Above(self, ks::sel<"dealloc">());
  ks::sendSuper<void>(&Node::_obrt_class, self, ks::sel<"dealloc">());
}

}  // namespace lx
