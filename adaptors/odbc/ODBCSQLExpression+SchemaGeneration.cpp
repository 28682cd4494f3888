// CREATE TABLE as an ODBC data source takes it: column types with the create
// parameters the driver lists for them, NOT NULL and the key clause only
// where the driver reports them, and table and column names quoted like in
// every other statement (DROP TABLE too). Keys come from the key table, so
// there are no key constraint or key support statements; foreign keys need
// the driver's integrity enhancement facility.
#include "adaptors/odbc/ODBCSQLExpression.h"
#include "adaptors/odbc/_ODBCSQLExpressionSupport.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableSet.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVRelationship.h"

namespace {

using ks::sel;
using ks::str;

KSString* format(KSString* format, auto... args) { return KSString::class_()->stringWithFormat(format, args...); }

bool integrityFacility(OVEntity* entity) {
  return odbc::infoEquals(odbc::cachedDriverInfo(entity), str<"SQL_ODBC_SQL_OPT_IEF">(), str<"Y">());
}

// The number of create parameters the driver lists for the type: 1 for a
// length, 2 for precision and scale.
int createParameters(OVAttribute* attribute) {
  KSString* type = attribute->externalType();
  OVEntity* entity = attribute->entity();
  KSDictionary* types = type ? odbc::filledTypeInfo(entity ? entity->model() : nullptr) : nullptr;
  KSDictionary* entry = ks::as<KSDictionary>(types ? types->objectForKey(type) : nullptr);
  KSString* count = ks::as<KSString>(entry ? entry->objectForKey(str<"createParams">()) : nullptr);
  return count ? count->intValue() : 0;
}

KSString* columnType(ODBCSQLExpression*, SEL, OVAttribute* attribute) {
  KSString* type = attribute->externalType();
  switch (createParameters(attribute)) {
    case 1:
      return format(str<"%@(%d)">(), type, static_cast<int>(attribute->width()));
    case 2:
      return format(str<"%@(%d,%d)">(), type, static_cast<int>(attribute->precision()),
                    static_cast<int>(attribute->scale()));
    default:
      return type;
  }
}

KSString* nullClause(ODBCSQLExpression* self, SEL, BOOL allowsNull) {
  if (allowsNull) return str<"">();
  return odbc::infoEquals(odbc::cachedDriverInfo(self->_entity), str<"NON_NULLABLE_COLUMNS">(), str<"Y">())
             ? str<"NOT NULL">()
             : str<"">();
}

void addCreateClause(ODBCSQLExpression* self, SEL, OVAttribute* attribute) {
  KSString* clause = format(str<"%@ %@ %@">(), self->sqlStringForSchemaObjectName(attribute->columnName()),
                            self->columnTypeStringForAttribute(attribute),
                            self->allowsNullClauseForConstraint(attribute->allowsNull()));
  self->appendItem_toListString(clause, self->listString());
}

KSString* primaryKeyClause(ODBCSQLExpression* self, SEL) {
  KSArray* keys = self->_entity ? self->_entity->primaryKeyAttributes() : nullptr;
  if (!keys || keys->count() == 0 || !integrityFacility(self->_entity)) return str<"">();
  KSMutableArray* columns = KSMutableArray::class_()->arrayWithCapacity(keys->count());
  for (uint32_t i = 0, n = keys->count(); i < n; ++i)
    columns->addObject(self->sqlStringForSchemaObjectName(ks::as<OVAttribute>(keys->objectAtIndex(i))->columnName()));
  return format(str<", PRIMARY KEY ( %@ )">(), columns->componentsJoinedByString(str<", ">()));
}

bool hasColumn(OVAttribute* attribute) {
  KSString* column = attribute->columnName();
  return column && column->length() > 0 && !attribute->isDerived() && !attribute->isFlattened();
}

KSArray* createTable(Class self, SEL, KSArray* group) {
  if (!group || group->count() == 0) return KSArray::class_()->array();
  OVEntity* first = ks::as<OVEntity>(group->objectAtIndex(0));
  ODBCSQLExpression* expression =
      ks::as<ODBCSQLExpression>(ks::asClass<ODBCSQLExpression>(self)->alloc()->initWithEntity(first)->autorelease());
  KSMutableSet* taken = KSMutableSet::class_()->set();
  for (uint32_t i = 0, n = group->count(); i < n; ++i) {
    KSArray* attributes = ks::as<OVEntity>(group->objectAtIndex(i))->attributes();
    for (uint32_t j = 0, m = attributes ? attributes->count() : 0; j < m; ++j) {
      OVAttribute* attribute = ks::as<OVAttribute>(attributes->objectAtIndex(j));
      if (!hasColumn(attribute) || taken->containsObject(attribute->columnName())) continue;
      expression->addCreateClauseForAttribute(attribute);
      taken->addObject(attribute->columnName());
    }
  }
  expression->setStatement(format(str<"CREATE TABLE %@ (%@%@)">(),
                                  expression->sqlStringForSchemaObjectName(first->externalName()),
                                  expression->listString(), expression->_stringClauseForPrimaryKey()));
  return KSArray::class_()->arrayWithObject(expression);
}

// The name quoted as CREATE TABLE wrote it: an unquoted one names another
// table where the database folds the case of names.
KSArray* dropTable(Class self, SEL, KSArray* group) {
  if (!group || group->count() == 0) return KSArray::class_()->array();
  OVEntity* first = ks::as<OVEntity>(group->objectAtIndex(0));
  ODBCSQLExpression* expression =
      ks::as<ODBCSQLExpression>(ks::asClass<ODBCSQLExpression>(self)->alloc()->initWithEntity(first)->autorelease());
  expression->setStatement(
      format(str<"DROP TABLE %@">(), expression->sqlStringForSchemaObjectName(first->externalName())));
  return KSArray::class_()->arrayWithObject(expression);
}

// The base statements, where the base class writes any; none without the
// driver's integrity enhancement facility.
KSArray* foreignKeys(Class self, SEL cmd, OVRelationship* relationship) {
  if (!relationship || !integrityFacility(relationship->entity())) return KSArray::class_()->array();
  if (!OVSQLExpression::class_()->respondsToSelector(cmd)) return KSArray::class_()->array();
  return ks::sendSuper<KSArray*>(&ODBCSQLExpression::_obrt_class, ks::classAsObject(self), cmd, relationship);
}

KSArray* none(Class, SEL, KSArray*) { return KSArray::class_()->array(); }

}  // namespace

KS_REGISTER_CATEGORY(ODBCSQLExpression, OVSchemaGeneration,
                     {
                         ks::method<columnType>("columnTypeStringForAttribute:"),
                         ks::method<nullClause>("allowsNullClauseForConstraint:"),
                         ks::method<addCreateClause>("addCreateClauseForAttribute:"),
                         ks::method<primaryKeyClause>("_stringClauseForPrimaryKey"),
                     },
                     {
                         ks::method<createTable>("createTableStatementsForEntityGroup:"),
                         ks::method<dropTable>("dropTableStatementsForEntityGroup:"),
                         ks::method<foreignKeys>("foreignKeyConstraintStatementsForRelationship:"),
                         ks::method<none>("primaryKeyConstraintStatementsForEntityGroup:"),
                         ks::method<none>("primaryKeySupportStatementsForEntityGroup:"),
                         ks::method<none>("dropPrimaryKeySupportStatementsForEntityGroup:"),
                     });
