// Answers about classes, such as whether a class still runs the library's
// own methods, kept for the last few classes asked until the runtime's
// dispatch changes. Code that asks once per row of a save or per object
// decoded (of one class, or a few) keeps one per thread, so the answers
// need no lock.
#pragma once

#include <cstdint>

#include "runtime/obrt.h"

namespace ks {

template <class Answer, int Slots>
struct RecentClassAnswers {
  struct Entry {
    Class cls = nullptr;
    uint32_t generation = 0;
    Answer answer{};
  };
  Entry entries[Slots];
  int next = 0;

  // ask(asked) again when asked is none of the classes kept, or methods or
  // classes changed since (_obrt_dispatchGeneration counted up); the
  // oldest answer makes room.
  template <class Ask>
  Answer operator()(Class asked, Ask ask) {
    uint32_t now = __atomic_load_n(&_obrt_dispatchGeneration, __ATOMIC_ACQUIRE);
    for (const Entry& e : entries)
      if (e.cls == asked && e.generation == now) return e.answer;
    Entry& e = entries[next];
    next = (next + 1) % Slots;
    e.answer = ask(asked);
    e.cls = asked;
    e.generation = now;
    return e.answer;
  }
};

using LastClassAnswer = RecentClassAnswers<bool, 1>;

}  // namespace ks
