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
// Everything kept is retained, so no object freed since can be mistaken for
// one made where it was.
#include <vector>

#include "adaptors/odbc/ODBCChannel.h"
#include "adaptors/odbc/ODBCColumn.h"
#include "adaptors/odbc/_ODBCChannelSupport.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"
#include "ovaccess/database/adaptor/OVSQLExpression.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovcontrol/OVNull.h"

namespace odbc::channel {

// What one attribute writes into the text.
struct KeptAttribute {
  id columnName;
  id writeFormat;
  id definition;
};

struct KeptInsert {
  OVEntity* entity;
  id tableName;
  id connection;  // the model's connection dictionary, which the quote is read from
  std::vector<KeptAttribute> attributes;

  ~KeptInsert() {
    KSRelease(entity);
    KSRelease(tableName);
    KSRelease(connection);
    for (KeptAttribute& kept : attributes) {
      KSRelease(kept.columnName);
      KSRelease(kept.writeFormat);
      KSRelease(kept.definition);
    }
  }
};

namespace {

id connectionOf(OVEntity* entity) {
  OVModel* model = entity->model();
  return model ? ks::toId(model->connectionDictionary()) : nil;
}

bool isBound(id value, id null) { return value && value != null; }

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
  if (n == 0 || !bindings || bindings->count() != n || !columns || columns->count() != n) return;
  for (uint32_t i = 0; i < n; i++) {
    id column = ks::as<KSDictionary>(bindings->objectAtIndex(i))->objectForKey(OVBindVariableColumnKey);
    // A long column is made anew for every binding: there is none to keep.
    if (column != columns->objectAtIndex(i) || ks::rootFace(column)->isKindOfClass(ODBCLongByteColumn::class_()))
      return;
  }
  auto* kept = new KeptInsert{KSRetain(entity), KSRetain(ks::toId(entity->externalName())),
                              KSRetain(connectionOf(entity)), {}};
  kept->attributes.reserve(n);
  for (uint32_t i = 0; i < n; i++) {
    OVAttribute* attribute = ks::as<ODBCColumn>(columns->objectAtIndex(i))->_attribute;
    kept->attributes.push_back({KSRetain(ks::toId(attribute->columnName())), KSRetain(ks::toId(attribute->writeFormat())),
                                KSRetain(ks::toId(attribute->_definitionArray_()))});
  }
  self->_keptInsert = kept;
}

bool repeatsKeptInsert(ODBCChannel* self, KSDictionary* row, OVEntity* entity, id (&values)[kKeptInsertWidth]) {
  KeptInsert* kept = self->_keptInsert;
  if (!kept || kept->entity != entity || !row) return false;
  uint32_t n = row->count();
  KSMutableArray* columns = self->_inputColumns;
  if (n != kept->attributes.size() || n > kKeptInsertWidth || !columns || columns->count() != n) return false;
  if (ks::toId(entity->externalName()) != kept->tableName || connectionOf(entity) != kept->connection) return false;
  id null = ks::toId(OVNull::class_()->null());
  // One walk for keys and values: a dictionary lists them in the order its
  // keyEnumerator gives, which is the order the statement's text follows.
  id keys[kKeptInsertWidth];
  row->getObjects_andKeys(values, keys);
  for (uint32_t i = 0; i < n; i++) {
    id key = keys[i];
    if (!key) return false;
    OVAttribute* attribute = entity->anyAttributeNamed(ks::as<KSString>(key));
    if (!attribute || attribute != ks::as<ODBCColumn>(columns->objectAtIndex(i))->_attribute) return false;
    const KeptAttribute& shape = kept->attributes[i];
    if (ks::toId(attribute->columnName()) != shape.columnName ||
        ks::toId(attribute->writeFormat()) != shape.writeFormat ||
        ks::toId(attribute->_definitionArray_()) != shape.definition)
      return false;
    if (!isBound(values[i], null)) return false;
  }
  return true;
}

}  // namespace odbc::channel
