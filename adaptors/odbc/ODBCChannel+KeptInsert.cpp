// The insert that made the statement an ODBCChannel keeps for reuse. A save
// inserts row after row of one entity with the same keys, and each time
// building the expression cost more than running it, only to find the text
// the same. The text of an insert follows from the entity's table name and
// quote, the row's keys in their order, each attribute's column and write
// format, and for each value whether it is bound or written; so what it
// followed from is kept, and a row is the same insert when all of it is the
// same object as before and every value is one that is bound (an expression
// of ODBCSQLExpression binds every value that is not null). The parameters
// follow the keys' order too: the kept columns carry the attributes in it.
//
// A save's rows share their key objects (each is an attribute's name), so a
// key that is the very object kept at its place names the kept attribute for
// as long as the entity was not edited since: every edit of an entity, or of
// an attribute's name, column, formats or definition, drops the entity's row
// caches, and those lists are what its names are looked up in besides its
// attributes. A key that is another object is looked up by name as before.
//
// Everything kept is retained, so no object freed since can be mistaken for
// one made where it was.
#include <vector>

#include "adaptors/odbc/ODBCChannel.h"
#include "adaptors/odbc/ODBCColumn.h"
#include "adaptors/odbc/_ODBCChannelSupport.h"
#include "adaptors/odbc/_ODBCColumnSupport.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"
#include "ovaccess/database/adaptor/OVSQLExpression.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/_OVAttributeValueClass.h"
#include "runtime/obrt.h"
#include "ovcontrol/OVNull.h"

namespace odbc::channel {

// What one attribute writes into the text.
struct KeptAttribute {
  id columnName;
  id writeFormat;
  id definition;
};

// What the attribute of a kept column answers for a value when it converts
// values as this library does (ov::convertsAdaptorValuesAsOwn) and has no
// conversion method: a value of a class that is a kind of the adaptor
// value type's class, the value itself, and anything else raises. So once
// it answered a value of class accepted unchanged, and accepted's
// isKindOfClass: is the root class's, every value of accepted is answered
// unchanged while the attribute and the dispatch stay as they were; the
// value is also known to be a string, a number or neither.
//
// An edit of the value class name, the factory's argument type or the
// conversion method drops no row cache of the entity, so what decides the
// adaptor value type is compared as it was when the class was accepted.
struct KeptConversion {
  bool ownConversion = false;
  Class accepted = nullptr;
  odbccolumn::ConvertedKind kind = odbccolumn::ConvertedKind::Ask;
  bool named = false;
  Class valueClass = nullptr;
  OVFactoryMethodArgumentType argumentType{};
  // For the accepted class, what the column's taker does with such a value
  // done without asking again what was asked of the class (a number read
  // from its field, an inline string copied); null where the taker is
  // called. Found with accepted, under the same dispatch count.
  odbccolumn::ValueStore store = nullptr;

  // The class found for the value class name, which fetching threads may be
  // filling in meanwhile (ov::keptValueClass).
  static Class valueClassOf(OVAttribute* attribute) { return __atomic_load_n(&attribute->_valueClass, __ATOMIC_RELAXED); }

  // Whether the attribute decides the adaptor value type as when accepted
  // was, without a conversion method.
  bool attributeAsAccepted(OVAttribute* attribute) const {
    return !attribute->_adaptorValueConversionMethod && (attribute->_valueClassName != nil) == named &&
           valueClassOf(attribute) == valueClass && attribute->_argumentType == argumentType;
  }
};

// What a row's value at one place goes through: the parameter column, what
// its class's takeInputValue: does when that is this library's own (null
// where the column is sent the message), and what its attribute's
// conversion was found to answer unchanged. Every row reads all of it, and
// the driver's execute between two rows leaves little of it in the cache:
// one record per place, each on a cache line of its own, is the least the
// next row brings back.
struct alignas(64) KeptColumn {
  ODBCColumn* column;
  odbccolumn::ValueTaker take = nullptr;
  KeptConversion conversion{};
};

struct KeptInsert {
  OVEntity* entity;
  id tableName;
  id connection;  // the model's connection dictionary, which the quote is read from
  std::vector<KeptAttribute> attributes;
  // The row's keys in their order, and the parameter columns they were bound
  // to (the channel's _inputColumns, which stay while this is kept), with
  // what each takes its values with: found with the hooks and as long as
  // they are.
  std::vector<id> keys;
  std::vector<KeptColumn> columns;
  // The entity's lists of attributes to save and to fetch when the insert
  // was kept: an edit drops them, so while both are the same objects, no
  // edit happened. Without either there is nothing to tell an edit by.
  id attributesToSave;
  id attributesToFetch;
  // The class whose hooks were found to be the channel's own, and the
  // runtime's dispatch count then: they stay so while the count does.
  Class hooksClass = nullptr;
  uint32_t hooksCheckedAt = 0;
  // The null object, asked for with the hooks: a value that is it is
  // written as NULL and so takes the full road.
  id null = nil;

