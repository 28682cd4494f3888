// InformixChannel describing its database from the system catalog: table
// names, entities of the listed tables, a first model of chosen tables
// (attributes, the first unique index as primary key, relationships from
// the foreign keys read both ways), attribute types of existing entities
// and the procedures of the catalog (parsed in
// InformixChannel+DescriptionPrivate.cpp).
//
// Every operation runs its catalog statements in a transaction rolled back
// afterwards when none is open (ov::catalog::inRolledBackTransaction). No
// name given to an operation is pasted into a statement: table and owner
// go to the column query and the index query as bound values, procedure
// names as quoted literals, and procedure ids as numbers.
#include <mutex>
#include <set>
#include <string>

#include "adaptors/informix/InformixAdaptor.h"
#include "adaptors/informix/InformixChannel.h"
#include "adaptors/informix/InformixColumn.h"
#include "adaptors/informix/InformixContext.h"
#include "adaptors/informix/InformixSQLExpression.h"
#include "adaptors/informix/_InformixChannelSupport.h"
#include "adaptors/informix/_InformixDescriptionSupport.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVCatalogDescription.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVJoin.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVRelationship.h"

namespace informix::description {

using ks::str;

InformixAdaptor* adaptorOf(InformixChannel* self) {
  return ks::as<InformixAdaptor>(informix::channel::contextOf(self)->adaptor());
}

KSString* setting(InformixChannel* self, const char* key) {
  return adaptorOf(self)->informixDefaultValue(KSString::class_()->stringWithCString(key));
}

bool settingIsYes(InformixChannel* self, const char* key) {
  KSString* value = setting(self, key);
  return value && value->isEqualToString(str<"YES">());
}

void requireOpen(InformixChannel* self, SEL cmd) {
  if (!self->_opened)
    ov::adaptor::fail(KSInternalInconsistencyException, self, cmd,
                      "%@ -- %@ 0x%x: the channel must be open to describe its database");
}

KSString* cutAtBlank(KSString* text) {
  if (!text) return nil;
  KSRange blank = text->rangeOfString(str<" ">());
  return blank.length ? text->substringToIndex(blank.location) : text;
}

OwnedName splitOwnedName(KSString* name, KSString* defaultOwner) {
  KSRange dot = name->rangeOfString(str<".">());
  if (!dot.length) return {defaultOwner, name};
  return {name->substringToIndex(dot.location), name->substringFromIndex(dot.location + 1)};
}

// The first letter upper case, the others lower case: capitalizedString
// of a name read as one word. capitalizedString itself starts a word after
// "_" and digits too, which would make order_num Order_Num.
KSString* modelName(KSString* name, bool beautify) {
  if (!beautify || name->length() == 0) return name;
  return name->substringToIndex(1)->uppercaseString()->stringByAppendingString(
      name->substringFromIndex(1)->lowercaseString());
}

int32_t columnTypeOfRow(KSArray* row) {
  int32_t type = ks::as<KSNumber>(row->objectAtIndex(1))->intValue();
  return type >= 256 ? type - 256 : type;
}

OVAttribute* attributeForColumnRow(KSArray* row, bool beautify) {
  KSString* column = cutAtBlank(ks::as<KSString>(row->objectAtIndex(0)));
  int32_t type = ks::as<KSNumber>(row->objectAtIndex(1))->intValue();
  int32_t length = ks::as<KSNumber>(row->objectAtIndex(2))->intValue();
  bool nullable = type < 256;
  int32_t code = columnTypeOfRow(row);
  int32_t precision = 0, scale = 0;
  if (code == 5 || code == 8) {
    precision = (length >> 8) & 0xFF;
    scale = length & 0xFF;
  }
  auto* columns = InformixColumn::class_();
  return columns->attributeWithName_columnName_externalType_externalLength_precision_scale_nullable(
      modelName(column, beautify), column, columns->nameForInformixServerType(code), length, precision, scale,
      nullable ? YES : NO);
}

bool isPlainName(KSString* name, bool owned) {
  uint32_t length = name ? name->length() : 0;
  bool start = true;
  bool dotSeen = false;
  for (uint32_t i = 0; i < length; ++i) {
    unichar c = name->characterAtIndex(i);
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    bool digit = c >= '0' && c <= '9';
    if (c == '.' && owned && !dotSeen && !start) {
      dotSeen = true;
      start = true;
      continue;
    }
    if (!(letter || (digit && !start))) return false;
    start = false;
  }
  return length > 0 && !start;
}

}  // namespace informix::description

