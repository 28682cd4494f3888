// Qualifiers shared between threads: the operator arrays and the cached
// null object are made once however many threads ask first, and one
// qualifier tree evaluates (like patterns included) on all of them at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "made_strings.h"
#include "qualifier_fixtures.h"
#include "run_threads.h"

namespace qualifier_threads_test {

namespace {

TEST(QualifierThreads, SharedTablesAndTreesUnderConcurrentUse) {
  ks::AutoreleasePool pool;
  KSMutableArray* people = KSMutableArray::class_()->array();
  for (int i = 0; i < 200; i++) {
    people->addObject(record({{"name", stringOf(i % 2 ? "Smith" : "Jones")}, {"salary", num(i * 10)}}));
  }
  OVQualifier* q = andOf({kv("salary", ">", num(1000)), kv("name", "like", stringOf("S*h")),
                          notOf(kv("salary", "<", nil))});
  KSArray* arrays[8][2] = {};
  std::atomic<int> ready{0};
  std::atomic<uint32_t> kept[8];
  runOnThreads(8, [&](int i) {
    ready++;
    while (ready.load() < 8) std::this_thread::yield();
    arrays[i][0] = OVQualifier::class_()->allQualifierOperators();
    arrays[i][1] = OVQualifier::class_()->relationalQualifierOperators();
    kept[i] = people->filteredArrayUsingQualifier(q)->count();
  });
  for (int i = 0; i < 8; i++) {
    EXPECT_EQ(arrays[i][0], arrays[0][0]);
    EXPECT_EQ(arrays[i][1], arrays[0][1]);
    EXPECT_EQ(kept[i].load(), 50u);  // odd i from 101 to 199
  }
  EXPECT_EQ(arrays[0][0]->count(), 8u);
}

}  // namespace

}  // namespace qualifier_threads_test
