// The category ModelDescription of OracleChannel: the reverse-engineering
// operations answered from the data dictionary. Table names come from the
// table-names statement; a model of chosen tables takes each table's
// attributes from its select list and its primary keys and relationships
// from USER_CONSTRAINTS and USER_CONS_COLUMNS; procedure names come from
// ALL_OBJECTS and procedures are described through the call interface.
//
// Every dictionary query is a fixed text. The one statement that names a
// caller's object, "SELECT * FROM <external name>", writes a plain
// identifier (an owner part allowed) as it is and any other name between
// double quotes part by part, so that a name names one table whatever it
// holds. Procedure names reach the call interface as its argument, never
// as SQL.
#include <algorithm>
#include <mutex>
#include <string>

#include "adaptors/oracle/OracleChannel.h"
#include "adaptors/oracle/OracleColumn.h"
#include "adaptors/oracle/OracleContext.h"
#include "adaptors/oracle/OracleSQLExpression.h"
#include "adaptors/oracle/_OracleChannelSupport.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVAdaptor.h"
#include "ovaccess/database/adaptor/OVCatalogDescription.h"
#include "ovaccess/database/adaptor/OVSQLExpression.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVJoin.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovaccess/model/OVStoredProcedure.h"
#include "platform/oraclecall/OracleCall.h"

