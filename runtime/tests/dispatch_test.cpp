#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "runtime/Object.h"
#include "runtime/obrt_cache_probe.h"
#include "test_fixtures.h"

struct SpreadHost : Object {
  KS_CLASS_FACE(SpreadHost)
};
KS_CLASS_DEFINITION(SpreadHost, Object);
KS_REGISTER_CLASS(SpreadHost, {});

namespace {
int first(id, SEL) { return 1; }
int second(id, SEL) { return 2; }

// A selector made after first whose address differs from first's in no
// bit below 16 * buckets but (while buckets is under 64) in the next one.
SEL selectorSharingFirstBuckets(SEL first, uint32_t buckets, const char* prefix) {
  uintptr_t same = (buckets - 1) * 16, next = (2 * buckets - 1) * 16;
  for (int i = 0; i < 4096; i++) {
    char name[64];
    snprintf(name, sizeof name, "%s%d", prefix, i);
    SEL s = sel_registerName(name);
    uintptr_t d = reinterpret_cast<uintptr_t>(s) ^ reinterpret_cast<uintptr_t>(first);
    if ((d & same) == 0 && (buckets >= 64 || (d & next) != 0)) return s;
  }
  return nullptr;
}
}  // namespace

TEST(Dispatch, InstanceAndClassSide) {
  TestRoot* root = TestRoot::class_()->make();
  auto* child = static_cast<TestChild*>(TestChild::class_()->make());
  ASSERT_NE(root, nullptr);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(root->isa, TestRoot::class_());
  EXPECT_EQ(child->isa, TestChild::class_());
  EXPECT_EQ(root->answer(), 1);
  EXPECT_EQ(child->answer(), 3);  // override plus super
  EXPECT_EQ(TestRoot::class_()->classAnswer(), 10);
  EXPECT_EQ(TestChild::class_()->classAnswer(), 30);
  root->value = 4;
  EXPECT_DOUBLE_EQ(root->scaled(1.5), 6.0);
  free(root);
  free(child);
}

TEST(Dispatch, ASuperSendFromARootClassIsRefused) {
  static std::string reason;
  obrt_refusal_hook saved = _obrt_refusalHook;
  _obrt_refusalHook = [](const char* text) { reason = text; };
  TestRoot* root = TestRoot::class_()->make();
  int answer = ks::sendSuper<int>(&TestRoot::_obrt_class, root, ks::sel<"answer">());
  _obrt_refusalHook = saved;
  EXPECT_EQ(answer, 0);  // the hook returned: the send answers zero
  EXPECT_EQ(reason, "super send of answer from TestRoot, which has no superclass: pass the class whose method "
                    "makes the send");
  free(root);
}

TEST(Dispatch, NilReceiverAnswersZero) {
  TestRoot* none = nullptr;
  EXPECT_EQ(none->answer(), 0);
  EXPECT_EQ(none->scaled(2.0), 0.0);
}

TEST(Dispatch, InitializeRunsOncePerClassSuperclassFirst) {
  TestChild::class_()->classAnswer();
  TestRoot::class_()->classAnswer();
  EXPECT_EQ(testRootInitializeCount, 1);
  EXPECT_EQ(testChildInitializeCount, 1);
  EXPECT_TRUE(TestRoot::class_()->info & CLS_INITIALIZED);
}

// Two selectors sent to a class whose first buckets coincide in its
// 8-bucket cache: the second must still be found in its own first bucket
// (where a send finds it without a second probe) as long as the cache need
// not grow past 64 buckets to give it one; past that it waits in a later
// bucket and the cache stays at 64.
TEST(Dispatch, SelectorsSentToAClassStartInBucketsOfTheirOwn) {
  struct Case {
    const char* prefix;
    uint32_t sharedUpTo;  // buckets in the largest cache where both start alike
    bool ownBucket;
  };
  const Case cases[] = {
      {"spreadSixteen", 8, true}, {"spreadSixtyFour", 32, true}, {"spreadBeyond", 64, false}};
  SpreadHost* host = ks::as<SpreadHost>(class_createInstanceFromZone(SpreadHost::class_(), 0, nullptr));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    SEL a = sel_registerName((std::string(c.prefix) + "First").c_str());
    SEL b = selectorSharingFirstBuckets(a, c.sharedUpTo, c.prefix);
    ASSERT_NE(b, nullptr);
    class_addMethods(SpreadHost::class_(),
                     ks::makeMethodList({ks::method<first>(sel_getName(a)), ks::method<second>(sel_getName(b))}));
    EXPECT_EQ(ks::send<int>(host, a), 1);
    EXPECT_EQ(ks::send<int>(host, b), 2);
    obrt_cache* cache = SpreadHost::class_()->cache;
    EXPECT_EQ(cache->buckets[obrt_cacheFirstBucket(cache, a)].sel, a);
    EXPECT_EQ(cache->buckets[obrt_cacheFirstBucket(cache, b)].sel == b, c.ownBucket);
    EXPECT_LE(obrt_cacheBucketMask(cache) + 1, 64u);
  }
  free(host);
}
