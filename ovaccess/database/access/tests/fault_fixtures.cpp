// The access fault tests' fixture: the Company model on the test adaptor,
// one database context with an editing context over it, and the delegate
// the tests script.
#include "fault_fixtures.h"

#include <filesystem>
#include <regex>

#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVAccessFaultHandler.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/database/adaptor/tests/test_adaptor.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"
#include "ovaccess/model/tests/rows_fixtures.h"
#include "ovcontrol/OVFault.h"
#include "ovcontrol/OVClassDescription.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVKeyGlobalID.h"

namespace {

using D = FaultTestDelegate;

BOOL shouldFetchObjectFault(D* self, SEL, id, id) {
  self->_asked++;
  return self->_fetchFaults;
}
BOOL shouldFetchArrayFault(D* self, SEL, id, id array) {
  self->_asked++;
  if (self->_clearArrayFaults) OVFault::class_()->clearFault(array);
  return self->_fetchArrayFaults;
}
BOOL failedToFetchObject(FaultTestFailureDelegate* self, SEL, id, id, id) {
  self->_asked++;
  return self->_takeFailures;
}

}  // namespace

KS_CLASS_DEFINITION(FaultTestDelegate, KSObject);
KS_REGISTER_CLASS(FaultTestDelegate,
                  {ks::method<shouldFetchObjectFault>("databaseContext:shouldFetchObjectFault:"),
                   ks::method<shouldFetchArrayFault>("databaseContext:shouldFetchArrayFault:")},
                  {},
                  {ks::ivar<&D::_fetchFaults>("_fetchFaults"), ks::ivar<&D::_fetchArrayFaults>("_fetchArrayFaults"),
                   ks::ivar<&D::_clearArrayFaults>("_clearArrayFaults"), ks::ivar<&D::_asked>("_asked")});
KS_CLASS_DEFINITION(FaultTestFailureDelegate, FaultTestDelegate);
KS_REGISTER_CLASS(FaultTestFailureDelegate,
                  {ks::method<failedToFetchObject>("databaseContext:failedToFetchObject:globalID:")}, {},
                  {ks::ivar<&FaultTestFailureDelegate::_takeFailures>("_takeFailures")});

namespace faulttest {

KSString* s(const char* text) { return KSString::class_()->stringWithUTF8String(text); }

KSDictionary* dict(const char* textForm) { return ks::as<KSDictionary>(s(textForm)->propertyList()); }

std::string text(id object) { return ks::rootFace(object)->description()->UTF8String(); }

bool isFault(id object) { return OVFault::class_()->isFault(object); }

void touch(id fault) { ks::send<id>(fault, ks::sel<"self">()); }

std::string companyPath() { return (sourceDirectoryOf(__FILE__) / "Company.ovmodeld").string(); }

OVModel* companyModel() {
  return ks::as<OVModel>(OVModel::class_()->alloc()->initWithContentsOfFile(s(companyPath().c_str()))->autorelease());
}

void FaultTest::SetUp() {
  pool = new ks::AutoreleasePool;
  model = companyModel()->retain();
  database = OVDatabase::class_()->alloc()->initWithAdaptor(testadaptor::newAdaptor(model));
  database->addModel(model);
  dbc = OVDatabaseContext::class_()->alloc()->initWithDatabase(database);
  ec = OVEditingContext::class_()->alloc()->initWithParentObjectStore(dbc);
}

void FaultTest::TearDown() {
  KSRelease(ec2);
  ec->release();
  dbc->_forceDisconnect();
  dbc->release();
  database->release();
  model->release();
  delete pool;
  pool = nullptr;
}

testadaptor::Script& FaultTest::script() { return ks::as<TestAdaptor>(database->adaptor())->script(); }

uint32_t FaultTest::selects() {
  uint32_t n = 0;
  for (const std::string& line : script().log)
    if (line.rfind("selectAttributes:", 0) == 0) n++;
  return n;
}

OVKeyGlobalID* FaultTest::gid(const char* entity, long long key) {
  id keys[] = {KSNumber::class_()->numberWithLongLong(key)};
  return OVKeyGlobalID::class_()->globalIDWithEntityName_keys_keyCount_zone(s(entity), keys, 1, nullptr);
}

id FaultTest::object(const char* entity, long long key) { return ec->faultForGlobalID_editingContext(gid(entity, key), ec); }

id FaultTest::registered(const char* entity, long long key, KSDictionary* values) {
  OVKeyGlobalID* g = gid(entity, key);
  id made = model->entityNamed(s(entity))->classDescriptionForInstances()->createInstanceWithEditingContext_globalID_zone(
      ec, g, nullptr);
  if (values) ks::rootFace(made)->takeStoredValuesFromDictionary(values);
  ec->recordObject_globalID(made, g);
  return made;
}

OVAccessFaultHandler* FaultTest::handlerOf(id fault) {
  return ks::as<OVAccessFaultHandler>(OVFault::class_()->handlerForFault(fault));
}

KSArray* FaultTest::cachedEmployees(OVEditingContext* context, long long dept, const std::vector<long long>& employees) {
  KSMutableArray* gids = KSMutableArray::class_()->array();
  for (long long key : employees) gids->addObject(gid("Employee", key));
  OVKeyGlobalID* source = gid("Department", dept);
  database->recordSnapshot_forSourceGlobalID_relationshipName(gids, source, s("employees"));
  id made = model->entityNamed(s("Department"))
                ->classDescriptionForInstances()
                ->createInstanceWithEditingContext_globalID_zone(context, source, nullptr);
  context->recordObject_globalID(made, source);
  KSArray* fault = context->arrayFaultWithSourceGlobalID_relationshipName_editingContext(source, s("employees"), context);
  ks::rootFace(made)->takeStoredValue_forKey(fault, s("employees"));
  return fault;
}

KSDictionary* FaultTest::employeeRow(long long person, long long dept, const char* country) {
  auto number = [](long long n) { return KSNumber::class_()->numberWithLongLong(n); };
  return rowstest::rowOf({{"personID", number(person)},
                          {"deptID", number(dept)},
                          {"kind", s("E")},
                          {"name", s(("Employee " + std::to_string(person)).c_str())},
                          {"countryCode", country ? static_cast<id>(s(country)) : OVNull::class_()->null()}});
}

KSDictionary* FaultTest::departmentRow(long long dept) {
  return rowstest::rowOf({{"deptID", KSNumber::class_()->numberWithLongLong(dept)},
                          {"name", s(("Department " + std::to_string(dept)).c_str())}});
}

void FaultTest::serve(const std::vector<KSDictionary*>& rows) { script().addResultSet(rows); }

KSArray* FaultTest::fetchAll(OVEditingContext* context, const char* entity) {
  return context->objectsWithFetchSpecification_editingContext(
      OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(s(entity), nullptr,
                                                                                                nullptr),
      context);
}

std::vector<std::vector<long long>> FaultTest::selectedKeys(const char* key) {
  std::vector<std::vector<long long>> selected;
  std::regex pattern(std::string(key) + " = (\\d+)");
  for (const std::string& line : script().log) {
    if (line.rfind("selectAttributes:", 0) != 0) continue;
    std::vector<long long> keys;
    for (std::sregex_iterator i(line.begin(), line.end(), pattern), end; i != end; ++i)
      keys.push_back(std::stoll((*i)[1]));
    selected.push_back(keys);
  }
  return selected;
}

OVEditingContext* FaultTest::secondContext() {
  if (!ec2) ec2 = OVEditingContext::class_()->alloc()->initWithParentObjectStore(dbc);
  return ec2;
}

}  // namespace faulttest
