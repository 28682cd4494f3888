// The counts tree nodes keep in their own field, once the process is
// multithreaded: retains and releases of one node from several threads come
// out exact, and when threads drop the last references together exactly
// one of them frees the node. Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/text/KSMutableString.h"
#include "lexorin/VLReferenceExpression.h"
#include "lexorin/VLStatement.h"
#include "lexorin_fixtures.h"

namespace {


// A node holding value, which its dealloc releases once: the value's count
// tells how often the node was freed.
VLExpression* nodeHolding(id value) { return VLLiteralExpression::class_()->alloc()->initWithLiteral(value); }

id heldValue() { return KSMutableString::class_()->alloc()->initWithUTF8String("held"); }

TEST(TreeCountThreads, RetainsAndReleasesOfOneNodeComeOutExact) {
  ks::AutoreleasePool pool;
  id value = heldValue();
  VLExpression* node = nodeHolding(value);
  onThreads(kThreads, [node](int) {
    ks::AutoreleasePool threadPool;
    for (int i = 0; i < 3000; i++) {
      VLExpression* held = node->retain();
      if (i % 5 == 0)
        held->autorelease();
      else
        held->release();
    }
  });
  EXPECT_EQ(ks::rootFace(node)->retainCount(), 1u);
  uint32_t before = ks::rootFace(value)->retainCount();
  node->release();
  EXPECT_EQ(ks::rootFace(value)->retainCount(), before - 1) << "the node was freed once";
  KSRelease(value);
}

// Each thread holds one of the node's references and all let go at once,
// many times over: a decrement that lost a race would leave the node alive,
// or free it twice.
TEST(TreeCountThreads, TheLastOfConcurrentReleasesFreesTheNodeOnce) {
  ks::AutoreleasePool pool;
  id value = heldValue();
  uint32_t alone = ks::rootFace(value)->retainCount();
  for (int round = 0; round < 200; round++) {
    VLExpression* node = nodeHolding(value);
    for (int i = 1; i < kThreads; i++) node->retain();
    ASSERT_EQ(ks::rootFace(node)->retainCount(), uint32_t(kThreads));
    std::atomic<int> ready{0};
    onThreads(kThreads, [node, &ready](int) {
      ready++;
      while (ready.load() < kThreads) sched_yield();
      node->release();
    });
    ASSERT_EQ(ks::rootFace(value)->retainCount(), alone) << "round " << round;
  }
  KSRelease(value);
}

}  // namespace
