// The real-database fixture. The Company model keeps its adaptor name "ODBC"
// and gets the test's own connection dictionary; the seed script of the
// source runs one line (one statement) at a time through the helper's
// second connection before the first channel opens.
#include "real_database_fixtures.h"

#include <filesystem>
#include <fstream>

#include "fault_fixtures.h"
#include "fetch_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/database/adaptor/OVAdaptor.h"
#include "ovaccess/database/adaptor/OVAdaptorContext.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"
#include "ovcontrol/OVClassDescription.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "ovcontrol/OVQualifier.h"

namespace realdb {

namespace {

KSString* s(const char* text) { return KSString::class_()->stringWithUTF8String(text); }

void seed(Source source) {
  std::string file = source == Source::SQLite ? "company-sqlite.sql" : "company-postgresql.sql";
  std::ifstream in(sourceDirectoryOf(__FILE__) / file);
  if (!in) throw std::runtime_error("no seed script " + file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line.rfind("--", 0) == 0) continue;
    if (line.back() == ';') line.pop_back();
    odbctest::execute(source, line);
  }
}

}  // namespace

void RealDatabaseTest::SetUp() {
  pool = new ks::AutoreleasePool;
  seed(source());
  model = faulttest::companyModel()->retain();
  model->setConnectionDictionary(odbctest::connectionDictionary(source()));
  database = OVDatabase::class_()->alloc()->initWithModel(model);
  dbc = OVDatabaseContext::class_()->alloc()->initWithDatabase(database);
  ec = OVEditingContext::class_()->alloc()->initWithParentObjectStore(dbc);
  recorder = FetchTestStatements::class_()->alloc()->init();
  recorder->_statements = new std::vector<std::string>();
  dbc->adaptorContext()->setDelegate(recorder);
}

void RealDatabaseTest::TearDown() {
  KSRelease(ec2);
  KSRelease(ec);
  if (dbc) {
    dbc->rollbackTransaction();
    dbc->_forceDisconnect();
    dbc->adaptorContext()->setDelegate(nil);
  }
  KSRelease(dbc);
  KSRelease(database);
  KSRelease(model);
  KSRelease(recorder);
  delete pool;
  pool = nullptr;
}

void RealDatabaseTest::execute(const std::string& sql) { odbctest::execute(source(), sql); }

const std::vector<std::string>& RealDatabaseTest::statements() { return recorder->statements(); }
void RealDatabaseTest::clearStatements() { recorder->statements().clear(); }

uint32_t RealDatabaseTest::selects(const char* entity) {
  std::string prefix = entity ? std::string("select ") + entity : "select ";
  uint32_t n = 0;
  for (const std::string& line : statements())
    if (line.rfind(prefix, 0) == 0 && (!entity || line.size() == prefix.size() || line[prefix.size()] == ' ')) n++;
  return n;
}

std::vector<std::string> RealDatabaseTest::selectStatements() {
  std::vector<std::string> found;
  for (const std::string& line : statements())
    if (line.rfind("evaluate SELECT", 0) == 0) found.push_back(line.substr(9));
  return found;
}

OVFetchSpecification* RealDatabaseTest::fetchOf(const char* entity, const char* qualifier) {
  OVQualifier* q = qualifier ? OVQualifier::class_()->qualifierWithQualifierFormat(s(qualifier)) : nullptr;
  return OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(s(entity), q,
                                                                                                  nullptr);
}

KSArray* RealDatabaseTest::fetch(OVEditingContext* context, OVFetchSpecification* fetch) {
  return context->objectsWithFetchSpecification_editingContext(fetch, context);
}

OVKeyGlobalID* RealDatabaseTest::gid(const char* entity, long long key) {
  // The entity makes it, so that a sub-entity's global ID names its root
  // entity as the fetched ones do.
  OVEntity* described = model->entityNamed(s(entity));
  return described->globalIDForRow(KSDictionary::class_()->dictionaryWithObject_forKey(
      KSNumber::class_()->numberWithLongLong(key), described->primaryKeyAttributeNames()->objectAtIndex(0)));
}

