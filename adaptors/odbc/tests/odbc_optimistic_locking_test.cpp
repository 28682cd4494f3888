// Saves of two editing contexts that changed one row, as docs/ovcontrol.md
// and docs/ovaccess.md tell it. Over one coordinator the contexts share a
// database context: the first save refreshes its snapshot and is merged
// into the other context under that context's own changes, so the second
// save matches the row and its changed values win, row locks or not.
// Contexts under coordinators of their own keep their own snapshots, and
// the second save fails, as does any save whose row another connection
// changed after the fetch. A coordinator freed inside a locking fetch's
// transaction leaves its row unlocked.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSString.h"
#include "odbc_item_saves.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVObjectStoreCoordinator.h"

namespace odbc_optimistic_locking_test {

namespace {

using odbctest::Source;

KSString* S(const char* text) { return KSString::class_()->stringWithUTF8String(text); }

class ODBCOptimisticLocking : public odbctest::ItemSaveTest {
 protected:
  void SetUp() override {
    ItemSaveTest::SetUp();
    makeModel();
    OVEditingContext* first = newContext();
    ASSERT_EQ(saveItems(first, "item", 1, 0), "");
    first->release();
  }
  // The one item as ec fetches it, refreshed: an earlier case's snapshot
  // would not hold the value the case starts from.
  static KSObject* item(OVEditingContext* ec, bool locks = false) {
    OVFetchSpecification* fetch =
        OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(S("Item"), nil, nil);
    fetch->setRefreshesRefetchedObjects(YES);
    fetch->setLocksObjects(locks ? YES : NO);
    KSArray* items = ec->objectsWithFetchSpecification(fetch);
    EXPECT_EQ(items->count(), 1u);
    return ks::rootFace(items->objectAtIndex(0));
  }
  static void setQuantity(KSObject* item, int quantity) {
    item->takeValue_forKey(KSNumber::class_()->numberWithInt(quantity), S("quantity"));
  }
  static int quantity(KSObject* item) { return ks::as<KSNumber>(item->valueForKey(S("quantity")))->intValue(); }
  // What ec's save raised: "" when it succeeded, the adaptor's failure kind
  // (OVAdaptorOptimisticLockingFailure) when it names one, else the reason.
  static std::string failureOfSave(OVEditingContext* ec) {
    std::string failure;
    KS_DURING
      ec->saveChanges();
    KS_HANDLER
      auto* info = ks::as<KSDictionary>(localException->userInfo());
      id kind = info ? info->objectForKey(OVAdaptorFailureKey) : nil;
      failure = kind ? ks::as<KSString>(kind)->UTF8String() : localException->reason()->UTF8String();
    KS_ENDHANDLER
    return failure;
  }
  void resetRow() { execute(GetParam(), "UPDATE \"ITEM\" SET \"QUANTITY\" = 0, \"NAME\" = 'item 0'"); }
};

// ec1 and ec2 fetch the row (quantity 0), ec2 changes it unsaved, ec1
// changes it and saves, then ec2 saves.
TEST_P(ODBCOptimisticLocking, TheSecondOfTwoSavesOfOneRowMergesOrFails) {
  using Change = std::function<void(KSObject*)>;
  Change one = [](KSObject* item) { setQuantity(item, 1); };
  Change increment = [](KSObject* item) { setQuantity(item, quantity(item) + 1); };
  struct Case {
    const char* name;
    bool ownCoordinators;
    bool locks;  // fetch with row locks
    Change first, second;
    const char* secondSave;  // "" when it succeeds
    const char* row;         // quantity and name afterwards
  } cases[] = {
      {"one coordinator, both set 1", false, false, one, one, "", "1|item 0"},
      {"one coordinator, both increment", false, false, increment, increment, "", "1|item 0"},
      {"one coordinator, the later value wins", false, false, [](KSObject* i) { setQuantity(i, 7); },
       [](KSObject* i) { setQuantity(i, 3); }, "", "3|item 0"},
      {"one coordinator, untouched values come from the first save", false, false,
       [](KSObject* i) { setQuantity(i, 7); }, [](KSObject* i) { i->takeValue_forKey(S("mine"), S("name")); }, "",
       "7|mine"},
      // One connection holds the locks of every context over the coordinator.
      {"one coordinator, locking fetches", false, true, increment, increment, "", "1|item 0"},
      {"a coordinator each", true, false, increment, increment, "OVAdaptorOptimisticLockingFailure", "1|item 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetRow();
    OVObjectStoreCoordinator* other = c.ownCoordinators ? newCoordinator() : nullptr;
    OVEditingContext* ec1 = newContext();
    OVEditingContext* ec2 = other ? OVEditingContext::class_()->alloc()->initWithParentObjectStore(other) : newContext();
    KSObject* item1 = item(ec1, c.locks);
    KSObject* item2 = item(ec2, c.locks);
    c.second(item2);
    c.first(item1);
    EXPECT_EQ(failureOfSave(ec1), "");
    EXPECT_EQ(failureOfSave(ec2), c.secondSave);
    EXPECT_EQ(scalar("SELECT \"QUANTITY\" || '|' || \"NAME\" FROM \"ITEM\""), c.row);
    ec1->release();
    ec2->release();
    KSRelease(other);
  }
}

// Another connection changes the row after the fetch: the save that comes
// next matches no row and fails as an optimistic locking failure, and the
// other connection's value stays, whether the outside change came before
// the first context's save or between the two contexts' saves.
TEST_P(ODBCOptimisticLocking, ARowChangedThroughAnotherConnectionFailsTheSave) {
  struct Case {
    const char* name;
    bool beforeFirstSave;
    const char* firstSave;
    const char* secondSave;
    const char* quantity;
  } cases[] = {
      {"before the first save", true, "OVAdaptorOptimisticLockingFailure", "OVAdaptorOptimisticLockingFailure", "40"},
      {"between the saves", false, "", "OVAdaptorOptimisticLockingFailure", "40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetRow();
    OVEditingContext* ec1 = newContext();
    OVEditingContext* ec2 = newContext();
    setQuantity(item(ec1), 1);
    setQuantity(item(ec2), 2);
    if (c.beforeFirstSave) execute(GetParam(), "UPDATE \"ITEM\" SET \"QUANTITY\" = 40");
    EXPECT_EQ(failureOfSave(ec1), c.firstSave);
    if (!c.beforeFirstSave) execute(GetParam(), "UPDATE \"ITEM\" SET \"QUANTITY\" = 40");
    EXPECT_EQ(failureOfSave(ec2), c.secondSave);
    EXPECT_EQ(scalar("SELECT \"QUANTITY\" FROM \"ITEM\""), c.quantity);
    ec1->release();
    ec2->release();
  }
}

// A coordinator let go while its locking fetch's transaction is open, an
// unsaved change in its context: the rows it locked are free (a locked row
// would stall the write past lock_timeout) and nothing was written.
TEST_P(ODBCOptimisticLocking, ACoordinatorFreedInsideALockingFetchsTransactionReleasesTheRow) {
  {
    ks::AutoreleasePool pool;
    OVObjectStoreCoordinator* own = newCoordinator();
    OVEditingContext* ec = OVEditingContext::class_()->alloc()->initWithParentObjectStore(own);
    setQuantity(item(ec, true), 5);
    ec->release();
    own->release();
  }
  EXPECT_EQ(scalar("SELECT \"QUANTITY\" FROM \"ITEM\""), "0");
  if (GetParam() == Source::PostgreSQL) execute(GetParam(), "SET lock_timeout = '3s'");
  execute(GetParam(), "UPDATE \"ITEM\" SET \"QUANTITY\" = 7");
  EXPECT_EQ(scalar("SELECT \"QUANTITY\" FROM \"ITEM\""), "7");
}

INSTANTIATE_TEST_SUITE_P(Sources, ODBCOptimisticLocking, testing::Values(Source::SQLite, Source::PostgreSQL),
                         odbctest::sourceName);

}  // namespace

}  // namespace odbc_optimistic_locking_test
