// Tests of the order of a save's adaptor operations: the entity ordering
// computed from the relationships (masters before details, mutually
// dependent entities each once), kept in the models' user info and used as
// stored while it names every entity, recomputed keeping its names when it
// does not; and the sorted operations of a save: locks, inserts (with the
// insert procedures), updates, deletes (with the delete procedures, in the
// reverse entity order), other procedures.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/database/access/OVDatabaseOperation.h"
#include "ovaccess/database/access/tests/fetch_fixtures.h"
#include "ovaccess/database/access/tests/save_fixtures.h"
#include "ovaccess/database/access/tests/save_operations_fixtures.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVModelGroup.h"
#include "ovaccess/model/OVStoredProcedure.h"
#include "ovaccess/database/adaptor/OVAdaptorOperation.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"

namespace save_ordering_test {

namespace {

using fetchtest::s;
using saveops::SaveOpsTest;

// The rank a sorted operation must have: its kind, with an entity's own
// insert and delete procedures standing for inserts and deletes.
int expectedRank(OVAdaptorOperation* op) {
  if (op->adaptorOperator() != OVAdaptorStoredProcedureOperator) return op->adaptorOperator();
  std::string name = text(op->storedProcedure()->name());
  return name == "addLedger" ? OVAdaptorInsertOperator : name == "dropLedger" ? OVAdaptorDeleteOperator : 4;
}

class SaveOrderingTest : public SaveOpsTest {
 protected:
  KSArray* entities(std::initializer_list<const char*> names) {
    KSMutableArray* list = KSMutableArray::class_()->array();
    for (const char* name : names) list->addObject(entity(name));
    return list;
  }
  static std::vector<std::string> namesOf(KSArray* list) {
    std::vector<std::string> names;
    for (uint32_t i = 0, n = list ? list->count() : 0; i < n; ++i) {
      id item = list->objectAtIndex(i);
      names.push_back(text(ks::rootFace(item)->isKindOfClass(KSString::class_())
                               ? ks::as<KSString>(item)
                               : ks::as<OVEntity>(item)->name()));
    }
    return names;
  }
  static size_t positionOf(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) - names.begin();
  }
  void store(OVModel* into, const char* ordering) {
    std::string info = std::string("{other = kept; OVEntityOrdering = ") + ordering + ";}";
    into->setUserInfo(ks::as<KSDictionary>(s(info.c_str())->propertyList()));
  }
  static KSArray* storedIn(OVModel* m) {
    return ks::as<KSArray>(m->userInfo() ? m->userInfo()->objectForKey(s("OVEntityOrdering")) : nullptr);
  }
  // A second model of the same database, with one entity of its own.
  OVModel* addSecondModel() {
    OVModel* second = OVModel::class_()->alloc()->initWithPropertyList_owner(
        ks::as<KSDictionary>(s("{name = DepotNotes; adaptorName = SaveOps; connectionDictionary = {}; entities = ("
                               "{name = Note; className = OVGenericRecord; externalName = NOTE;"
                               " attributes = ({name = id; columnName = ID; valueClassName = KSNumber;});"
                               " primaryKeyAttributes = (id);});}")
                                 ->propertyList()),
        nil);
    second->setName(s("DepotNotes"));
    group->addModel(second);
    second->release();
    EXPECT_EQ(OVDatabaseContext::class_()->registeredDatabaseContextForModel_editingContext(second, ec), dbc);
    return second;
  }
};

TEST_F(SaveOrderingTest, DependenciesFollowToOnesWhoseOtherSideIsTheMaster) {
  struct Case {
    const char* entity;
    std::vector<std::string> expected;
  } cases[] = {
      {"Purchase", {"Customer"}},  // the inverse of its to-one is a to-many
      {"Customer", {}},            // its to-ones have no inverse; its to-many counts not
      {"Left", {"Right"}},
      {"Right", {"Left"}},
      {"Address", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entity);
    KSArray* found = dbc->entitiesOnWhichThisEntityDepends(entity(c.entity));
    if (c.expected.empty()) {
      EXPECT_EQ(found, nullptr);
    }
    EXPECT_EQ(namesOf(found), c.expected);
  }
}

TEST_F(SaveOrderingTest, ComputedOrderingPutsMastersFirstAndEveryEntityOnce) {
  struct Case {
    std::initializer_list<const char*> given;
    std::vector<std::pair<std::string, std::string>> before;  // first, then second
  } cases[] = {
      {{"Purchase", "Customer"}, {{"Customer", "Purchase"}}},
      {{"Customer", "Purchase"}, {{"Customer", "Purchase"}}},
      {{"Left", "Right"}, {}},
      {{"Right", "Left", "Purchase", "Tag", "Customer"}, {{"Customer", "Purchase"}}},
  };
  for (const Case& c : cases) {
    OVModel* m = model;
    m->setUserInfo(nullptr);
    KSArray* ordering = dbc->entityNameOrderingArrayForEntities(entities(c.given));
    std::vector<std::string> names = namesOf(ordering);
    SCOPED_TRACE(testing::PrintToString(names));
    std::vector<std::string> sorted = names, expected(c.given.begin(), c.given.end());
    std::sort(sorted.begin(), sorted.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);  // no entity lost, none repeated
    for (const auto& [first, second] : c.before) EXPECT_LT(positionOf(names, first), positionOf(names, second));
    EXPECT_EQ(storedIn(m), ordering);
  }
}

TEST_F(SaveOrderingTest, StoredOrderingIsUsedWhileItNamesEveryEntity) {
  OVModel* second = addSecondModel();
  // Complete but against the dependencies: it is used as it stands.
  store(second, "(Note, Purchase, Customer)");
  KSArray* stored = storedIn(second);
  EXPECT_EQ(dbc->entityNameOrderingArrayForEntities(entities({"Customer", "Purchase"})), stored);
  EXPECT_EQ(storedIn(model), nullptr);

  // Lacking Customer: computed again, keeping Tag and Ledger, and stored in
  // every model of the database beside what their user info held.
  store(model, "(Ledger, Tag)");
  store(second, "(Tag, Ledger)");
  KSArray* ordering = dbc->entityNameOrderingArrayForEntities(entities({"Purchase", "Customer"}));
  std::vector<std::string> names = namesOf(ordering);
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::string>{"Customer", "Ledger", "Purchase", "Tag"}));
  EXPECT_LT(positionOf(names, "Customer"), positionOf(names, "Purchase"));
  for (OVModel* m : {model, second}) {
    EXPECT_EQ(namesOf(storedIn(m)), names);
    EXPECT_EQ(text(ks::as<KSString>(m->userInfo()->objectForKey(s("other")))), "kept");
  }
}