id RealDatabaseTest::object(const char* entity, long long key) {
  return ec->faultForGlobalID_editingContext(gid(entity, key), ec);
}

std::string RealDatabaseTest::valueOf(id object, const char* key) {
  return describe(ks::rootFace(object)->storedValueForKey(s(key)));
}

OVEditingContext* RealDatabaseTest::secondContext() {
  if (!ec2) ec2 = OVEditingContext::class_()->alloc()->initWithParentObjectStore(dbc);
  return ec2;
}

// ---- Saving

namespace {

// The model's external types and what each driver lists for them.
struct DriverType {
  const char* model;
  const char* sqlite;
  const char* postgresql;
};
const DriverType kDriverTypes[] = {
    {"INTEGER", "integer", "int4"},
    {"VARCHAR", "varchar", "varchar"},
    {"CHAR", "char", "char"},
    {"BLOB", "longvarbinary", "bytea"},
};

const char* driverType(Source source, const std::string& modelType) {
  for (const DriverType& type : kDriverTypes)
    if (modelType == type.model) return source == Source::SQLite ? type.sqlite : type.postgresql;
  throw std::runtime_error("no driver type for " + modelType);
}

}  // namespace

void RealDatabaseSaveTest::SetUp() {
  RealDatabaseTest::SetUp();
  KSArray* entities = model->entities();
  for (uint32_t i = 0, n = entities->count(); i < n; i++) {
    KSArray* attributes = ks::as<OVEntity>(entities->objectAtIndex(i))->attributes();
    for (uint32_t j = 0, m = attributes ? attributes->count() : 0; j < m; j++) {
      OVAttribute* attribute = ks::as<OVAttribute>(attributes->objectAtIndex(j));
      if (KSString* type = attribute->externalType())
        attribute->setExternalType(s(driverType(source(), type->UTF8String())));
    }
  }
}

id RealDatabaseSaveTest::insert(const char* entity, OVEditingContext* context) {
  if (!context) context = ec;
  id made = model->entityNamed(s(entity))->classDescriptionForInstances()->createInstanceWithEditingContext_globalID_zone(
      context, nil, nullptr);
  context->insertObject(made);
  return made;
}

std::string RealDatabaseSaveTest::rows(const std::string& sql) {
  std::string joined;
  for (const odbctest::Row& row : odbctest::query(source(), sql)) {
    if (!joined.empty()) joined += ";";
    for (size_t i = 0; i < row.size(); i++) joined += (i ? "|" : "") + row[i].value_or("NULL");
  }
  return joined;
}

void RealDatabaseSaveTest::setSearchable(const char* modelType, bool searchable) {
  KSString* typeInfoKey = s("typeInfo");
  KSDictionary* typeInfo =
      ks::send<KSDictionary*>(ks::classAsObject(database->adaptor()->isa), ks::sel<"typeInfoForModel:">(), model);
  KSString* type = s(driverType(source(), modelType));
  KSMutableDictionary* entry = ks::as<KSDictionary>(typeInfo->objectForKey(type))->mutableCopy()->autorelease();
  entry->setObject_forKey(s(searchable ? "YES" : "NO"), s("isSearchable"));
  KSMutableDictionary* changedInfo = typeInfo->mutableCopy()->autorelease();
  changedInfo->setObject_forKey(entry, type);
  KSMutableDictionary* dictionary = model->connectionDictionary()->mutableCopy()->autorelease();
  dictionary->setObject_forKey(changedInfo, typeInfoKey);
  model->setConnectionDictionary(dictionary);
}

std::vector<std::string> RealDatabaseSaveTest::writes() {
  std::vector<std::string> found;
  for (const std::string& line : statements())
    for (const char* verb : {"evaluate INSERT", "evaluate UPDATE", "evaluate DELETE"})
      if (line.rfind(verb, 0) == 0) found.push_back(line.substr(9));
  return found;
}

}  // namespace realdb
