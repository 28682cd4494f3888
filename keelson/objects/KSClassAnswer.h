// Answers about classes, such as whether a class still runs the library's
// own methods, kept for the last few classes asked until the runtime's
// dispatch changes. Most questions are a look-up or two in the class's
// method cache, which every send keeps already: ask them each time. Keep
// answers per thread (so they need no lock) only where the question costs
// many look-ups and a benchmark shows the keeping winning at least 5 %: a
// read of a thread-local of a library is a call into the dynamic loader
// (docs/runtime.md).
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <utility>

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

// Whether a check about one class holds (code that stands in for a class's
// own methods asks whether the class still answers with them). The answer
// concerns one class only, so it is kept once for the process, as the
// dispatch generation it was found at (plus one; 0 is none): a change of the
// runtime's dispatch asks again. Only a YES is kept.
class KeptClassCheck {
 public:
  template <class Check>
  bool operator()(Check check) {
    uint32_t now = __atomic_load_n(&_obrt_dispatchGeneration, __ATOMIC_ACQUIRE);
    return foundAt_.load(std::memory_order_relaxed) == now + 1 || askAgain(now, check);
  }

 private:
  // Out of line, so that the common case saves no registers for it.
  template <class Check>
  [[gnu::noinline]] bool askAgain(uint32_t now, Check& check) {
    bool holds = check();
    if (holds) foundAt_.store(now + 1, std::memory_order_relaxed);
    return holds;
  }

  std::atomic<uint32_t> foundAt_{0};
};

// Whether cls answers each selector with the implementation beside it.
inline bool answersWith(Class cls, std::initializer_list<std::pair<SEL, IMP>> methods) {
  for (const auto& [selector, implementation] : methods)
    if (class_lookupMethod(cls, selector) != implementation) return false;
  return true;
}

// Whether cls answers each selector with the implementation model finds for it.
inline bool answersLike(Class cls, Class model, std::initializer_list<SEL> selectors) {
  for (SEL selector : selectors)
    if (class_lookupMethod(cls, selector) != class_lookupMethod(model, selector)) return false;
  return true;
}

}  // namespace ks
