// Fetches from two threads through one database context: each fetch holds
// the global object-store lock from its select to its last row, so the
// threads take turns on the one channel and every row lands once.
#include <gtest/gtest.h>

#include <string>

#include "fetch_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVGlobalLocks.h"
#include "ovcontrol/OVObjectStoreCoordinator.h"
#include "ovcontrol/tests/run_threads.h"

namespace database_fetch_thread_test {

namespace {

using DatabaseFetchThreads = fetchtest::FetchTest;

TEST_F(DatabaseFetchThreads, TwoThreadsFetchThroughOneContext) {
  runOnThreads(1, [](int) {});  // the switch makes the global object-store lock
  ASSERT_NE(_OVGlobalObjectStoreLock, nullptr);
  constexpr int kFetchesEach = 20;
  for (int key = 1; key <= 2 * kFetchesEach; key++) {
    std::string row = "{id = " + std::to_string(key) + "; name = n; countryCode = NULL; slotRoom = NULL; slotHour = NULL;}";
    serve({row.c_str()});
  }
  OVEditingContext* contexts[2];
  for (OVEditingContext*& context : contexts)
    context = OVEditingContext::class_()->alloc()->initWithParentObjectStore(coordinator);
  uint32_t fetched[2] = {0, 0};
  runOnThreads(2, [&](int i) {
    for (int n = 0; n < kFetchesEach; n++)
      fetched[i] += dbc->objectsWithFetchSpecification_editingContext(ks::toId(fetchOf("Item")), contexts[i])->count();
  });
  EXPECT_EQ(fetched[0], uint32_t(kFetchesEach));
  EXPECT_EQ(fetched[1], uint32_t(kFetchesEach));
  EXPECT_EQ(statements().size(), size_t(2 * kFetchesEach));
  for (int key = 1; key <= 2 * kFetchesEach; key++) {
    OVGlobalID* gid = gidOf("Item", key);
    EXPECT_NE(dbc->database()->snapshotForGlobalID(gid), nil) << key;
    EXPECT_NE((contexts[0]->objectForGlobalID(gid) != nil), (contexts[1]->objectForGlobalID(gid) != nil)) << key;
  }
  for (OVEditingContext* context : contexts) context->release();
}

}  // namespace

}  // namespace database_fetch_thread_test
