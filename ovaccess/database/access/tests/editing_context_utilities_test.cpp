// The editing context's one-line utilities over the test adaptor: the
// uniqueness rules and their messages, keys without fetching, raw SQL and
// stored procedures on a channel opened when needed, and the lookups of
// models, entities and classes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fetch_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/database/adaptor/tests/test_adaptor.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFault.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVGenericRecord.h"
#include "ovcontrol/OVObjectStoreCoordinator.h"
#include "ovcontrol/OVQualifier.h"

namespace editing_context_utilities_test {

namespace {

using fetchtest::row;
using fetchtest::s;

class EditingContextUtilities : public fetchtest::FetchTest {
 protected:
  // The log lines of the test adaptor that name selector.
  std::vector<std::string> logged(const std::string& selector) {
    std::vector<std::string> found;
    for (const std::string& line : script().log)
      if (line.rfind(selector, 0) == 0) found.push_back(line);
    return found;
  }
};

// Each single-object operation with no row and with two rows: the
// exception and its message, naming what the caller asked with.
TEST_F(EditingContextUtilities, ExactlyOneObject) {
  OVFetchSpecification* named = fetchOf("Item", "name = $name");
  model->entityNamed(s("Item"))->addFetchSpecification_withName(named, s("byName"));
  KSDictionary* bindings = row("{name = a;}");
  KSDictionary* values = row("{name = a;}");
  struct Case {
    const char* operation;
    std::function<id()> call;
    const char* none;
    const char* many;
  };
  const Case cases[] = {
      {"named fetch", [&] { return ec->objectWithFetchSpecificationNamed_entityNamed_bindings(s("byName"), s("Item"), bindings); },
       "objectWithFetchSpecificationNamed:entityNamed:bindings:: No item selected for fetch byName in "
       "entity Item with bindings {name = a; }",
       "objectWithFetchSpecificationNamed:entityNamed:bindings:: Selected more than one item for fetch "
       "byName in entity Item with bindings {name = a; }"},
      {"format", [&] { return ec->objectForEntityNamed_qualifierFormat(s("Item"), s("name = %@"), s("a")); },
       "objectForEntityNamed:qualifierFormat:: No item selected for entity Item qualified by name = %@",
       "objectForEntityNamed:qualifierFormat:: Selected more than one item for entity Item qualified by name = %@"},
      {"value", [&] { return ec->objectMatchingValue_forKey_entityNamed(s("a"), s("name"), s("Item")); },
       "objectMatchingValue:forKey:entityNamed:: No Item found with key name matching a",
       "objectMatchingValue:forKey:entityNamed:: Selected more than one Item with key name matching a"},
      {"values", [&] { return ec->objectMatchingValues_entityNamed(values, s("Item")); },
       "objectMatchingValues:entityNamed:: No Item found matching {name = a; }",
       "objectMatchingValues:entityNamed:: Selected more than one Item matching {name = a; }"},
  };
  int key = 0;
  for (const Case& c : cases) {
    serve({});
    Raised none = raisedBy([&] { c.call(); });
    EXPECT_EQ(none.name, "KSObjectNotAvailableException") << c.operation;
    EXPECT_EQ(none.reason, c.none) << c.operation;
    std::string first = "{id = " + std::to_string(++key) + "; name = a;}";
    std::string second = "{id = " + std::to_string(++key) + "; name = a;}";
    serve({first.c_str(), second.c_str()});
    Raised many = raisedBy([&] { c.call(); });
    EXPECT_EQ(many.name, "OVMoreThanOneException") << c.operation;
    EXPECT_EQ(many.reason, c.many) << c.operation;
    std::string only = "{id = " + std::to_string(++key) + "; name = a;}";
    serve({only.c_str()});
    id object = c.call();
    ASSERT_NE(object, nil) << c.operation;
    EXPECT_EQ(describe(ec->primaryKeyForObject(object)), "{id = " + std::to_string(key) + "; }") << c.operation;
  }
}

// Keys: an object by its key without a select, the key of a compound
// entity refused before any request, the key of a fetched object and the
// destination key of its to-one, read from the snapshot.
TEST_F(EditingContextUtilities, Keys) {
  id byKey = ec->objectWithPrimaryKeyValue_entityNamed(KSNumber::class_()->numberWithInt(7), s("Item"));
  EXPECT_TRUE(OVFault::class_()->isFault(byKey));
  EXPECT_EQ(ec->objectWithPrimaryKey_entityNamed(row("{id = 7;}"), s("Item")), byKey);
  Raised compound =
      raisedBy([&] { ec->objectWithPrimaryKeyValue_entityNamed(KSNumber::class_()->numberWithInt(1), s("Slot")); });
  EXPECT_EQ(compound.name, "KSInvalidArgumentException");
  EXPECT_EQ(compound.reason.rfind("objectWithPrimaryKeyValue:1 entityNamed:Slot may only be called", 0), 0u)
      << compound.reason;
  EXPECT_TRUE(script().log.empty());

  serve({"{id = 3; name = c; countryCode = FI;}"});
  id item = ec->objectsForEntityNamed(s("Item"))->objectAtIndex(0);
  EXPECT_EQ(describe(ec->primaryKeyForObject(item)), "{id = 3; }");
  EXPECT_EQ(describe(ec->destinationKeyForSourceObject_relationshipNamed(item, s("country"))), "{code = FI; }");
  Raised missing = raisedBy([&] { ec->destinationKeyForSourceObject_relationshipNamed(item, s("owner")); });
  EXPECT_EQ(missing.name, "KSObjectNotAvailableException");
  EXPECT_EQ(missing.reason, "destinationKeyForSourceObject:relationshipNamed:: entity Item does not have relationship named owner");
  EXPECT_EQ(logged("selectAttributes:").size(), 1u);
}

// Raw SQL and stored procedures go to an adaptor channel opened for them.
TEST_F(EditingContextUtilities, SQLAndStoredProcedures) {
  KSArray* rows = ec->rawRowsWithSQL_modelNamed(s("SELECT 1"), s("Firm"));
  EXPECT_EQ(rows->count(), 0u);
  EXPECT_EQ(logged("evaluateExpression:"), (std::vector<std::string>{"evaluateExpression: SELECT 1"}));
  EXPECT_EQ(logged("openChannel").size(), 1u);

  script().setReturnValues(row("{total = 12;}"));
  KSDictionary* returned = ec->executeStoredProcedureNamed_arguments(s("allLedgers"), row("{year = 2026;}"));
  EXPECT_EQ(describe(returned), "{total = 12; }");
  EXPECT_EQ(ec->rawRowsWithStoredProcedureNamed_arguments(s("allLedgers"), nil)->count(), 0u);
  EXPECT_EQ(logged("executeStoredProcedure:"),
            (std::vector<std::string>{"executeStoredProcedure:withValues: allLedgers {year = 2026}",
                                      "executeStoredProcedure:withValues: allLedgers nil"}));
  EXPECT_EQ(logged("openChannel").size(), 1u);
}

// The lookups and their messages.
TEST_F(EditingContextUtilities, Lookups) {
  EXPECT_EQ(ec->entityForClass(FetchTestEmployee::class_()), model->entityNamed(s("Employee")));
  EXPECT_EQ(ec->databaseContextForModelNamed(s("Firm")), dbc);
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* name;
    const char* reason;
  };
  OVEditingContext* direct = OVEditingContext::class_()->alloc()->initWithParentObjectStore(dbc)->autorelease();
  const Case cases[] = {
      {"many entities", [&] { ec->entityForClass(OVGenericRecord::class_()); }, "OVMoreThanOneException",
       "entityForClass: found more than one entity for class named OVGenericRecord"},
      {"no entity", [&] { ec->entityForClass(KSNumber::class_()); }, "KSObjectNotAvailableException",
       "entityForClass: could not find entity for class named KSNumber"},
      {"entity name", [&] { ec->entityNamed(s("Nowhere")); }, "KSObjectNotAvailableException",
       "entityNamed:: could not find entity named:Nowhere"},
      {"model name", [&] { ec->rawRowsWithSQL_modelNamed(s("SELECT 1"), s("Nowhere")); },
       "KSObjectNotAvailableException",
       "databaseContextForModelNamed:: cannot find model named Nowhere associated with this OVEditingContext"},
      {"root store", [&] { direct->objectsOfClass(FetchTestEmployee::class_()); }, "KSInvalidArgumentException",
       "modelGroup: an OVEditingContext's root object store must be an OVObjectStoreCoordinator for this method to "
       "function."},
  };
  for (const Case& c : cases) {
    Raised raised = raisedBy(c.call);
    EXPECT_EQ(raised.name, c.name) << c.what;
    EXPECT_EQ(raised.reason, c.reason) << c.what;
  }
  EXPECT_TRUE(script().log.empty());
}

// Objects of a class, raw rows and local instances in a second context.
TEST_F(EditingContextUtilities, ObjectsRowsAndLocalInstances) {
  serve({"{id = 1; name = x;}", "{id = 2; name = y;}"});
  KSArray* employees = ec->objectsOfClass(FetchTestEmployee::class_());
  ASSERT_EQ(employees->count(), 2u);
  serve({"{id = 1; name = x;}"});
  KSArray* rows = ec->rawRowsMatchingValue_forKey_entityNamed(s("x"), s("name"), s("Employee"));
  ASSERT_EQ(rows->count(), 1u);
  EXPECT_EQ(describe(rows->objectAtIndex(0)), "{id = 1; name = x; }");

  OVEditingContext* other = OVEditingContext::class_()->alloc()->initWithParentObjectStore(coordinator)->autorelease();
  KSArray* local = other->localInstancesOfObjects(employees);
  ASSERT_EQ(local->count(), 2u);
  for (uint32_t i = 0; i < 2; i++) {
    EXPECT_NE(local->objectAtIndex(i), employees->objectAtIndex(i));
    EXPECT_EQ(other->globalIDForObject(local->objectAtIndex(i)), ec->globalIDForObject(employees->objectAtIndex(i)));
  }
}

}  // namespace

}  // namespace editing_context_utilities_test
