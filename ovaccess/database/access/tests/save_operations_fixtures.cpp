// The fixture of the adaptor-operation and ordering tests. The model names
// the adaptor "SaveOps", whose name cache is told SaveOpsAdaptor, so it
// loads without a library.
#include "save_operations_fixtures.h"

#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/database/access/tests/fetch_fixtures.h"
#include "ovaccess/database/adaptor/OVAdaptorOperation.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVStoredProcedure.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "ovcontrol/OVQualifier.h"
#include "ovcontrol/OVEditingContext.h"

namespace {

using ks::str;
using fetchtest::s;

BOOL saveOpsIsValidQualifierType(SaveOpsAdaptor*, SEL, KSString* externalType, OVModel*) {
  return !(externalType && externalType->isEqualToString(str<"BLOB">()));
}

id convert(SaveOpsValueConverter*, SEL, id, id value, OVAttribute* attribute) {
  KSString* type = attribute ? attribute->externalType() : nullptr;
  if (!type || !type->isEqualToString(str<"CHAR">()) || !ks::rootFace(value)->isKindOfClass(KSString::class_()))
    return value;
  KSString* string = ks::as<KSString>(value);
  return string->isEqualToString(str<"none">()) ? nullptr : ks::toId(string->uppercaseString());
}

const char* kDepotModel =
    "{name = Depot; adaptorName = SaveOps; connectionDictionary = {}; entities = ("
    "{name = Customer; className = OVGenericRecord; externalName = CUSTOMER;"
    " attributes = ({name = id; columnName = ID; valueClassName = KSNumber;},"
    "  {name = name; columnName = NAME; valueClassName = KSString;},"
    "  {name = code; columnName = CODE; valueClassName = KSString; externalType = CHAR;},"
    "  {name = photo; columnName = PHOTO; valueClassName = KSData; externalType = BLOB;},"
    "  {name = version; columnName = VERSION; valueClassName = KSNumber;},"
    "  {name = addressId; columnName = ADDRESS_ID; valueClassName = KSNumber;},"
    "  {name = homeId; columnName = HOME_ID; valueClassName = KSNumber;},"
    "  {name = street; definition = address.street;},"
    "  {name = homeStreet; definition = home.street;});"
    " primaryKeyAttributes = (id); attributesUsedForLocking = (photo, version, street);"
    " classProperties = (name, code, photo, version, street, homeStreet, address, home, purchases);"
    " relationships = ({name = address; destination = Address;"
    "   joins = ({sourceAttribute = addressId; destinationAttribute = id;});},"
    "  {name = home; destination = Address; isMandatory = Y;"
    "   joins = ({sourceAttribute = homeId; destinationAttribute = id;});},"
    "  {name = purchases; destination = Purchase; isToMany = Y;"
    "   joins = ({sourceAttribute = id; destinationAttribute = customerId;});});},"
    "{name = Address; className = OVGenericRecord; externalName = ADDRESS;"
    " attributes = ({name = id; columnName = ID; valueClassName = KSNumber;},"
    "  {name = street; columnName = STREET; valueClassName = KSString;});"
    " primaryKeyAttributes = (id); classProperties = (street);},"
    "{name = Purchase; className = OVGenericRecord; externalName = PURCHASE;"
    " attributes = ({name = id; columnName = ID; valueClassName = KSNumber;},"
    "  {name = customerId; columnName = CUSTOMER_ID; valueClassName = KSNumber;},"
    "  {name = note; columnName = NOTE; valueClassName = KSString;});"
    " primaryKeyAttributes = (id); classProperties = (note, customer);"
    " relationships = ({name = customer; destination = Customer;"
    "   joins = ({sourceAttribute = customerId; destinationAttribute = id;});});},"
    "{name = Archive; className = OVGenericRecord; externalName = ARCHIVE; isReadOnly = Y;"
    " attributes = ({name = id; columnName = ID; valueClassName = KSNumber;},"
    "  {name = name; columnName = NAME; valueClassName = KSString;});"
    " primaryKeyAttributes = (id); classProperties = (name);},"
    "{name = Tag; className = OVGenericRecord; externalName = TAG;"
    " attributes = ({name = id; columnName = ID; valueClassName = KSNumber;},"
    "  {name = name; columnName = NAME; valueClassName = KSString;},"
    "  {name = created; columnName = CREATED; valueClassName = KSString; isReadOnly = Y;});"
    " primaryKeyAttributes = (id); classProperties = (name, created);},"
    "{name = Ledger; className = OVGenericRecord; externalName = LEDGER;"
    " attributes = ({name = id; columnName = ID; valueClassName = KSNumber;},"
    "  {name = amount; columnName = AMOUNT; valueClassName = KSNumber;});"
    " primaryKeyAttributes = (id); classProperties = (amount);},"
    "{name = Left; className = OVGenericRecord; externalName = LEFT_SIDE;"
    " attributes = ({name = id; columnName = ID; valueClassName = KSNumber;},"
    "  {name = rightId; columnName = RIGHT_ID; valueClassName = KSNumber;});"
    " primaryKeyAttributes = (id); classProperties = (right, mates);"
    " relationships = ({name = right; destination = Right;"
    "   joins = ({sourceAttribute = rightId; destinationAttribute = id;});},"
    "  {name = mates; destination = Right; isToMany = Y;"
    "   joins = ({sourceAttribute = id; destinationAttribute = leftId;});});},"
    "{name = Right; className = OVGenericRecord; externalName = RIGHT_SIDE;"
    " attributes = ({name = id; columnName = ID; valueClassName = KSNumber;},"
    "  {name = leftId; columnName = LEFT_ID; valueClassName = KSNumber;});"
    " primaryKeyAttributes = (id); classProperties = (left, lefts);"
    " relationships = ({name = left; destination = Left;"
    "   joins = ({sourceAttribute = leftId; destinationAttribute = id;});},"
    "  {name = lefts; destination = Left; isToMany = Y;"
    "   joins = ({sourceAttribute = id; destinationAttribute = rightId;});});},"
    "{name = Loose; className = OVGenericRecord; externalName = LOOSE;"
    " attributes = ({name = name; columnName = NAME; valueClassName = KSString;}); classProperties = (name);}"
    ");}";

void saveOpsAddProcedures(OVModel* model) {
  OVEntity* ledger = model->entityNamed(str<"Ledger">());
  struct Named {
    const char* name;
    KSString* operation;
  };
  for (Named named : {Named{"addLedger", OVInsertProcedureOperation}, Named{"dropLedger", OVDeleteProcedureOperation},
                      Named{"audit", nullptr}}) {
    OVStoredProcedure* procedure = OVStoredProcedure::class_()->alloc()->initWithName(s(named.name));
    model->addStoredProcedure(procedure);
    if (named.operation) ledger->setStoredProcedure_forOperation(procedure, named.operation);
    procedure->release();
  }
}

const char* kindName(OVAdaptorOperator kind) {
  switch (kind) {
    case OVAdaptorLockOperator: return "lock";
    case OVAdaptorInsertOperator: return "insert";
    case OVAdaptorUpdateOperator: return "update";
    case OVAdaptorDeleteOperator: return "delete";
    case OVAdaptorStoredProcedureOperator: return "procedure";
  }
  return "?";
}

}  // namespace

