// Optimistic locking between editing contexts of one process, as
// docs/ovaccess.md tells it: two contexts sharing a database context both
// save "quantity + 1" from the same value and the row holds one increment;
// contexts under coordinators of their own keep their own snapshots, and
// the second save fails.
#include <gtest/gtest.h>

#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSString.h"
#include "odbc_item_saves.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVObjectStoreCoordinator.h"

namespace {

using odbctest::Source;

KSString* S(const char* text) { return KSString::class_()->stringWithUTF8String(text); }

class ODBCOptimisticLocking : public odbctest::ItemSaveTest {
 protected:
  // The one item as ec fetches it, refreshed: an earlier case's snapshot
  // would not hold the value the case starts from.
  KSObject* item(OVEditingContext* ec) {
    OVFetchSpecification* fetch =
        OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(S("Item"), nil, nil);
    fetch->setRefreshesRefetchedObjects(YES);
    KSArray* items = ec->objectsWithFetchSpecification(fetch);
    EXPECT_EQ(items->count(), 1u);
    return ks::rootFace(items->objectAtIndex(0));
  }
  static void increment(KSObject* item) {
    int quantity = ks::as<KSNumber>(item->valueForKey(S("quantity")))->intValue();
    item->takeValue_forKey(KSNumber::class_()->numberWithInt(quantity + 1), S("quantity"));
  }
};

TEST_P(ODBCOptimisticLocking, ContextsSharingADatabaseContextKeepOneOfTwoIncrements) {
  struct Case {
    const char* name;
    bool ownCoordinators;
    bool secondSaveFails;
    const char* quantity;
  } cases[] = {
      {"one coordinator", false, false, "6"},
      {"a coordinator each", true, true, "6"},
  };
  makeModel();
  OVEditingContext* first = newContext();
  ASSERT_EQ(saveItems(first, "item", 1, 5), "");
  first->release();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    execute(GetParam(), "UPDATE \"ITEM\" SET \"QUANTITY\" = 5");
    OVObjectStoreCoordinator* other = c.ownCoordinators ? newCoordinator() : nullptr;
    OVEditingContext* ec1 = newContext();
    OVEditingContext* ec2 = other ? OVEditingContext::class_()->alloc()->initWithParentObjectStore(other) : newContext();
    KSObject* item1 = item(ec1);
    KSObject* item2 = item(ec2);
    increment(item1);
    increment(item2);
    EXPECT_EQ(save(ec1), "");
    EXPECT_EQ(!save(ec2).empty(), c.secondSaveFails);
    EXPECT_EQ(scalar("SELECT \"QUANTITY\" FROM \"ITEM\""), c.quantity);
    ec1->release();
    ec2->release();
    KSRelease(other);
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, ODBCOptimisticLocking, testing::Values(Source::SQLite, Source::PostgreSQL),
                         odbctest::sourceName);

}  // namespace
