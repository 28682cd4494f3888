// What every binding library's registration entry does the same way: it
// registers its Java method names for selectors from a table, and runs in
// an autorelease pool of its own that goes on every path.
//
//   extern "C" JNIEXPORT void OVAccessJavaInitialization(void) {
//     static trestle::BindingEntry entry;
//     entry.run(registerEverything);   // registerEverything(bool first)
//   }
#pragma once

#include <atomic>
#include <cstddef>

#include "runtime/obrt.h"
#include "trestle/TrestleSelectorRegistry.h"

namespace trestle {

// Registers each row's Java name for its selector; a row with a Java
// signature is one of several overloads that share the name. Rows are any
// struct with javaName, javaSignature and selector.
template <class Row, size_t N>
void registerSelectorRows(const Row (&rows)[N]) {
  for (const Row& row : rows) {
    SEL selector = sel_registerName(row.selector);
    if (row.javaSignature)
      KSSetOverloadedJavaMethodForObrtSelector(row.javaName, row.javaSignature, selector);
    else
      KSSetJavaMethodForObrtSelector(row.javaName, selector);
  }
}

// Runs work(context) in an autorelease pool of its own. An exception the
// work raises ends it and goes on to the caller (the library loader), but
// the pool is released first: a level left pushed on the loading thread
// would take every later autorelease of that thread into a pool nobody
// releases. The exception outlives the pool.
void runInOwnPool(void (*work)(void* context), void* context);

template <class Work>
void runInOwnPool(Work&& work) {
  auto call = [&] { work(); };
  runInOwnPool([](void* context) { (*static_cast<decltype(call)*>(context))(); }, &call);
}

// Where an entry that may be called again is. Binding the natives
// initializes each Java class, whose static initializer asks for the
// library again while the first call runs: that call answers at once. A
// later call runs the work again with first false.
class BindingEntry {
 public:
  template <class Work>
  void run(Work&& work) {
    int expected = kNotRun;
    bool first = state_.compare_exchange_strong(expected, kRunning);
    if (!first && expected == kRunning) return;
    struct Done {
      std::atomic<int>& state;
      bool first;
      ~Done() {
        if (first) state = kDone;
      }
    } done{state_, first};
    runInOwnPool([&] { work(first); });
  }

 private:
  enum : int { kNotRun, kRunning, kDone };
  std::atomic<int> state_{kNotRun};
};

}  // namespace trestle
