// The resource manager's data cache: which files a record without data
// may serve, the bound on its records (least recently used out first) and
// the age limit of temporary records, read from a clock the test sets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLApplicationGlobals.h"
#include "velora/server/VLDataCacheOrder.h"
#include "velora/server/VLResourceManager.h"
#include "velora/server/VLResourceRequestHandler.h"
#include "velora/server/VLResponse.h"
#include "velora/server/VLURLValuedElementData.h"
#include "velora/server/tests/process_test_support.h"
#include "velora/server/tests/resources_test_support.h"
#include "velora/server/tests/response_body_support.h"
#include "velora/server/tests/velora_test_support.h"

namespace {

using vltest::S;
using vltest::text;

std::atomic<double> testNow{0};
double testClock() { return testNow.load(); }

using vltest::body;

class VLDataCacheTest : public ::testing::Test {
 protected:
  vltest::ResourceWorld world;
  VLResourceManager* rm = world.manager();
  KSData* bytes = KSData::class_()->dataWithBytes_length("abc", 3);

  void SetUp() override {
    world.addFixtureFrameworks();
    rm->flushDataCache();
  }
  void TearDown() override {
    velora::setDataCacheClock(nullptr);
    rm->flushDataCache();
  }
  VLResponse* fetch(KSString* key) {
    auto* handler =
        ks::as<VLResourceRequestHandler>(ks::as<VLApplication>(VLApp)->requestHandlerForKey(S("wr")));
    return handler->handleRequest(
        vltest::resourceRequest("/Velora/Shop.vla/wr?vldata=" + text(key->_asCGIEncodedString()), false));
  }
  bool cached(const std::string& key) { return rm->_cachedDataForKey(S(key.c_str())) != nil; }
};

TEST_F(VLDataCacheTest, ARecordWithoutDataServesOnlyAFileOfADirectoryTheManagerSearches) {
  world.fixtures.write("secret.txt", "secret");
  world.fixtures.write("Shop.vla/WebServerResources/Notes/plain.txt", "plain");
  ASSERT_EQ(symlink((world.fixtures.root + "/secret.txt").c_str(),
                    (world.fixtures.root + "/Shop.vla/WebServerResources/leak.txt").c_str()),
            0);
  struct Case {
    const char* relative;
    const char* body;
  } cases[] = {
      {"Shop.vla/WebServerResources/Notes/plain.txt", "plain"},
      {"Tools.framework/WebServerResources/banner.gif", nullptr},  // the fixture's own bytes
      {"secret.txt", ""},
      {"Shop.vla/../secret.txt", ""},
      {"Shop.vla/WebServerResources/leak.txt", ""},  // a link inside leading out
      {"Shop.vla/WebServerResources/missing.txt", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.relative);
    KSString* key = world.fixtures.path(c.relative);
    rm->setData_forKey_mimeType_session(nil, key, S("text/plain"), nil);
    VLResponse* response = fetch(key);
    std::string expected = c.body ? c.body : vltest::fileText(world.fixtures.root + "/" + c.relative);
    EXPECT_FALSE(expected.empty() && !c.body);
    EXPECT_EQ(body(response), expected);
    EXPECT_EQ(text(response->headerForKey(S("content-length"))), std::to_string(expected.size()));
  }
  // A relative key is no path under those directories either.
  rm->setData_forKey_mimeType_session(nil, S("Shop.vla/WebServerResources/Notes/plain.txt"), S("text/plain"), nil);
  EXPECT_EQ(body(fetch(S("Shop.vla/WebServerResources/Notes/plain.txt"))), "");
}

TEST_F(VLDataCacheTest, TheCacheKeepsItsBoundLettingTheLeastRecentlyUsedRecordGo) {
  const uint32_t bound = velora::kDataCacheCapacity;
  for (uint32_t i = 0; i < bound; i++)
    rm->setData_forKey_mimeType_session(bytes, S(("k" + std::to_string(i)).c_str()), S("text/plain"), nil);
  EXPECT_EQ(rm->_urlValuedElementsData->count(), bound);
  // Served just now, k0 is the most recent; k1 is the least.
  EXPECT_TRUE(cached("k0"));
  rm->setData_forKey_mimeType_session(bytes, S("new"), S("text/plain"), nil);
  EXPECT_EQ(rm->_urlValuedElementsData->count(), bound);
  EXPECT_TRUE(cached("k0"));
  EXPECT_FALSE(cached("k1"));
  EXPECT_TRUE(cached("k2"));
  EXPECT_TRUE(cached("new"));
  // Storing a key again makes it recent, and counts once.
  rm->setData_forKey_mimeType_session(bytes, S("k2"), S("text/plain"), nil);
  rm->setData_forKey_mimeType_session(bytes, S("newer"), S("text/plain"), nil);
  EXPECT_EQ(rm->_urlValuedElementsData->count(), bound);
  EXPECT_TRUE(cached("k2"));
  EXPECT_FALSE(cached("k3"));
  // A record removed or flushed leaves the order too: after a flush the
  // whole bound fits again.
  rm->flushDataCache();
  for (uint32_t i = 0; i < bound; i++)
    rm->setData_forKey_mimeType_session(bytes, S(("f" + std::to_string(i)).c_str()), S("text/plain"), nil);
  EXPECT_EQ(rm->_urlValuedElementsData->count(), bound);
  EXPECT_TRUE(cached("f0"));
}

TEST_F(VLDataCacheTest, ATemporaryRecordNotFetchedWithinTheAgeLimitGoes) {
  velora::setDataCacheClock(testClock);
  testNow = 1000;
  rm->setData_forKey_mimeType_session(bytes, nil, S("text/plain"), nil);
  KSString* early = ks::as<KSString>(rm->_urlValuedElementsData->allKeys()->objectAtIndex(0));
  rm->setData_forKey_mimeType_session(bytes, S("kept"), S("text/plain"), nil);
  testNow = 1000 + velora::kTemporaryDataMaxAge / 2;
  rm->setData_forKey_mimeType_session(bytes, nil, S("text/plain"), nil);
  KSString* later = nil;
  KSArray* keys = rm->_urlValuedElementsData->allKeys();
  for (uint32_t i = 0; i < keys->count(); i++)
    if (KSString* key = ks::as<KSString>(keys->objectAtIndex(i)); !key->isEqualToString(early) &&
                                                                  !key->isEqualToString(S("kept")))
      later = key;
  ASSERT_NE(later, nil);
  struct Step {
    double at;
    bool early, later;
  } steps[] = {
      {1000 + velora::kTemporaryDataMaxAge, true, true},  // exactly the limit: still there
      {1000 + velora::kTemporaryDataMaxAge + 1, false, true},
      {1000 + 1.5 * velora::kTemporaryDataMaxAge + 1, false, false},
      {1000 + 100 * velora::kTemporaryDataMaxAge, false, false},  // a keyed record never ages
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.at);
    testNow = s.at;
    EXPECT_EQ(rm->_cachedDataForKey(early) != nil, s.early);
    EXPECT_EQ(rm->_cachedDataForKey(later) != nil, s.later);
    EXPECT_TRUE(cached("kept"));
  }
  // One fetched in time is served once, as ever.
  rm->setData_forKey_mimeType_session(bytes, nil, S("text/plain"), nil);
  KSString* fresh = nil;
  keys = rm->_urlValuedElementsData->allKeys();
  for (uint32_t i = 0; i < keys->count(); i++)
    if (!ks::as<KSString>(keys->objectAtIndex(i))->isEqualToString(S("kept"))) fresh = ks::as<KSString>(keys->objectAtIndex(i));
  ASSERT_NE(fresh, nil);
  testNow = testNow.load() + velora::kTemporaryDataMaxAge - 1;
  EXPECT_EQ(body(fetch(fresh)), "abc");
  EXPECT_EQ(body(fetch(fresh)), "");
}