namespace {

using ks::str;
using oracle::channel::contextOf;

KSString* format(KSString* format, auto... args) { return KSString::class_()->stringWithFormat(format, args...); }

// The most arguments a described procedure may have.
constexpr uint32_t kArgumentSlots = 20;
// Entity names tried after the base name: base0 ... base499.
constexpr int kEntityNameTries = 500;

OVSQLExpression* expressionFor(KSString* text) {
  return ks::asClass<OVSQLExpression>(OracleSQLExpression::class_())->expressionForString(text);
}

// Row value i ("Attribute%d"), nil for none or a null.
KSString* textAt(KSDictionary* row, int i) {
  id value = row->objectForKey(format(str<"Attribute%d">(), i));
  if (!value || !ks::rootFace(value)->isKindOfClass(KSString::class_())) return nil;
  return ks::as<KSString>(value);
}

KSString* userName(OracleChannel* self) {
  KSDictionary* connection = self->_context->adaptor()->connectionDictionary();
  return connection ? ks::as<KSString>(connection->objectForKey(str<"userName">())) : nil;
}

bool sameUser(KSString* owner, KSString* user) {
  return owner && user && owner->caseInsensitiveCompare(user) == KSOrderedSame;
}

// ---- The table-names statement, kept for the process

std::mutex tableNamesLock;
KSString* tableNamesSQL = nil;  // an owned copy, replaced under the lock

KSString* oracleTableNamesSQL(Class, SEL) {
  {
    std::lock_guard<std::mutex> hold(tableNamesLock);
    if (tableNamesSQL) return tableNamesSQL->copy()->autorelease();
  }
  if (KSString* set = KSUserDefaults::class_()->standardUserDefaults()->stringForKey(str<"OVOracleTableNamesSQL">()))
    return set;
  return str<"SELECT TABLE_NAME FROM USER_TABLES ORDER BY TABLE_NAME">();
}

void setOracleTableNamesSQL(Class, SEL, KSString* sql) {
  KSString* copy = sql ? ks::as<KSString>(sql->copy()) : nil;
  KSString* old;
  {
    std::lock_guard<std::mutex> hold(tableNamesLock);
    old = tableNamesSQL;
    tableNamesSQL = copy;
  }
  KSRelease(old);
}

KSArray* arrayOfDictForSQLString(OracleChannel* self, SEL cmd, OVSQLExpression* expression) {
  if (!expression) ov::adaptor::fail(KSInvalidArgumentException, self, cmd, "%@ -- %@ 0x%x: no expression to evaluate");
  return ov::catalog::rowsForExpression(self, expression);
}

KSArray* describeTableNames(OracleChannel* self, SEL) {
  KSArray* rows = self->arrayOfDictForSQLString(expressionFor(OracleChannel::class_()->oracleTableNamesSQL()));
  KSMutableArray* names = KSMutableArray::class_()->array();
  for (uint32_t i = 0, n = rows->count(); i < n; i++)
    if (KSString* name = textAt(ks::as<KSDictionary>(rows->objectAtIndex(i)), 0)) names->addObject(name);
  return names;
}

KSArray* describeStoredProcedureNames(OracleChannel* self, SEL) {
  KSArray* rows = self->arrayOfDictForSQLString(expressionFor(
      str<"select owner, object_name, object_type from all_objects where object_type in ('FUNCTION', 'PROCEDURE')">()));
  KSString* user = userName(self);
  KSMutableArray* names = KSMutableArray::class_()->array();
  for (uint32_t i = 0, n = rows->count(); i < n; i++) {
    auto* row = ks::as<KSDictionary>(rows->objectAtIndex(i));
    KSString* owner = textAt(row, 0);
    KSString* object = textAt(row, 1);
    if (!object) continue;
    names->addObject(!owner || sameUser(owner, user) ? object : format(str<"%@.%@">(), owner, object));
  }
  return names;
}

// ---- Entities and attributes

void addAttributesForEntity(OracleChannel* self, SEL, OVEntity* entity) {
  KSString* statement = format(str<"SELECT * FROM %@">(), oracle::channel::sqlObjectName(entity->externalName(), 2));
  KS_DURING
    ov::catalog::inRolledBackTransaction(self, [&] {
      self->evaluateExpression(expressionFor(statement));
      KSArray* described = self->describeResults();
      for (uint32_t i = 0, n = described->count(); i < n; i++) {
        auto* attribute = ks::as<OVAttribute>(described->objectAtIndex(i));
        attribute->setName(attribute->columnName());
        entity->addAttribute(attribute);
      }
      self->cancelFetch();
    });
  KS_HANDLER
    KSLog(str<"unable to create attributes for the entity for table named %@, %@">(), entity->name(), localException);
  KS_ENDHANDLER
}

bool entityNameFree(OVModel* model, OVEntity* entity, KSString* name) {
  return !entity->validateName(name) && !model->entityNamed(name);
}

KSString* entityNameForTable(OVModel* model, OVEntity* entity, KSString* table) {
  if (entityNameFree(model, entity, table)) return table;
  KSString* base = KSString::class_()->nameForExternalName_separatorString_initialCaps(table, str<".">(), YES);
  if (entityNameFree(model, entity, base)) return base;
  for (int i = 0; i < kEntityNameTries; i++) {
    KSString* name = format(str<"%@%i">(), base, i);
    if (entityNameFree(model, entity, name)) return name;
  }
  return format(str<"%@%i">(), base, kEntityNameTries - 1);
}

// Each name of the list, a string, or a refusal naming what it is.
KSString* nameAt(OracleChannel* self, SEL cmd, KSArray* names, uint32_t i) {
  id name = names->objectAtIndex(i);
  if (!ks::rootFace(name)->isKindOfClass(KSString::class_()))
    ov::adaptor::fail(KSInvalidArgumentException, self, cmd, "%@ -- %@ 0x%x: a name must be a string, not %@", name);
  return ks::as<KSString>(name);
}

OVModel* describeModelWithTableNames(OracleChannel* self, SEL cmd, KSArray* names) {
  OVModel* model = ov::catalog::newModelForAdaptor(self->_context->adaptor());
  for (uint32_t i = 0, n = names ? names->count() : 0; i < n; i++) nameAt(self, cmd, names, i);
  for (uint32_t i = 0, n = names ? names->count() : 0; i < n; i++) {
    KSString* table = ks::as<KSString>(names->objectAtIndex(i));
    KS_DURING
      OVEntity* entity = OVEntity::class_()->alloc()->init()->autorelease();
      entity->setName(entityNameForTable(model, entity, table));
      entity->setExternalName(table);
      model->addEntity(entity);
      self->addAttributesForEntity(entity);
    KS_HANDLER
      KSLog(str<"unable to create an entity for table named %@, %@">(), table, localException);
    KS_ENDHANDLER
  }
  KS_DURING
    self->addPrimaryKeysAndRelationshipsForModel(model);
  KS_HANDLER
    KSLog(str<"unable to process constraints or stored procedure defintions, %@">(), localException);
  KS_ENDHANDLER
  return model;
}

// ---- Keys and relationships

KSArray* findDictionaries(OracleChannel*, SEL, id object, KSString* key, KSArray* dictionaries) {
  KSMutableArray* found = KSMutableArray::class_()->array();
  for (uint32_t i = 0, n = object && dictionaries ? dictionaries->count() : 0; i < n; i++) {
    auto* dictionary = ks::as<KSDictionary>(dictionaries->objectAtIndex(i));
    id value = dictionary->objectForKey(key);
    if (value && ks::rootFace(value)->isEqual(object)) found->addObject(dictionary);
  }
  return found;
}

KSArray* rowsNamed(OracleChannel* self, id constraint, KSArray* columns) {
  return self->findDictionariesWithObject_forKey_inArray(constraint, str<"Attribute0">(), columns);
}

// The entity of a table: the one with it as external name, else the one
// named after it.
OVEntity* entityForTable(OVModel* model, KSString* table) {
  if (!table) return nil;
  KSArray* entities = model->entities();
  for (uint32_t i = 0, n = entities ? entities->count() : 0; i < n; i++) {
    auto* entity = ks::as<OVEntity>(entities->objectAtIndex(i));
    if (entity->externalName() && entity->externalName()->isEqualToString(table)) return entity;
  }
  return model->entityNamed(table);
}

BOOL isRelationToOne(OracleChannel*, SEL, OVRelationship* relationship) {
  OVEntity* destination = relationship->destinationEntity();
  KSArray* keys = destination ? destination->primaryKeyAttributes() : nil;
  KSArray* joins = relationship->joins();
  uint32_t n = joins ? joins->count() : 0;
  if (!keys || keys->count() != n) return NO;
  for (uint32_t i = 0; i < n; i++)
    if (!keys->containsObject(ks::as<OVJoin>(joins->objectAtIndex(i))->destinationAttribute())) return NO;
  return YES;
}

void setPrimaryKeys(OracleChannel* self, SEL, OVModel* model, KSArray* constraints, KSArray* columns) {
  for (uint32_t i = 0, n = constraints->count(); i < n; i++) {
    auto* constraint = ks::as<KSDictionary>(constraints->objectAtIndex(i));
    KSString* type = textAt(constraint, 2);
    if (!type || !type->isEqualToString(str<"P">())) continue;
    OVEntity* entity = entityForTable(model, textAt(constraint, 1));
    if (!entity) continue;
    KSArray* rows = rowsNamed(self, constraint->objectForKey(str<"Attribute0">()), columns);
    KSMutableArray* keys = KSMutableArray::class_()->array();
    for (uint32_t r = 0; r < rows->count(); r++)
      if (OVAttribute* attribute =
              ov::catalog::attributeWithColumnName(entity, textAt(ks::as<KSDictionary>(rows->objectAtIndex(r)), 2)))
        keys->addObject(attribute);
    if (keys->count()) entity->setPrimaryKeyAttributes(keys);
  }
}

KSString* validRelationshipName(OracleChannel*, SEL, KSString* base, OVEntity* entity) {
  auto taken = [&](KSString* name) { return entity->attributeNamed(name) || entity->relationshipNamed(name); };
  if (!taken(base)) return base;
  for (int i = 0;; i++) {
    KSString* name = format(str<"%@_%i">(), base, i);
    if (!taken(name)) return name;
  }
}

OVRelationship* newRelationship(OracleChannel* self, KSString* base, OVEntity* entity) {
  OVRelationship* relationship = OVRelationship::class_()->alloc()->init()->autorelease();
  relationship->setName(self->validRelationshipNameForBaseName_forEntity(base, entity));
  relationship->setJoinSemantic(OVInnerJoin);
  entity->addRelationship(relationship);
  return relationship;
}

// made receives the two relationships as they are added, so that a
// failure can take them away again.
void relate(OracleChannel* self, KSArray* sourceRows, KSArray* destinationRows, OVEntity* source,
            OVEntity* destination, OVRelationship* (&made)[2]) {
  KSString* forwardBase = destination->name();
  KSString* inverseBase = source->name();
  if (source == destination) {
    forwardBase = format(str<"%@_%@">(), textAt(ks::as<KSDictionary>(sourceRows->objectAtIndex(0)), 2), source->name());
    inverseBase = format(str<"%@_INVERSE">(), forwardBase);
  }
  OVRelationship* forward = made[0] = newRelationship(self, forwardBase, source);
  forward->setIsMandatory(YES);
  OVRelationship* inverse = made[1] = newRelationship(self, inverseBase, destination);
  for (uint32_t i = 0, n = sourceRows->count(); i < n; i++) {
    OVAttribute* from =
        ov::catalog::attributeWithColumnName(source, textAt(ks::as<KSDictionary>(sourceRows->objectAtIndex(i)), 2));
    OVAttribute* to = ov::catalog::attributeWithColumnName(
        destination, textAt(ks::as<KSDictionary>(destinationRows->objectAtIndex(i)), 2));
    if (!from || !to) continue;
    forward->addJoin(OVJoin::class_()->alloc()->initWithSourceAttribute_destinationAttribute(from, to)->autorelease());
    inverse->addJoin(OVJoin::class_()->alloc()->initWithSourceAttribute_destinationAttribute(to, from)->autorelease());
    if (from->allowsNull()) forward->setIsMandatory(NO);
  }
  if (!self->isRelationToOne(inverse)) {
    inverse->setToMany(YES);
    // Its own name is taken by itself while it asks.
    KSString* arrayName = format(str<"%@_ARRAY">(), inverse->name());
    inverse->setName(self->validRelationshipNameForBaseName_forEntity(arrayName, destination));
  }
  bool unjoined = !forward->joins() || forward->joins()->count() == 0 || !inverse->joins() ||
                  inverse->joins()->count() == 0;
  if (unjoined) {
    source->removeRelationship(forward);
    destination->removeRelationship(inverse);
  }
}

void createRelationships(OracleChannel* self, SEL, OVModel* model, KSArray* constraints, KSArray* columns) {
  for (uint32_t i = 0, n = constraints->count(); i < n; i++) {
    auto* constraint = ks::as<KSDictionary>(constraints->objectAtIndex(i));
    KSString* type = textAt(constraint, 2);
    if (!type || !type->isEqualToString(str<"R">())) continue;
    KSArray* sourceRows = rowsNamed(self, constraint->objectForKey(str<"Attribute0">()), columns);
    KSString* referenced = textAt(constraint, 3);
    KSArray* destinationRows = referenced ? rowsNamed(self, referenced, columns) : KSArray::class_()->array();
    // Another user's key has no rows here.
    if (sourceRows->count() != destinationRows->count() || sourceRows->count() == 0) continue;
    OVEntity* source = entityForTable(model, textAt(constraint, 1));
    OVEntity* destination =
        entityForTable(model, textAt(ks::as<KSDictionary>(destinationRows->objectAtIndex(0)), 1));
    if (!source || !destination) continue;
    OVRelationship* made[2] = {nil, nil};
    KS_DURING
      relate(self, sourceRows, destinationRows, source, destination, made);
    KS_HANDLER
      // Half a relationship pair would be worse than none.
      if (made[0] && made[0]->entity() == source) source->removeRelationship(made[0]);
      if (made[1] && made[1]->entity() == destination) destination->removeRelationship(made[1]);
      KSLog(str<"Unable to process a constraint dictionary %@, %@">(), textAt(constraint, 0), localException);
    KS_ENDHANDLER
  }
}

void addPrimaryKeysAndRelationships(OracleChannel* self, SEL, OVModel* model) {
  KSArray* constraints = self->arrayOfDictForSQLString(expressionFor(
      str<"SELECT CONSTRAINT_NAME, TABLE_NAME, CONSTRAINT_TYPE, R_CONSTRAINT_NAME FROM USER_CONSTRAINTS">()));
  KSArray* columns = self->arrayOfDictForSQLString(
      expressionFor(str<"SELECT CONSTRAINT_NAME, TABLE_NAME, COLUMN_NAME, POSITION FROM USER_CONS_COLUMNS ORDER BY "
                        "CONSTRAINT_NAME, POSITION">()));
  if (!constraints || !columns) return;
  self->setPrimaryKeysForModel_withConstraints_consColumns(model, constraints, columns);
  self->createRelationshipsForModel_withConstraints_withConsColumns(model, constraints, columns);
}

// ---- Stored procedures

uint32_t describedSize(uint16_t type, uint32_t size) {
  if (size != 0) return size;
  switch (type) {
    case 1:
      return 2000;
    case 9:
      return 65535;
    case 23:
    case 96:
      return 255;
    default:
      return 0;
  }
}

OVParameterDirection directionOf(unsigned char mode) {
  if (mode == 0) return OVInParameter;
  if (mode == 2) return OVInOutParameter;
  return OVOutParameter;
}

void addStoredProcedure(OracleChannel* self, SEL, KSString* given, OVModel* model) {
  KSString* user = userName(self);
  KSString* name = given->rangeOfString(str<".">()).length ? given : format(str<"%@.%@">(), user, given);
  KSData* bytes =
      name->dataUsingEncoding_allowLossyConversion(self->_context->adaptor()->databaseEncoding(), NO);
  OracleLogonArea* lda = contextOf(self)->logonDataArea();
  if (!bytes || !lda) return;
  std::string text(static_cast<const char*>(bytes->bytes()), bytes->length());
  // A name the server would read shorter names another procedure.
  if (text.find('\0') != std::string::npos) return;
  uint16_t overload[kArgumentSlots], position[kArgumentSlots], level[kArgumentSlots], nameLength[kArgumentSlots];
  uint16_t type[kArgumentSlots];
  char names[kArgumentSlots][ORACLECALL_ARGUMENT_NAME_LENGTH];
  unsigned char defaults[kArgumentSlots], modes[kArgumentSlots], radix[kArgumentSlots];
  uint32_t size[kArgumentSlots], spare[kArgumentSlots], count = kArgumentSlots;
  int16_t precision[kArgumentSlots], scale[kArgumentSlots];
  if (odessp(lda, text.c_str(), -1, nullptr, 0, nullptr, 0, overload, position, level, names, nameLength, type,
             defaults, modes, size, precision, scale, radix, spare, &count) != 0)
    return;
  KSArray* parts = name->componentsSeparatedByString(str<".">());
  KSString* owner;
  KSString* procedureName;
  switch (parts->count()) {
    case 1:
      owner = user;
      procedureName = ks::as<KSString>(parts->objectAtIndex(0));
      break;
    case 2:
      owner = ks::as<KSString>(parts->objectAtIndex(0));
      procedureName = ks::as<KSString>(parts->objectAtIndex(1));
      break;
    case 3:
      // A procedure of a package.
      owner = ks::as<KSString>(parts->objectAtIndex(0));
      procedureName = format(str<"%@.%@">(), parts->objectAtIndex(1), parts->objectAtIndex(2));
      break;
    default:
      return;
  }
  bool own = sameUser(owner, user);
  OVStoredProcedure* procedure =
      OVStoredProcedure::class_()
          ->alloc()
          ->initWithName(own ? procedureName : format(str<"%@_%@">(), owner, procedureName))
          ->autorelease();
  procedure->setExternalName(own ? procedureName : name);
  KSMutableArray* arguments = KSMutableArray::class_()->array();
  auto* columns = OracleColumn::class_();
  for (uint32_t i = 0; i < count && i < kArgumentSlots; i++) {
    uint32_t length = std::min<uint32_t>(nameLength[i], ORACLECALL_ARGUMENT_NAME_LENGTH);
    KSString* argumentName =
        length ? KSString::class_()->stringWithCString_length(names[i], length) : str<"returnValue">();
    OVAttribute* argument = columns->attributeWithName_columnName_externalType_externalLength_precision_scale_nullable(
        argumentName, argumentName, columns->nameForOracleServerType(type[i]),
        static_cast<int32_t>(describedSize(type[i], size[i])), precision[i], scale[i], YES);
    argument->setParameterDirection(directionOf(modes[i]));
    arguments->addObject(argument);
  }
  procedure->setArguments(arguments);
  model->addStoredProcedure(procedure);
}

void addStoredProceduresNamed(OracleChannel* self, SEL cmd, KSArray* names, OVModel* model) {
  for (uint32_t i = 0, n = names ? names->count() : 0; i < n; i++) nameAt(self, cmd, names, i);
  for (uint32_t i = 0, n = names ? names->count() : 0; i < n; i++)
    self->addStoredProcedure_toModel(ks::as<KSString>(names->objectAtIndex(i)), model);
}

}  // namespace

