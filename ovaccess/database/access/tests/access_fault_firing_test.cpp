// Access faults firing through the database context's fetch: to-one
// faults fetched in batches of the entity's batch size (newer faults first,
// never faults of another fetch), a held snapshot answering without SQL,
// class questions of a fault whose class only its row tells, a missing row,
// to-many faults fetched once and then served to another editing context
// from the to-many snapshot, and a fault fired while the only channel is busy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channel_supplier.h"
#include "fault_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVAccessFaultHandler.h"
#include "ovaccess/database/access/OVDatabaseChannel.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/database/adaptor/tests/test_adaptor.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"
#include "ovaccess/model/tests/rows_fixtures.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVKeyGlobalID.h"

namespace faulttest {
namespace {

using ks::sel;

using FaultFiring = FaultTest;

std::vector<long long> range(long long first, long long last) {
  std::vector<long long> keys;
  for (long long k = first; k <= last; k++) keys.push_back(k);
  return keys;
}

TEST_F(FaultFiring, ToOneFaultsFireInBatchesOfOneFetch) {
  struct Case {
    const char* name;
    std::vector<long long> held;       // departments fetched before into another editing context
    long long first, count;            // the employees fetched, employee k in department k
    std::vector<long long> touched;    // departments touched, in order
    std::vector<std::vector<long long>> batches;  // departments selected, select by select
  };
  const Case cases[] = {
      {"the seventh of ten", {}, 1, 10, {7}, {{7, 8, 9, 10, 6}}},
      {"all of ten", {}, 21, 10, range(21, 30), {range(21, 25), range(26, 30)}},
      {"the oldest of three, an earlier fetch's faults pending", {}, 41, 3, {41}, {{41, 42, 43}}},
      {"two rows held already", {63, 64}, 61, 10, {61}, {{61, 62, 65}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.held.empty()) {
      std::vector<KSDictionary*> held;
      for (long long k : c.held) held.push_back(departmentRow(k));
      serve(held);
      ASSERT_EQ(fetchAll(secondContext(), "Department")->count(), c.held.size());
    }
    script().log.clear();
    std::vector<KSDictionary*> rows;
    for (long long k = c.first; k < c.first + c.count; k++) rows.push_back(employeeRow(k, k));
    serve(rows);
    KSArray* employees = fetchAll(ec, "Employee");
    ASSERT_EQ(employees->count(), uint32_t(c.count));
    for (const auto& batch : c.batches) {
      std::vector<KSDictionary*> served;
      for (long long k : batch) served.push_back(departmentRow(k));
      serve(served);
    }
    for (long long k : c.touched) {
      id employee = employees->objectAtIndex(uint32_t(k - c.first));
      id dept = ks::rootFace(employee)->storedValueForKey(s("department"));
      EXPECT_EQ(text(ks::rootFace(dept)->storedValueForKey(s("name"))), "Department " + std::to_string(k));
    }
    auto selected = selectedKeys("deptID");
    ASSERT_EQ(selected.size(), 1 + c.batches.size());
    for (size_t i = 0; i < c.batches.size(); i++) EXPECT_EQ(selected[i + 1], c.batches[i]) << i;
    // Exactly the faults of the batches were filled.
    for (long long k = c.first; k < c.first + c.count; k++) {
      bool batched = false;
      for (const auto& batch : c.batches)
        for (long long b : batch) batched |= b == k;
      EXPECT_EQ(isFault(ec->objectForGlobalID(gid("Department", k))), !batched) << k;
    }
  }
}

TEST_F(FaultFiring, AFaultWhoseSnapshotIsHeldFiresWithoutSQL) {
  serve({departmentRow(4)});
  ASSERT_EQ(fetchAll(ec, "Department")->count(), 1u);
  ASSERT_EQ(selects(), 1u);
  OVEditingContext* other = secondContext();
  id dept = other->faultForGlobalID_editingContext(gid("Department", 4), other);
  ASSERT_TRUE(isFault(dept));
  EXPECT_EQ(text(ks::rootFace(dept)->storedValueForKey(s("name"))), "Department 4");
  EXPECT_FALSE(isFault(dept));
  EXPECT_EQ(selects(), 1u);
}

TEST_F(FaultFiring, AFaultOfAnEntityCachingItsObjectsFillsTheCache) {
  serve({employeeRow(1, 1, "FI"), employeeRow(2, 1, "SE")});
  KSArray* employees = fetchAll(ec, "Employee");
  ASSERT_EQ(employees->count(), 2u);
  serve({rowstest::rowOf({{"code", s("FI")}, {"name", s("Finland")}}),
         rowstest::rowOf({{"code", s("SE")}, {"name", s("Sweden")}})});
  std::vector<std::string> names;
  for (uint32_t i = 0; i < 2; i++) {
    id country = ks::rootFace(employees->objectAtIndex(i))->storedValueForKey(s("country"));
    names.push_back(text(ks::rootFace(country)->storedValueForKey(s("name"))));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Finland", "Sweden"}));
  // One select of every country, with no qualifier, served both faults.
  ASSERT_EQ(selects(), 2u);
  const std::string& select = script().log.back();
  EXPECT_EQ(select.substr(0, select.find(" (")), "selectAttributes:fetchSpecification:lock:entity: Country");
  EXPECT_EQ(select.substr(select.size() - 4), " nil");
}

TEST_F(FaultFiring, AFaultWhoseRowTellsItsClassFiresForClassQuestions) {
  OVEntity* person = model->entityNamed(s("Person"));
  OVGlobalID* open = person->globalIDForRow(rowstest::rowOf({{"personID", KSNumber::class_()->numberWithInt(3)}}));
  ASSERT_FALSE(ks::as<OVKeyGlobalID>(open)->isFinal());
  id somebody = ec->faultForGlobalID_editingContext(open, ec);
  ASSERT_TRUE(isFault(somebody));
  // What the target class answers needs no row.
  EXPECT_TRUE(ks::rootFace(somebody)->isKindOfClass(KSObject::class_()));
  EXPECT_TRUE(isFault(somebody));
  EXPECT_EQ(selects(), 0u);
  // Anything else does: the row is fetched, sub-entity by sub-entity.
  serve({});
  serve({employeeRow(3, 1)});
  EXPECT_FALSE(ks::rootFace(somebody)->isKindOfClass(KSString::class_()));
  EXPECT_FALSE(isFault(somebody));
  EXPECT_GE(selects(), 1u);
  EXPECT_EQ(text(ks::rootFace(somebody)->storedValueForKey(s("name"))), "Employee 3");
}

TEST_F(FaultFiring, AnUnknownMessageToSuchAFaultFiresItOnceAndKeepsItsData) {
  OVGlobalID* open = model->entityNamed(s("Person"))
                         ->globalIDForRow(rowstest::rowOf({{"personID", KSNumber::class_()->numberWithInt(4)}}));
  id somebody = ec->faultForGlobalID_editingContext(open, ec);
  serve({});
  serve({employeeRow(4, 1)});
  Raised raised = raisedBy([&] { ks::send<id>(somebody, sel<"noSuchMessageAnywhere">()); });
  EXPECT_EQ(raised.name, "KSInvalidArgumentException");
  EXPECT_EQ(raised.reason, "*** OVGenericRecord doesNotRecognizeSelector: -noSuchMessageAnywhere");
  ASSERT_TRUE(isFault(somebody));
  EXPECT_TRUE(ks::rootFace(OVFault::class_()->handlerForFault(somebody))->isKindOfClass(_OVDummyHandler::class_()));
  uint32_t fetched = selects();
  EXPECT_GE(fetched, 1u);
  // The signature question fired it; the message that followed found a
  // fault again, which gave back the object whole.
  EXPECT_EQ(text(ks::rootFace(somebody)->storedValueForKey(s("name"))), "Employee 4");
  EXPECT_FALSE(isFault(somebody));
  EXPECT_EQ(selects(), fetched);
}

TEST_F(FaultFiring, AMissingRowRaisesAndLeavesNoFault) {
  serve({});
  id dept = object("Department", 99);
  Raised raised = raisedBy([&] { ks::rootFace(dept)->storedValueForKey(s("name")); });
  EXPECT_EQ(raised.name, "KSObjectNotAvailableException");
  EXPECT_NE(raised.reason.find("Failed to fetch the object with gid"), std::string::npos);
  EXPECT_FALSE(isFault(dept));
  EXPECT_EQ(selects(), 1u);
}

TEST_F(FaultFiring, ASecondEditingContextFiresAFetchedToManyFaultWithoutSQL) {
  serve({departmentRow(1)});
  id dept = fetchAll(ec, "Department")->objectAtIndex(0);
  KSArray* employees = ks::as<KSArray>(ks::rootFace(dept)->storedValueForKey(s("employees")));
  ASSERT_TRUE(isFault(employees));
  serve({employeeRow(11, 1), employeeRow(12, 1)});
  EXPECT_EQ(employees->count(), 2u);
  EXPECT_EQ(selects(), 2u);

  OVEditingContext* other = secondContext();
  id otherDept = other->faultForGlobalID_editingContext(gid("Department", 1), other);
  KSArray* otherEmployees = ks::as<KSArray>(ks::rootFace(otherDept)->storedValueForKey(s("employees")));
  ASSERT_EQ(otherEmployees->count(), 2u);
  for (uint32_t i = 0; i < 2; i++)
    EXPECT_EQ(otherEmployees->objectAtIndex(i), other->objectForGlobalID(ec->globalIDForObject(employees->objectAtIndex(i))));
  EXPECT_NE(otherEmployees->objectAtIndex(0), employees->objectAtIndex(0));
  EXPECT_EQ(selects(), 2u);
}

TEST_F(FaultFiring, AFaultFiredWhileTheOnlyChannelFetchesNamesTheChannelNotification) {
  OVDatabaseChannel* only = dbc->availableChannel();
  ASSERT_NE(only, nullptr);
  ks::as<TestAdaptorChannel>(only->adaptorChannel())->_fetching = YES;
  id dept = object("Department", 5);
  Raised raised = raisedBy([&] { ks::rootFace(dept)->storedValueForKey(s("name")); });
  EXPECT_EQ(raised.name, "KSInternalInconsistencyException");
  const std::string expected =
      "A fault was fired while another fetch was in progress and no other channels were available to process the "
      "fault.  Either make sure not to touch faults while fetching, or register more channels with the "
      "OVDatabaseContext (perhaps in response to the OVDatabaseChannelNeededNotification). Original Exception: ";
  EXPECT_EQ(raised.reason.substr(0, expected.size()), expected);
  EXPECT_EQ(selects(), 0u);

  // An observer that supplies a channel lets the next fault fire.
  ChannelSupplier* supplier = ChannelSupplier::class_()->alloc()->init()->autorelease();
  KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
  center->addObserver_selector_name_object(supplier, sel<"supplyChannel:">(), OVDatabaseChannelNeededNotification,
                                           dbc);
  serve({departmentRow(6)});
  id next = object("Department", 6);
  Raised second = raisedBy([&] { EXPECT_EQ(text(ks::rootFace(next)->storedValueForKey(s("name"))), "Department 6"); });
  center->removeObserver(supplier);
  EXPECT_EQ(second.name, "");
  EXPECT_EQ(selects(), 1u);
  EXPECT_EQ(dbc->registeredChannels()->count(), 2u);
  ks::as<TestAdaptorChannel>(only->adaptorChannel())->_fetching = NO;
}

}  // namespace
}  // namespace faulttest