TEST_F(SaveOrderingTest, OperationsOfASaveSortByKindThenByEntityOrder) {
  const char* customer = "{id = 1; name = Ann; code = ABC; photo = p1; version = 3; addressId = 7; homeId = 8;"
                         " street = Oak; homeStreet = Main;}";
  const char* changedCustomer = "{id = 1; name = Bob; code = ABC; photo = p1; version = 3; addressId = 7; homeId = 8;"
                                " street = Oak; homeStreet = Main;}";
  const char* newCustomer = "{id = 2; name = Cy; code = X; photo = p2; version = 1; addressId = NULL; homeId = 9;"
                            " street = NULL; homeStreet = Home;}";
  const char* goneCustomer = "{id = 3; name = Di; code = Y; photo = p3; version = 2; addressId = NULL; homeId = 4;"
                             " street = NULL; homeStreet = Far;}";
  OVDatabaseOperation* ops[] = {
      operation("Purchase", OVDatabaseInsertOperator, nullptr, "{id = 10; customerId = 2; note = n;}"),
      operation("Purchase", OVDatabaseDeleteOperator, "{id = 11; customerId = 3; note = n;}", nullptr),
      operation("Customer", OVDatabaseUpdateOperator, customer, changedCustomer),
      operation("Customer", OVDatabaseInsertOperator, nullptr, newCustomer),
      operation("Customer", OVDatabaseDeleteOperator, goneCustomer, nullptr),
      operation("Ledger", OVDatabaseInsertOperator, nullptr, "{id = 20; amount = 5;}"),
      operation("Ledger", OVDatabaseDeleteOperator, "{id = 21; amount = 6;}", nullptr),
      operation("Tag", OVDatabaseUpdateOperator, "{id = 30; name = a; created = x;}",
                "{id = 30; name = b; created = x;}"),
  };
  dbc->prepareForSaveWithCoordinator_editingContext(coordinator, ec);
  for (OVDatabaseOperation* op : ops) {
    dbc->recordDatabaseOperation(op);
    dbc->createAdaptorOperationsForDatabaseOperation(op);
  }
  // A procedure of its own that the entity does not run for inserts or deletes.
  OVAdaptorOperation* audit = OVAdaptorOperation::class_()->alloc()->initWithEntity(entity("Ledger"));
  audit->setAdaptorOperator(OVAdaptorStoredProcedureOperator);
  audit->setStoredProcedure(model->storedProcedureNamed(s("audit")));
  ops[5]->addAdaptorOperation(audit);
  audit->release();

  KSMutableArray* sorted = dbc->orderAdaptorOperations();
  dbc->_cleanUpAfterSave();
  std::vector<std::string> lines;
  std::vector<int> ranks;
  uint32_t made = 0;
  for (OVDatabaseOperation* op : ops) made += op->adaptorOperations()->count();
  ASSERT_EQ(sorted->count(), made);
  for (uint32_t i = 0; i < sorted->count(); ++i) {
    auto* op = ks::as<OVAdaptorOperation>(sorted->objectAtIndex(i));
    lines.push_back(describeOperation(op));
    ranks.push_back(expectedRank(op));
  }
  SCOPED_TRACE(testing::PrintToString(lines));
  EXPECT_TRUE(std::is_sorted(ranks.begin(), ranks.end()));
  // Customer 1's row and its address row, Customer 3's row.
  EXPECT_EQ(std::count(ranks.begin(), ranks.end(), 0), 3);
  EXPECT_EQ(ranks.back(), 4);                               // audit, after every delete
  // Within inserts the master's rows come first; within deletes, last.
  auto lastOf = [&](int rank, const std::string& entityName) {
    int at = -1;
    for (size_t i = 0; i < lines.size(); ++i)
      if (ranks[i] == rank && lines[i].find(" " + entityName) != std::string::npos) at = static_cast<int>(i);
    return at;
  };
  auto firstOf = [&](int rank, const std::string& entityName) {
    for (size_t i = 0; i < lines.size(); ++i)
      if (ranks[i] == rank && lines[i].find(" " + entityName) != std::string::npos) return static_cast<int>(i);
    return -1;
  };
  ASSERT_NE(firstOf(OVAdaptorInsertOperator, "Purchase"), -1);
  ASSERT_NE(firstOf(OVAdaptorDeleteOperator, "Customer"), -1);
  EXPECT_LT(lastOf(OVAdaptorInsertOperator, "Customer"), firstOf(OVAdaptorInsertOperator, "Purchase"));
  EXPECT_LT(lastOf(OVAdaptorDeleteOperator, "Purchase"), firstOf(OVAdaptorDeleteOperator, "Customer"));
}

