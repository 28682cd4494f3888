// The class-wide debug default of adaptor contexts is the one piece of
// their state that threads share: contexts made on several threads while
// another thread changes the default.
#include <gtest/gtest.h>

#include "keelson/objects/KSAutoreleasePool.h"
#include "ovcontrol/tests/run_threads.h"
#include "test_adaptor.h"

namespace adaptor_context_thread_test {

namespace {

TEST(AdaptorContextThreads, DebugDefaultChangedWhileContextsAreMade) {
  ks::AutoreleasePool pool;
  runOnThreads(4, [](int i) {
    for (int round = 0; round < 100; round++) {
      ks::AutoreleasePool inner;
      if (i == 0) {
        // Ends on NO, the value a process starts with, for the tests after this one.
        OVAdaptorContext::class_()->setDebugEnabledDefault(round % 2 ? NO : YES);
      } else {
        testadaptor::TestStack stack;
        // The channel takes the context's setting, whichever it was.
        EXPECT_EQ(stack.channel->isDebugEnabled(), stack.context->isDebugEnabled());
      }
    }
  });
  testadaptor::TestStack after;
  EXPECT_FALSE(after.context->isDebugEnabled());
}

}  // namespace

}  // namespace adaptor_context_thread_test
