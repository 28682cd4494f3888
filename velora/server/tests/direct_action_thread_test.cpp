// Direct actions on four threads at once, in the process: the handler, the
// actions it makes and the application's statistics store shared by all.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSConstantString.h"
#include "velora/server/VLDirectAction.h"
#include "velora/server/VLDirectActionRequestHandler.h"
#include "velora/server/VLResponse.h"
#include "velora/server/VLStatisticsStore.h"
#include "velora/server/tests/session_test_support.h"
#include "velora/server/tests/velora_test_support.h"

struct VLThreadTestAction : VLDirectAction {
  KS_CLASS_FACE(VLThreadTestAction)
};

namespace {

std::atomic<int> performed{0};

id countAction(VLThreadTestAction*, SEL) {
  performed++;
  VLResponse* response = KSAutorelease(VLResponse::class_()->alloc()->init());
  response->appendContentString(ks::str<"counted">());
  return response;
}

double number(KSDictionary* d, const char* key) {
  return ks::send<double>(d->objectForKey(vltest::S(key)), ks::sel<"doubleValue">());
}

TEST(VLDirectActionThreads, FourWorkersShareTheHandlerAndTheStore) {
  vltest::SessionWorld world;
  VLApplication* app = world.app();
  VLStatisticsStore* store = app->statisticsStore();
  ASSERT_NE(store, nil);
  VLDirectActionRequestHandler* handler = VLDirectActionRequestHandler::class_()->handler();
  constexpr int kEach = 40;
  std::atomic<int> answered{0};
  performed = 0;
  vltest::onThreads(4, [&](int) {
    for (int i = 0; i < kEach; i++) {
      ks::AutoreleasePool pool;
      VLRequest* request = vltest::request("/cgi-bin/Velora.exe/Shop.vla/wa/VLThreadTestAction/count");
      VLResponse* response = handler->handleRequest(request);
      KSData* content = response->content();
      if (std::string(static_cast<const char*>(content->bytes()), content->length()) == "counted") answered++;
    }
  });
  EXPECT_EQ(answered.load(), 4 * kEach);
  EXPECT_EQ(performed.load(), 4 * kEach);
  KSDictionary* statistics = store->statistics();
  auto* transactions = ks::as<KSDictionary>(statistics->objectForKey(vltest::S("Transactions")));
  EXPECT_EQ(number(transactions, "Direct Action Transactions"), 4 * kEach);
  auto* count = ks::as<KSDictionary>(
      ks::as<KSDictionary>(statistics->objectForKey(vltest::S("DirectActions")))->objectForKey(vltest::S("count")));
  ASSERT_NE(count, nil);
  EXPECT_EQ(number(count, "Served"), 4 * kEach);
  EXPECT_GE(number(transactions, "Direct Action Avg. Transaction Time"), 0);
}

}  // namespace

KS_CLASS_DEFINITION(VLThreadTestAction, VLDirectAction);
KS_REGISTER_CLASS(VLThreadTestAction, {ks::method<countAction>("countAction")}, {}, {});