KS_CLASS_DEFINITION(SaveOpsAdaptor, TestAdaptor);
KS_REGISTER_CLASS(SaveOpsAdaptor, {ks::method<saveOpsIsValidQualifierType>("isValidQualifierType:model:")}, {}, {});
KS_CLASS_DEFINITION(SaveOpsValueConverter, KSObject);
KS_REGISTER_CLASS(SaveOpsValueConverter, {ks::method<convert>("adaptor:fetchedValueForValue:attribute:")}, {}, {});

namespace saveops {

void SaveOpsTest::SetUp() {
  openStack("SaveOps", "SaveOpsAdaptor", kDepotModel, saveOpsAddProcedures);
  converter = SaveOpsValueConverter::class_()->alloc()->init();
  dbc->database()->adaptor()->setDelegate(converter);
}

void SaveOpsTest::TearDown() {
  dbc->database()->adaptor()->setDelegate(nil);
  converter->release();
  closeStack();
}

OVEntity* SaveOpsTest::entity(const char* name) { return model->entityNamed(s(name)); }

OVDatabaseOperation* SaveOpsTest::operation(const char* entityName, OVDatabaseOperator kind, const char* snapshot,
                                            const char* newRow) {
  OVEntity* e = entity(entityName);
  KSDictionary* old = snapshot ? fetchtest::row(snapshot) : KSDictionary::class_()->dictionary();
  KSMutableDictionary* row = newRow ? fetchtest::row(newRow)->mutableCopy()->autorelease() : old->mutableCopy()->autorelease();
  OVDatabaseOperation* op = OVDatabaseOperation::class_()
                                ->alloc()
                                ->initWithGlobalID_object_entity(e->globalIDForRow(row), s("the object"), e)
                                ->autorelease();
  op->setDatabaseOperator(kind);
  op->setDBSnapshot(old);
  op->setNewRow(row);
  return op;
}

std::string SaveOpsTest::describeOperation(OVAdaptorOperation* op) {
  std::string line = std::string(kindName(op->adaptorOperator())) + " " + text(op->entity()->name());
  if (op->changedValues() && op->adaptorOperator() != OVAdaptorLockOperator) line += " values " + testadaptor::argumentText(op->changedValues());
  if (op->qualifier()) line += " where " + describe(ks::toId(op->qualifier()));
  if (KSArray* attributes = op->attributes()) {
    std::vector<std::string> names;
    for (uint32_t i = 0; i < attributes->count(); ++i)
      names.push_back(text(ks::as<OVAttribute>(attributes->objectAtIndex(i))->name()));
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
    line += " attributes (" + joined + ")";
  }
  if (op->storedProcedure()) line += " procedure " + text(op->storedProcedure()->name());
  return line;
}

std::string SaveOpsTest::describeOperations(KSArray* ops) {
  std::string lines;
  for (uint32_t i = 0, n = ops ? ops->count() : 0; i < n; ++i)
    lines += (i ? "\n" : "") + describeOperation(ks::as<OVAdaptorOperation>(ops->objectAtIndex(i)));
  return lines;
}

}  // namespace saveops
