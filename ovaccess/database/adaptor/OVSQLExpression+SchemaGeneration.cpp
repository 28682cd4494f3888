// The SQL expression's schema generation: the statements that create or
// drop the tables, keys, constraints and key sequences of a list of
// entities, and the script that joins them. Every step is a class
// operation sent to the receiving class, so an adaptor's expression class
// can replace any one of them; the base writes generic SQL and knows no
// way to create or drop a database, so it answers no statement for that.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSMutableSet.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVSQLExpression.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVJoin.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVRelationship.h"
#include "runtime/obrt.h"

KS_DEFINE_CONSTANT_STRING_TEXT(OVDropDatabaseKey, "dropDatabase");
KS_DEFINE_CONSTANT_STRING_TEXT(OVCreateDatabaseKey, "createDatabase");
KS_DEFINE_CONSTANT_STRING_TEXT(OVDropPrimaryKeySupportKey, "dropPrimaryKeySupport");
KS_DEFINE_CONSTANT_STRING_TEXT(OVDropTablesKey, "dropTables");
KS_DEFINE_CONSTANT_STRING_TEXT(OVCreateTablesKey, "createTables");
KS_DEFINE_CONSTANT_STRING_TEXT(OVCreatePrimaryKeySupportKey, "createPrimaryKeySupport");
KS_DEFINE_CONSTANT_STRING_TEXT(OVPrimaryKeyConstraintsKey, "primaryKeyConstraints");
KS_DEFINE_CONSTANT_STRING_TEXT(OVForeignKeyConstraintsKey, "foreignKeyConstraints");

