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
#include "ovaccess/database/access/tests/fetch_fixtures.h"
#include "ovaccess/database/access/tests/save_operations_fixtures.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVModelGroup.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"

namespace {

using fetchtest::s;
using saveops::SaveOpsTest;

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
    if (c.expected.empty()) EXPECT_EQ(found, nullptr);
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

}  // namespace
