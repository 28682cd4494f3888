// ODBCChannel describing a data source for the model editor: its table
// names, and a first model of chosen tables read from the driver's catalog
// functions, with database names made into names a model accepts.
//
// Catalog names are search patterns where the functions take patterns
// (the schema and table of SQLColumns), so they go escaped, else a table
// A_B would also get the columns of AXB; SQLPrimaryKeys and SQLForeignKeys
// take plain names. Model object names are no longer unique ("A B" and
// "A_B" both give A_B, the second taking a counter as entity names do), so
// key and foreign-key rows find attributes by column name and entities by
// external name, before the model object name that two schemas' tables of
// one name share.
#include "adaptors/odbc/ODBCAdaptor.h"
#include "adaptors/odbc/ODBCChannel.h"
#include "adaptors/odbc/_ODBCCatalogSupport.h"
#include "adaptors/odbc/_ODBCSQLExpressionSupport.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSCharacterSet.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVAdaptor.h"
#include "ovaccess/database/adaptor/OVAdaptorContext.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVJoin.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVRelationship.h"

namespace {

using ks::str;
using odbc::catalog::attributeWithColumnName;
using odbc::catalog::Name;
using odbc::catalog::text;

KSString* format(KSString* format, auto... args) { return KSString::class_()->stringWithFormat(format, args...); }

// Every character that is not alphanumeric, except "_"; made once and
// never freed.
KSCharacterSet* illegalCharacters() {
  static KSCharacterSet* illegal = [] {
    KSMutableCharacterSet* set = KSCharacterSet::class_()->alphanumericCharacterSet()->mutableCopy();
    set->addCharactersInString(str<"_">());
    set->invert();
    return static_cast<KSCharacterSet*>(set);
  }();
  return illegal;
}

KSString* modelObjectNameStripping(ODBCChannel*, SEL, KSString* name, BOOL strip) {
  if (strip) name = ks::as<KSString>(name->componentsSeparatedByString(str<".">())->lastObject());
  uint32_t length = name->length();
  std::u16string characters(length, u'_');
  KSCharacterSet* illegal = illegalCharacters();
  for (uint32_t i = 0; i < length; i++) {
    unichar c = name->characterAtIndex(i);
    if (!illegal->characterIsMember(c)) characters[i] = c;
  }
  return KSString::class_()->stringWithCharacters_length(reinterpret_cast<const unichar*>(characters.data()), length);
}

KSString* modelObjectName(ODBCChannel* self, SEL, KSString* name) {
  return self->_modelObjectNameForDatabaseName_stripSchemaPrefix(name, NO);
}

KSArray* describeTableNames(ODBCChannel* self, SEL cmd) {
  if (self->_debug) KSLog(str<" *** [%@ describeTableNames]\n">(), self);
  odbc::catalog::beginFetch(self, sel_getName(cmd), "SQLTables", true, [](SQLHSTMT statement) {
    static char types[] = "'TABLE','VIEW'";
    return SQLTables(statement, nullptr, 0, nullptr, 0, nullptr, 0, reinterpret_cast<SQLCHAR*>(types), 14);
  });
  KSMutableArray* names = KSMutableArray::class_()->array();
  odbc::catalog::forEachRow(self, [&](KSDictionary* row) {
    KSString* table = text(row, "TABLE_NAME");
    if (!table) return;
    // The ODBC 2 name of the schema first: drivers in that mode answer it alone.
    KSString* schema = text(row, "TABLE_OWNER", "TABLE_SCHEM");
    names->addObject(schema && schema->length() ? format(str<"%@.%@">(), schema, table) : table);
  });
  return names;
}

OVModel* describeModelWithTableNames(ODBCChannel* self, SEL, KSArray* tables) {
  OVModel* model = ov::catalog::newModelForAdaptor(self->_context->adaptor());
  odbc::catalog::NameRegistry names;
  for (uint32_t i = 0, n = tables ? tables->count() : 0; i < n; i++) {
    KSString* table = ks::as<KSString>(tables->objectAtIndex(i));
    OVEntity* entity = OVEntity::class_()->allocWithZone(model->zone())->init()->autorelease();
    entity->setName(names.take(self->_modelObjectNameForDatabaseName_stripSchemaPrefix(table, YES)));
    entity->setExternalName(table);
    model->addEntity(entity);
    self->_getAttributesForEntity(entity);
  }
  KSArray* entities = model->entities();
  for (uint32_t i = 0, n = entities ? entities->count() : 0; i < n; i++) {
    OVEntity* entity = ks::as<OVEntity>(entities->objectAtIndex(i));
    KS_DURING
      self->_getRelationshipsForEntity(entity);
    KS_HANDLER
      KSLog(str<"Unable to extract relationships from entity %@ (Exception = %@)">(), entity->name(), localException);
    KS_ENDHANDLER
  }
  return model;
}

// An external name's schema (nil without one) and table.
struct TableName {
  KSString* schema = nil;
  KSString* table = nil;
  explicit TableName(KSString* externalName) {
    KSArray* parts = externalName->componentsSeparatedByString(str<".">());
    if (parts->count() > 1) {
      schema = ks::as<KSString>(parts->objectAtIndex(0));
      table = ks::as<KSString>(parts->objectAtIndex(1));
    } else {
      table = externalName;
    }
  }
};

bool isReplicationColumn(KSString* column) {
  return column->isEqualToString(str<"s_GUID">()) || column->isEqualToString(str<"s_Generation">()) ||
         column->isEqualToString(str<"s_Lineage">());
}

KSArray* without(KSArray* list, id member) {
  KSMutableArray* rest = list->mutableCopy()->autorelease();
  rest->removeObjectIdenticalTo(member);
  return rest;
}

void getAttributesForEntity(ODBCChannel* self, SEL cmd, OVEntity* entity) {
  KSString* externalName = entity->externalName();
  if (self->_debug) KSLog(str<" *** [%@ _getAttributesForEntity:%@]\n">(), self, externalName);
  TableName name(externalName);
  KSString* escape = odbc::catalog::searchPatternEscape(self);
  Name schemaPattern(self, name.schema, escape), tablePattern(self, name.table, escape);
  odbc::catalog::beginFetch(self, sel_getName(cmd), "SQLColumns", true, [&](SQLHSTMT statement) {
    return SQLColumns(statement, nullptr, 0, schemaPattern.text(), schemaPattern.length(), tablePattern.text(),
                      tablePattern.length(), nullptr, 0);
  });
  ODBCAdaptor* adaptor = ks::as<ODBCAdaptor>(self->_context->adaptor());
  bool access = odbc::infoEquals(adaptor->driverInfo(), str<"DBMS_NAME">(), str<"ACCESS">());
  odbc::catalog::NameRegistry attributeNames;
  odbc::catalog::forEachRow(self, [&](KSDictionary* row) {
    KSString* column = text(row, "COLUMN_NAME");
    if (!column) return;
    // Unescaped, the table's name matched others' too.
    if (!escape) {
      KSString* table = text(row, "TABLE_NAME");
      if (!table || !table->isEqualToString(name.table)) return;
    }
    OVAttribute* attribute =
        odbc::catalog::attributeFromRow(self, attributeNames.take(self->_modelObjectNameForDatabaseName(column)), row);
    entity->addAttribute(attribute);
    if (access && isReplicationColumn(column)) {
      entity->setClassProperties(without(entity->classProperties(), attribute));
      entity->setAttributesUsedForLocking(without(entity->attributesUsedForLocking(), attribute));
    }
  });

  Name schema(self, name.schema), table(self, name.table);
  if (!odbc::catalog::beginFetch(self, sel_getName(cmd), "SQLPrimaryKeys", false, [&](SQLHSTMT statement) {
        return SQLPrimaryKeys(statement, nullptr, 0, schema.text(), schema.length(), table.text(), table.length());
      }))
    return;
  odbc::catalog::forEachRow(self, [&](KSDictionary* row) {
    OVAttribute* key = attributeWithColumnName(entity, text(row, "COLUMN_NAME"));
    if (!key) return;
    KSArray* keys = KSArray::class_()->arrayWithObject(key);
    if (KSArray* previous = entity->primaryKeyAttributes()) keys = keys->arrayByAddingObjectsFromArray(previous);
    entity->setPrimaryKeyAttributes(keys);
  });
}

// The entity of model made for the table that holds a foreign key: by its
// external name with the schema, then without, then by the model object
// name of the table.
OVEntity* foreignKeyEntity(ODBCChannel* self, OVModel* model, KSString* schema, KSString* table) {
  if (!table) return nil;
  KSArray* entities = model->entities();
  auto named = [&](KSString* externalName) -> OVEntity* {
    for (uint32_t i = 0, n = entities ? entities->count() : 0; i < n; i++) {
      OVEntity* entity = ks::as<OVEntity>(entities->objectAtIndex(i));
      KSString* name = entity->externalName();
      if (name && name->isEqualToString(externalName)) return entity;
    }
    return nil;
  };
  if (schema && schema->length())
    if (OVEntity* entity = named(format(str<"%@.%@">(), schema, table))) return entity;
  if (OVEntity* entity = named(table)) return entity;
  return model->entityNamed(self->_modelObjectNameForDatabaseName(table));
}

// A new relationship of owner to the entity named target, under the first
// of "to_<target>", "to_<target>0", "to_<target>1"... that owner does not use.
OVRelationship* addRelationship(OVEntity* owner, KSString* target, BOOL toMany) {
  KSString* name = format(str<"to_%@">(), target);
  for (int i = 0; owner->attributeNamed(name) || owner->relationshipNamed(name); i++)
    name = format(str<"to_%@%d">(), target, i);
  OVRelationship* relationship = OVRelationship::class_()->alloc()->init()->autorelease();
  relationship->setName(name);
  relationship->setToMany(toMany);
  relationship->setJoinSemantic(OVInnerJoin);
  owner->addRelationship(relationship);
  return relationship;
}

OVJoin* join(OVAttribute* source, OVAttribute* destination) {
  return OVJoin::class_()->alloc()->initWithSourceAttribute_destinationAttribute(source, destination)->autorelease();
}

void getRelationshipsForEntity(ODBCChannel* self, SEL cmd, OVEntity* entity) {
  KSString* externalName = entity->externalName();
  if (self->_debug) KSLog(str<" *** [%@ _getRelationshipsForEntity:%@]\n">(), self, externalName);
  TableName name(externalName);
  Name schema(self, name.schema), table(self, name.table);
  if (!odbc::catalog::beginFetch(self, sel_getName(cmd), "SQLForeignKeys", false, [&](SQLHSTMT statement) {
        return SQLForeignKeys(statement, nullptr, 0, schema.text(), schema.length(), table.text(), table.length(),
                              nullptr, 0, nullptr, 0, nullptr, 0);
      }))
    return;
  OVModel* model = entity->model();
  OVRelationship* toMany = nil;  // the current pair: on entity ...
  OVRelationship* toOne = nil;   // ... and on the entity holding the foreign key
  odbc::catalog::forEachRow(self, [&](KSDictionary* row) {
    OVAttribute* source = attributeWithColumnName(entity, text(row, "PKCOLUMN_NAME"));
    OVEntity* holder =
        foreignKeyEntity(self, model, text(row, "FKTABLE_OWNER", "FKTABLE_SCHEM"), text(row, "FKTABLE_NAME"));
    OVAttribute* destination = holder ? attributeWithColumnName(holder, text(row, "FKCOLUMN_NAME")) : nil;
    if (!source || !destination) return;
    if (odbc::catalog::number(row, "KEY_SEQ") == 1) {
      toMany = addRelationship(entity, holder->name(), YES);
      toOne = addRelationship(holder, entity->name(), NO);
    }
    if (!toMany) return;
    toMany->addJoin(join(source, destination));
    toOne->addJoin(join(destination, source));
  });
}

}  // namespace

KS_REGISTER_CATEGORY(ODBCChannel, ModelDescription,
                     {
                         ks::method<describeTableNames>("describeTableNames"),
                         ks::method<describeModelWithTableNames>("describeModelWithTableNames:"),
                         ks::method<getAttributesForEntity>("_getAttributesForEntity:"),
                         ks::method<getRelationshipsForEntity>("_getRelationshipsForEntity:"),
                         ks::method<modelObjectNameStripping>("_modelObjectNameForDatabaseName:stripSchemaPrefix:"),
                         ks::method<modelObjectName>("_modelObjectNameForDatabaseName:"),
                     });
