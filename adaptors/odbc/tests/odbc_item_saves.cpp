// The fixture of odbc_item_saves.h.
#include "odbc_item_saves.h"

#include <string>

#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVModelGroup.h"
#include "ovcontrol/OVClassDescription.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVObjectStoreCoordinator.h"

namespace odbctest {
namespace {

// The key is no class property, so every insert draws one from the key table.
const char* kModel =
    "{name = Items; adaptorName = ODBC; entities = ({name = Item; className = OVGenericRecord; externalName = ITEM;"
    " attributes = ({name = id; columnName = ID; externalType = INTEGER; valueClassName = KSNumber; valueType = i;},"
    "  {name = name; columnName = NAME; externalType = VARCHAR; width = 40; valueClassName = KSString;},"
    "  {name = quantity; columnName = QUANTITY; externalType = INTEGER; valueClassName = KSNumber; valueType = i;});"
    " primaryKeyAttributes = (id); classProperties = (name, quantity);"
    " attributesUsedForLocking = (id, name, quantity);});}";

}  // namespace

void ItemSaveTest::SetUp() {
  pool = KSAutoreleasePool::class_()->alloc()->init();
  execute(GetParam(),
          "CREATE TABLE \"ITEM\" (\"ID\" INTEGER NOT NULL PRIMARY KEY, \"NAME\" VARCHAR(40), \"QUANTITY\" INTEGER)");
}

void ItemSaveTest::makeModel(KSDictionary* connection) {
  // The driver's own type names: with them the adaptor finds the columns'
  // type information and may compare them in an update's qualifier.
  std::string text = kModel;
  const char* integer = GetParam() == Source::SQLite ? "integer" : "int4";
  for (size_t at; (at = text.find("INTEGER")) != std::string::npos;) text.replace(at, 7, integer);
  for (size_t at; (at = text.find("VARCHAR")) != std::string::npos;) text.replace(at, 7, "varchar");
  auto* plist = ks::as<KSDictionary>(S(text.c_str())->propertyList());
  model = OVModel::class_()->alloc()->initWithPropertyList_owner(plist, nil);
  model->setName(S("Items"));
  model->setConnectionDictionary(connection ? connection : connectionDictionary(GetParam()));
  group = OVModelGroup::class_()->new_();
  group->addModel(model);
  coordinator = OVObjectStoreCoordinator::class_()->new_();
  coordinator->setModelGroup(group);
}

void ItemSaveTest::TearDown() {
  // The coordinator's stores go with it, and their connections with them,
  // before the test's database is dropped.
  KSRelease(coordinator);
  KSRelease(group);
  KSRelease(model);
  pool->release();
}

OVEditingContext* ItemSaveTest::newContext() {
  return OVEditingContext::class_()->alloc()->initWithParentObjectStore(coordinator);
}

std::string ItemSaveTest::saveItems(OVEditingContext* ec, const char* prefix, int count, int quantity) {
  OVClassDescription* description = model->entityNamed(S("Item"))->classDescriptionForInstances();
  for (int i = 0; i < count; i++) {
    KSObject* item = ks::rootFace(description->createInstanceWithEditingContext_globalID_zone(ec, nil, nullptr));
    item->takeValue_forKey(S((std::string(prefix) + " " + std::to_string(i)).c_str()), S("name"));
    item->takeValue_forKey(KSNumber::class_()->numberWithInt(quantity), S("quantity"));
    ec->insertObject(item);
  }
  return save(ec);
}

std::string ItemSaveTest::save(OVEditingContext* ec) {
  std::string raised;
  KS_DURING
    ec->saveChanges();
  KS_HANDLER
    raised = localException->reason()->UTF8String();
  KS_ENDHANDLER
  return raised;
}

OVObjectStoreCoordinator* ItemSaveTest::newCoordinator() {
  OVObjectStoreCoordinator* made = OVObjectStoreCoordinator::class_()->new_();
  made->setModelGroup(group);
  return made;
}

std::string ItemSaveTest::scalar(const std::string& sql) {
  std::vector<Row> rows = query(GetParam(), sql);
  return rows.size() == 1 && rows[0].size() == 1 ? rows[0][0].value_or("NULL") : "not one value";
}

}  // namespace odbctest
