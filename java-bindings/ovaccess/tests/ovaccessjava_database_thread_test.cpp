// Two Java threads fetching at once from a real database through the ODBC
// adaptor, each through an editing context of its own over one coordinator
// that holds the test's database context: every fetch sends its select and
// each editing context ends up with its own objects for every row.
#include <gtest/gtest.h>
#include <jni.h>

#include "keelson/collections/KSArray.h"
#include "keelson/os/KSHeldLock.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccessjava_database_fixtures.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVGlobalLocks.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "ovcontrol/OVObjectStoreCoordinator.h"

namespace {

using odbctest::Source;

using Fetching = ovajdb::DatabaseJavaTest;

TEST_P(Fetching, TwoJavaThreadsFetchThroughTwoEditingContextsOfOneCoordinator) {
  // The bridge's start made the process multithreaded, so the fetches take
  // the global object-store lock.
  ASSERT_NE(_OVGlobalObjectStoreLock, nullptr);
  auto* coordinator = KSAutorelease(OVObjectStoreCoordinator::class_()->alloc()->init());
  coordinator->addCooperatingObjectStore(dbc);
  OVEditingContext* contexts[2];
  for (OVEditingContext*& context : contexts)
    context = KSAutorelease(OVEditingContext::class_()->alloc()->initWithParentObjectStore(coordinator));
  constexpr jint kRounds = 5;
  expectPasses(call("runThreads",
                    "(Lbrisen/amberlin/ovcontrol/OVEditingContext;Lbrisen/amberlin/ovcontrol/OVEditingContext;I)"
                    "Ljava/lang/String;",
                    {object(contexts[0]), object(contexts[1]), number(kRounds)}));
  // What the threads wrote under the global object-store lock is read
  // under it: Java's join orders the threads in a way the sanitizer cannot
  // see.
  ks::HeldLock held(_OVGlobalObjectStoreLock);
  // The calling thread's round, then each thread's.
  EXPECT_EQ(selects("Department"), uint32_t(2 * kRounds + 1));
  EXPECT_EQ(selects("Employee"), uint32_t(2 * kRounds + 1));
  for (long long key = 1; key <= 10; key++) {
    id mine = contexts[0]->objectForGlobalID(gid("Department", key));
    id theirs = contexts[1]->objectForGlobalID(gid("Department", key));
    EXPECT_NE(mine, nil) << key;
    EXPECT_NE(theirs, nil) << key;
    EXPECT_NE(mine, theirs) << key;
  }
  held.unlock();
  coordinator->removeCooperatingObjectStore(dbc);
}

INSTANTIATE_TEST_SUITE_P(DatabaseThreads, Fetching, testing::Values(Source::SQLite, Source::PostgreSQL),
                         odbctest::sourceName);

}  // namespace