// Temporary records let go for the bound, or served once and removed,
// take their place in the age order with them: with the clock standing
// still, it never tracks more temporaries than the cache holds.
TEST_F(VLDataCacheTest, TemporariesLetGoLeaveTheAgeOrder) {
  velora::setDataCacheClock(testClock);
  testNow = 1000;
  for (uint32_t i = 0; i < 3 * velora::kDataCacheCapacity; i++)
    rm->setData_forKey_mimeType_session(bytes, nil, S("text/plain"), nil);
  rm->lock();
  EXPECT_EQ(rm->_urlValuedElementsData->count(), velora::kDataCacheCapacity);
  EXPECT_EQ(rm->_dataCacheOrder->temporaryCount(), velora::kDataCacheCapacity);
  rm->unlock();
  KSArray* keys = rm->_urlValuedElementsData->allKeys();
  for (uint32_t i = 0; i < keys->count(); i++) EXPECT_EQ(body(fetch(ks::as<KSString>(keys->objectAtIndex(i)))), "abc");
  rm->lock();
  EXPECT_EQ(rm->_urlValuedElementsData->count(), 0u);
  EXPECT_EQ(rm->_dataCacheOrder->temporaryCount(), 0u);
  rm->unlock();
}

// Worker threads store, serve and remove records at once while the clock
// runs past the age limit: the cache keeps its bound, and its order holds
// exactly the records the dictionary holds.
TEST(VLDataCacheThreadTest, ConcurrentStoresKeepTheBoundAndTheOrderAgrees) {
  vltest::ResourceWorld world;
  VLResourceManager* rm = world.manager();
  ASSERT_TRUE(ks::as<VLApplication>(VLApp)->adaptorsDispatchRequestsConcurrently());
  rm->flushDataCache();
  testNow = 0;
  velora::setDataCacheClock(testClock);
  vltest::onThreads(4, [&](int t) {
    ks::AutoreleasePool pool;
    KSData* bytes = KSData::class_()->dataWithBytes_length("x", 1);
    for (int i = 0; i < 300; i++) {
      ks::AutoreleasePool inner;
      KSString* key = i % 3 ? ks::format("t%d-%d", t, i) : nil;  // a third temporary
      rm->setData_forKey_mimeType_session(bytes, key, S("text/plain"), nil);
      if (key) rm->_cachedDataForKey(key);
      if (i % 7 == 0) rm->_removeDataForKey(ks::format("t%d-%d", t, i - 1));
      if (t == 0 && i % 50 == 0) testNow = testNow.load() + velora::kTemporaryDataMaxAge;
    }
  });
  rm->lock();
  uint32_t held = rm->_urlValuedElementsData->count();
  size_t ordered = rm->_dataCacheOrder->size();
  rm->unlock();
  EXPECT_LE(held, velora::kDataCacheCapacity);
  EXPECT_EQ(ordered, held);
  velora::setDataCacheClock(nullptr);
  rm->flushDataCache();
}

}  // namespace
