// Access faults: the pending lists that batches are taken from, the
// global-ID check of every fault-making operation, class questions and
// descriptions answered without firing, refaulting, a missing row and a
// refused array fault, shallow copies of unfired array faults, to-many
// faults filled from the to-many snapshot without SQL, and handlers
// archived relative to their editing context.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fault_fixtures.h"
#include "fault_test_coder.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVAccessFaultHandler.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"
#include "ovcontrol/OVCheapCopyArray.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVGenericRecord.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "ovcontrol/OVTemporaryGlobalID.h"

namespace faulttest {
namespace {

using ks::sel;

// The global IDs' keys of a pending list, from the newest to the oldest.
std::vector<long long> pendingKeys(OVDatabaseContext* dbc, const char* entity) {
  std::vector<long long> keys;
  auto* head = ks::as<OVAccessGenericFaultHandler>(dbc->_batchFaultBuffer->objectForKey(s(entity)));
  for (OVAccessGenericFaultHandler* h = head ? head->next() : nullptr; h; h = h->next()) {
    EXPECT_EQ(h->previous()->next(), h);
    keys.push_back(ks::as<KSNumber>(ks::as<OVAccessFaultHandler>(h)->globalID()->keyValuesArray()->objectAtIndex(0))
                       ->longLongValue());
  }
  return keys;
}

using AccessFaults = FaultTest;

TEST_F(AccessFaults, PendingFaultsAreListedNewestFirstUntilCleared) {
  for (long long key : {1, 2, 3, 4}) object("Department", key);
  EXPECT_EQ(pendingKeys(dbc, "Department"), (std::vector<long long>{4, 3, 2, 1}));
  EXPECT_EQ(handlerOf(object("Department", 2))->generation(), 1u);

  OVFault::class_()->clearFault(object("Department", 3));
  OVFault::class_()->clearFault(object("Department", 1));
  EXPECT_EQ(pendingKeys(dbc, "Department"), (std::vector<long long>{4, 2}));

  dbc->_currentGeneration = 2;
  object("Department", 5);
  EXPECT_EQ(pendingKeys(dbc, "Department"), (std::vector<long long>{5, 4, 2}));
  EXPECT_EQ(handlerOf(object("Department", 5))->generation(), 2u);
  EXPECT_TRUE(pendingKeys(dbc, "Employee").empty());
}

TEST_F(AccessFaults, AHandlerOutlivingItsListsHeadStillUnlinks) {
  OVAccessGenericFaultHandler* head = OVAccessGenericFaultHandler::class_()->alloc()->init();
  id dept = registered("Department", 1, nullptr);
  OVAccessFaultHandler* handler =
      OVAccessFaultHandler::class_()->alloc()->initWithGlobalID_databaseContext_editingContext(gid("Department", 1), dbc,
                                                                                             ec);
  handler->linkAfter_usingGeneration(head, 1);
  OVFault::class_()->makeObjectIntoFault_withHandler(dept, handler);
  handler->release();
  head->release();
  EXPECT_EQ(handler->previous(), nullptr);
  OVFault::class_()->clearFault(dept);  // writes into no freed head
  EXPECT_FALSE(isFault(dept));
}

TEST_F(AccessFaults, OnlyKeyGlobalIDsMakeFaults) {
  OVGlobalID* temporary = ks::as<OVGlobalID>(OVTemporaryGlobalID::class_()->alloc()->init()->autorelease());
  id plain = registered("Department", 1, nullptr);
  struct Case {
    const char* selector;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"faultForGlobalID:editingContext:", [&] { dbc->faultForGlobalID_editingContext(temporary, ec); }},
      {"refaultObject:withGlobalID:editingContext:",
       [&] { dbc->refaultObject_withGlobalID_editingContext(plain, temporary, ec); }},
      {"arrayFaultWithSourceGlobalID:relationshipName:editingContext:",
       [&] { dbc->arrayFaultWithSourceGlobalID_relationshipName_editingContext(temporary, s("employees"), ec); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    Raised raised = raisedBy(c.act);
    EXPECT_EQ(raised.name, "KSInvalidArgumentException");
    EXPECT_EQ(raised.reason, std::string(c.selector) + ": The globalID " + describe(temporary) +
                                 " must be an OVKeyGlobalID to be able to construct a fault.");
  }
  EXPECT_FALSE(isFault(plain));
}

TEST_F(AccessFaults, AFaultOfAFinalGlobalIDAnswersWithoutFiring) {
  id dept = object("Department", 7);
  ASSERT_TRUE(isFault(dept));
  EXPECT_EQ(ec->objectForGlobalID(gid("Department", 7)), dept);
  EXPECT_TRUE(ks::rootFace(handlerOf(dept)->globalID())->isEqual(gid("Department", 7)));

  KSObject* asked = ks::rootFace(dept);
  EXPECT_EQ(ks::send<Class>(dept, sel<"class">()), OVGenericRecord::class_());
  EXPECT_TRUE(asked->isKindOfClass(OVGenericRecord::class_()));
  EXPECT_FALSE(asked->isKindOfClass(KSString::class_()));
  EXPECT_FALSE(asked->isMemberOfClass(KSString::class_()));
  EXPECT_TRUE(asked->respondsToSelector(sel<"storedValueForKey:">()));
  EXPECT_FALSE(asked->respondsToSelector(sel<"noSuchMessageAnywhere">()));
  char address[32];
  snprintf(address, sizeof address, "%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(dept)));
  EXPECT_EQ(text(dept), std::string("<OVGenericRecord(0x") + address + ") Fault " + describe(gid("Department", 7)) + ">");
  EXPECT_TRUE(isFault(dept));
  EXPECT_EQ(selects(), 0u);
}

TEST_F(AccessFaults, RefaultingMakesAPendingFaultOfTheSameObject) {
  id dept = registered("Department", 3, nullptr);
  id employee = registered("Employee", 30, nullptr);
  ks::rootFace(employee)->takeStoredValue_forKey(dept, s("department"));
  dbc->refaultObject_withGlobalID_editingContext(employee, gid("Employee", 30), ec);
  ASSERT_TRUE(isFault(employee));
  OVAccessFaultHandler* handler = handlerOf(employee);
  EXPECT_EQ(handler->editingContext(), ec);
  EXPECT_EQ(pendingKeys(dbc, "Employee"), (std::vector<long long>{30}));
  dbc->refaultObject_withGlobalID_editingContext(employee, gid("Employee", 30), ec);
  EXPECT_EQ(handlerOf(employee), handler);
  // The relationships went with the refault: a fault cleared by hand has none.
  OVFault::class_()->clearFault(employee);
  EXPECT_EQ(ks::rootFace(employee)->storedValueForKey(s("department")), nil);
}

TEST_F(AccessFaults, AMissingRowClearsTheFaultAndRaisesUnlessTheDelegateTakesIt) {
  struct Case {
    const char* name;
    bool answersFailures;
    BOOL takesFailure;
    bool raises;
  };
  const Case cases[] = {
      {"no failure operation", false, NO, true},
      {"failure refused", true, NO, true},
      {"failure taken", true, YES, false},
  };
  long long key = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultTestDelegate* delegate;
    if (c.answersFailures) {
      auto* failing = FaultTestFailureDelegate::class_()->alloc()->init()->autorelease();
      failing->_takeFailures = c.takesFailure;
      delegate = failing;
    } else {
      delegate = FaultTestDelegate::class_()->alloc()->init()->autorelease();
    }
    delegate->_fetchFaults = NO;  // nothing is fetched: the row stays missing
    dbc->setDelegate(delegate);
    id dept = object("Department", key++);
    Raised raised = raisedBy([&] { ks::rootFace(dept)->storedValueForKey(s("name")); });
    EXPECT_FALSE(isFault(dept));
    if (c.raises) {
      EXPECT_EQ(raised.name, "KSObjectNotAvailableException");
      EXPECT_EQ(raised.reason, "_fireFault:: Failed to fetch the object with gid " + describe(gid("Department", key - 1)) +
                                   ".  This likely indicates a referential integrity problem with your database -- a "
                                   "row referenced by a foreign key is missing from the database.");
    } else {
      EXPECT_EQ(raised.name, "");
      EXPECT_EQ(ks::rootFace(dept)->storedValueForKey(s("name")), nil);
    }
    EXPECT_EQ(selects(), 0u);
  }
}

TEST_F(AccessFaults, ADelegateRefusingAnArrayFaultMustClearIt) {
  struct Case {
    const char* name;
    BOOL clears;
    bool raises;
  };
  const Case cases[] = {{"left a fault", NO, true}, {"cleared by the delegate", YES, false}};
  long long key = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* delegate = FaultTestDelegate::class_()->alloc()->init()->autorelease();
    delegate->_fetchArrayFaults = NO;
    delegate->_clearArrayFaults = c.clears;
    dbc->setDelegate(delegate);
    KSArray* employees =
        dbc->arrayFaultWithSourceGlobalID_relationshipName_editingContext(gid("Department", key++), s("employees"), ec);
    std::string description = text(employees);
    Raised raised = raisedBy([&] { employees->count(); });
    if (c.raises) {
      EXPECT_EQ(raised.name, "KSInternalInconsistencyException");
      EXPECT_EQ(raised.reason, "_fireArrayFault:: Failed to fetch the array fault " + description +
                                   ".  Your delegate must clear the fault if it answers NO to "
                                   "databaseContext:shouldFetchArrayFault:.");
    } else {
      EXPECT_EQ(raised.name, "");
      EXPECT_EQ(employees->count(), 0u);
    }
    EXPECT_EQ(delegate->_asked, 1u);
  }
}

TEST_F(AccessFaults, AnArrayFaultDescribesItsSourceAndRelationship) {
  KSArray* employees =
      dbc->arrayFaultWithSourceGlobalID_relationshipName_editingContext(gid("Department", 4), s("employees"), ec);
  char address[32];
  snprintf(address, sizeof address, "%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(employees)));
  EXPECT_EQ(text(employees), std::string("<ArrayFault(0x") + address + ") source: " +
                                 describe(gid("Department", 4)) + " relationship: employees >");
  EXPECT_TRUE(isFault(employees));
  // Array faults wait in the list of their destination entity.
  auto* head = ks::as<OVAccessGenericFaultHandler>(dbc->_batchToManyFaultBuffer->objectForKey(s("Employee")));
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->next(), OVFault::class_()->handlerForFault(employees));
}

TEST_F(AccessFaults, AShallowCopyOfAnUnfiredArrayFaultFillsWhenEitherFires) {
  for (bool copyFirst : {true, false}) {
    SCOPED_TRACE(copyFirst ? "copy touched first" : "array touched first");
    long long key = copyFirst ? 1 : 2;
    struct {
      KSArray* employees;
    } d{cachedEmployees(ec, key, {3, 5})};
    KSArray* copy = ks::as<KSArray>(ks::send<id>(d.employees, sel<"shallowCopy">()))->autorelease();
    ASSERT_NE(copy, nil);
    EXPECT_NE(static_cast<id>(copy), static_cast<id>(d.employees));
    EXPECT_TRUE(isFault(copy));
    EXPECT_TRUE(isFault(d.employees));
    // Asked again before firing, the array hands out the same copy; the
    // copy's snapshot is the array itself.
    EXPECT_EQ(ks::as<KSArray>(ks::send<id>(d.employees, sel<"shallowCopy">()))->autorelease(), copy);
    EXPECT_EQ(ks::rootFace(ks::send<id>(copy, sel<"_mutableCopyFromSnapshot">()))->autorelease(), d.employees);
    EXPECT_TRUE(isFault(copy));

    KSArray* first = copyFirst ? copy : d.employees;
    EXPECT_EQ(first->count(), 2u);
    EXPECT_FALSE(isFault(copy));
    EXPECT_FALSE(isFault(d.employees));
    ASSERT_EQ(copy->count(), 2u);
    for (uint32_t i = 0; i < 2; i++) EXPECT_EQ(copy->objectAtIndex(i), d.employees->objectAtIndex(i));
    EXPECT_EQ(d.employees->objectAtIndex(0), ec->objectForGlobalID(gid("Employee", 3)));
    EXPECT_EQ(d.employees->objectAtIndex(1), ec->objectForGlobalID(gid("Employee", 5)));
    EXPECT_EQ(selects(), 0u);
  }
}

TEST_F(AccessFaults, AFreedCopyIsNotHandedOutAgain) {
  struct {
    KSArray* employees;
  } d{cachedEmployees(ec, 1, {3})};
  {
    ks::AutoreleasePool inner;
    KSRelease(ks::send<id>(d.employees, sel<"shallowCopy">()));
  }
  auto* handler = ks::as<OVAccessArrayFaultHandler>(OVFault::class_()->handlerForFault(d.employees));
  EXPECT_EQ(handler->_copy, nil);
  EXPECT_EQ(d.employees->count(), 1u);
}

TEST_F(AccessFaults, AToManyFaultOfAnotherEditingContextFillsFromTheToManySnapshot) {
  OVEditingContext* other = secondContext();
  KSArray* employees = cachedEmployees(other, 2, {8});
  ASSERT_TRUE(isFault(employees));
  ASSERT_EQ(employees->count(), 1u);
  EXPECT_EQ(employees->objectAtIndex(0), other->objectForGlobalID(gid("Employee", 8)));
  EXPECT_EQ(ec->objectForGlobalID(gid("Employee", 8)), nil);
  EXPECT_EQ(selects(), 0u);
}

TEST_F(AccessFaults, AnArrayFaultTakesTheBatchHandedOverToItsContext) {
  id employee = registered("Employee", 8, nullptr);
  struct Case {
    const char* name;
    bool probe;  // the batch is the fault itself
  };
  const Case cases[] = {{"objects handed over", false}, {"a probe", true}};
  long long key = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OVKeyGlobalID* source = gid("Department", key++);
    id dept = registered("Department", key - 1, nullptr);
    KSArray* employees = dbc->arrayFaultWithSourceGlobalID_relationshipName_editingContext(source, s("employees"), ec);
    ks::rootFace(dept)->takeStoredValue_forKey(employees, s("employees"));
    dbc->_currentBatch = c.probe ? static_cast<id>(employees) : KSArray::class_()->arrayWithObject(employee);
    touch(employees);
    if (c.probe) {
      EXPECT_EQ(dbc->_currentBatch, nil);
      EXPECT_TRUE(isFault(employees));
      EXPECT_EQ(database->snapshotForSourceGlobalID_relationshipName(source, s("employees")), nil);
    } else {
      dbc->_currentBatch = nil;
      ASSERT_FALSE(isFault(employees));
      ASSERT_EQ(employees->count(), 1u);
      EXPECT_EQ(employees->objectAtIndex(0), employee);
      KSArray* recorded = database->snapshotForSourceGlobalID_relationshipName(source, s("employees"));
      ASSERT_NE(recorded, nil);
      EXPECT_TRUE(ks::rootFace(recorded->objectAtIndex(0))->isEqual(gid("Employee", 8)));
    }
  }
  EXPECT_EQ(selects(), 0u);
}

TEST_F(AccessFaults, UnderContextRelativeEncodingAFaultArchivesAsItsHandler) {
  OVEditingContext::class_()->setUsesContextRelativeEncoding(YES);
  struct Reset {
    ~Reset() { OVEditingContext::class_()->setUsesContextRelativeEncoding(NO); }
  } reset;
  FaultTestCoder* coder = FaultTestCoder::class_()->alloc()->init()->autorelease();

  id dept = object("Department", 6);
  OVAccessFaultHandler* handler = handlerOf(dept);
  EXPECT_EQ(ks::rootFace(dept)->replacementObjectForArchiver(nil), handler);
  EXPECT_TRUE(isFault(dept));
  FaultTestCoder::items.clear();
  FaultTestCoder::next = 0;
  handler->encodeWithCoder(coder);
  ASSERT_EQ(FaultTestCoder::items.size(), 2u);
  EXPECT_EQ(FaultTestCoder::items[1], ec);
  id read = ks::rootFace(OVAccessFaultHandler::class_()->alloc())->initWithCoder(coder);
  EXPECT_EQ(read, dept);
  KSRelease(read);

  KSArray* employees =
      dbc->arrayFaultWithSourceGlobalID_relationshipName_editingContext(gid("Department", 6), s("employees"), ec);
  auto* arrayHandler = OVFault::class_()->handlerForFault(employees);
  EXPECT_EQ(ks::rootFace(employees)->replacementObjectForArchiver(nil), arrayHandler);
  EXPECT_TRUE(isFault(employees));
  FaultTestCoder::items.clear();
  FaultTestCoder::next = 0;
  arrayHandler->encodeWithCoder(coder);
  ASSERT_EQ(FaultTestCoder::items.size(), 3u);
  id readArray = ks::rootFace(OVAccessArrayFaultHandler::class_()->alloc())->initWithCoder(coder);
  ASSERT_TRUE(isFault(readArray));
  auto* readHandler = ks::as<OVAccessArrayFaultHandler>(OVFault::class_()->handlerForFault(readArray));
  EXPECT_TRUE(ks::rootFace(readHandler->sourceGlobalID())->isEqual(gid("Department", 6)));
  EXPECT_EQ(text(readHandler->relationshipName()), "employees");
  EXPECT_EQ(readHandler->editingContext(), ec);
  KSRelease(readArray);
  EXPECT_EQ(selects(), 0u);
}

TEST_F(AccessFaults, WithoutContextRelativeEncodingArchivingFiresTheFault) {
  auto* delegate = FaultTestFailureDelegate::class_()->alloc()->init()->autorelease();
  delegate->_fetchFaults = NO;
  delegate->_takeFailures = YES;
  dbc->setDelegate(delegate);
  id dept = object("Department", 6);
  EXPECT_EQ(ks::rootFace(dept)->replacementObjectForArchiver(nil), dept);
  EXPECT_FALSE(isFault(dept));
  EXPECT_EQ(delegate->_asked, 2u);
}

TEST_F(AccessFaults, ForgettingAnObjectLowersItsSnapshotCount) {
  OVKeyGlobalID* g = gid("Department", 9);
  database->recordSnapshot_forGlobalID(dict("{deptID = 9; name = Nine;}"), g);
  database->incrementSnapshotCountForGlobalID(g);
  database->incrementSnapshotCountForGlobalID(g);
  dbc->editingContext_didForgetObjectWithGlobalID(ec, g);
  EXPECT_NE(database->snapshotForGlobalID(g), nil);
  dbc->editingContext_didForgetObjectWithGlobalID(ec, g);
  EXPECT_EQ(database->snapshotForGlobalID(g), nil);
}

}  // namespace
}  // namespace faulttest
