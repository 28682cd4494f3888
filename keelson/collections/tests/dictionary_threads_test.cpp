// One dictionary retained and released by several threads at once, as the
// worker threads of a server share the rows of a page: the counts change
// without a lock, so each change must still be counted once and the last
// release, whichever thread makes it, must free the dictionary once.
#include <gtest/gtest.h>

#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/text/KSConstantString.h"

namespace {

constexpr int kThreads = 4;
constexpr int kHeld = 500;     // references each thread keeps after the first phase
constexpr int kRounds = 3000;  // retain-release pairs each thread makes around them

TEST(DictionaryThreads, SharedCountsAddUpAndTheLastReleaseFreesOnce) {
  ks::AutoreleasePool pool;
  // The value's count shows the dictionary's release of it: one when the
  // dictionary is freed, two if it were freed twice.
  KSMutableArray* value = KSMutableArray::class_()->alloc()->init();
  struct Case {
    const char* name;
    KSDictionary* dictionary;
  } cases[] = {
      {"immutable", KSDictionary::class_()->alloc()->initWithObjectsAndKeys(value, ks::str<"row">(), nil)},
      {"mutable", KSMutableDictionary::class_()->alloc()->initWithObjectsAndKeys(value, ks::str<"row">(), nil)},
  };
  ASSERT_EQ(value->retainCount(), 3u);
  uint32_t held = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KSDictionary* d = c.dictionary;
    onThreads(kThreads, [d](int) {
      for (int i = 0; i < kRounds; i++) {
        d->retain();
        if (i % (kRounds / kHeld)) d->release();
      }
    });
    ASSERT_EQ(d->retainCount(), 1u + kThreads * kHeld);
    // Every thread gives up its references while the first one goes too.
    onThreads(
        kThreads,
        [d](int) {
          for (int i = 0; i < kRounds; i++) {
            d->retain();
            d->release();
            if (i % (kRounds / kHeld) == kRounds / kHeld - 1) d->release();
          }
        },
        [d] { d->release(); });
    held--;
    EXPECT_EQ(value->retainCount(), held) << "the dictionary was freed once, releasing its value once";
  }
  value->release();
}

}  // namespace
