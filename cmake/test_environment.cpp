// Every test program's environment, set before main: the build tree as the
// installation root, and the build tree's own registry, so that tests keep
// the user defaults they make out of the registry of the user who runs
// them. A variable the caller already set stands. CTest cannot hand a test
// more than one variable through the discovered tests' properties, and a
// program run directly gets the same environment.
#include <stdlib.h>

namespace {

[[maybe_unused]] const bool environmentSet = [] {
  setenv("TARVO_ROOT", TARVO_TEST_BUILD_DIR, 0);
  setenv("TARVO_BUILD_DIR", TARVO_TEST_BUILD_DIR, 0);
  setenv("TARVO_REGISTRY_DIR", TARVO_TEST_BUILD_DIR "/TestRegistry", 0);
  return true;
}();

}  // namespace
