// New primary keys from the key table OV_PK_TABLE: one row per entity name
// (NAME, its primary key) holding the last key handed out (PK, 64-bit). The
// table is made only when reading it fails because it does not exist (inside
// the caller's transaction, where nothing may fail, the driver's catalog is
// asked instead); any other failure of the read is passed on. A row
// is added without ever failing on a row another connection added, seeded
// from the largest key stored in the entity group's tables, and each key is
// claimed by an UPDATE that changes the row only when nobody moved it since
// it was read. The channel remembers the key it claimed last for each
// entity and claims the next one from it without reading the row: the
// guarded UPDATE holds the read, so only a row that another connection
// moved meanwhile is read, and claimed from what the read finds. Values
// travel as bind variables and names pass through the expression class's
// quoting. A statement that fails inside the caller's
// transaction is passed on at once: on some data sources it has already
// undone that whole transaction, so nothing may be tried again in it.
#include <cstring>

#include "adaptors/odbc/ODBCAdaptor.h"
#include "adaptors/odbc/ODBCCalls.h"
#include "adaptors/odbc/ODBCChannel.h"
#include "adaptors/odbc/ODBCContext.h"
#include "adaptors/odbc/ODBCSQLExpression.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSMutableSet.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovcontrol/OVNull.h"

namespace {

using ks::sel;
using ks::str;

KSString* format(KSString* format, auto... args) { return KSString::class_()->stringWithFormat(format, args...); }

// ---- Entity groups

void addGroup(OVEntity* entity, KSMutableArray* entities, KSMutableSet* tables) {
  KSString* table = entity->externalName();
  if (!entity->isAbstractEntity() && table && !tables->containsObject(table)) {
    entities->addObject(entity);
    tables->addObject(table);
  }
  KSArray* subEntities = entity->subEntities();
  for (uint32_t i = 0, n = subEntities ? subEntities->count() : 0; i < n; ++i)
    addGroup(ks::as<OVEntity>(subEntities->objectAtIndex(i)), entities, tables);
}

KSArray* entityGroup(ODBCChannel*, SEL, OVEntity* entity) {
  KSMutableArray* entities = KSMutableArray::class_()->array();
  if (entity) addGroup(entity, entities, KSMutableSet::class_()->set());
  return entities;
}

// ---- One key

// What one call works with: the channel, its context, an expression of the
// adaptor's class for the entity (quoting and column types), and the two
// columns of the key table as attributes for binding and fetching.
struct KeyTable {
  ODBCChannel* channel;
  ODBCContext* context;
  OVEntity* entity;
  Class expressionClass;
  OVSQLExpression* names = nullptr;
  OVAttribute* nameColumn = nullptr;  // NAME: characters, 40 wide
  OVAttribute* keyColumn = nullptr;   // PK, and the maxima read while seeding: 64-bit
  KSString* table = nullptr;
  KSString* nameSQL = nullptr;
  KSString* keySQL = nullptr;

  // The quoted names, made only where a statement other than the claim
  // from the last key is written: a claim from the last key runs the
  // channel's kept text, and making them took a good part of it.
  void nameTables() {
    if (names) return;
    names = ks::asClass<OVSQLExpression>(expressionClass)->alloc()->initWithEntity(entity)->autorelease();
    table = names->sqlStringForSchemaObjectName(str<"OV_PK_TABLE">());
    nameSQL = names->sqlStringForSchemaObjectName(str<"NAME">());
    keySQL = names->sqlStringForSchemaObjectName(str<"PK">());
  }
  // The guarded claim from a key that is not null, the same text for every
  // entity, written once for the channel.
  KSString* claimText() {
    if (!channel->_keyClaimText) {
      nameTables();
      channel->_keyClaimText =
          format(str<"UPDATE %@ SET %@ = ? WHERE %@ = ? AND %@ = ?">(), table, keySQL, nameSQL, keySQL)->retain();
    }
    return channel->_keyClaimText;
  }

  OVSQLExpression* statement(KSString* text) {
    return ks::asClass<OVSQLExpression>(expressionClass)->expressionForString(text);
  }
  void bind(OVSQLExpression* expression, OVAttribute* attribute, id value) {
    expression->addBindVariableDictionary(expression->bindVariableDictionaryForAttribute_value(attribute, value));
  }
  bool ownTransaction() { return context->transactionNestingLevel() == 0; }

