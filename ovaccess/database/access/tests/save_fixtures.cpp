// The save tests' fixture. The model names the adaptor "SaveTest", whose
// name cache is told the test adaptor's class, so it loads without a
// library. Rows are read with the fetch tests' helpers (fetch_fixtures.h).
#include "save_fixtures.h"

#include "fetch_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMapTable.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/database/access/OVDatabaseOperation.h"
#include "ovaccess/database/adaptor/tests/test_adaptor.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVModelGroup.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"
#include "ovcontrol/OVClassDescription.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVObjectStoreCoordinator.h"

namespace savetest {

using fetchtest::s;

const char* const kShopModel =
    "{name = Shop; adaptorName = SaveTest; connectionDictionary = {}; entities = ("
    "{name = Master; className = OVGenericRecord; externalName = MASTER;"
    " attributes = ({name = id; columnName = ID; valueClassName = KSNumber;},"
    "  {name = name; columnName = NAME; valueClassName = KSString;});"
    " primaryKeyAttributes = (id); classProperties = (name, details, profile);"
    " relationships = ({name = details; destination = Detail; isToMany = Y;"
    "   joins = ({sourceAttribute = id; destinationAttribute = masterId;});},"
    "  {name = profile; destination = Profile; propagatesPrimaryKey = Y;"
    "   joins = ({sourceAttribute = id; destinationAttribute = id;});});},"
    "{name = Detail; className = OVGenericRecord; externalName = DETAIL;"
    " attributes = ({name = id; columnName = ID; valueClassName = KSNumber;},"
    "  {name = masterId; columnName = MASTER_ID; valueClassName = KSNumber;},"
    "  {name = name; columnName = NAME; valueClassName = KSString;});"
    " primaryKeyAttributes = (id); classProperties = (name, master, tags);"
    " relationships = ({name = master; destination = Master;"
    "   joins = ({sourceAttribute = masterId; destinationAttribute = id;});},"
    "  {name = detailTags; destination = DetailTag; isToMany = Y;"
    "   joins = ({sourceAttribute = id; destinationAttribute = detailId;});},"
    "  {name = tags; definition = detailTags.tag;});},"
    "{name = Tag; className = OVGenericRecord; externalName = TAG;"
    " attributes = ({name = id; columnName = ID; valueClassName = KSNumber;},"
    "  {name = name; columnName = NAME; valueClassName = KSString;});"
    " primaryKeyAttributes = (id); classProperties = (name);},"
    "{name = DetailTag; className = OVGenericRecord; externalName = DETAIL_TAG;"
    " attributes = ({name = detailId; columnName = DETAIL_ID; valueClassName = KSNumber;},"
    "  {name = tagId; columnName = TAG_ID; valueClassName = KSNumber;});"
    " primaryKeyAttributes = (detailId, tagId); classProperties = ();"
    " relationships = ({name = tag; destination = Tag;"
    "   joins = ({sourceAttribute = tagId; destinationAttribute = id;});});},"
    "{name = Profile; className = OVGenericRecord; externalName = PROFILE;"
    " attributes = ({name = id; columnName = ID; valueClassName = KSNumber;},"
    "  {name = note; columnName = NOTE; valueClassName = KSString;});"
    " primaryKeyAttributes = (id); classProperties = (note);},"
    "{name = Loose; className = OVGenericRecord; externalName = LOOSE;"
    " attributes = ({name = name; columnName = NAME; valueClassName = KSString;}); classProperties = (name);}"
    ");}";

void SaveTest::SetUp() { openStack("SaveTest", "TestAdaptor", kShopModel); }

void SaveTest::TearDown() {
  KSArray* stores = coordinator->cooperatingObjectStores();
  for (uint32_t i = 0, n = stores->count(); i < n; i++) {
    id store = stores->objectAtIndex(i);
    if (!ks::rootFace(store)->isKindOfClass(OVDatabaseContext::class_())) continue;
    OVDatabaseContext* context = ks::as<OVDatabaseContext>(store);
    if (context->_flags & OVDatabaseContext::kPreparingForSave) context->_cleanUpAfterSave();
    context->_forceDisconnect();
  }
  closeStack();
}

testadaptor::Script& SaveTest::script() { return ks::as<TestAdaptor>(dbc->database()->adaptor())->script(); }

OVEntity* SaveTest::entity(const char* name) { return model->entityNamed(s(name)); }

OVRelationship* SaveTest::relationship(const char* entityName, const char* name) {
  return entity(entityName)->relationshipNamed(s(name));
}

OVGlobalID* SaveTest::gidOf(const char* entityName, long long key) {
  id keys[] = {KSNumber::class_()->numberWithLongLong(key)};
  return OVKeyGlobalID::class_()->globalIDWithEntityName_keys_keyCount_zone(s(entityName), keys, 1, nullptr);
}

OVGlobalID* SaveTest::gidOf(const char* entityName, long long key1, long long key2) {
  id keys[] = {KSNumber::class_()->numberWithLongLong(key1), KSNumber::class_()->numberWithLongLong(key2)};
  return OVKeyGlobalID::class_()->globalIDWithEntityName_keys_keyCount_zone(s(entityName), keys, 2, nullptr);
}

id SaveTest::fetched(const char* entityName, const char* row) {
  script().addResultSet({fetchtest::row(row)});
  OVFetchSpecification* fetch =
      OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(s(entityName), nullptr,
                                                                                              nullptr);
  KSArray* objects = dbc->objectsWithFetchSpecification_editingContext(fetch, ec);
  EXPECT_EQ(objects->count(), 1u) << row;
  return objects->count() ? objects->objectAtIndex(0) : nil;
}

KSArray* SaveTest::filled(id object, const char* relationshipName, const std::vector<const char*>& rows) {
  std::vector<KSDictionary*> made;
  for (const char* row : rows) made.push_back(fetchtest::row(row));
  script().addResultSet(made);
  KSArray* members = ks::as<KSArray>(ks::rootFace(object)->valueForKey(s(relationshipName)));
  EXPECT_EQ(members->count(), rows.size()) << relationshipName;
  return members;
}

id SaveTest::inserted(const char* entityName, const char* values) {
  id object = entity(entityName)->classDescriptionForInstances()->createInstanceWithEditingContext_globalID_zone(
      ec, nil, nullptr);
  KSDictionary* given = fetchtest::row(values);
  KSArray* keys = given->allKeys();
  for (uint32_t i = 0, n = keys->count(); i < n; i++) {
    auto* key = ks::as<KSString>(keys->objectAtIndex(i));
    ks::rootFace(object)->takeValue_forKey(given->objectForKey(key), key);
  }
  ec->insertObject(object);
  return object;
}

void SaveTest::set(id object, const char* key, id value) { ks::rootFace(object)->takeValue_forKey(value, s(key)); }

void SaveTest::addTo(id object, const char* key, id member) {
  ks::rootFace(object)->addObject_toPropertyWithKey(member, s(key));
}

void SaveTest::removeFrom(id object, const char* key, id member) {
  ks::rootFace(object)->removeObject_fromPropertyWithKey(member, s(key));
}

void SaveTest::remove(id object) { ec->deleteObject(object); }

std::string SaveTest::valueOf(id object, const char* key) {
  return describe(ks::rootFace(object)->storedValueForKey(s(key)));
}

void SaveTest::prepare() {
  ec->processRecentChanges();
  dbc->prepareForSaveWithCoordinator_editingContext(coordinator, ec);
}

void SaveTest::record() { dbc->recordChangesInEditingContext(); }

void SaveTest::prepareAndRecord() {
  prepare();
  record();
}

void SaveTest::endSave() { dbc->_cleanUpAfterSave(); }

OVDatabaseOperation* SaveTest::operationFor(id object) {
  return dbc->databaseOperationForGlobalID(ec->globalIDForObject(object));
}

std::vector<OVDatabaseOperation*> SaveTest::operations() {
  std::vector<OVDatabaseOperation*> found;
  auto* table = static_cast<KSMapTable*>(dbc->_dbOperationsByGlobalID);
  if (!table) return found;
  KSMapEnumerator walk = KSEnumerateMapTable(table);
  void* key = nullptr;
  void* value = nullptr;
  while (KSNextMapEnumeratorPair(&walk, &key, &value)) found.push_back(static_cast<OVDatabaseOperation*>(value));
  return found;
}

std::string SaveTest::valueIn(KSDictionary* row, const char* key) {
  id value = row ? row->objectForKey(s(key)) : nil;
  if (!value) return "nil";
  if (value == OVNull::class_()->null()) return "NULL";
  return describe(value);
}

OVDatabaseContext* SaveTest::addModel(const char* textForm) {
  OVModel* other = accesstest::readModel(textForm);
  group->addModel(other);
  return OVDatabaseContext::class_()->registeredDatabaseContextForModel_editingContext(other, ec);
}

id SaveTest::insertedWide(int columns) {
  std::string attributes = "{name = id; columnName = ID; valueClassName = KSNumber; allowsNull = Y;}";
  std::string properties = "id", values;
  for (int i = 0; i < columns; i++) {
    std::string n = "c" + std::to_string(i);
    attributes += ", {name = " + n + "; columnName = C" + std::to_string(i) + "; valueClassName = KSString;}";
    properties += ", " + n;
    values += n + " = v" + std::to_string(i) + "; ";
  }
  dbc = addModel(("{name = Wide; adaptorName = SaveTest; connectionDictionary = {database = wide;}; entities = ("
                  "{name = Wide; className = OVGenericRecord; externalName = WIDE; attributes = (" +
                  attributes + "); primaryKeyAttributes = (id); classProperties = (" + properties + ");});}")
                     .c_str());
  model = ks::as<OVModel>(dbc->database()->models()->lastObject());
  return inserted("Wide", ("{" + values + "}").c_str());
}

}  // namespace savetest