namespace {

using ks::sel;
using ks::str;
using X = OVSQLExpression;

KSString* format(KSString* format, auto... args) { return KSString::class_()->stringWithFormat(format, args...); }

auto* meta(Class cls) { return ks::asClass<OVSQLExpression>(cls); }

KSArray* one(id expression) { return KSArray::class_()->arrayWithObject(expression); }
KSArray* none() { return KSArray::class_()->array(); }

bool nonEmpty(KSString* text) { return text && text->length() > 0; }

// ---- Column clauses.

KSString* columnType(X*, SEL, OVAttribute* attribute) {
  KSString* type = attribute->externalType();
  if (attribute->precision())
    return format(str<"%@(%d,%d)">(), type, static_cast<int>(attribute->precision()),
                  static_cast<int>(attribute->scale()));
  if (attribute->width()) return format(str<"%@(%d)">(), type, static_cast<int>(attribute->width()));
  return type;
}

KSString* nullClause(X*, SEL, BOOL allowsNull) { return allowsNull ? str<"">() : str<"NOT NULL">(); }

void addCreateClause(X* self, SEL, OVAttribute* attribute) {
  self->appendItem_toListString(format(str<"%@ %@ %@">(), attribute->columnName(),
                                       self->columnTypeStringForAttribute(attribute),
                                       self->allowsNullClauseForConstraint(attribute->allowsNull())),
                                self->listString());
}

KSArray* columnNamesOf(KSArray* attributes) {
  KSMutableArray* names = KSMutableArray::class_()->arrayWithCapacity(attributes->count());
  for (uint32_t i = 0, n = attributes->count(); i < n; i++)
    names->addObject(ks::as<OVAttribute>(attributes->objectAtIndex(i))->columnName());
  return names;
}

void prepareConstraint(X* self, SEL, OVRelationship* relationship, KSArray* sourceColumns, KSArray* destinationColumns) {
  OVEntity* source = relationship->entity();
  OVEntity* destination = relationship->destinationEntity();
  if (source->model() != destination->model())
    ks::raise(KSInvalidArgumentException,
              "*** %@ unable to create a constraint for %@ because the source and destination entities reside in "
              "different databases",
              self, relationship->name());
  self->setStatement(format(str<"ALTER TABLE %@ ADD CONSTRAINT %@ FOREIGN KEY (%@) REFERENCES %@ (%@)">(),
                            source->externalName(),
                            format(str<"%@_%@_FK">(), source->externalName(), relationship->name()),
                            sourceColumns->componentsJoinedByString(str<", ">()), destination->externalName(),
                            destinationColumns->componentsJoinedByString(str<", ">())));
}

// ---- Statements of one group.

OVEntity* firstOf(KSArray* group) {
  return group && group->count() ? ks::as<OVEntity>(group->objectAtIndex(0)) : nullptr;
}

KSArray* createTable(Class self, SEL, KSArray* group) {
  OVEntity* first = firstOf(group);
  if (!first) return none();
  OVSQLExpression* expression = meta(self)->alloc()->initWithEntity(first)->autorelease();
  KSMutableSet* taken = KSMutableSet::class_()->set();
  for (uint32_t i = 0, n = group->count(); i < n; i++) {
    KSArray* attributes = ks::as<OVEntity>(group->objectAtIndex(i))->attributes();
    for (uint32_t j = 0, m = attributes ? attributes->count() : 0; j < m; j++) {
      auto* attribute = ks::as<OVAttribute>(attributes->objectAtIndex(j));
      KSString* column = attribute->columnName();
      if (attribute->isDerived() || attribute->isFlattened() || !nonEmpty(column) || taken->containsObject(column))
        continue;
      expression->addCreateClauseForAttribute(attribute);
      taken->addObject(column);
    }
  }
  expression->setStatement(format(str<"CREATE TABLE %@ (%@)">(), first->externalName(), expression->listString()));
  return one(expression);
}

KSArray* dropTable(Class, SEL, KSArray* group) {
  OVEntity* first = firstOf(group);
  if (!first) return none();
  return one(OVSQLExpression::class_()->expressionForString(format(str<"DROP TABLE %@">(), first->externalName())));
}

KSArray* primaryKeyConstraint(Class, SEL, KSArray* group) {
  OVEntity* first = firstOf(group);
  if (!first) return none();
  KSArray* keys = first->primaryKeyAttributes();
  if (!keys || !keys->count()) return none();
  KSArray* columns = columnNamesOf(keys);
  for (uint32_t i = 0, n = columns->count(); i < n; i++)
    if (!nonEmpty(ks::as<KSString>(columns->objectAtIndex(i)))) return none();
  return one(OVSQLExpression::class_()->expressionForString(format(
      str<"ALTER TABLE %@ ADD PRIMARY KEY (%@)">(), first->externalName(), columns->componentsJoinedByString(str<", ">()))));
}

KSArray* keySupport(Class self, SEL, KSArray* group) {
  OVEntity* first = firstOf(group);
  if (!first) return none();
  return one(meta(self)->expressionForString(format(str<"create sequence %@_SEQ">(), first->primaryKeyRootName())));
}

KSArray* dropKeySupport(Class, SEL, KSArray* group) {
  OVEntity* first = firstOf(group);
  if (!first) return none();
  return one(
      OVSQLExpression::class_()->expressionForString(format(str<"drop sequence %@_SEQ">(), first->primaryKeyRootName())));
}

// The plural forms: each group's statements through the receiver's own
// singular operation, in group order.
template <const char* Singular>
KSArray* forGroups(Class self, SEL, KSArray* groups) {
  KSMutableArray* all = KSMutableArray::class_()->array();
  SEL singular = sel_registerName(Singular);
  for (uint32_t i = 0, n = groups ? groups->count() : 0; i < n; i++)
    all->addObjectsFromArray(ks::send<KSArray*>(ks::classAsObject(self), singular, groups->objectAtIndex(i)));
  return all;
}
constexpr char kCreateTable[] = "createTableStatementsForEntityGroup:";
constexpr char kDropTable[] = "dropTableStatementsForEntityGroup:";
constexpr char kPrimaryKeyConstraint[] = "primaryKeyConstraintStatementsForEntityGroup:";
constexpr char kKeySupport[] = "primaryKeySupportStatementsForEntityGroup:";
constexpr char kDropKeySupport[] = "dropPrimaryKeySupportStatementsForEntityGroup:";

KSArray* foreignKeys(Class self, SEL, OVRelationship* relationship) {
  if (!relationship || relationship->isToMany()) return none();
  OVEntity* source = relationship->entity();
  OVEntity* destination = relationship->destinationEntity();
  if (!destination || source->model() != destination->model()) return none();
  OVRelationship* inverse = relationship->inverseRelationship();
  if (!inverse || !inverse->isToMany()) return none();
  KSArray* keys = destination->primaryKeyAttributes();
  KSArray* joins = relationship->joins();
  uint32_t joinCount = joins ? joins->count() : 0;
  KSMutableArray* sourceColumns = KSMutableArray::class_()->array();
  for (uint32_t i = 0, n = keys ? keys->count() : 0; i < n; i++) {
    id key = keys->objectAtIndex(i);
    for (uint32_t j = joinCount; j-- > 0;) {
      auto* join = ks::as<OVJoin>(joins->objectAtIndex(j));
      if (ks::toId(join->destinationAttribute()) == key) sourceColumns->addObject(join->sourceAttribute()->columnName());
    }
  }
  if (sourceColumns->count() != joinCount) return none();
  OVSQLExpression* expression = meta(self)->alloc()->initWithEntity(source)->autorelease();
  expression->prepareConstraintStatementForRelationship_sourceColumns_destinationColumns(relationship, sourceColumns,
                                                                                        columnNamesOf(keys));
  return one(expression);
}

// The base knows no statement that creates or drops a database. (An
// explanation in place of one would be sent to the database as SQL.)
KSArray* noDatabaseStatements(Class, SEL, KSDictionary*, KSDictionary*) { return none(); }

// ---- Entity groups.

OVEntity* rootOf(OVEntity* entity) {
  while (OVEntity* parent = entity->parentEntity()) entity = parent;
  return entity;
}

// Entities grouped by key (input order within a group, groups in the
// order of their first entity), only those accepted.
template <class Key, class Accept>
KSArray* groupBy(KSArray* entities, Key key, Accept accept) {
  KSMutableArray* groups = KSMutableArray::class_()->array();
  KSMutableDictionary* byKey = KSMutableDictionary::class_()->dictionary();
  for (uint32_t i = 0, n = entities ? entities->count() : 0; i < n; i++) {
    auto* entity = ks::as<OVEntity>(entities->objectAtIndex(i));
    if (!accept(entity)) continue;
    id k = key(entity);
    auto* group = ks::as<KSMutableArray>(byKey->objectForKey(k));
    if (!group) {
      group = KSMutableArray::class_()->array();
      byKey->setObject_forKey(group, k);
      groups->addObject(group);
    }
    group->addObject(entity);
  }
  return groups;
}

KSArray* tableGroups(Class, SEL, KSArray* entities) {
  return groupBy(
      entities, [](OVEntity* e) { return ks::toId(e->externalName()); },
      [](OVEntity* e) { return nonEmpty(e->externalName()) && e->hasRealAttributes(); });
}

KSArray* keyGroups(Class, SEL, KSArray* entities) {
  return groupBy(
      entities, [](OVEntity* e) { return ks::toId(rootOf(e)->name()); },
      [](OVEntity* e) { return nonEmpty(e->externalName()) && e->hasSimplePrimaryKey(); });
}

// ---- The statements and the script.

KSString* sortedColumns(KSArray* attributes) {
  return columnNamesOf(attributes)->sortedArrayUsingSelector(sel<"compare:">())->componentsJoinedByString(str<",">());
}

void addForeignKeys(Class self, KSArray* tableGroups, KSMutableArray* into) {
  KSMutableSet* seen = KSMutableSet::class_()->set();
  for (uint32_t g = 0, gn = tableGroups->count(); g < gn; g++) {
    auto* group = ks::as<KSArray>(tableGroups->objectAtIndex(g));
    for (uint32_t e = 0, en = group->count(); e < en; e++) {
      auto* entity = ks::as<OVEntity>(group->objectAtIndex(e));
      if (!nonEmpty(entity->externalName())) continue;
      KSArray* relationships = entity->relationships();
      for (uint32_t r = relationships ? relationships->count() : 0; r-- > 0;) {
        auto* relationship = ks::as<OVRelationship>(relationships->objectAtIndex(r));
        OVEntity* destination = relationship->destinationEntity();
        if (relationship->isFlattened() || !destination || !nonEmpty(destination->externalName()) ||
            destination->model() != entity->model())
          continue;
        KSArray* subEntities = destination->subEntities();
        if (subEntities && subEntities->count()) continue;
        KSString* signature =
            format(str<"%@(%@)->%@(%@)">(), entity->externalName(), sortedColumns(relationship->sourceAttributes()),
                   destination->externalName(), sortedColumns(relationship->destinationAttributes()));
        if (seen->containsObject(signature)) continue;
        seen->addObject(signature);
        into->addObjectsFromArray(meta(self)->foreignKeyConstraintStatementsForRelationship(relationship));
      }
    }
  }
}

KSArray* schemaStatements(Class self, SEL, KSArray* entities, KSDictionary* options) {
  auto* cls = meta(self);
  KSMutableArray* statements = KSMutableArray::class_()->array();
  auto option = [options](KSString* key, BOOL fallback) {
    return options ? options->boolValueForKey_default(key, fallback) : fallback;
  };
  OVEntity* last = entities && entities->count() ? ks::as<OVEntity>(entities->lastObject()) : nullptr;
  KSDictionary* connection = last && last->model() ? last->model()->connectionDictionary() : nullptr;
  bool dropDatabase = option(OVDropDatabaseKey, NO);
  bool createDatabase = option(OVCreateDatabaseKey, NO);
  if (dropDatabase || createDatabase)
    statements->addObject(OVSQLExpression::class_()->expressionForString(str<"/* connect as an administrator */">()));
  if (dropDatabase)
    statements->addObjectsFromArray(
        cls->dropDatabaseStatementsForConnectionDictionary_administrativeConnectionDictionary(connection, nil));
  if (createDatabase)
    statements->addObjectsFromArray(
        cls->createDatabaseStatementsForConnectionDictionary_administrativeConnectionDictionary(connection, nil));
  if (dropDatabase || createDatabase)
    statements->addObject(
        OVSQLExpression::class_()->expressionForString(str<"/* connect as the user from the connection dictionary */">()));

  KSArray* tables = cls->tableEntityGroupsForEntities(entities);
  KSArray* keys = cls->primaryKeyEntityGroupsForEntities(entities);
  if (option(OVDropPrimaryKeySupportKey, YES))
    statements->addObjectsFromArray(cls->dropPrimaryKeySupportStatementsForEntityGroups(keys));
  if (option(OVDropTablesKey, YES)) statements->addObjectsFromArray(cls->dropTableStatementsForEntityGroups(tables));
  if (option(OVCreateTablesKey, YES))
    statements->addObjectsFromArray(cls->createTableStatementsForEntityGroups(tables));
  if (option(OVCreatePrimaryKeySupportKey, YES))
    statements->addObjectsFromArray(cls->primaryKeySupportStatementsForEntityGroups(keys));
  if (option(OVPrimaryKeyConstraintsKey, YES))
    statements->addObjectsFromArray(cls->primaryKeyConstraintStatementsForEntityGroups(tables));
  if (option(OVForeignKeyConstraintsKey, NO)) addForeignKeys(self, tables, statements);
  return statements;
}

void appendExpression(Class, SEL, OVSQLExpression* expression, KSMutableString* script) {
  if (expression) script->appendFormat(str<"%@;\n\n">(), expression->statement());
}

void appendExpressionGuarded(Class self, SEL, OVSQLExpression* expression, KSMutableString* script) {
  if (expression) meta(self)->appendExpression_toScript(expression, script);
}

KSString* schemaScript(Class self, SEL, KSArray* entities, KSDictionary* options) {
  KSMutableString* script = KSMutableString::class_()->string();
  KSArray* statements = meta(self)->schemaCreationStatementsForEntities_options(entities, options);
  for (uint32_t i = 0, n = statements->count(); i < n; i++)
    meta(self)->_appendExpression_toScript(ks::as<OVSQLExpression>(statements->objectAtIndex(i)), script);
  return script;
}

id noContainerSelect(Class, SEL) { return nil; }

}  // namespace

