// The shared ODBC test model, read from its property-list text on each call.
#include "odbc_staff_model.h"

#include "adaptors/odbc/ODBCAdaptor.h"
#include "adaptors/odbc/ODBCChannel.h"
#include "adaptors/odbc/ODBCSQLExpression.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVAdaptorContext.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVQualifier.h"
#include "ovcontrol/OVSortOrdering.h"

namespace odbctest {

namespace {

#define KEY(name, column) \
  "{name = " name "; columnName = " column "; valueClassName = KSNumber; valueType = i; externalType = int; allowsNull = N;}"
#define NUMBER(name, column) \
  "{name = " name "; columnName = " column "; valueClassName = KSNumber; valueType = i; externalType = int; allowsNull = Y;}"
#define TEXT(name, column, width) \
  "{name = " name "; columnName = " column "; valueClassName = KSString; externalType = varchar; width = " width "; allowsNull = Y;}"

constexpr const char* kStaffModelText =
    "{name = Staff; adaptorName = ODBC; entities = ("
    "{name = Employee; externalName = EMPLOYEE; primaryKeyAttributes = (empID); attributes = ("
    KEY("empID", "EMP_ID") ", " TEXT("name", "NAME", "40") ", "
    "{name = salary; columnName = SALARY; valueClassName = KSDecimalNumber; externalType = numeric; precision = 10; "
    " scale = 2; allowsNull = Y;}, "
    NUMBER("deptID", "DEPT_ID") ", " NUMBER("bossID", "BOSS_ID") ", " NUMBER("mentorID", "MENTOR_ID") ", "
    "{name = photo; columnName = PHOTO; valueClassName = KSData; externalType = bytea; allowsNull = Y;}, "
    "{name = deptTitle; definition = toDept.title; valueClassName = KSString;}); "
    " relationships = ("
    "  {name = toDept; destination = Department; isToMany = N; joinSemantic = OVLeftOuterJoin; "
    "   joins = ({sourceAttribute = deptID; destinationAttribute = deptID;});}, "
    "  {name = toBoss; destination = Employee; isToMany = N; joinSemantic = OVInnerJoin; "
    "   joins = ({sourceAttribute = bossID; destinationAttribute = empID;});}, "
    "  {name = toMentor; destination = Employee; isToMany = N; joinSemantic = OVFullOuterJoin; "
    "   joins = ({sourceAttribute = mentorID; destinationAttribute = empID;});});}, "
    "{name = Manager; parent = Employee; externalName = MANAGER; primaryKeyAttributes = (empID); attributes = ("
    KEY("empID", "EMP_ID") ", " TEXT("name", "NAME", "40") ");}, "
    "{name = Department; externalName = DEPARTMENT; primaryKeyAttributes = (deptID); attributes = ("
    KEY("deptID", "DEPT_ID") ", " TEXT("title", "TITLE", "40") ");}, "
    "{name = Vehicle; externalName = VEHICLE; isAbstractEntity = Y; primaryKeyAttributes = (vehicleID); "
    " attributes = (" KEY("vehicleID", "VEHICLE_ID") ");}, "
    "{name = Car; parent = Vehicle; externalName = VEHICLE; primaryKeyAttributes = (vehicleID); "
    " attributes = (" KEY("vehicleID", "VEHICLE_ID") ", " TEXT("model", "MODEL", "20") ");}, "
    "{name = Truck; parent = Vehicle; externalName = VEHICLE; primaryKeyAttributes = (vehicleID); "
    " attributes = (" KEY("vehicleID", "VEHICLE_ID") ", " NUMBER("load", "LOAD") ");}, "
    "{name = Assignment; externalName = ASSIGNMENT; primaryKeyAttributes = (empID, deptID); attributes = ("
    KEY("empID", "EMP_ID") ", " KEY("deptID", "DEPT_ID") ");}, "
    "{name = \"O'Hara\"; externalName = OHARA; primaryKeyAttributes = (ohID); attributes = ("
    KEY("ohID", "OH_ID") ");}, "
    "{name = Country; externalName = COUNTRY; primaryKeyAttributes = (code); attributes = ("
    "{name = code; columnName = CODE; valueClassName = KSString; externalType = varchar; width = 2; allowsNull = N;});}"
    ");}";

#undef KEY
#undef NUMBER
#undef TEXT

}  // namespace

KSDictionary* dictionaryOf(Pairs pairs) {
  KSMutableDictionary* dictionary = KSMutableDictionary::class_()->dictionary();
  for (auto& [key, value] : pairs) dictionary->setObject_forKey(S(value), S(key));
  return dictionary;
}

OVModel* staffModel(KSDictionary* connection, KSDictionary* driverInfo, KSDictionary* typeInfo) {
  auto* plist = ks::as<KSDictionary>(S(kStaffModelText)->propertyList());
  OVModel* model = OVModel::class_()->alloc()->initWithPropertyList_owner(plist, nil)->autorelease();
  KSMutableDictionary* dictionary = connection ? connection->mutableCopy()->autorelease()
                                               : KSMutableDictionary::class_()->dictionary();
  if (driverInfo) dictionary->setObject_forKey(driverInfo, S("driverInfo"));
  if (typeInfo) dictionary->setObject_forKey(typeInfo, S("typeInfo"));
  model->setConnectionDictionary(dictionary);
  return model;
}

KSDictionary* sampleTypeInfo() {
  return ks::as<KSDictionary>(
      S("{varchar = {createParams = 1;}; numeric = {createParams = 2;}; int = {createParams = 0;};}")->propertyList());
}

OVEntity* entityNamed(OVModel* model, const char* name) { return model->entityNamed(S(name)); }

KSArray* attributesNamed(OVEntity* entity, std::initializer_list<const char*> names) {
  KSMutableArray* attributes = KSMutableArray::class_()->array();
  for (const char* name : names) attributes->addObject(entity->anyAttributeNamed(S(name)));
  return attributes;
}

OVFetchSpecification* fetchOf(OVEntity* entity, const char* qualifierText, Pairs orderings) {
  OVQualifier* qualifier =
      qualifierText ? OVQualifier::class_()->qualifierWithQualifierFormat(S(qualifierText)) : nullptr;
  KSMutableArray* sorts = KSMutableArray::class_()->array();
  for (auto& [key, selector] : orderings)
    sorts->addObject(OVSortOrdering::class_()->sortOrderingWithKey_selector(S(key), sel_registerName(selector)));
  return OVFetchSpecification::class_()
      ->alloc()
      ->initWithEntityName_qualifier_sortOrderings_usesDistinct_isDeep_hints(entity->name(), qualifier, sorts, NO,
                                                                             YES, nil)
      ->autorelease();
}

void StaffChannelTest::SetUp() {
  pool = KSAutoreleasePool::class_()->alloc()->init();
  KSDictionary* connection = connectionDictionary(GetParam());
  model = staffModel(ODBCAdaptor::class_()->getOdbcInfoWithConnectionDictionary(connection), nullptr, nullptr);
  adaptor = OVAdaptor::class_()->adaptorWithName(S("ODBC"));
  adaptor->setConnectionDictionary(connection);
  context = adaptor->createAdaptorContext();
  channel = ks::as<ODBCChannel>(context->createAdaptorChannel());
  channel->openChannel();
}

void StaffChannelTest::TearDown() {
  if (channel->isOpen()) channel->closeChannel();
  pool->release();
}

void StaffChannelTest::createTable(const char* entityName) {
  KSArray* group = KSArray::class_()->arrayWithObject(entity(entityName));
  KSArray* statements = ODBCSQLExpression::class_()->createTableStatementsForEntityGroup(group);
  channel->evaluateExpression(ks::as<OVSQLExpression>(statements->objectAtIndex(0)));
}

}  // namespace odbctest
