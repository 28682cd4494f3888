// Scratch room for the collections: a buffer of object pointers that lives
// on the stack up to 128 elements and in the default zone beyond, and a
// guard that undoes a half-done operation when a raise leaves it early.
// Raises unwind as C++ exceptions, so both are plain scope objects.
#pragma once

#include <cstdint>
#include <utility>

#include "keelson/os/KSScratchBuffer.h"
#include "runtime/ks_arglist.h"
#include "runtime/obrt_types.h"

namespace ks {

// Room for count object pointers; the contents start undefined.
using ObjectBuffer = ScratchBuffer<id, 128>;

// Runs undo when the scope is left before dismiss(): the cleanup of an
// operation that a raise interrupted.
template <class F>
class Undo {
 public:
  explicit Undo(F undo) : undo_(std::move(undo)) {}
  ~Undo() {
    if (armed_) undo_();
  }
  Undo(const Undo&) = delete;
  Undo& operator=(const Undo&) = delete;
  void dismiss() { armed_ = false; }

 private:
  F undo_;
  bool armed_ = true;
};

// Nil-terminated object lists as the variadic methods receive them: a
// first object, then the rest in a list that stops at the first nil (or
// non-object) slot or at its end.
inline uint32_t listLength(id first, KSArgList rest) {
  if (!first) return 0;
  uint32_t n = 1;
  while (n - 1 < rest.count && argAt(rest, n - 1).object()) n++;
  return n;
}
inline void copyList(id first, KSArgList rest, id* into, uint32_t length) {
  for (uint32_t i = 0; i < length; i++) into[i] = i == 0 ? first : argAt(rest, i - 1).object();
}

}  // namespace ks
