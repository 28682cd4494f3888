// The fetch tests' fixture. The model names the adaptor "FetchTest", whose
// name cache is told the test adaptor's class, so it loads without a library;
// the statement recorder is the adaptor context's delegate from the start.
#include "fetch_fixtures.h"

#include <cctype>
#include <cstdlib>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/database/adaptor/OVAdaptorContext.h"
#include "ovaccess/database/adaptor/OVSQLExpression.h"
#include "ovaccess/database/adaptor/tests/test_adaptor.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVStoredProcedure.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVQualifier.h"

namespace {

using ks::sel;

std::string nameTextOf(id object) { return text(ks::send<KSString*>(object, sel<"name">())); }

void recordSelect(FetchTestStatements* self, SEL, id, KSArray*, OVFetchSpecification*, BOOL lock, OVEntity* entity) {
  self->statements().push_back("select " + nameTextOf(entity) + (lock ? " lock" : ""));
}

void recordEvaluate(FetchTestStatements* self, SEL, id, OVSQLExpression* expression) {
  self->statements().push_back("evaluate " + text(expression->statement()));
}

void recordProcedure(FetchTestStatements* self, SEL, id, id procedure, KSDictionary* values) {
  self->statements().push_back("procedure " + nameTextOf(procedure) + " " + testadaptor::argumentText(values));
}

// Once: the rows the touched object's own fetch reads must not touch it again.
void touchOnRow(FetchTestStatements* self, SEL, id, id) {
  id touched = self->_touchOnRow;
  self->_touchOnRow = nil;
  if (touched) ks::rootFace(touched)->valueForKey(ks::str<"name">());
}

void recorderDealloc(FetchTestStatements* self, SEL _cmd) {
  delete &self->statements();
  ks::sendSuper<void>(&FetchTestStatements::_obrt_class, self, _cmd);
}

id rootFaultGlobalID(FetchTestRootFaultHandler* self, SEL) { return self->_gid; }

void rootFaultDealloc(FetchTestRootFaultHandler* self, SEL _cmd) {
  KSRelease(self->_gid);
  ks::sendSuper<void>(&FetchTestRootFaultHandler::_obrt_class, self, _cmd);
}

// Key attributes are numbers but for Country's code; every entity has a name.
const char* kFirmModel =
    "{name = Firm; adaptorName = FetchTest; connectionDictionary = {}; entities = ("
    "{name = Item; className = OVGenericRecord; externalName = ITEM;"
    " attributes = ({name = id; columnName = ID; valueClassName = KSNumber;},"
    "  {name = name; columnName = NAME; valueClassName = KSString;},"
    "  {name = countryCode; columnName = COUNTRY_CODE; valueClassName = KSString;},"
    "  {name = slotRoom; columnName = SLOT_ROOM; valueClassName = KSNumber;},"
    "  {name = slotHour; columnName = SLOT_HOUR; valueClassName = KSNumber;});"
    " primaryKeyAttributes = (id); classProperties = (name, country, slot);"
    " relationships = ({name = country; destination = Country;"
    "   joins = ({sourceAttribute = countryCode; destinationAttribute = code;});},"
    "  {name = slot; destination = Slot; joins = ({sourceAttribute = slotRoom; destinationAttribute = room;},"
    "   {sourceAttribute = slotHour; destinationAttribute = hour;});});},"
    "{name = Country; className = OVGenericRecord; externalName = COUNTRY; cachesObjects = Y;"
    " attributes = ({name = code; columnName = CODE; valueClassName = KSString;},"
    "  {name = name; columnName = NAME; valueClassName = KSString;});"
    " primaryKeyAttributes = (code); classProperties = (code, name);},"
    "{name = Slot; className = OVGenericRecord; externalName = SLOT;"
    " attributes = ({name = room; columnName = ROOM; valueClassName = KSNumber;},"
    "  {name = hour; columnName = HOUR; valueClassName = KSNumber;},"
    "  {name = name; columnName = NAME; valueClassName = KSString;});"
    " primaryKeyAttributes = (room, hour); classProperties = (name);},"
    "{name = Person; className = OVGenericRecord; externalName = PERSON; isAbstractEntity = Y;"
    " attributes = ({name = id; columnName = ID; valueClassName = KSNumber;},"
    "  {name = name; columnName = NAME; valueClassName = KSString;});"
    " primaryKeyAttributes = (id); classProperties = (name);},"
    "{name = Employee; parent = Person; className = FetchTestEmployee; externalName = PERSON;"
    " attributes = ({name = id; columnName = ID; valueClassName = KSNumber;},"
    "  {name = name; columnName = NAME; valueClassName = KSString;});"
    " primaryKeyAttributes = (id); classProperties = (name);},"
    "{name = Customer; parent = Person; className = OVGenericRecord; externalName = PERSON;"
    " attributes = ({name = id; columnName = ID; valueClassName = KSNumber;},"
    "  {name = name; columnName = NAME; valueClassName = KSString;});"
    " primaryKeyAttributes = (id); classProperties = (name);},"
    "{name = Ledger; className = OVGenericRecord; externalName = LEDGER;"
    " attributes = ({name = id; columnName = ID; valueClassName = KSNumber;},"
    "  {name = name; columnName = NAME; valueClassName = KSString;});"
    " primaryKeyAttributes = (id); classProperties = (name);},"
    "{name = Loose; className = OVGenericRecord; externalName = LOOSE;"
    " attributes = ({name = name; columnName = NAME; valueClassName = KSString;}); classProperties = (name);}"
    ");}";

// Ledger is fetched through its procedures; "ledgerByHint" is named by hints only.
void addProcedures(OVModel* model) {
  OVEntity* ledger = model->entityNamed(ks::str<"Ledger">());
  struct Named {
    const char* name;
    KSString* operation;
  };
  for (Named named : {Named{"ledgerByHint", nullptr}, Named{"allLedgers", OVFetchAllProcedureOperation},
                      Named{"ledgerByKey", OVFetchWithPrimaryKeyProcedureOperation}}) {
    OVStoredProcedure* procedure = OVStoredProcedure::class_()->alloc()->initWithName(fetchtest::s(named.name));
    model->addStoredProcedure(procedure);
    if (named.operation) ledger->setStoredProcedure_forOperation(procedure, named.operation);
    procedure->release();
  }
}

}  // namespace