namespace {

using informix::channel::contextOf;
using informix::description::adaptorOf;
using informix::description::attributeForColumnRow;
using informix::description::columnTypeOfRow;
using informix::description::cutAtBlank;
using informix::description::modelName;
using informix::description::requireOpen;
using informix::description::settingIsYes;
using informix::description::splitOwnedName;
using ks::str;

KSString* format(KSString* format, auto... args) { return KSString::class_()->stringWithFormat(format, args...); }

// Row value i ("Attribute%d") as text; nil for none or a null.
KSString* textAt(KSDictionary* row, int i) {
  id value = row->objectForKey(format(str<"Attribute%d">(), i));
  if (!value || !ks::rootFace(value)->isKindOfClass(KSString::class_())) {
    if (value && ks::rootFace(value)->isKindOfClass(KSNumber::class_())) return ks::as<KSNumber>(value)->stringValue();
    return nil;
  }
  return ks::as<KSString>(value);
}

int32_t numberAt(KSDictionary* row, int i, int32_t absent) {
  KSString* text = textAt(row, i);
  return text ? text->intValue() : absent;
}

// ---- The table listing, kept for the process

std::mutex listingLock;
KSString* listingSQL = nil;  // an owned copy, replaced under the lock

KSString* informixTableNamesSQL(InformixChannel* self, SEL) {
  {
    std::lock_guard<std::mutex> hold(listingLock);
    if (listingSQL) return listingSQL->copy()->autorelease();
  }
  if (KSString* set = informix::description::setting(self, "InformixInformixTableNamesSQL")) return set;
  KSString* system = informix::description::setting(self, "InformixShowSystables");
  if (system && system->caseInsensitiveCompare(str<"yes">()) == KSOrderedSame)
    return str<"select tabname, owner, tabid from informix.systables where (tabid <> 99) and tabname not in ('ANSI', "
               "' SMIVERSION') order by tabname">();
  return str<"select tabname, owner, tabid from informix.systables where (tabid > 99) and (tabname <> 'ANSI') order "
             "by tabname">();
}

void setInformixTableNamesSQL(InformixChannel*, SEL, KSString* sql) {
  KSString* copy = sql ? ks::as<KSString>(sql->copy()) : nil;
  KSString* old;
  {
    std::lock_guard<std::mutex> hold(listingLock);
    old = listingSQL;
    listingSQL = copy;
  }
  KSRelease(old);
}

KSArray* arrayOfDictForSQLString(InformixChannel* self, SEL cmd, OVSQLExpression* expression) {
  requireOpen(self, cmd);
  if (!expression) ov::adaptor::fail(KSInvalidArgumentException, self, cmd, "%@ -- %@ 0x%x: no expression to evaluate");
  return ov::catalog::rowsForExpression(self, expression);
}

KSArray* listingRows(InformixChannel* self) {
  return self->arrayOfDictForSQLString(
      InformixSQLExpression::class_()->expressionForString(self->informixTableNamesSQL()));
}

KSArray* describeTableNames(InformixChannel* self, SEL) {
  KSArray* rows = listingRows(self);
  KSMutableArray* names = KSMutableArray::class_()->array();
  for (uint32_t i = 0, n = rows->count(); i < n; ++i) {
    auto* row = ks::as<KSDictionary>(rows->objectAtIndex(i));
    KSString* table = textAt(row, 0);
    KSString* owner = textAt(row, 1);
    if (table && owner) names->addObject(format(str<"%@.%@">(), owner, table));
  }
  return names;
}

KSDictionary* ownerInfo(KSString* owner) {
  return KSDictionary::class_()->dictionaryWithObject_forKey(owner, str<"InformixTableOwner">());
}

KSArray* describeEntities(InformixChannel* self, SEL) {
  KSArray* rows = listingRows(self);
  bool beautify = settingIsYes(self, "InformixBeautify");
  KSString* showSetting = informix::description::setting(self, "InformixShowTableOwner");
  bool showOwner = !showSetting || showSetting->isEqualToString(str<"YES">());
  KSMutableArray* entities = KSMutableArray::class_()->array();
  for (uint32_t i = 0, n = rows->count(); i < n; ++i) {
    auto* row = ks::as<KSDictionary>(rows->objectAtIndex(i));
    KSString* table = cutAtBlank(textAt(row, 0));
    KSString* owner = cutAtBlank(textAt(row, 1));
    if (!table || !owner || table->length() == 0) continue;
    // A listing without table ids lists user tables.
    int32_t tabid = numberAt(row, 2, 100);
    KSString* qualified = format(str<"%@.%@">(), owner, table);
    if (self->_debug)
      KSLog(str<"tableName: >%s<, ownerName: >%s<, owner1_table: >%s<\n">(), table->UTF8String(), owner->UTF8String(),
            qualified->UTF8String());
    OVEntity* entity = OVEntity::class_()->alloc()->init()->autorelease();
    entity->setName(modelName(table, beautify));
    entity->setUserInfo(ownerInfo(owner));
    entity->setExternalName(showOwner || tabid <= 99 ? qualified : table);
    entities->addObject(entity);
  }
  return entities;
}

// A name as the server compares it: in the database encoding, as the
// channel sends its statements. A name the encoding cannot hold names no
// table of the database: it goes empty and finds nothing.
std::string catalogName(InformixChannel* self, KSString* name) {
  KSData* bytes = name->dataUsingEncoding_allowLossyConversion(adaptorOf(self)->databaseEncoding(), NO);
  return bytes ? std::string(static_cast<const char*>(bytes->bytes()), bytes->length()) : std::string();
}

KSArray* columnRows(InformixChannel* self, KSString* table, KSString* owner) {
  KSArray* rows = getColumnInfo(catalogName(self, table).c_str(), catalogName(self, owner).c_str(), self->_connection);
  if (!rows) self->raiseInformixError();
  return rows;
}

bool manyParts(InformixChannel* self) { return contextOf(self)->isOnLine(); }

// The entity of one table, or nil when the table has no columns.
OVEntity* entityForTable(InformixChannel* self, KSString* given, bool beautify, bool showOwner) {
  KSString* user = adaptorOf(self)->informixUserName();
  informix::description::OwnedName name = splitOwnedName(given, user ? user : str<"">());
  KSArray* key = getFirstUniqueIndexInfo(catalogName(self, name.table).c_str(), catalogName(self, name.owner).c_str(),
                                         nullptr, manyParts(self), self->_connection);
  KSArray* rows = columnRows(self, name.table, name.owner);
  if (rows->count() == 0) return nil;
  int32_t tabid = ks::as<KSNumber>(ks::as<KSArray>(rows->objectAtIndex(0))->objectAtIndex(3))->intValue();
  OVEntity* entity = OVEntity::class_()->alloc()->init()->autorelease();
  entity->setName(modelName(name.table, beautify));
  entity->setExternalName(showOwner || tabid <= 99 ? given : name.table);
  entity->setUserInfo(ownerInfo(name.owner));
  KSMutableArray* locking = KSMutableArray::class_()->array();
  std::set<std::string> seen;
  for (uint32_t i = 0, n = rows->count(); i < n; ++i) {
    auto* row = ks::as<KSArray>(rows->objectAtIndex(i));
    // A column that is the only part of two indexes comes twice.
    if (!seen.insert(cutAtBlank(ks::as<KSString>(row->objectAtIndex(0)))->UTF8String()).second) continue;
    OVAttribute* attribute = attributeForColumnRow(row, beautify);
    entity->addAttribute(attribute);
    int32_t type = columnTypeOfRow(row);
    if (type != 11 && type != 12) locking->addObject(attribute);
  }
  entity->setAttributesUsedForLocking(locking);
  KSMutableArray* keys = KSMutableArray::class_()->array();
  for (uint32_t i = 0, n = key ? key->count() : 0; i < n; ++i)
    if (OVAttribute* attribute =
            ov::catalog::attributeWithColumnName(entity, cutAtBlank(ks::as<KSString>(key->objectAtIndex(i)))))
      keys->addObject(attribute);
  if (keys->count()) entity->setPrimaryKeyAttributes(keys);
  return entity;
}

OVModel* describeModelWithTableNames(InformixChannel* self, SEL cmd, KSArray* names) {
  requireOpen(self, cmd);
  OVModel* model = ov::catalog::newModelForAdaptor(contextOf(self)->adaptor());
  uint32_t n = names ? names->count() : 0;
  if (n == 0) return model;
  bool beautify = settingIsYes(self, "InformixBeautify");
  bool showOwner = settingIsYes(self, "InformixShowTableOwner");
  ov::catalog::inRolledBackTransaction(self, [&] {
    for (uint32_t i = 0; i < n; ++i) {
      ks::AutoreleasePool pool;
      if (OVEntity* entity = entityForTable(self, ks::as<KSString>(names->objectAtIndex(i)), beautify, showOwner))
        model->addEntity(entity);
    }
    self->_describeRelationshipsForModel_withBeautify(model, beautify ? YES : NO);
  });
  self->describeStoredProceduresForModel(model);
  return model;
}

KSArray* describeRelationshipsForEntity(InformixChannel*, SEL, OVEntity*) { return nil; }

// ---- Relationships from the foreign keys

// The columns of a side's index: owner and table from the entity's
// external name.
KSArray* indexColumns(InformixChannel* self, OVEntity* entity, KSString* index) {
  KSString* user = adaptorOf(self)->informixUserName();
  informix::description::OwnedName name = splitOwnedName(entity->externalName(), user ? user : str<"">());
  return getFirstUniqueIndexInfo(catalogName(self, name.table).c_str(), catalogName(self, name.owner).c_str(),
                                 catalogName(self, index).c_str(), manyParts(self), self->_connection);
}

// One reading of a foreign-key pair: from source's table to destination's.
void relate(InformixChannel* self, OVModel* model, KSArray* source, KSArray* destination, bool beautify) {
  auto part = [](KSArray* side, uint32_t i) { return cutAtBlank(ks::as<KSString>(side->objectAtIndex(i))); };
  OVEntity* from = model->entityNamed(modelName(part(source, 0), beautify));
  OVEntity* to = model->entityNamed(modelName(part(destination, 0), beautify));
  if (!from || !to) return;
  KSArray* fromColumns = indexColumns(self, from, part(source, 1));
  KSArray* toColumns = indexColumns(self, to, part(destination, 1));
  uint32_t n = fromColumns ? fromColumns->count() : 0;
  if (n == 0 || !toColumns || toColumns->count() != n) return;
  OVRelationship* relationship = nil;
  for (uint32_t i = 0; i < n; ++i) {
    OVAttribute* a =
        from->attributeNamed(modelName(cutAtBlank(ks::as<KSString>(fromColumns->objectAtIndex(i))), beautify));
    OVAttribute* b = to->attributeNamed(modelName(cutAtBlank(ks::as<KSString>(toColumns->objectAtIndex(i))), beautify));
    if (!a || !b) continue;
    if (!relationship) {
      KSString* name = format(str<"to%@">(), modelName(part(destination, 0), beautify));
      if (OVRelationship* old = from->relationshipNamed(name)) from->removeRelationship(old);
      relationship = OVRelationship::class_()->alloc()->init()->autorelease();
      relationship->setName(name);
      // An index that allows duplicates on the destination: many rows there.
      relationship->setToMany(part(destination, 2)->hasPrefix(str<"D">()) ? YES : NO);
      relationship->setJoinSemantic(OVInnerJoin);
      from->addRelationship(relationship);
    }
    relationship->addJoin(OVJoin::class_()->alloc()->initWithSourceAttribute_destinationAttribute(a, b)->autorelease());
  }
}

void describeRelationshipsForModel(InformixChannel* self, SEL cmd, OVModel* model, BOOL beautify) {
  requireOpen(self, cmd);
  KSArray* pairs = getRelationInfo(self->_connection);
  // Entries come in pairs: the referenced table's key side, then the
  // referencing table's side.
  for (uint32_t i = 0, n = pairs ? pairs->count() : 0; i + 1 < n; i += 2) {
    auto* referenced = ks::as<KSArray>(pairs->objectAtIndex(i));
    auto* referencing = ks::as<KSArray>(pairs->objectAtIndex(i + 1));
    if (referenced->count() < 3 || referencing->count() < 3) continue;
    relate(self, model, referenced, referencing, beautify);
    relate(self, model, referencing, referenced, beautify);
  }
}

// ---- Attributes of existing entities

KSArray* describeAttributesForEntity(InformixChannel* self, SEL cmd, OVEntity* entity) {
  requireOpen(self, cmd);
  KSString* externalName = entity->externalName();
  if (!externalName || externalName->length() == 0) return KSArray::class_()->array();
  KSString* owner =
      ks::as<KSString>(entity->userInfo() ? entity->userInfo()->objectForKey(str<"InformixTableOwner">()) : nil);
  if (!owner) owner = adaptorOf(self)->informixUserName();
  informix::description::OwnedName name = splitOwnedName(externalName, owner ? owner : str<"">());
  bool beautify = settingIsYes(self, "InformixBeautify");
  KSMutableArray* attributes = KSMutableArray::class_()->array();
  ov::catalog::inRolledBackTransaction(self, [&] {
    KSArray* rows = columnRows(self, name.table, name.owner);
    std::set<std::string> seen;
    for (uint32_t i = 0, n = rows->count(); i < n; ++i) {
      auto* row = ks::as<KSArray>(rows->objectAtIndex(i));
      KSString* column = cutAtBlank(ks::as<KSString>(row->objectAtIndex(0)));
      if (!seen.insert(column->UTF8String()).second) continue;
      if (self->_debug)
        KSLog(str<"describeAttributesForEntity: columnname: >%s<, dbType: %d, dbLength: %d\n">(), column->UTF8String(),
              ks::as<KSNumber>(row->objectAtIndex(1))->intValue(), ks::as<KSNumber>(row->objectAtIndex(2))->intValue());
      attributes->addObject(attributeForColumnRow(row, beautify));
    }
  });
  return attributes;
}

void copyTypes(OVAttribute* to, OVAttribute* from) {
  to->setValueType(from->valueType());
  to->setValueClassName(from->valueClassName());
  to->setExternalType(from->externalType());
}

OVAttribute* describedColumn(KSArray* described, KSString* column) {
  for (uint32_t i = 0, n = column && described ? described->count() : 0; i < n; ++i) {
    auto* found = ks::as<OVAttribute>(described->objectAtIndex(i));
    if (found->columnName() && found->columnName()->isEqualToString(column)) return found;
  }
  return nil;
}

BOOL readTypesForEntity(InformixChannel* self, SEL, OVEntity* entity) {
  KSArray* described = self->describeAttributesForEntity(entity);
  if (!described || described->count() == 0) return NO;
  KSArray* attributes = entity->attributes();
  for (uint32_t i = 0, n = attributes ? attributes->count() : 0; i < n; ++i) {
    auto* attribute = ks::as<OVAttribute>(attributes->objectAtIndex(i));
    if (OVAttribute* found = describedColumn(described, attribute->columnName())) copyTypes(attribute, found);
  }
  return YES;
}

BOOL readTypeForAttribute(InformixChannel* self, SEL, OVAttribute* attribute) {
  OVEntity* entity = attribute->entity();
  if (!entity || !attribute->columnName()) return NO;
  OVAttribute* found = describedColumn(self->describeAttributesForEntity(entity), attribute->columnName());
  if (!found) return NO;
  copyTypes(attribute, found);
  return YES;
}

// ---- Stored procedures

KSArray* describeStoredProcedureNames(InformixChannel* self, SEL) {
  KSArray* rows = self->arrayOfDictForSQLString(InformixSQLExpression::class_()->expressionForString(
      str<"select procname from sysprocedures order by procname">()));
  KSMutableArray* names = KSMutableArray::class_()->array();
  for (uint32_t i = 0, n = rows->count(); i < n; ++i)
    if (KSString* name = textAt(ks::as<KSDictionary>(rows->objectAtIndex(i)), 0)) names->addObject(cutAtBlank(name));
  return names;
}

void addStoredProceduresNamed(InformixChannel* self, SEL cmd, KSArray* names, OVModel* model) {
  requireOpen(self, cmd);
  uint32_t n = names ? names->count() : 0;
  if (n == 0) return;
  KSMutableString* literals = KSMutableString::class_()->string();
  for (uint32_t i = 0; i < n; ++i) {
    if (i) literals->appendString(str<", ">());
    literals->appendString(informix::description::informixSQLStringValue(ks::as<KSString>(names->objectAtIndex(i))));
  }
  ov::catalog::inRolledBackTransaction(self, [&] {
    KSArray* rows = self->arrayOfDictForSQLString(InformixSQLExpression::class_()->expressionForString(
        format(str<"select procname, owner, procid from sysprocedures where procname in (%@)">(), literals)));
    KSMutableArray* remaining = KSMutableArray::class_()->array();
    for (uint32_t i = 0, count = rows->count(); i < count; ++i) {
      auto* row = ks::as<KSDictionary>(rows->objectAtIndex(i));
      KSString* procedure = cutAtBlank(textAt(row, 0));
      KSString* owner = cutAtBlank(textAt(row, 1));
      KSString* id = textAt(row, 2);
      if (!procedure || !owner || !id) continue;
      KSMutableDictionary* info = KSMutableDictionary::class_()->dictionaryWithCapacity(8);
      info->setObject_forKey(procedure, str<"procname">());
      info->setObject_forKey(owner, str<"owner">());
      info->setObject_forKey(KSNumber::class_()->numberWithInt(id->intValue()), str<"procid">());
      info->setObject_forKey(str<"">(), str<"body">());
      info->setObject_forKey(KSMutableArray::class_()->array(), str<"arguments">());
      remaining->addObject(info);
    }
    // A round per text segment; a procedure leaves when its argument list
    // is complete, or when its text ended without completing it.
    for (int32_t sequence = 1; remaining->count() > 0; ++sequence) {
      KSArray* ended = self->fetchCodeSegmentsForStoredProcedures_withSequence(remaining, sequence);
      for (uint32_t i = 0, count = ended->count(); i < count; ++i) {
        auto* info = ks::as<KSDictionary>(ended->objectAtIndex(i));
        KSLog(str<"%@: the text of stored procedure %@ ended before its argument list did; it is not added">(),
              KSStringFromSelector(cmd), info->objectForKey(str<"procname">()));
        remaining->removeObjectIdenticalTo(info);
      }
      for (uint32_t i = 0; i < remaining->count();) {
        auto* info = ks::as<KSMutableDictionary>(remaining->objectAtIndex(i));
        if (!self->parseArgumentsForStoredProcedureDictionary(info)) {
          ++i;
          continue;
        }
        self->addStoredProcedureWithInfo_toModel(info, model);
        remaining->removeObjectAtIndex(i);
      }
    }
  });
}

}  // namespace

KS_REGISTER_CATEGORY(InformixChannel, ModelDescription,
                     {
                         ks::method<informixTableNamesSQL>("informixTableNamesSQL"),
                         ks::method<setInformixTableNamesSQL>("setInformixTableNamesSQL:"),
                         ks::method<describeTableNames>("describeTableNames"),
                         ks::method<describeEntities>("describeEntities"),
                         ks::method<describeModelWithTableNames>("describeModelWithTableNames:"),
                         ks::method<describeRelationshipsForEntity>("describeRelationshipsForEntity:"),
                         ks::method<describeRelationshipsForModel>("_describeRelationshipsForModel:withBeautify:"),
                         ks::method<describeAttributesForEntity>("describeAttributesForEntity:"),
                         ks::method<readTypesForEntity>("readTypesForEntity:"),
                         ks::method<readTypeForAttribute>("readTypeForAttribute:"),
                         ks::method<arrayOfDictForSQLString>("arrayOfDictForSQLString:"),
                         ks::method<describeStoredProcedureNames>("describeStoredProcedureNames"),
                         ks::method<addStoredProceduresNamed>("addStoredProceduresNamed:toModel:"),
                     });
