// Threads racing to a relationship's caches while the database layer would
// fetch: the inverse and the hidden inverse are made once, the count that
// shares the flag word loses no retain, and every thread sees one answer.
#include <gtest/gtest.h>

#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovcontrol/tests/run_threads.h"
#include "relationship_fixtures.h"

namespace relationship_thread_test {

using namespace reltest;

TEST(OVRelationshipThreads, RacingThreadsMakeOneHiddenInverse) {
  for (int round = 0; round < 10; ++round) {
    ks::AutoreleasePool pool;
    OVModel* model = modelFrom(twoEntities(false));
    constexpr int kThreads = 4;
    std::vector<OVRelationship*> inverses(kThreads);
    runOnThreads(kThreads, [&](int i) {
      // Each thread also builds the entities it reaches, racing on those too.
      OVRelationship* a = relationship(model, "X", "A");
      for (int n = 0; n < 200; ++n) a->retain();
      inverses[i] = a->anyInverseRelationship();
      for (int n = 0; n < 200; ++n) a->release();
    });
    for (int i = 1; i < kThreads; ++i) EXPECT_EQ(inverses[i], inverses[0]);
    ASSERT_NE(inverses[0], nil);
    EXPECT_EQ(entity(model, "Y")->_hiddenRelationships_()->count(), 1u);
    EXPECT_EQ(relationship(model, "X", "A")->retainCount(), 1u);  // the entity's list alone
  }
}

TEST(OVRelationshipThreads, RacingThreadsFindOneInverse) {
  for (int round = 0; round < 10; ++round) {
    ks::AutoreleasePool pool;
    OVModel* model = modelFrom(twoEntities(true));
    constexpr int kThreads = 4;
    std::vector<OVRelationship*> inverses(kThreads);
    runOnThreads(kThreads, [&](int i) {
      OVRelationship* a = relationship(model, "X", "A");
      // Flag changes and inverse look-ups on the same word and caches.
      a->setOwnsDestination(i % 2 ? YES : NO);
      inverses[i] = a->inverseRelationship();
    });
    for (int i = 0; i < kThreads; ++i) EXPECT_EQ(inverses[i], relationship(model, "Y", "B"));
    EXPECT_EQ(entity(model, "Y")->_hiddenRelationships_()->count(), 0u);
  }
}

}  // namespace relationship_thread_test
