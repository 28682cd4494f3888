// Two desktop client sessions saving on two worker threads at once, each
// with its own distribution context, editing context and connection over
// one model: the class mapper, the class descriptions and the default
// notification center are what they share, and each thread posts change
// notices to the other session's context while that one answers.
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
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/KSThread.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/model/OVModel.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "ovcontrol/OVObjectStore.h"
#include "ovjavaclient/OVDistributionContext.h"
#include "ovjavaclient/tests/client_fixtures.h"
#include "ovjavaclient/tests/mapper_fixtures.h"

namespace {

using ks::sel;
using odbctest::Source;
using ovtest::call;
using ovtest::S;
using ovtest::text;

using ovtest::args;

OVGlobalID* departmentGID(int key) {
  id keys[1] = {KSNumber::class_()->numberWithInt(key)};
  return OVKeyGlobalID::class_()->globalIDWithEntityName_keys_keyCount_zone(S("Department"), keys, 1, nullptr);
}

// One session of its own: its connection, editing context, distribution
// context and client.
struct Session {
  explicit Session(OVModel* model) {
    database = OVDatabase::class_()->alloc()->initWithModel(model);
    store = OVDatabaseContext::class_()->alloc()->initWithDatabase(database);
    ec = OVEditingContext::class_()->alloc()->initWithParentObjectStore(store);
    dc = OVDistributionContext::class_()->alloc()->initWithEditingContext(ec);
  }
  ~Session() {
    delete client;
    dc->release();
    ec->release();
    store->_forceDisconnect();
    store->release();
    database->release();
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  KSArray* send(std::vector<ClientInvocation*> calls) {
    KSMutableArray* request = KSMutableArray::class_()->array();
    for (ClientInvocation* c : calls) request->addObject(c);
    return client->read(dc->responseToClientMessage(client->write(request)));
  }
  ClientCompleteProxy* fetch(int department) {
    KSArray* answers = send({call(nil, "clientSideRequestPropertiesForGlobalID:", args({departmentGID(department)}))});
    ClientReturnValue* value = answers && answers->count() ? ks::as<ClientReturnValue>(answers->objectAtIndex(0)) : nil;
    return value ? ks::as<ClientCompleteProxy>(value->_result) : nil;
  }
  // Renames the department rounds times, a save per message, telling the
  // other session's context after each that department 9 changed (as a
  // save elsewhere would, from this thread); answers the clean saves.
  int saveRounds(int department, int rounds, Session* other) {
    ks::AutoreleasePool pool;
    ClientCompleteProxy* sent = fetch(department);
    int clean = 0;
    for (int i = 0; sent && i < rounds; i++) {
      ks::AutoreleasePool round;
      ClientSavingProxy* proxy = ClientSavingProxy::class_()->alloc()->init()->autorelease();
      proxy->_gid = KSRetain(departmentGID(department));
      proxy->_classDescription = KSRetain(sent->_classDescription);
      proxy->_properties =
          KSRetain(args({S(("Session " + std::to_string(department) + " round " + std::to_string(i)).c_str())}));
      KSArray* answers = send({call(nil, "clientSideRequestPushInserted:updated:deleted:",
                                    args({args({}), args({proxy}), args({})})),
                               call(nil, "clientSideRequestSave")});
      if (answers && answers->count() == 2 && !ks::as<ClientReturnValue>(answers->objectAtIndex(0))->_raise &&
          !ks::as<ClientReturnValue>(answers->objectAtIndex(1))->_raise)
        clean++;
      id updated[1] = {departmentGID(9)};
      KSNotificationCenter::class_()->defaultCenter()->postNotificationName_object_userInfo(
          OVObjectsChangedInStoreNotification, other->ec,
          KSDictionary::class_()->dictionaryWithObject_forKey(KSArray::class_()->arrayWithObjects_count(updated, 1),
                                                              S("updated")));
    }
    return clean;
  }
  OVDatabase* database;
  OVDatabaseContext* store;
  OVEditingContext* ec;
  OVDistributionContext* dc;
  ovtest::ClientSide* client = new ovtest::ClientSide;
};

class TwoSessions : public ovtest::DistributionContextTest {};

TEST_P(TwoSessions, SaveOnTwoWorkerThreads) {
  _KSBecomeMultiThreaded();
  constexpr int kRounds = 8;
  Session first(model), second(model);
  // The model's lazily made parts are made before the threads start; both
  // clients hold department 9, which the other session's thread marks.
  EXPECT_EQ(first.saveRounds(1, 1, &second), 1);
  ASSERT_TRUE(first.fetch(9));
  ASSERT_TRUE(second.fetch(9));
  std::atomic<int> saved{0};
  std::atomic<int> done{0};
  std::atomic<bool> twoMayEnd{false};
  std::thread one([&] {
    saved += first.saveRounds(2, kRounds, &second);
    done++;
  });
  std::thread two([&] {
    saved += second.saveRounds(3, kRounds, &first);
    done++;
    // The threads end one after the other: a thread's own storage, torn
    // down as it ends, can wait on a lock the other holds, and a thread
    // not made by the thread package that waits then gets a record past
    // the end of its storage (the leak checker reports it).
    while (!twoMayEnd) std::this_thread::yield();
  });
  while (done < 2) std::this_thread::yield();
  one.join();
  twoMayEnd = true;
  two.join();
  EXPECT_EQ(saved.load(), 2 * kRounds);
  for (int department : {2, 3}) {
    std::vector<odbctest::Row> rows = odbctest::query(
        GetParam(), "SELECT \"NAME\" FROM \"DEPARTMENT\" WHERE \"DEPT_ID\" = " + std::to_string(department));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].value_or("NULL"),
              "Session " + std::to_string(department) + " round " + std::to_string(kRounds - 1));
  }
  // Changed by another thread since it was sent: each client's copy of
  // department 9 is stale.
  for (Session* session : {&first, &second})
    EXPECT_TRUE(session->dc->_optimisticLockingFailureWithGlobalID(departmentGID(9)));
}

INSTANTIATE_TEST_SUITE_P(ClientSavesThreads, TwoSessions, testing::Values(Source::SQLite, Source::PostgreSQL),
                         odbctest::sourceName);

}  // namespace