  ~KeptInsert() {
    KSRelease(entity);
    KSRelease(tableName);
    KSRelease(connection);
    for (KeptAttribute& kept : attributes) {
      KSRelease(kept.columnName);
      KSRelease(kept.writeFormat);
      KSRelease(kept.definition);
    }
    for (id key : keys) KSRelease(key);
    for (KeptColumn& kept : columns) KSRelease(kept.column);
    KSRelease(attributesToSave);
    KSRelease(attributesToFetch);
  }
};

namespace {

id connectionOf(OVEntity* entity) {
  OVModel* model = entity->model();
  return model ? ks::toId(model->connectionDictionary()) : nil;
}

bool isBound(id value, id null) { return value && value != null; }

id savedAttributesOf(OVEntity* entity) { return __atomic_load_n(&entity->_attributesToSave, __ATOMIC_ACQUIRE); }
id fetchedAttributesOf(OVEntity* entity) { return __atomic_load_n(&entity->_attributesToFetch, __ATOMIC_ACQUIRE); }

// Whether the entity may have been edited since the insert was kept.
bool entityMayHaveChanged(const KeptInsert* kept, OVEntity* entity) {
  if (!kept->attributesToSave && !kept->attributesToFetch) return true;
  return savedAttributesOf(entity) != kept->attributesToSave || fetchedAttributesOf(entity) != kept->attributesToFetch;
}

// The attribute at place i is the one kept there, with the same column,
// formats and definition.
bool sameAttribute(const KeptInsert* kept, uint32_t i, OVAttribute* attribute) {
  if (!attribute || ks::toId(attribute) != ks::toId(kept->columns[i].column->_attribute)) return false;
  const KeptAttribute& shape = kept->attributes[i];
  return ks::toId(attribute->columnName()) == shape.columnName &&
         ks::toId(attribute->writeFormat()) == shape.writeFormat &&
         ks::toId(attribute->_definitionArray_()) == shape.definition;
}

}  // namespace

void forgetKeptInsert(ODBCChannel* self) {
  delete self->_keptInsert;
  self->_keptInsert = nullptr;
}

void keepInsert(ODBCChannel* self, KSDictionary* row, OVEntity* entity, OVSQLExpression* expression) {
  forgetKeptInsert(self);
  KSArray* bindings = expression->bindVariableDictionaries();
  KSMutableArray* columns = self->_inputColumns;
  uint32_t n = row ? row->count() : 0;
  if (n == 0 || n > kKeptInsertWidth || !bindings || bindings->count() != n || !columns || columns->count() != n)
    return;
  for (uint32_t i = 0; i < n; i++) {
    id column = ks::as<KSDictionary>(bindings->objectAtIndex(i))->objectForKey(OVBindVariableColumnKey);
    // A long column is made anew for every binding: there is none to keep.
    if (column != columns->objectAtIndex(i) || ks::rootFace(column)->isKindOfClass(ODBCLongByteColumn::class_()))
      return;
  }
  id values[kKeptInsertWidth];
  id keys[kKeptInsertWidth];
  row->getObjects_andKeys(values, keys);
  auto* kept = new KeptInsert{KSRetain(entity),
                              KSRetain(ks::toId(entity->externalName())),
                              KSRetain(connectionOf(entity)),
                              {},
                              {},
                              {},
                              KSRetain(savedAttributesOf(entity)),
                              KSRetain(fetchedAttributesOf(entity))};
  kept->attributes.reserve(n);
  kept->keys.reserve(n);
  kept->columns.reserve(n);
  for (uint32_t i = 0; i < n; i++) {
    ODBCColumn* column = KSRetain(ks::as<ODBCColumn>(columns->objectAtIndex(i)));
    kept->columns.push_back({column});
    kept->keys.push_back(KSRetain(keys[i]));
    OVAttribute* attribute = column->_attribute;
    kept->attributes.push_back({KSRetain(ks::toId(attribute->columnName())), KSRetain(ks::toId(attribute->writeFormat())),
                                KSRetain(ks::toId(attribute->_definitionArray_()))});
  }
  self->_keptInsert = kept;
}

bool repeatsKeptInsert(ODBCChannel* self, KSDictionary* row, OVEntity* entity, id (&values)[kKeptInsertWidth]) {
  KeptInsert* kept = self->_keptInsert;
  // Without the null object of the hooks' check nothing tells a null value.
  if (!kept || kept->entity != entity || !row || !kept->null) return false;
  uint32_t n = row->count();
  if (n != kept->keys.size() || n > kKeptInsertWidth) return false;
  if (ks::toId(entity->externalName()) != kept->tableName || connectionOf(entity) != kept->connection) return false;
  id null = kept->null;
  // One walk for keys and values: a dictionary lists them in the order its
  // keyEnumerator gives, which is the order the statement's text follows.
  id keys[kKeptInsertWidth];
  row->getObjects_andKeys(values, keys);
  bool edited = entityMayHaveChanged(kept, entity);
  for (uint32_t i = 0; i < n; i++) {
    if (!isBound(values[i], null)) return false;
    id key = keys[i];
    if (key == kept->keys[i] && !edited) continue;
    if (!key || !sameAttribute(kept, i, entity->anyAttributeNamed(ks::as<KSString>(key)))) return false;
  }
  return true;
}

bool keptHooksChecked(ODBCChannel* self, uint32_t generation) {
  KeptInsert* kept = self->_keptInsert;
  return kept && kept->hooksClass == self->isa && kept->hooksCheckedAt == generation;
}

void noteKeptHooksChecked(ODBCChannel* self, uint32_t generation) {
  if (KeptInsert* kept = self->_keptInsert) {
    for (KeptColumn& place : kept->columns) {
      place.take = odbccolumn::ownValueTaker(place.column->isa);
      place.conversion = {ov::convertsAdaptorValuesAsOwn(place.column->_attribute->isa)};
    }
    kept->null = ks::toId(OVNull::class_()->null());
    kept->hooksClass = self->isa;
    kept->hooksCheckedAt = generation;
  }
}

namespace {

// The attribute's adaptor value of value, and what the conversion may keep of it.
id convert(KeptConversion& conversion, ODBCColumn* column, odbccolumn::ValueTaker take, id value) {
  OVAttribute* attribute = column->_attribute;
  id converted = attribute->adaptorValueByConvertingAttributeValue(value);
  // A value class name naming no class yet may name one later, and change the type.
  if (converted == value && conversion.ownConversion && (!attribute->_valueClassName || ov::keptValueClass(attribute)) &&
      ov::answersKindByLinks(value->isa)) {
    conversion.accepted = value->isa;
    conversion.named = attribute->_valueClassName != nil;
    conversion.valueClass = KeptConversion::valueClassOf(attribute);
    conversion.argumentType = attribute->_argumentType;
    KSObject* object = ks::rootFace(value);
    conversion.kind = object->isKindOfClass(KSString::class_())   ? odbccolumn::ConvertedKind::String
                      : object->isKindOfClass(KSNumber::class_()) ? odbccolumn::ConvertedKind::Number
                                                                  : odbccolumn::ConvertedKind::Other;
    conversion.store = nullptr;
    if (conversion.kind == odbccolumn::ConvertedKind::Number && odbccolumn::isNumberTaker(take))
      conversion.store = odbccolumn::numberFieldStore(column, value->isa);
    if (conversion.kind == odbccolumn::ConvertedKind::String && odbccolumn::isByteTaker(take))
      conversion.store = odbccolumn::inlineStringStore(column, value->isa);
  }
  return converted;
}

}  // namespace

void takeKeptValues(ODBCChannel* self, const id* values) {
  KeptInsert* kept = self->_keptInsert;
  KeptColumn* places = kept->columns.data();
  for (size_t i = 0, n = kept->columns.size(); i < n; i++) {
    KeptColumn& place = places[i];
    ODBCColumn* column = place.column;
    id value = values[i];
    odbccolumn::ValueTaker take = place.take;
    if (!take) {
      column->takeInputValue(value);
      continue;
    }
    KeptConversion& conversion = place.conversion;
    if (value->isa == conversion.accepted && conversion.attributeAsAccepted(column->_attribute)) {
      if (conversion.store)
        conversion.store(column, value);
      else
        take(column, value, value, conversion.kind);
    } else {
      take(column, value, convert(conversion, column, take, value), odbccolumn::ConvertedKind::Ask);
    }
  }
}

}  // namespace odbc::channel