KS_REGISTER_CATEGORY(OVSQLExpression, OVSchemaGeneration,
                     {
                         ks::method<columnType>("columnTypeStringForAttribute:"),
                         ks::method<nullClause>("allowsNullClauseForConstraint:"),
                         ks::method<addCreateClause>("addCreateClauseForAttribute:"),
                         ks::method<prepareConstraint>(
                             "prepareConstraintStatementForRelationship:sourceColumns:destinationColumns:"),
                     },
                     {
                         ks::method<createTable>(kCreateTable),
                         ks::method<dropTable>(kDropTable),
                         ks::method<primaryKeyConstraint>(kPrimaryKeyConstraint),
                         ks::method<keySupport>(kKeySupport),
                         ks::method<dropKeySupport>(kDropKeySupport),
                         ks::method<forGroups<kCreateTable>>("createTableStatementsForEntityGroups:"),
                         ks::method<forGroups<kDropTable>>("dropTableStatementsForEntityGroups:"),
                         ks::method<forGroups<kPrimaryKeyConstraint>>("primaryKeyConstraintStatementsForEntityGroups:"),
                         ks::method<forGroups<kKeySupport>>("primaryKeySupportStatementsForEntityGroups:"),
                         ks::method<forGroups<kDropKeySupport>>("dropPrimaryKeySupportStatementsForEntityGroups:"),
                         ks::method<foreignKeys>("foreignKeyConstraintStatementsForRelationship:"),
                         ks::method<noDatabaseStatements>(
                             "createDatabaseStatementsForConnectionDictionary:administrativeConnectionDictionary:"),
                         ks::method<noDatabaseStatements>(
                             "dropDatabaseStatementsForConnectionDictionary:administrativeConnectionDictionary:"),
                         ks::method<tableGroups>("tableEntityGroupsForEntities:"),
                         ks::method<keyGroups>("primaryKeyEntityGroupsForEntities:"),
                         ks::method<schemaStatements>("schemaCreationStatementsForEntities:options:"),
                         ks::method<schemaScript>("schemaCreationScriptForEntities:options:"),
                         ks::method<appendExpression>("appendExpression:toScript:"),
                         ks::method<appendExpressionGuarded>("_appendExpression:toScript:"),
                         ks::method<noContainerSelect>("_selectStatementForContainerOptions"),
                     });
