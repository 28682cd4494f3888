// Schema statements in the Informix dialect, among them the key table
// ov_sequence_table and the procedure ov_pk_for_table that increments and
// answers a table's counter. Names from the model go into the statements as
// they are (they are the schema); table names written as values are quoted
// literals, and the names of a database and its container must be
// identifiers, since they may come from a login panel.
#include <mutex>

#include "adaptors/informix/InformixSQLExpression.h"
#include "adaptors/informix/_InformixSQLSupport.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVRelationship.h"

namespace {

using ks::str;

KSString* format(KSString* format, auto... args) { return KSString::class_()->stringWithFormat(format, args...); }

OVSQLExpression* raw(KSString* text) { return OVSQLExpression::class_()->expressionForString(text); }

KSArray* one(id expression) { return KSArray::class_()->arrayWithObject(expression); }

OVEntity* firstOf(KSArray* group) {
  return group && group->count() ? ks::as<OVEntity>(group->objectAtIndex(0)) : nullptr;
}

KSString* firstKeyColumn(OVEntity* entity) {
  KSArray* keys = entity->primaryKeyAttributes();
  return keys && keys->count() ? ks::as<OVAttribute>(keys->objectAtIndex(0))->columnName() : nullptr;
}

KSString* literal(Class self, KSString* text) {
  return ks::asClass<OVSQLExpression>(self)->formatStringValue(text);
}

KSArray* dropTable(Class, SEL, KSArray* group) {
  OVEntity* first = firstOf(group);
  if (!first) return KSArray::class_()->array();
  return one(raw(format(str<"drop table %@ cascade">(), first->externalName())));
}

// The server takes INTEGER and FLOAT without a width or precision.
KSArray* bareTypes() {
  static KSArray* types;
  static std::once_flag once;
  std::call_once(once, [] { types = KSRetain(ks::as<KSArray>(str<"(INTEGER, FLOAT)">()->propertyList())); });
  return types;
}

KSString* columnType(InformixSQLExpression* self, SEL cmd, OVAttribute* attribute) {
  KSString* type = attribute->externalType();
  if (type && bareTypes()->containsObject(type)) return type;
  return ks::sendSuper<KSString*>(&InformixSQLExpression::_obrt_class, self, cmd, attribute);
}

KSArray* primaryKeyConstraint(Class, SEL, KSArray* group) {
  OVEntity* first = firstOf(group);
  if (!first) return KSArray::class_()->array();
  KSArray* keys = first->primaryKeyAttributes();
  KSMutableArray* columns = KSMutableArray::class_()->array();
  for (uint32_t i = 0, n = keys ? keys->count() : 0; i < n; ++i)
    columns->addObject(ks::as<OVAttribute>(keys->objectAtIndex(i))->columnName());
  return one(raw(format(str<"ALTER TABLE %@ ADD CONSTRAINT PRIMARY KEY (%@)">(), first->externalName(),
                        columns->componentsJoinedByString(str<", ">()))));
}

// The base refuses entities of two models (two databases); its statement
// is then replaced by the server's form, which names no constraint.
void prepareConstraint(InformixSQLExpression* self, SEL cmd, OVRelationship* relationship, KSArray* sourceColumns,
                       KSArray* destinationColumns) {
  ks::sendSuper<void>(&InformixSQLExpression::_obrt_class, self, cmd, relationship, sourceColumns,
                      destinationColumns);
  OVEntity* source = relationship->entity();
  OVEntity* destination = relationship->destinationEntity();
  self->setStatement(format(str<"ALTER TABLE %@ ADD CONSTRAINT (FOREIGN KEY (%@) REFERENCES %@(%@))">(),
                            source->externalName(), sourceColumns->componentsJoinedByString(str<", ">()),
                            destination->externalName(), destinationColumns->componentsJoinedByString(str<", ">())));
}

// ---- The key table and procedure

constexpr const char* kKeyProcedure =
    "create procedure ov_pk_for_table (tname varchar(32))\n"
    "returning int;\n"
    "\n"
    "    define cntr int;\n"
    "\n"
    "    update OV_SEQUENCE_TABLE set COUNTER = COUNTER + 1\n"
    "    where TABLE_NAME = tname;\n"
    "\n"
    "    select COUNTER into cntr from OV_SEQUENCE_TABLE where TABLE_NAME = tname;\n"
    "    return cntr;\n"
    "\n"
    "end procedure;\n";

// The root of a group of several entities: the last one without a parent.
OVEntity* rootOf(KSArray* group) {
  OVEntity* root = nullptr;
  for (uint32_t i = 0, n = group->count(); i < n; ++i) {
    OVEntity* entity = ks::as<OVEntity>(group->objectAtIndex(i));
    if (!entity->parentEntity()) root = entity;
  }
  return root ? root : firstOf(group);
}

KSArray* keySupportForGroup(Class self, SEL, KSArray* group) {
  KSMutableArray* statements = KSMutableArray::class_()->array();
  OVEntity* first = firstOf(group);
  if (!first) return statements;
  if (group->count() == 1) {
    statements->addObject(raw(format(str<"insert into ov_sequence_table select %@, max(%@) from %@">(),
                                     literal(self, first->externalName()), firstKeyColumn(first),
                                     first->externalName())));
    return statements;
  }
  for (uint32_t i = 0, n = group->count(); i < n; ++i) {
    OVEntity* entity = ks::as<OVEntity>(group->objectAtIndex(i));
    KSString* text = i == 0 ? str<"select max(%@) counter from %@ into temp ov_temp_table">()
                            : str<"insert into ov_temp_table select max(%@) from %@">();
    statements->addObject(raw(format(text, firstKeyColumn(entity), entity->externalName())));
  }
  statements->addObject(raw(format(str<"insert into ov_sequence_table select %@, max(counter) from ov_temp_table">(),
                                   literal(self, rootOf(group)->externalName()))));
  statements->addObject(raw(str<"drop table ov_temp_table">()));
  return statements;
}

KSArray* keySupportForGroups(Class self, SEL, KSArray* groups) {
  KSMutableArray* statements = KSMutableArray::class_()->array();
  statements->addObject(raw(str<"create table ov_sequence_table ( table_name varchar(32, 0), counter integer )">()));
  statements->addObject(raw(KSString::class_()->stringWithUTF8String(kKeyProcedure)));
  auto* cls = ks::asClass<OVSQLExpression>(self);
  for (uint32_t i = 0, n = groups ? groups->count() : 0; i < n; ++i)
    statements->addObjectsFromArray(
        cls->primaryKeySupportStatementsForEntityGroup(ks::as<KSArray>(groups->objectAtIndex(i))));
  statements->addObject(raw(str<"update ov_sequence_table set counter = 0 where counter is NULL">()));
  return statements;
}

KSArray* dropKeySupportForGroups(Class, SEL, KSArray*) {
  return KSArray::class_()->arrayWithObjects(raw(str<"drop table ov_sequence_table">()),
                                             raw(str<"drop procedure ov_pk_for_table">()));
}

// ---- Databases

KSString* databaseName(KSDictionary* connection) {
  return informix::checkedIdentifier(ks::as<KSString>(connection ? connection->objectForKey(str<"dbName">()) : nullptr),
                                     informix::NameForm::Database, "database name");
}

KSArray* createDatabase(Class, SEL, KSDictionary* connection, KSDictionary* administrative) {
  KSString* name = databaseName(connection);
  auto* container =
      ks::as<KSString>(administrative ? administrative->objectForKey(str<"AdminInfoContainerNameKey">()) : nullptr);
  KSString* where = container ? format(str<"IN %@">(), informix::checkedIdentifier(container, informix::NameForm::Plain,
                                                                                   "container name"))
                              : str<"">();
  return one(raw(format(str<"create database %@ %@">(), name, where)));
}

KSArray* dropDatabase(Class, SEL, KSDictionary* connection, KSDictionary*) {
  return one(raw(format(str<"drop database %@">(), databaseName(connection))));
}

}  // namespace

KS_REGISTER_CATEGORY(InformixSQLExpression, InformixSchemaGeneration,
                     {
                         ks::method<columnType>("columnTypeStringForAttribute:"),
                         ks::method<prepareConstraint>(
                             "prepareConstraintStatementForRelationship:sourceColumns:destinationColumns:"),
                     },
                     {
                         ks::method<dropTable>("dropTableStatementsForEntityGroup:"),
                         ks::method<primaryKeyConstraint>("primaryKeyConstraintStatementsForEntityGroup:"),
                         ks::method<keySupportForGroups>("primaryKeySupportStatementsForEntityGroups:"),
                         ks::method<keySupportForGroup>("primaryKeySupportStatementsForEntityGroup:"),
                         ks::method<dropKeySupportForGroups>("dropPrimaryKeySupportStatementsForEntityGroups:"),
                         ks::method<createDatabase>(
                             "createDatabaseStatementsForConnectionDictionary:administrativeConnectionDictionary:"),
                         ks::method<dropDatabase>(
                             "dropDatabaseStatementsForConnectionDictionary:administrativeConnectionDictionary:"),
                     });