KS_REGISTER_CATEGORY(OracleChannel, ModelDescription,
                     {
                         ks::method<describeTableNames>("describeTableNames"),
                         ks::method<describeStoredProcedureNames>("describeStoredProcedureNames"),
                         ks::method<describeModelWithTableNames>("describeModelWithTableNames:"),
                         ks::method<addStoredProceduresNamed>("addStoredProceduresNamed:toModel:"),
                         ks::method<addAttributesForEntity>("addAttributesForEntity:"),
                         ks::method<arrayOfDictForSQLString>("arrayOfDictForSQLString:"),
                         ks::method<findDictionaries>("findDictionariesWithObject:forKey:inArray:"),
                         ks::method<isRelationToOne>("isRelationToOne:"),
                         ks::method<setPrimaryKeys>("setPrimaryKeysForModel:withConstraints:consColumns:"),
                         ks::method<validRelationshipName>("validRelationshipNameForBaseName:forEntity:"),
                         ks::method<createRelationships>(
                             "createRelationshipsForModel:withConstraints:withConsColumns:"),
                         ks::method<addPrimaryKeysAndRelationships>("addPrimaryKeysAndRelationshipsForModel:"),
                         ks::method<addStoredProcedure>("addStoredProcedure:toModel:"),
                     },
                     {
                         ks::method<oracleTableNamesSQL>("oracleTableNamesSQL"),
                         ks::method<setOracleTableNamesSQL>("setOracleTableNamesSQL:"),
                     });