  // The first row of a SELECT read as attributes, the fetch cancelled also
  // when reading raises; nil without a row.
  KSDictionary* firstRow(OVSQLExpression* expression, OVAttribute* attribute) {
    channel->evaluateExpression(expression);
    KSDictionary* row = nullptr;
    KS_DURING {
      channel->setAttributesToFetch(KSArray::class_()->arrayWithObject(attribute));
      row = channel->fetchRowWithZone(nullptr);
    }
    KS_HANDLER {
      channel->cancelFetch();
      localException->raise();
    }
    KS_ENDHANDLER
    channel->cancelFetch();
    return row;
  }

  bool tableExists();
  void createTable();
  id readKey(bool* found);
  bool insertRow();
  long long highestStoredKey(OVAttribute* key);
  bool claim(long long key, id old);
};

// Asks the driver's catalog, so that a missing table costs no failing
// statement. The catalog's result set is read through the channel's own
// fetch, in a transaction of the channel's own when none is open.
bool KeyTable::tableExists() {
  auto* statement = static_cast<SQLHSTMT>(channel->odbcStatement());
  const char* method = "primaryKeyForNewRowWithEntity:";
  // The last statement's parameters may point into columns already freed.
  odbc::check(SQLFreeStmt(statement, SQL_RESET_PARAMS), context, channel, ks::toId(channel), method, "SQLFreeStmt");
  odbc::check(SQLFreeStmt(statement, SQL_UNBIND), context, channel, ks::toId(channel), method, "SQLFreeStmt");
  bool began = ownTransaction();
  if (began) context->beginTransaction();
  channel->_flags.beganTransaction = began ? 1 : 0;
  const char* name = "OV_PK_TABLE";
  SQLRETURN result = SQLTables(statement, nullptr, 0, nullptr, 0,
                               reinterpret_cast<SQLCHAR*>(const_cast<char*>(name)),  // the API takes no const
                               SQL_NTS, nullptr, 0);
  if (result != SQL_SUCCESS && result != SQL_SUCCESS_WITH_INFO && began) {
    channel->_flags.beganTransaction = 0;
    context->rollbackTransaction();
  }
  odbc::check(result, context, channel, ks::toId(channel), method, "SQLTables");
  channel->_beginFetch();
  bool found = false;
  KS_DURING {
    // "_" matches any character in a catalog pattern: compare the names.
    while (KSDictionary* row = channel->fetchRowWithZone(nullptr)) {
      auto* table = ks::as<KSString>(row->objectForKey(str<"TABLE_NAME">()));
      if (table && table->caseInsensitiveCompare(str<"OV_PK_TABLE">()) == KSOrderedSame) {
        found = true;
        break;
      }
    }
  }
  KS_HANDLER {
    channel->cancelFetch();
    localException->raise();
  }
  KS_ENDHANDLER
  channel->cancelFetch();
  return found;
}

// NAME is the key, so a second first row can never be added. PK takes the
// data source's 64-bit type where it has one.
void KeyTable::createTable() {
  OVModel* model = entity->model();
  auto* adaptor = ODBCAdaptor::class_();
  KSString* charType = adaptor->externalTypeForOdbcType_model(SQL_CHAR, model);
  KSString* bigintType = adaptor->externalTypeForOdbcType_model(SQL_BIGINT, model);
  OVAttribute* key = ks::as<OVAttribute>(entity->primaryKeyAttributes()->objectAtIndex(0));
  KSString* keyType = bigintType ? bigintType : ks::as<ODBCSQLExpression>(names)->columnTypeStringForAttribute(key);
  channel->evaluateExpression(statement(format(str<"CREATE TABLE %@ ( %@ %@(40), %@ %@, PRIMARY KEY ( %@ ) )">(),
                                               table, nameSQL, charType ? charType : str<"CHAR">(), keySQL,
                                               keyType, nameSQL)));
}

// The entity's PK (a KSNumber or OVNull); found tells whether it has a row.
id KeyTable::readKey(bool* found) {
  OVSQLExpression* read = statement(format(str<"SELECT %@ FROM %@ WHERE %@ = ?">(), keySQL, table, nameSQL));
  bind(read, nameColumn, entity->name());
  KSDictionary* row = firstRow(read, keyColumn);
  *found = row != nullptr;
  return row ? row->objectForKey(keyColumn->name()) : nullptr;
}

// Adds the entity's row unless a row of that name exists; answers whether
// this statement added it.
bool KeyTable::insertRow() {
  OVSQLExpression* insert =
      statement(format(str<"INSERT INTO %@ ( %@, %@ ) SELECT ?, 0 WHERE NOT EXISTS ( SELECT %@ FROM %@ WHERE %@ = ? )">(),
                       table, nameSQL, keySQL, nameSQL, table, nameSQL));
  bind(insert, nameColumn, entity->name());
  bind(insert, nameColumn, entity->name());
  channel->evaluateExpression(insert);
  return channel->_rowsProcessedCount == 1;
}

long long KeyTable::highestStoredKey(OVAttribute* key) {
  OVEntity* owner = key->entity();
  OVSQLExpression* read = statement(format(str<"SELECT MAX(%@) FROM %@">(), names->sqlStringForSchemaObjectName(key->columnName()),
                                           names->sqlStringForSchemaObjectName(owner->externalName())));
  KSDictionary* row = firstRow(read, keyColumn);
  id value = row ? row->objectForKey(keyColumn->name()) : nullptr;
  if (!value || value == OVNull::class_()->null()) return 0;
  return ks::as<KSNumber>(value)->longLongValue();
}

bool KeyTable::claim(long long key, id old) {
  bool wasNull = !old || old == OVNull::class_()->null();
  if (wasNull) nameTables();
  OVSQLExpression* update =
      wasNull ? statement(format(str<"UPDATE %@ SET %@ = ? WHERE %@ = ? AND %@ IS NULL">(), table, keySQL, nameSQL, keySQL))
              : statement(claimText());
  bind(update, keyColumn, KSNumber::class_()->numberWithLongLong(key));
  bind(update, nameColumn, entity->name());
  if (!wasNull) bind(update, keyColumn, old);
  channel->evaluateExpression(update);
  return channel->_rowsProcessedCount == 1;
}

// Whether a failed statement's diagnostics say its table does not exist:
// SQLSTATE 42S02 (42P01 from PostgreSQL), or SQLite's words, which its
// driver reports under a general SQLSTATE. Each record is a line
// "<SQLSTATE>-<native error>: <text>" of the reason.
bool saysTableMissing(KSException* exception) {
  KSString* reason = exception->reason();
  for (KSString* words : {str<"\n42S02-">(), str<"\n42P01-">(), str<"]no such table: ">()})
    if (reason->rangeOfString(words).length != 0) return true;
  return false;
}

// Made once for the process and kept: reading their descriptions anew took
// a good part of every key. Nothing changes them after they are made.
OVAttribute* columnAttribute(const char* plist) {
  auto* description = ks::as<KSDictionary>(KSString::class_()->stringWithUTF8String(plist)->propertyList());
  return OVAttribute::class_()->alloc()->initWithPropertyList_owner(description, nil);
}

OVAttribute* nameColumn() {
  static OVAttribute* column = columnAttribute("{name = NAME; columnName = NAME; valueClassName = KSString; width = 40;}");
  return column;
}

OVAttribute* keyColumn() {
  static OVAttribute* column =
      columnAttribute("{name = PK; columnName = PK; valueClassName = KSNumber; valueType = q; allowsNull = Y;}");
  return column;
}

// A single number key, else nil.
OVAttribute* numberKey(OVEntity* entity) {
  KSArray* keys = entity ? entity->primaryKeyAttributes() : nullptr;
  if (!keys || keys->count() != 1) return nullptr;
  OVAttribute* key = ks::as<OVAttribute>(keys->objectAtIndex(0));
  return key->adaptorValueType() == OVAdaptorNumberType ? key : nullptr;
}

// The key after the one this channel claimed last for the entity, claimed
// from it; false when there is none or another connection moved the row
// since. Outside the caller's transaction a missing table is left to the
// read, which makes it; any other failure is raised.
bool claimFromLast(KeyTable& keys, long long* next) {
  KSMutableDictionary* claimed = keys.channel->_claimedKeys;
  auto* last = claimed ? ks::as<KSNumber>(claimed->objectForKey(keys.entity->name())) : nullptr;
  if (!last) return false;
  long long from = last->longLongValue();
  bool own = keys.ownTransaction();
  bool claimedNext = false;
  KS_DURING {
    claimedNext = keys.claim(from + 1, last);
  }
  KS_HANDLER {
    // Another claim from it would fail the same way.
    claimed->removeObjectForKey(keys.entity->name());
    if (!own || !saysTableMissing(localException)) localException->raise();
  }
  KS_ENDHANDLER
  if (!claimedNext) {
    claimed->removeObjectForKey(keys.entity->name());
    return false;
  }
  *next = from + 1;
  return true;
}

// Reads the entity's row (making the table and the row where they are
// missing, and seeding the key) and claims the key after the one it holds;
// false when another connection moved the row between read and claim.
bool readAndClaim(KeyTable& keys, OVAttribute* key, long long* next) {
  ODBCChannel* self = keys.channel;
  OVEntity* entity = keys.entity;
  keys.nameTables();
  bool found = false;
  id old = nullptr;
  if (keys.ownTransaction()) {
    // The read itself tells whether the table is there: only a driver that
    // says so has the table made; a lock or a lost connection is raised as
    // it is. The failed read's own transaction is undone already.
    bool missing = false;
    KS_DURING {
      old = keys.readKey(&found);
    }
    KS_HANDLER {
      if (!saysTableMissing(localException)) localException->raise();
      missing = true;
    }
    KS_ENDHANDLER
    if (missing) {
      // Another connection may make it first: its CREATE fails here, in a
      // transaction of its own, and the read that follows finds the table.
      KS_DURING {
        keys.createTable();
      }
      KS_HANDLER {
      }
      KS_ENDHANDLER
      old = keys.readKey(&found);
    }
  } else {
    // In the caller's transaction a failing statement may have undone the
    // whole transaction on some data sources: the catalog is asked instead.
    if (!keys.tableExists()) keys.createTable();
    old = keys.readKey(&found);
  }
  if (!found) {
    bool own = keys.ownTransaction();
    bool added = false;
    KSException* failure = nullptr;
    KS_DURING {
      added = keys.insertRow();
    }
    KS_HANDLER {
      // Two first rows at once: the key on NAME refuses the second, whose
      // own transaction is undone; the row is read again.
      if (!own) localException->raise();
      failure = localException->retain()->autorelease();
    }
    KS_ENDHANDLER
    if (added) {
      old = KSNumber::class_()->numberWithLongLong(0);
    } else {
      old = keys.readKey(&found);
      if (!found) {
        if (failure) failure->raise();
        return false;
      }
    }
  }

  long long highest = 0;
  bool unseeded = !old || old == OVNull::class_()->null() || ks::as<KSNumber>(old)->longLongValue() == 0;
  if (unseeded) {
    KSArray* group = self->_entityGroupForEntity(entity);
    for (uint32_t i = 0, n = group->count(); i < n; ++i) {
      OVAttribute* member = ks::as<OVEntity>(group->objectAtIndex(i))->attributeNamed(key->name());
      if (!member || !member->columnName()) continue;
      long long stored = keys.highestStoredKey(member);
      if (stored > highest) highest = stored;
    }
  } else {
    highest = ks::as<KSNumber>(old)->longLongValue();
  }

  if (!keys.claim(highest + 1, old)) return false;
  *next = highest + 1;
  return true;
}

KSDictionary* primaryKeyForNewRow(ODBCChannel* self, SEL, OVEntity* entity) {
  OVAttribute* key = numberKey(entity);
  if (!key) return nullptr;
  ODBCContext* context = ks::as<ODBCContext>(self->adaptorContext());
  KeyTable keys{self, context, entity, context->adaptor()->expressionClass()};
  keys.nameColumn = nameColumn();
  keys.keyColumn = keyColumn();

  long long next = 0;
  if (!claimFromLast(keys, &next) && !readAndClaim(keys, key, &next)) return nullptr;
  KSNumber* claimed = KSNumber::class_()->numberWithLongLong(next);
  if (!self->_claimedKeys) self->_claimedKeys = KSMutableDictionary::class_()->alloc()->initWithCapacity(1);
  self->_claimedKeys->setObject_forKey(claimed, entity->name());
  KSMutableDictionary* answer = KSMutableDictionary::class_()->dictionaryWithCapacity(1);
  answer->setObject_forKey(claimed, key->name());
  return answer;
}

}  // namespace

KS_REGISTER_CATEGORY(ODBCChannel, PrimaryKeys,
                     {
                         ks::method<entityGroup>("_entityGroupForEntity:"),
                         ks::method<primaryKeyForNewRow>("primaryKeyForNewRowWithEntity:"),
                     });
