// An answer about a class, such as whether it still runs the library's own
// methods, kept for the last class asked until the runtime's dispatch
// changes. Code that asks once per row of a save (rows of one class, or a
// few) keeps one per thread, so the answer needs no lock.
#pragma once

#include <cstdint>

#include "runtime/obrt.h"

namespace ks {

struct LastClassAnswer {
  Class cls = nullptr;
  uint32_t generation = 0;
  bool answer = false;

  // ask(asked) again when asked is another class than last time, or
  // methods or classes changed since (_obrt_dispatchGeneration counted up).
  template <class Ask>
  bool operator()(Class asked, Ask ask) {
    uint32_t now = __atomic_load_n(&_obrt_dispatchGeneration, __ATOMIC_ACQUIRE);
    if (asked != cls || now != generation) {
      answer = ask(asked);
      cls = asked;
      generation = now;
    }
    return answer;
  }
};

}  // namespace ks
