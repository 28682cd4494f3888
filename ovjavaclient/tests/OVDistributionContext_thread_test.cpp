// A session's messages answered while a second editing context, of its own
// database context, saves on another thread, and change notices of the
// session's editing context arrive on that thread (the thread that
// processes its changes), beside the messages that read and fill the
// queue, the replacement table and the changed global IDs.
//
// Global-ID changes are not posted from that thread: every editing context
// observes them, and the editing context itself is not guarded against one
// posted beside its own use (the application's request lock keeps them
// apart).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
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
#include "ovcontrol/OVGlobalID.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "ovcontrol/OVObjectStore.h"
#include "ovcontrol/OVTemporaryGlobalID.h"
#include "ovjavaclient/OVDistributionContext.h"
#include "ovjavaclient/OVProxies.h"
#include "ovjavaclient/tests/client_fixtures.h"
#include "ovjavaclient/tests/mapper_fixtures.h"

namespace {

using ks::sel;
using odbctest::Source;
using ovtest::call;
using ovtest::S;

class SavingElsewhere : public ovtest::DistributionContextTest {};

TEST_P(SavingElsewhere, AnotherContextSavesWhileMessagesAreAnswered) {
  _KSBecomeMultiThreaded();
  constexpr int kRounds = 10;
  KSDictionary* connection = model->connectionDictionary()->retain();
  std::atomic<int> saved{0};
  std::thread other([&] {
    ks::AutoreleasePool pool;
    OVModel* otherModel = ovtest::companyModel();
    otherModel->setConnectionDictionary(connection);
    OVDatabase* otherDatabase = OVDatabase::class_()->alloc()->initWithModel(otherModel);
    OVDatabaseContext* otherStore = OVDatabaseContext::class_()->alloc()->initWithDatabase(otherDatabase);
    OVEditingContext* otherContext = OVEditingContext::class_()->alloc()->initWithParentObjectStore(otherStore);
    KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
    for (int i = 0; i < kRounds; i++) {
      ks::AutoreleasePool round;
      id keys[1] = {KSNumber::class_()->numberWithInt(9)};
      OVGlobalID* gid =
          OVKeyGlobalID::class_()->globalIDWithEntityName_keys_keyCount_zone(S("Department"), keys, 1, nullptr);
      id department = otherContext->faultForGlobalID_editingContext(gid, otherContext);
      ks::send<void>(department, sel<"takeValue:forKey:">(), S(("Round " + std::to_string(i)).c_str()), S("name"));
      otherContext->saveChanges();
      // The session's editing context's notice of the same change.
      id updated[1] = {departmentID(3)};
      center->postNotificationName_object_userInfo(
          OVObjectsChangedInStoreNotification, ec,
          KSDictionary::class_()->dictionaryWithObject_forKey(KSArray::class_()->arrayWithObjects_count(updated, 1),
                                                              S("updated")));
      saved++;
    }
    otherContext->release();
    otherStore->_forceDisconnect();
    otherStore->release();
    otherDatabase->release();
  });
  int answered = 0;
  uint32_t notices = 0;
  for (int i = 0; i < kRounds * 3; i++) {
    KSArray* answers = send({call(nil, "clientSideRequestPropertiesForGlobalID:", ovtest::args({departmentID(3)})),
                             call(nil, "clientSideRequestGetTemporaryGlobalId")});
    if (answers && answers->count() == 2) answered++;
    KSArray* queued = ks::as<KSArray>(answer(call(nil, "clientSideRequestGetNotifications")));
    notices += queued ? queued->count() : 0;
  }
  other.join();
  KSArray* rest = ks::as<KSArray>(answer(call(nil, "clientSideRequestGetNotifications")));
  notices += rest ? rest->count() : 0;
  EXPECT_EQ(saved.load(), kRounds);
  EXPECT_EQ(answered, kRounds * 3);
  EXPECT_EQ(notices, uint32_t(kRounds));
  connection->release();
}

// The proxy the context hands its coder for an object already sent is the
// replacement table's; a change notice posted on the thread of another save
// drops it from the table, and must not free it under the coder, which has
// yet to record and write it.
class NoticeWhileEncoding : public ovtest::DistributionContextTest {};

TEST_P(NoticeWhileEncoding, TheProxyBeingWrittenOutlivesItsTableEntry) {
  _KSBecomeMultiThreaded();
  // In full once: its reference proxy is now in the table.
  ASSERT_NE(answer(call(nil, "clientSideRequestPropertiesForGlobalID:", ovtest::args({departmentID(3)}))), nil);
  id department = ec->objectForGlobalID(departmentID(3));
  ASSERT_NE(department, nil);
  id proxy = ks::send<id>(dc, sel<"replacementObjectForEncodedObject:">(), department);
  ASSERT_TRUE(ks::send<BOOL>(proxy, sel<"isKindOfClass:">(), OVReferenceProxy::class_()));
  std::thread other([&] {
    ks::AutoreleasePool pool;
    id updated[1] = {departmentID(3)};
    KSNotificationCenter::class_()->defaultCenter()->postNotificationName_object_userInfo(
        OVObjectsChangedInStoreNotification, ec,
        KSDictionary::class_()->dictionaryWithObject_forKey(KSArray::class_()->arrayWithObjects_count(updated, 1),
                                                            S("updated")));
  });
  other.join();
  OVGlobalID* gid = static_cast<OVReferenceProxy*>(proxy)->globalID();
  EXPECT_TRUE(gid && gid->isEqual(departmentID(3)));
}

INSTANTIATE_TEST_SUITE_P(DistributionContextThreads, NoticeWhileEncoding,
                         testing::Values(Source::SQLite, Source::PostgreSQL), odbctest::sourceName);

INSTANTIATE_TEST_SUITE_P(DistributionContextThreads, SavingElsewhere, testing::Values(Source::SQLite, Source::PostgreSQL),
                         odbctest::sourceName);

}  // namespace