// The same order on rows the save recorded from an editing context.
class RecordedSaveOrderingTest : public savetest::SaveTest {};

TEST_F(RecordedSaveOrderingTest, MastersInsertedBeforeAndDeletedAfterTheirDetails) {
  id goneMaster = fetched("Master", "{id = 101; name = old;}");
  KSArray* goneDetails = filled(goneMaster, "details", {"{id = 102; masterId = 101; name = d;}"});
  id newMaster = inserted("Master", "{name = m;}");
  id newDetail = inserted("Detail", "{name = d;}");
  addTo(newMaster, "details", newDetail);
  remove(goneDetails->objectAtIndex(0));
  remove(goneMaster);
  prepareAndRecord();
  for (OVDatabaseOperation* op : operations()) dbc->createAdaptorOperationsForDatabaseOperation(op);
  KSMutableArray* sorted = dbc->orderAdaptorOperations();
  endSave();
  std::vector<std::string> kinds;
  for (uint32_t i = 0; i < sorted->count(); ++i) {
    auto* op = ks::as<OVAdaptorOperation>(sorted->objectAtIndex(i));
    std::string kind = op->adaptorOperator() == OVAdaptorInsertOperator   ? "insert"
                       : op->adaptorOperator() == OVAdaptorDeleteOperator ? "delete"
                                                                          : "other";
    std::string entityName = text(op->entity()->name());
    if (entityName == "Master" || entityName == "Detail") kinds.push_back(kind + " " + entityName);
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"insert Master", "insert Detail", "delete Detail", "delete Master"}));
}

}  // namespace

}  // namespace save_ordering_test