KS_CLASS_DEFINITION(FetchTestEmployee, OVGenericRecord);
KS_REGISTER_CLASS(FetchTestEmployee, {}, {}, {});
KS_CLASS_DEFINITION(FetchTestStatements, KSObject);
KS_REGISTER_CLASS(FetchTestStatements,
                  {
                      ks::method<recordSelect>("adaptorChannel:didSelectAttributes:fetchSpecification:lock:entity:"),
                      ks::method<recordEvaluate>("adaptorChannel:didEvaluateExpression:"),
                      ks::method<recordProcedure>("adaptorChannel:didExecuteStoredProcedure:withValues:"),
                      ks::method<touchOnRow>("adaptorChannel:didFetchRow:"),
                      ks::method<recorderDealloc>("dealloc"),
                  },
                  {},
                  {ks::ivar<&FetchTestStatements::_statements>("_statements"),
                   ks::ivar<&FetchTestStatements::_touchOnRow>("_touchOnRow")});
KS_CLASS_DEFINITION(FetchTestRootFaultHandler, OVFaultHandler);
KS_REGISTER_CLASS(FetchTestRootFaultHandler,
                  {ks::method<rootFaultGlobalID>("globalID"), ks::method<rootFaultDealloc>("dealloc")}, {},
                  {ks::ivar<&FetchTestRootFaultHandler::_gid>("_gid")});

namespace fetchtest {

KSString* s(const char* text) { return KSString::class_()->stringWithUTF8String(text); }

KSDictionary* row(const char* textForm) {
  auto* read = ks::as<KSDictionary>(s(textForm)->propertyList());
  KSMutableDictionary* made = KSMutableDictionary::class_()->dictionary();
  KSArray* keys = read->allKeys();
  for (uint32_t i = 0, n = keys->count(); i < n; i++) {
    id key = keys->objectAtIndex(i);
    std::string value = text(ks::as<KSString>(read->objectForKey(key)));
    bool digits = !value.empty() && std::isdigit(static_cast<unsigned char>(value[0]));
    id object = value == "NULL" ? ks::toId(OVNull::class_()->null())
                : digits        ? ks::toId(KSNumber::class_()->numberWithLongLong(std::atoll(value.c_str())))
                                : read->objectForKey(key);
    made->setObject_forKey(object, key);
  }
  return made;
}

void FetchTest::SetUp() {
  openStack("FetchTest", "TestAdaptor", kFirmModel, addProcedures);
  recorder = FetchTestStatements::class_()->alloc()->init();
  recorder->_statements = new std::vector<std::string>();
  dbc->adaptorContext()->setDelegate(recorder);
}

void FetchTest::TearDown() {
  dbc->_forceDisconnect();
  dbc->adaptorContext()->setDelegate(nil);
  recorder->release();
  closeStack();
}

testadaptor::Script& FetchTest::script() { return ks::as<TestAdaptor>(dbc->database()->adaptor())->script(); }

const std::vector<std::string>& FetchTest::statements() { return recorder->statements(); }
void FetchTest::clearStatements() { recorder->statements().clear(); }

OVFetchSpecification* FetchTest::fetchOf(const char* entity, const char* qualifier) {
  OVQualifier* q = qualifier ? OVQualifier::class_()->qualifierWithQualifierFormat(s(qualifier)) : nullptr;
  return OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(s(entity), q,
                                                                                                  nullptr);
}

void FetchTest::serve(const std::vector<const char*>& rows) {
  std::vector<KSDictionary*> made;
  for (const char* textForm : rows) made.push_back(row(textForm));
  script().addResultSet(made);
}

KSArray* FetchTest::fetch(OVFetchSpecification* fetch) { return dbc->objectsWithFetchSpecification_editingContext(fetch, ec); }

OVGlobalID* FetchTest::gidOf(const char* entity, long long key) {
  id keys[] = {KSNumber::class_()->numberWithLongLong(key)};
  return OVKeyGlobalID::class_()->globalIDWithEntityName_keys_keyCount_zone(s(entity), keys, 1, nullptr);
}

std::string FetchTest::valueOf(id object, const char* key) {
  return describe(ks::rootFace(object)->storedValueForKey(s(key)));
}

}  // namespace fetchtest
