#include "expression_fixtures.h"

#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVSQLExpression.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVExpressionArray.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovaccess_fixtures.h"

namespace {

std::string nameOf(id property) { return text(ks::send<KSString*>(property, ks::sel<"name">())); }

}  // namespace

namespace exprtest {

std::string shape(id value) {
  if (!value) return "nil";
  KSObject* object = ks::rootFace(value);
  if (object->isKindOfClass(OVExpressionArray::class_())) {
    OVExpressionArray* array = ks::as<OVExpressionArray>(value);
    std::string out = text(array->infix()) == "." ? ".[" : "[";
    for (uint32_t i = 0; i < array->count(); ++i) out += (i ? ", " : "") + shape(array->objectAtIndex(i));
    return out + "]";
  }
  if (object->isKindOfClass(OVAttribute::class_())) return "@" + nameOf(value);
  if (object->isKindOfClass(OVRelationship::class_())) return "&" + nameOf(value);
  if (object->isKindOfClass(KSString::class_())) return "\"" + text(ks::as<KSString>(value)) + "\"";
  if (object->isKindOfClass(KSNumber::class_())) return "#" + text(ks::as<KSNumber>(value)->stringValue());
  return describe(value);
}

OVModel* companyModel() {
  const char* plist =
      "{name = Company; entities = ("
      "{name = Party; externalName = PARTY; primaryKeyAttributes = (partyID); "
      " attributes = ({name = partyID; columnName = PARTY_ID; valueClassName = KSNumber; valueType = i;}, "
      "  {name = name; columnName = NAME; valueClassName = KSString; width = 40;});}, "
      "{name = Person; externalName = PARTY; primaryKeyAttributes = (partyID); "
      " attributes = ({name = partyID; columnName = PARTY_ID; valueClassName = KSNumber; valueType = i;}, "
      "  {name = name; columnName = NAME; valueClassName = KSString; width = 40;}, "
      "  {name = salary; columnName = SALARY; valueClassName = KSNumber; valueType = d;}, "
      "  {name = yearly; definition = \"salary * 12\"; valueClassName = KSNumber; valueType = d;}, "
      "  {name = deptID; columnName = DEPT_ID; valueClassName = KSNumber; valueType = i;}, "
      "  {name = deptTitle; definition = toDept.title; valueClassName = KSString;}); "
      " relationships = ("
      "  {name = toParty; destination = Party; isToMany = N; joinSemantic = OVInnerJoin; "
      "   joins = ({sourceAttribute = partyID; destinationAttribute = partyID;});}, "
      "  {name = toDept; destination = Dept; isToMany = N; joinSemantic = OVInnerJoin; "
      "   joins = ({sourceAttribute = deptID; destinationAttribute = deptID;});}, "
      "  {name = toCompany; definition = toDept.toCompany;});}, "
      "{name = Dept; externalName = DEPT; primaryKeyAttributes = (deptID); "
      " attributes = ({name = deptID; columnName = DEPT_ID; valueClassName = KSNumber; valueType = i;}, "
      "  {name = title; columnName = TITLE; valueClassName = KSString;}, "
      "  {name = companyID; columnName = COMPANY_ID; valueClassName = KSNumber; valueType = i;}); "
      " relationships = ("
      "  {name = toCompany; destination = Company; isToMany = N; joinSemantic = OVInnerJoin; "
      "   joins = ({sourceAttribute = companyID; destinationAttribute = companyID;});}, "
      "  {name = employees; destination = Person; isToMany = Y; joinSemantic = OVInnerJoin; "
      "   joins = ({sourceAttribute = deptID; destinationAttribute = deptID;});});}, "
      "{name = Company; externalName = COMPANY; primaryKeyAttributes = (companyID); "
      " attributes = ({name = companyID; columnName = COMPANY_ID; valueClassName = KSNumber; valueType = i;}, "
      "  {name = name; columnName = NAME; valueClassName = KSString;});}); "
      "inheritance = {Party = (Person);};}";
  auto* dictionary = ks::as<KSDictionary>(KSString::class_()->stringWithUTF8String(plist)->propertyList());
  return OVModel::class_()->alloc()->initWithPropertyList_owner(dictionary, nil)->autorelease();
}

OVSQLExpression* sqlExpression(OVEntity* root) {
  OVSQLExpression* expression = OVSQLExpression::class_()->alloc()->initWithEntity(root)->autorelease();
  expression->setUseAliases(YES);
  return expression;
}

}  // namespace exprtest
