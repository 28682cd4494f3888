// What every fuzz target shares: a check that ends the run when an
// invariant of the code under test does not hold, so that the fuzzer keeps
// the input that broke it.
#pragma once

#include <cstdlib>

namespace fuzzing {

inline void check(bool condition) {
  if (!condition) abort();
}

}  // namespace fuzzing
