// Tests of what an entity fetches and saves: the attributes to fetch with
// the hidden attributes of to-one paths whose keys differ, the attributes
// to save with their snapshot keys, snapshot layouts, key maps along paths
// (and the relationships' and attributes' use of them), relationships to
// fault, the propagation-cycle check, and the caches shared by threads.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovaccess_fixtures.h"
#include "ovcontrol/OVKeyValueQualifier.h"
#include "ovcontrol/_OVMKKDSubsetMapping.h"
#include "ovcontrol/_OVMutableKnownKeyDictionary.h"
#include "ovcontrol/tests/run_threads.h"
#include "rows_fixtures.h"

namespace entity_fetched_attributes_test {

using rowstest::modelOf;
using rowstest::num;
using rowstest::rowOf;
using rowstest::s;

namespace {

using Names = std::vector<std::string>;

Names namesIn(KSArray* members) {
  Names names;
  for (uint32_t i = 0, n = members ? members->count() : 0; i < n; ++i)
    names.push_back(text(ks::send<KSString*>(members->objectAtIndex(i), ks::sel<"name">())));
  return names;
}

Names stringsIn(KSArray* strings) {
  Names out;
  for (uint32_t i = 0, n = strings ? strings->count() : 0; i < n; ++i)
    out.push_back(text(ks::as<KSString>(strings->objectAtIndex(i))));
  return out;
}

std::string attribute(const char* name) { return std::string("{name = ") + name + "; columnName = " + name + ";}"; }
std::string join(const char* from, const char* to) {
  return std::string("{sourceAttribute = ") + from + "; destinationAttribute = " + to + ";}";
}

// Orders of customers in regions, with lines of products. Order's
// regionName reaches Region over two to-one steps whose keys differ
// (customerID, then regionID); toAgent is no class property.
std::vector<std::string> shopEntities(const std::string& extraOrderAttribute = "",
                                      const std::string& extraClassProperty = "") {
  return {
      "{name = Order; attributes = (" + attribute("orderID") + "," + attribute("customerID") + "," +
          attribute("agentID") + "," + attribute("note") +
          ", {name = regionName; definition = \"toCustomer.toRegion.name\";}" + extraOrderAttribute +
          "); primaryKeyAttributes = (orderID); attributesUsedForLocking = (note);"
          " classProperties = (note, regionName, toCustomer, lines" +
          extraClassProperty +
          "); relationships = ("
          "{name = toCustomer; destination = Customer; joins = (" +
          join("customerID", "customerID") +
          ");},"
          "{name = lines; destination = Line; isToMany = Y; joins = (" +
          join("orderID", "orderID") +
          ");},"
          "{name = toAgent; destination = Agent; joins = (" +
          join("agentID", "agentID") +
          ");},"
          "{name = products; definition = \"lines.toProduct\";},"
          "{name = region; definition = \"toCustomer.toRegion\";});}",
      "{name = Customer; attributes = (" + attribute("customerID") + "," + attribute("regionID") + "," +
          attribute("name") +
          "); primaryKeyAttributes = (customerID); classProperties = (name, toRegion);"
          " relationships = ({name = toRegion; destination = Region; joins = (" +
          join("regionID", "regionID") + ");});}",
      "{name = Region; attributes = (" + attribute("regionID") + "," + attribute("name") +
          "); primaryKeyAttributes = (regionID); classProperties = (name);}",
      "{name = Line; attributes = (" + attribute("orderID") + "," + attribute("lineNo") + "," +
          attribute("productID") +
          "); primaryKeyAttributes = (orderID, lineNo); classProperties = (lineNo, toOrder);"
          " relationships = ({name = toOrder; destination = Order; joins = (" +
          join("orderID", "orderID") +
          ");}, {name = toProduct; destination = Product; joins = (" + join("productID", "productID") + ");});}",
      "{name = Product; attributes = (" + attribute("productID") + "," + attribute("title") +
          "); primaryKeyAttributes = (productID); classProperties = (title);}",
      "{name = Agent; attributes = (" + attribute("agentID") + "); primaryKeyAttributes = (agentID);}",
  };
}

OVEntity* shopEntity(const char* name) { return modelOf("Shop", shopEntities())->entityNamed(s(name)); }

Names keyMap(KSDictionary* map) {
  Names out = stringsIn(ks::as<KSArray>(map->objectForKey(s("sourceKeys"))));
  out.push_back("->");
  for (const std::string& d : stringsIn(ks::as<KSArray>(map->objectForKey(s("destinationKeys"))))) out.push_back(d);
  return out;
}

}  // namespace

struct OVEntityFetchedAttributes : ::testing::Test {
  ks::AutoreleasePool pool;
};

// ---- Attributes to fetch

TEST_F(OVEntityFetchedAttributes, FetchedAttributesCoverKeysLockingClassPropertiesAndRelationshipSources) {
  OVEntity* order = shopEntity("Order");
  // agentID is fetched for toAgent although neither is a class property;
  // NeededByOVF0 carries Customer's regionID for the path's second step.
  EXPECT_EQ(namesIn(order->attributesToFetch()),
            (Names{"NeededByOVF0", "agentID", "customerID", "note", "orderID", "regionName"}));
  EXPECT_EQ(order->_attributesToFetch_(), order->attributesToFetch());
  EXPECT_EQ(stringsIn(order->dbSnapshotKeys()),
            (Names{"regionName", "orderID", "note", "customerID", "agentID", "NeededByOVF0"}));
  EXPECT_EQ(namesIn(order->flattenedAttributes()), (Names{"regionName", "NeededByOVF0"}));
  OVAttribute* hidden = order->anyAttributeNamed(s("NeededByOVF0"));
  ASSERT_TRUE(hidden);
  EXPECT_EQ(text(hidden->definition()), "toCustomer.regionID");
  EXPECT_EQ(hidden->targetAttribute(), order->attributeForPath(s("toCustomer.regionID")));
  EXPECT_EQ(hidden->entity(), order);
  EXPECT_FALSE(order->attributeNamed(s("NeededByOVF0")));
  EXPECT_EQ(namesIn(order->attributes()).size(), 5u);
}

TEST_F(OVEntityFetchedAttributes, WritableAttributeAlongThePathMakesTheHiddenOneNeedless) {
  struct Case {
    const char* label;
    std::string attribute;
    const char* classProperty;
    Names hidden;  // the fetched names starting with NeededByOVF
  } cases[] = {
      {"nothing carries it", "", "", {"NeededByOVF0"}},
      {"a class property carries it", ", {name = customerRegion; definition = \"toCustomer.regionID\";}",
       ", customerRegion", {}},
      {"a read-only one does not", ", {name = customerRegion; definition = \"toCustomer.regionID\"; isReadOnly = Y;}",
       ", customerRegion", {"NeededByOVF0"}},
      {"the name is taken", ", {name = NeededByOVF0; columnName = TAKEN;}", ", NeededByOVF0", {"NeededByOVF1"}},
  };
  for (const Case& c : cases) {
    OVEntity* order = modelOf("Shop", shopEntities(c.attribute, c.classProperty))->entityNamed(s("Order"));
    Names hidden;
    for (const std::string& name : namesIn(order->attributesToFetch()))
      if (name.rfind("NeededByOVF", 0) == 0 && !order->attributeNamed(s(name.c_str()))) hidden.push_back(name);
    EXPECT_EQ(hidden, c.hidden) << c.label;
  }
}

TEST_F(OVEntityFetchedAttributes, SavedAttributesAddTheDestinationKeysOfFlattenedPaths) {
  OVEntity* order = shopEntity("Order");
  EXPECT_EQ(namesIn(order->_attributesToSave_()), (Names{"NeededByOVF0", "NeededByOVF1", "NeededByOVF2", "agentID",
                                                         "customerID", "note", "orderID", "regionName"}));
  struct Case {
    const char* name;
    const char* definition;
    const char* snapshotKey;
  } cases[] = {
      {"NeededByOVF1", "toCustomer.customerID", "customerID"},
      {"NeededByOVF2", "toCustomer.toRegion.regionID", "NeededByOVF0"},
      {"note", nullptr, "note"},
  };
  for (const Case& c : cases) {
    OVAttribute* a = order->anyAttributeNamed(s(c.name));
    ASSERT_TRUE(a) << c.name;
    if (c.definition) {
      EXPECT_EQ(text(a->definition()), c.definition) << c.name;
    }
    EXPECT_EQ(text(order->snapshotKeyForAttributeName(s(c.name))), c.snapshotKey) << c.name;
  }
  EXPECT_EQ(order->_flattenedAttNameToSnapshotKeyMapping_()->count(), 2u);
  EXPECT_FALSE(shopEntity("Region")->_flattenedAttNameToSnapshotKeyMapping_());
}

TEST_F(OVEntityFetchedAttributes, FlattenedPathToAnEntityWithoutPrimaryKeyCannotBeSaved) {
  OVModel* model = modelOf(
      "Notes", {"{name = Slip; attributes = (" + attribute("slipID") + "," + attribute("memoID") +
                    ", {name = memoText; definition = \"toMemo.text\";}); primaryKeyAttributes = (slipID);"
                    " classProperties = (memoText); relationships = ({name = toMemo; destination = Memo; joins = (" +
                    join("memoID", "memoID") + ");});}",
                "{name = Memo; attributes = (" + attribute("memoID") + "," + attribute("text") + ");}"});
  OVEntity* slip = model->entityNamed(s("Slip"));
  EXPECT_EQ(namesIn(slip->attributesToFetch()), (Names{"memoID", "memoText", "slipID"}));
  Raised raised = raisedBy([&] { slip->_attributesToSave_(); });
  EXPECT_EQ(raised.name, "KSInternalInconsistencyException");
  EXPECT_EQ(raised.reason, "_attributesToSave: Entity named: Memo has no primary key specified");
}

// Making hidden attributes edits the entity as their owner; that must not
// drop the caches the build fills or the ones it already made.
TEST_F(OVEntityFetchedAttributes, BuildingHiddenAttributesKeepsTheEntitysCaches) {
  OVEntity* order = shopEntity("Order");
  KSArray* classNames = order->classPropertyNames();
  KSArray* fetched = order->attributesToFetch();
  order->_attributesToSave_();
  EXPECT_EQ(order->classPropertyNames(), classNames);
  EXPECT_EQ(order->attributesToFetch(), fetched);
  // A real edit drops them.
  order->setReadOnly(YES);
  EXPECT_NE(order->attributesToFetch(), fetched);
  EXPECT_FALSE(order->writableDBSnapshotKeys());
}

// ---- Layouts of rows and snapshots

TEST_F(OVEntityFetchedAttributes, ClassPropertyListsRunFromTheLastToTheFirst) {
  OVEntity* order = shopEntity("Order");
  EXPECT_EQ(stringsIn(order->classPropertyAttributeNames()), (Names{"regionName", "note"}));
  EXPECT_EQ(namesIn(order->_classPropertyAttributes()), (Names{"regionName", "note"}));
  EXPECT_EQ(stringsIn(order->classPropertyToOneRelationshipNames()), (Names{"toCustomer"}));
  EXPECT_EQ(stringsIn(order->classPropertyToManyRelationshipNames()), (Names{"lines"}));
  EXPECT_EQ(namesIn(order->rootAttributesUsedForLocking()), (Names{"note"}));
  EXPECT_EQ(stringsIn(order->writableDBSnapshotKeys()), stringsIn(order->dbSnapshotKeys()));
  EXPECT_EQ(stringsIn(order->_propertyNames()), (Names{"agentID", "customerID", "note", "orderID", "regionName",
                                                       "lines", "products", "region", "toAgent", "toCustomer"}));
  EXPECT_EQ(order->_numberOfRelationships(), 5u);
  EXPECT_FALSE(order->_hasReadOnlyAttributes());
  EXPECT_FALSE(shopEntity("Agent")->_classPropertyAttributes());
}

// The names are kept between fetches; an edit of the class properties
// must not leave the old list behind.
TEST_F(OVEntityFetchedAttributes, ClassPropertyAttributeNamesFollowAnEditOfTheClassProperties) {
  OVEntity* order = shopEntity("Order");
  ASSERT_EQ(stringsIn(order->classPropertyAttributeNames()), (Names{"regionName", "note"}));
  KSArray* properties = order->classProperties();
  KSMutableArray* kept = KSMutableArray::class_()->array();
  for (uint32_t i = 0, n = properties->count(); i < n; i++)
    if (text(ks::send<KSString*>(properties->objectAtIndex(i), ks::sel<"name">())) != "note")
      kept->addObject(properties->objectAtIndex(i));
  ASSERT_TRUE(order->setClassProperties(kept));
  EXPECT_EQ(stringsIn(order->classPropertyAttributeNames()), (Names{"regionName"}));
}

TEST_F(OVEntityFetchedAttributes, AdaptorRowCopiesIntoASnapshotThroughTheMapping) {
  OVEntity* order = shopEntity("Order");
  auto* row = _OVMutableKnownKeyDictionary::class_()->newWithInitializer(order->_adaptorDictionaryInitializer_());
  ks::rootFace(row)->autorelease();
  Names fetched = namesIn(order->attributesToFetch());
  for (uint32_t i = 0; i < fetched.size(); ++i) row->setObject_forKey(num(100 + i), s(fetched[i].c_str()));
  auto* snapshot = _OVMutableKnownKeyDictionary::class_()->newDictionaryFromDictionary_subsetMapping_zone(
      row, order->_snapshotToAdaptorRowSubsetMapping_(), nullptr);
  ks::rootFace(snapshot)->autorelease();
  EXPECT_EQ(snapshot->ovMKKDInitializer(), order->_snapshotDictionaryInitializer_());
  EXPECT_EQ(snapshot->count(), uint32_t(fetched.size()));
  for (uint32_t i = 0; i < fetched.size(); ++i)
    EXPECT_EQ(describe(snapshot->objectForKey(s(fetched[i].c_str()))), std::to_string(100 + i)) << fetched[i];
  // The empty dictionaries of properties and keys are on their own key sets.
  EXPECT_EQ(ks::as<_OVMutableKnownKeyDictionary>(order->_dictionaryForProperties())->ovMKKDInitializer(),
            order->_propertyDictionaryInitializer_());
  EXPECT_EQ(order->_dictionaryForPrimaryKey()->count(), 0u);
}

// ---- Relationship paths and key maps

TEST_F(OVEntityFetchedAttributes, KeyMapsAlongPaths) {
  OVEntity* order = shopEntity("Order");
  struct Case {
    const char* path;
    Names map;
  } cases[] = {
      {"toCustomer", {"customerID", "->", "customerID"}},
      {"lines", {"orderID", "->", "orderID"}},
      {"toCustomer.toRegion", {"NeededByOVF0", "->", "regionID"}},
      {"lines.toOrder", {"orderID", "->", "orderID"}},
  };
  for (const Case& c : cases) EXPECT_EQ(keyMap(order->_keyMapForRelationshipPath(s(c.path))), c.map) << c.path;
  EXPECT_TRUE(order->_relationshipPathHasIdenticalKeys(s("lines.toOrder")));
  EXPECT_FALSE(order->_relationshipPathHasIdenticalKeys(s("toCustomer.toRegion")));
  EXPECT_TRUE(order->_relationshipPathIsToMany(s("lines.toProduct")));
  EXPECT_FALSE(order->_relationshipPathIsToMany(s("toCustomer.toRegion")));
  EXPECT_EQ(order->relationshipForPath(s("toCustomer.toRegion")),
            order->model()->entityNamed(s("Customer"))->relationshipNamed(s("toRegion")));
  EXPECT_EQ(text(order->attributeForPath(s("toCustomer.toRegion.name"))->entity()->name()), "Region");
  EXPECT_FALSE(order->relationshipForPath(s("toCustomer.nowhere")));
  EXPECT_FALSE(order->relationshipForPath(nil));
  EXPECT_EQ(text(order->_inverseRelationshipPathForPath(s("lines"))), "toOrder");
  EXPECT_EQ(text(order->_inverseRelationshipPathForPath(s("lines.toProduct.nowhere"))),
            text(order->_inverseRelationshipPathForPath(s("lines.toProduct"))));
  OVEntity* line = order->relationshipNamed(s("lines"))->destinationEntity();
  EXPECT_EQ(line->_mapAttribute_toDestinationAttributeInLastComponentOfRelationshipPath(
                line->attributeNamed(s("orderID")), s("toOrder.lines")),
            line->attributeNamed(s("orderID")));
}

TEST_F(OVEntityFetchedAttributes, UnmappablePathsRaise) {
  OVModel* model = modelOf("Shop", shopEntities());
  OVEntity* order = model->entityNamed(s("Order"));
  OVEntity* line = model->entityNamed(s("Line"));
  struct Case {
    const char* label;
    std::function<void()> block;
    std::string reason;
  } cases[] = {
      {"no fetched attribute supplies the key", [&] { line->_keyMapForRelationshipPath(s("toOrder.toCustomer")); },
       "_keyMapForRelationshipPath:: Entity 'Line' is unable to build internal key map for relationship path: "
       "toOrder.toCustomer\n"},
      {"not a source attribute",
       [&] {
         order->_mapAttribute_toDestinationAttributeInLastComponentOfRelationshipPath(order->attributeNamed(s("note")),
                                                                                     s("toCustomer"));
       },
       "_mapAttribute:toDestinationAttributeInLastComponentOfRelationshipPath:: Entity 'Order' is unable to map "
       "attribute 'note' along relationship path: toCustomer\n"},
  };
  for (const Case& c : cases) {
    Raised raised = raisedBy(c.block);
    EXPECT_EQ(raised.name, "KSInternalInconsistencyException") << c.label;
    EXPECT_EQ(raised.reason, c.reason) << c.label;
  }
}

// The relationships and attributes take their key maps from the entity.
TEST_F(OVEntityFetchedAttributes, RelationshipsAndAttributesUseTheEntitysKeyMaps) {
  OVEntity* order = shopEntity("Order");
  OVRelationship* toCustomer = order->relationshipNamed(s("toCustomer"));
  EXPECT_EQ(keyMap(toCustomer->_sourceToDestinationKeyMap_()), (Names{"customerID", "->", "customerID"}));
  auto* row = _OVMutableKnownKeyDictionary::class_()->newWithInitializer(order->_adaptorDictionaryInitializer_());
  ks::rootFace(row)->autorelease();
  row->setObject_forKey(num(9), s("customerID"));
  row->setObject_forKey(num(1), s("orderID"));
  KSDictionary* foreignKey = toCustomer->_foreignKeyForSourceRow(row);
  EXPECT_EQ(foreignKey->count(), 1u);
  EXPECT_EQ(describe(foreignKey->objectForKey(s("customerID"))), "9");
  // A flattened attribute finds its target row's key in the snapshot
  // under the hidden attribute's name.
  OVAttribute* regionName = order->attributeNamed(s("regionName"));
  EXPECT_EQ(keyMap(regionName->_sourceToDestinationKeyMap_()), (Names{"NeededByOVF0", "->", "regionID"}));
  KSDictionary* target = regionName->primaryKeyForTargetRowFromSourceDBSnapshot(rowOf({{"NeededByOVF0", num(4)}}));
  EXPECT_EQ(target->count(), 1u);
  EXPECT_EQ(describe(target->objectForKey(s("regionID"))), "4");
  // A flattened to-one relationship selects its destination by the same key.
  OVQualifier* region = order->relationshipNamed(s("region"))->qualifierWithSourceRow(rowOf({{"NeededByOVF0", num(4)}}));
  ASSERT_TRUE(region);
  ASSERT_EQ(region->isa, OVKeyValueQualifier::class_());
  EXPECT_EQ(text(ks::as<OVKeyValueQualifier>(region)->key()), "regionID");
  EXPECT_EQ(describe(ks::as<OVKeyValueQualifier>(region)->value()), "4");
  // The halves of a to-many-to-one relationship.
  OVRelationship* products = order->relationshipNamed(s("products"));
  EXPECT_EQ(keyMap(products->_leftSideKeyMap()), (Names{"orderID", "->", "orderID"}));
  EXPECT_EQ(keyMap(products->_rightSideKeyMap()), (Names{"productID", "->", "productID"}));
}

// ---- Relationships to fault

TEST_F(OVEntityFetchedAttributes, RelationshipsToFaultAreTheClassPropertyRelationshipsInOrder) {
  OVEntity* order = shopEntity("Order");
  KSDictionary* row = rowOf({{"orderID", num(1)}});
  KSArray* faults = order->_relationshipsToFaultForRow(row);
  EXPECT_EQ(namesIn(faults), (Names{"toCustomer", "lines"}));
  EXPECT_EQ(order->_relationshipsToFaultForRow(rowOf({{"orderID", num(2)}})), faults);
}

// ---- Propagation cycles

TEST_F(OVEntityFetchedAttributes, PropagationCycleNamesBothEntities) {
  auto pair = [](const char* backFlag) {
    return modelOf("Cycle", {"{name = Head; attributes = (" + attribute("id") +
                                 "); primaryKeyAttributes = (id); relationships = ({name = toTail; destination = Tail;"
                                 " propagatesPrimaryKey = Y; joins = (" +
                                 join("id", "id") + ");});}",
                             "{name = Tail; attributes = (" + attribute("id") +
                                 "); primaryKeyAttributes = (id); relationships = ({name = toHead; destination = Head;"
                                 " propagatesPrimaryKey = " +
                                 backFlag + "; joins = (" + join("id", "id") + ");});}"});
  };
  auto check = [](OVModel* model) {
    KSMutableArray* entities = KSMutableArray::class_()->arrayWithObject(model->entityNamed(s("Head")));
    KSMutableArray* relationships = KSMutableArray::class_()->arrayWithCapacity(2);
    Raised raised = raisedBy([&] {
      OVEntity::class_()->_assertNoPropagateKeyCycleWithEntities_relationships(entities, relationships);
    });
    return std::make_pair(raised, std::make_pair(entities->count(), relationships->count()));
  };
  Raised cycle = check(pair("Y")).first;
  EXPECT_EQ(cycle.name, "KSInternalInconsistencyException");
  std::string prefix = "_assertNoPropagateKeyCycleWithEntities:relationships:: OVEntity 0x";
  EXPECT_EQ(cycle.reason.rfind(prefix, 0), 0u) << cycle.reason;
  std::string tail = " propagation cycle discovered in model group while attempting to save. Check your model group "
                     "and break the following cycle:\n\tEntity: Head Relationship: toTail =>\n\tEntity: Tail "
                     "Relationship: toHead =>\n\tEntity: Head";
  ASSERT_GE(cycle.reason.size(), tail.size());
  EXPECT_EQ(cycle.reason.substr(cycle.reason.size() - tail.size()), tail);
  auto [none, counts] = check(pair("N"));
  EXPECT_EQ(none.name, "");
  EXPECT_EQ(counts, std::make_pair(1u, 0u));
}

// ---- Threads

TEST(OVEntityRowsThreads, ThreadsBuildingTheCachesTogetherShareOneOfEach) {
  ks::AutoreleasePool pool;
  OVModel* model = modelOf("Shop", shopEntities());
  OVEntity* order = model->entityNamed(s("Order"));
  order->attributes();
  order->relationships();
  constexpr int kThreads = 6;
  void* seen[kThreads][3] = {};
  runOnThreads(kThreads, [&](int i) {
    seen[i][0] = order->_attributesToSave_();
    seen[i][1] = order->dbSnapshotKeys();
    seen[i][2] = order->_snapshotToAdaptorRowSubsetMapping_();
    EXPECT_TRUE(order->globalIDForRow(rowOf({{"orderID", num(i + 1)}})));
  });
  for (int i = 1; i < kThreads; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(seen[i][k], seen[0][k]) << i << " " << k;
  EXPECT_EQ(namesIn(order->_attributesToSave_()).size(), 8u);
}

}  // namespace entity_fetched_attributes_test
