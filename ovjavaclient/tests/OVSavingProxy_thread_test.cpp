// Two desktop client sessions saving on two worker threads at once, each
// with its own distribution context, editing context and connection over
// one model: the class mapper, the class descriptions and the default
// notification center are what they share.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSObject.h"
#include "keelson/os/KSThread.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/model/OVModel.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "ovjavaclient/OVDistributionContext.h"
#include "ovjavaclient/tests/client_fixtures.h"
#include "ovjavaclient/tests/mapper_fixtures.h"

namespace {

using ks::sel;
using odbctest::Source;
using ovtest::call;
using ovtest::S;
using ovtest::text;

KSArray* args(std::vector<id> objects) {
  KSMutableArray* array = KSMutableArray::class_()->array();
  for (id object : objects) array->addObject(object);
  return array;
}

// One session of its own: it fetches its department, then renames it
// rounds times, a save per message; answers the number of clean saves.
int saveRounds(OVModel* model, int department, int rounds) {
  ks::AutoreleasePool pool;
  OVDatabase* database = OVDatabase::class_()->alloc()->initWithModel(model);
  OVDatabaseContext* store = OVDatabaseContext::class_()->alloc()->initWithDatabase(database);
  OVEditingContext* ec = OVEditingContext::class_()->alloc()->initWithParentObjectStore(store);
  OVDistributionContext* dc = OVDistributionContext::class_()->alloc()->initWithEditingContext(ec);
  int clean = 0;
  {
    ovtest::ClientSide client;
    auto send = [&](std::vector<ClientInvocation*> calls) {
      KSMutableArray* request = KSMutableArray::class_()->array();
      for (ClientInvocation* c : calls) request->addObject(c);
      return client.read(dc->responseToClientMessage(client.write(request)));
    };
    id keys[1] = {KSNumber::class_()->numberWithInt(department)};
    OVGlobalID* gid = OVKeyGlobalID::class_()->globalIDWithEntityName_keys_keyCount_zone(S("Department"), keys, 1, nullptr);
    KSArray* first = send({call(nil, "clientSideRequestPropertiesForGlobalID:", args({gid}))});
    ClientReturnValue* value = first && first->count() ? ks::as<ClientReturnValue>(first->objectAtIndex(0)) : nil;
    ClientCompleteProxy* sent = value ? ks::as<ClientCompleteProxy>(value->_result) : nil;
    for (int i = 0; sent && i < rounds; i++) {
      ks::AutoreleasePool round;
      ClientSavingProxy* proxy = ClientSavingProxy::class_()->alloc()->init()->autorelease();
      proxy->_gid = KSRetain(gid);
      proxy->_classDescription = KSRetain(sent->_classDescription);
      proxy->_properties = KSRetain(args({S(("Session " + std::to_string(department) + " round " + std::to_string(i)).c_str())}));
      KSArray* answers = send({call(nil, "clientSideRequestPushInserted:updated:deleted:", args({args({}), args({proxy}), args({})})),
                               call(nil, "clientSideRequestSave")});
      if (answers && answers->count() == 2 && !ks::as<ClientReturnValue>(answers->objectAtIndex(0))->_raise &&
          !ks::as<ClientReturnValue>(answers->objectAtIndex(1))->_raise)
        clean++;
    }
  }
  dc->release();
  ec->release();
  store->_forceDisconnect();
  store->release();
  database->release();
  return clean;
}

class TwoSessions : public ovtest::DistributionContextTest {};

TEST_P(TwoSessions, SaveOnTwoWorkerThreads) {
  _KSBecomeMultiThreaded();
  constexpr int kRounds = 8;
  // The model's lazily made parts are made before the threads start.
  EXPECT_EQ(saveRounds(model, 1, 1), 1);
  std::atomic<int> saved{0};
  std::vector<std::thread> workers;
  for (int department : {2, 3}) workers.emplace_back([&, department] { saved += saveRounds(model, department, kRounds); });
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(saved.load(), 2 * kRounds);
  for (int department : {2, 3}) {
    std::vector<odbctest::Row> rows = odbctest::query(
        GetParam(), "SELECT \"NAME\" FROM \"DEPARTMENT\" WHERE \"DEPT_ID\" = " + std::to_string(department));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].value_or("NULL"),
              "Session " + std::to_string(department) + " round " + std::to_string(kRounds - 1));
  }
}

INSTANTIATE_TEST_SUITE_P(ClientSavesThreads, TwoSessions, testing::Values(Source::SQLite, Source::PostgreSQL),
                         odbctest::sourceName);

}  // namespace
