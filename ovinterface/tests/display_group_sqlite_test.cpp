// Display groups over the Company model's employees in SQLite, read through
// the ODBC adaptor: a fetch of every row, a group of an interface file that
// fetches on load at the end of the event it woke in (before an observer
// of priority 3 looks, and once), and query bindings reaching the database
// data source's qualifier.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "adaptors/odbc/tests/odbc_test_databases.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/database/access/OVDatabaseDataSource.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVModelGroup.h"
#include "ovcontrol/OVDelayedObserver.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVObserverCenter.h"
#include "ovcontrol/OVQualifier.h"
#include "ovinterface/OVDisplayGroup.h"
#include "ovinterface/tests/display_group_sqlite_support.h"
#include "ovinterface/tests/display_group_test_support.h"
#include "platform/glasswork/KSNibContents.h"
#include "platform/glasswork/KSNibLoading.h"

// Notes each will-fetch notice, and what the group it watches holds each
// time it is told as an observer of priority 3.
struct DGSQLiteWatcher : KSObject {
  KS_CLASS_FACE(DGSQLiteWatcher)
};

namespace {

int willFetchNotices = 0;
OVDisplayGroup* watchedGroup = nullptr;
std::vector<int> seenAtPriority3;  // the group's object count each time, -1 before it is known

void watcherWillFetch(DGSQLiteWatcher*, SEL, KSNotification*) { willFetchNotices++; }
void observed(DGSQLiteWatcher*, SEL, id) {
  seenAtPriority3.push_back(watchedGroup ? static_cast<int>(watchedGroup->allObjects()->count()) : -1);
}

}  // namespace

KS_CLASS_DEFINITION(DGSQLiteWatcher, KSObject);
KS_REGISTER_CLASS(DGSQLiteWatcher, {ks::method<watcherWillFetch>("willFetch:"), ks::method<observed>("observed:")}, {}, {});

namespace {

using odbctest::Source;
using ovitest::names;
using ovitest::S;

class DisplayGroupFetchOnSQLite : public ovitest::CompanyOnSQLite {
 protected:
  void SetUp() override {
    ovitest::CompanyOnSQLite::SetUp();
    if (HasFatalFailure()) return;
    watcher = DGSQLiteWatcher::class_()->alloc()->init();
    KSNotificationCenter::class_()->defaultCenter()->addObserver_selector_name_object(
        watcher, ks::sel<"willFetch:">(), OVDisplayGroupWillFetchNotification, nil);
    willFetchNotices = 0;
    seenAtPriority3.clear();
    watchedGroup = nullptr;
  }
  void TearDown() override {
    KSNotificationCenter::class_()->defaultCenter()->removeObserver(watcher);
    KSRelease(watcher);
    ovitest::CompanyOnSQLite::TearDown();
  }

  DGSQLiteWatcher* watcher = nullptr;
};

using ovitest::kEveryEmployee;

TEST_F(DisplayGroupFetchOnSQLite, FetchesEveryEmployeeWithOneNotice) {
  OVDisplayGroup* group = OVDisplayGroup::class_()->alloc()->init()->autorelease();
  group->setDataSource(staff);
  EXPECT_EQ(ec->messageHandler(), static_cast<id>(group));
  DGDelegate* delegate = DGDelegate::class_()->alloc()->init()->autorelease();
  group->setDelegate(delegate);
  group->setSortOrderings(ovitest::orderedBy("name"));
  EXPECT_TRUE(group->fetch());
  EXPECT_EQ(willFetchNotices, 1);
  EXPECT_EQ(names(group->displayedObjects()), kEveryEmployee);
  EXPECT_EQ(delegate->told().back(), "displayGroup:didFetchObjects:");
  group->setDelegate(nil);
  group->setDataSource(nil);
  EXPECT_EQ(ec->messageHandler(), nil);
}

// The database data source fills its qualifier's variables from them.
TEST_F(DisplayGroupFetchOnSQLite, QueryBindingsReachTheDataSource) {
  OVDisplayGroup* group = OVDisplayGroup::class_()->alloc()->init()->autorelease();
  staff->setAuxiliaryQualifier(OVQualifier::class_()->qualifierWithQualifierFormat(S("countryCode = $country")));
  group->setDataSource(staff);
  group->setSortOrderings(ovitest::orderedBy("name"));
  group->queryBindings()->setObject_forKey(S("FI"), S("country"));
  EXPECT_TRUE(group->fetch());
  EXPECT_EQ(names(group->displayedObjects()), "Employee 3,Employee 6,Employee 9");
  group->setDataSource(nil);
}

// Loaded and woken, the group has not fetched; at the end of that event
// it fetches in its begin proxy, so the first look of an observer of
// priority 3 finds every employee; later cycles fetch no more.
TEST_F(DisplayGroupFetchOnSQLite, AGroupOfAnInterfaceFileFetchesOnLoadBeforeTheAssociations) {
  OVObserverProxy* association = OVObserverProxy::class_()->alloc()->initWithTarget_action_priority(
      watcher, ks::sel<"observed:">(), 3)->autorelease();
  OVObserverCenter::class_()->addOmniscientObserver(association);
  KSMutableArray* top = KSMutableArray::class_()->array();
  KSDictionary* table =
      KSDictionary::class_()->dictionaryWithObjectsAndKeys(staff, S("Staff"), top, KSNibTopLevelObjects);
  std::string why;
  ASSERT_TRUE(gw::loadNibFile(S(OVI_TEST_NIBS "/Employees.nib"), table, nullptr, &why)) << why;
  ASSERT_EQ(top->count(), 1u);
  watchedGroup = ks::as<OVDisplayGroup>(top->objectAtIndex(0));
  EXPECT_EQ(watchedGroup->dataSource(), static_cast<OVDataSource*>(staff));
  EXPECT_TRUE(watchedGroup->fetchesOnLoad());
  EXPECT_EQ(watchedGroup->allObjects()->count(), 0u);
  EXPECT_EQ(willFetchNotices, 0);
  endOfEvent();
  ASSERT_FALSE(seenAtPriority3.empty());
  EXPECT_EQ(seenAtPriority3.front(), 10);
  EXPECT_EQ(willFetchNotices, 1);
  watchedGroup->redisplay();
  endOfEvent();
  EXPECT_EQ(willFetchNotices, 1);
  OVObserverCenter::class_()->removeOmniscientObserver(association);
  watchedGroup->setDataSource(nil);
  watchedGroup = nullptr;
}

}  // namespace
