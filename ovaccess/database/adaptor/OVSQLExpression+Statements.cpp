// The four statements: preparing them from rows, qualifiers and fetches,
// the assembling hooks with their exact blanks, the list items, the FROM
// list, the joins across relationship paths and ORDER BY. The keyword
// strings carry their own blanks, so statements hold double blanks; every
// table and column name goes through sqlStringForSchemaObjectName:.
#include <cstring>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSFormatEngine.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVSQLExpression.h"
#include "ovaccess/database/adaptor/_OVSQLExpressionSupport.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVExpressionArray.h"
#include "ovaccess/model/OVJoin.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovcontrol/OVAndQualifier.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVQualifier.h"
#include "ovcontrol/OVSortOrdering.h"

namespace {

using ks::sel;

bool isEmpty(KSString* string) { return !string || string->length() == 0; }

KSString* format(KSString* format, auto... args) { return KSString::class_()->stringWithFormat(format, args...); }

KSString* qualifierSQL(OVSQLExpression* self, OVQualifier* qualifier) {
  if (!qualifier) return nullptr;
  return ks::send<KSString*>(qualifier, sel<"sqlStringForSQLExpression:">(), self);
}

KSString* formatted(OVSQLExpression* self, KSString* sql, KSString* format) {
  return ks::asClass<OVSQLExpression>(self->isa)->formatSQLString_format(sql, format);
}

// ---- Preparing

// Raises before anything is assembled when a key names no attribute.
OVAttribute* attributeForKey(OVSQLExpression* self, SEL cmd, id key) {
  OVAttribute* attribute = self->_entity->anyAttributeNamed(ks::as<KSString>(key));
  if (!attribute)
    ks::raise(KSInternalInconsistencyException,
              "%@: row argument contains key '%@' which does not have corresponding attribute on entity '%@'\n",
              KSStringFromSelector(cmd), key, self->_entity->name());
  return attribute;
}

void addRowAttributes(OVSQLExpression* self, SEL cmd, KSDictionary* row, bool update) {
  KSEnumerator* keys = row ? row->keyEnumerator() : nullptr;
  while (id key = keys ? keys->nextObject() : nullptr) {
    OVAttribute* attribute = attributeForKey(self, cmd, key);
    if (update)
      self->addUpdateListAttribute_value(attribute, row->objectForKey(key));
    else
      self->addInsertListAttribute_value(attribute, row->objectForKey(key));
  }
}

bool writesInsertListsAsTheBase(OVSQLExpression* self);
void addInsertRowInOnePass(OVSQLExpression* self, SEL cmd, KSDictionary* row);

void prepareInsert(OVSQLExpression* self, SEL cmd, KSDictionary* row) {
  if (writesInsertListsAsTheBase(self))
    addInsertRowInOnePass(self, cmd, row);
  else
    addRowAttributes(self, cmd, row, false);
  KSString* tables = self->tableListWithRootEntity(self->_rootEntityForExpression());
  self->setStatement(
      self->assembleInsertStatementWithRow_tableList_columnList_valueList(row, tables, self->_listString,
                                                                          self->_valueListString));
}

void prepareUpdate(OVSQLExpression* self, SEL cmd, KSDictionary* row, OVQualifier* qualifier) {
  addRowAttributes(self, cmd, row, true);
  self->setWhereClauseString(qualifierSQL(self, qualifier));
  KSString* tables = self->tableListWithRootEntity(self->_rootEntityForExpression());
  self->setStatement(self->assembleUpdateStatementWithRow_qualifier_tableList_updateList_whereClause(
      row, qualifier, tables, self->_listString, self->_whereClauseString));
}

// A qualifier that writes nothing still writes " WHERE ": a DELETE without
// WHERE empties the table, which only a nil qualifier may ask for.
void prepareDelete(OVSQLExpression* self, SEL, OVQualifier* qualifier) {
  KSString* where = qualifierSQL(self, qualifier);
  if (qualifier && !where) where = ks::str<"">();
  self->setWhereClauseString(where);
  KSString* tables = self->tableListWithRootEntity(self->_rootEntityForExpression());
  self->setStatement(
      self->assembleDeleteStatementWithQualifier_tableList_whereClause(qualifier, tables, self->_whereClauseString));
}

// Aliases stay off only when every attribute is flattened through one and
// the same relationship path.
bool needsAliases(KSArray* attributes) {
  KSString* firstPath = nullptr;
  for (uint32_t i = attributes->count(); i-- > 0;) {
    OVAttribute* attribute = ks::as<OVAttribute>(attributes->objectAtIndex(i));
    if (!attribute->isFlattened()) return true;
    KSString* path = attribute->relationshipPath();
    if (!firstPath)
      firstPath = path;
    else if (!ks::rootFace(path)->isEqual(firstPath))
      return true;
  }
  return false;
}

KSString* orEmpty(KSString* string) { return string ? string : ks::str<"">(); }

void prepareSelect(OVSQLExpression* self, SEL, KSArray* attributes, BOOL lock, OVFetchSpecification* fetch) {
  self->setUseAliases(needsAliases(attributes) ? YES : NO);
  for (uint32_t i = 0, n = attributes->count(); i < n; ++i)
    self->addSelectListAttribute(ks::as<OVAttribute>(attributes->objectAtIndex(i)));

  OVQualifier* qualifier = fetch->qualifier();
  if (OVQualifier* restricting = self->_entity->restrictingQualifier()) {
    if (qualifier)
      qualifier = OVAndQualifier::class_()
                      ->alloc()
                      ->initWithQualifierArray(KSArray::class_()->arrayWithObjects(restricting, qualifier))
                      ->autorelease();
    else
      qualifier = restricting;
  }
  self->setWhereClauseString(qualifierSQL(self, qualifier));

  KSArray* orderings = fetch->sortOrderings();
  for (uint32_t i = 0, n = orderings ? orderings->count() : 0; i < n; ++i)
    self->addOrderByAttributeOrdering(ks::as<OVSortOrdering>(orderings->objectAtIndex(i)));

  self->joinExpression();
  KSString* tables = self->tableListWithRootEntity(self->_rootEntityForExpression());
  KSString* select = fetch->usesDistinct() ? ks::str<"SELECT DISTINCT ">() : ks::str<"SELECT ">();
  self->setStatement(
      self->assembleSelectStatementWithAttributes_lock_qualifier_fetchOrder_selectString_columnList_tableList_whereClause_joinClause_orderByClause_lockClause(
          attributes, lock, qualifier, orderings, select, self->_listString, tables,
          orEmpty(self->_whereClauseString), orEmpty(self->_joinClauseString), orEmpty(self->_orderByString),
          lock ? orEmpty(self->lockClause()) : ks::str<"">()));
}

// ---- Assembling

KSString* assembleInsert(OVSQLExpression*, SEL, KSDictionary*, KSString* tables, KSString* columns,
                         KSString* values) {
  if (!columns) return ov::sqlJoinedMutable({ks::str<"INSERT INTO  ">(), tables, ks::str<"  VALUES  (">(), values,
                                             ks::str<")">()});
  return ov::sqlJoinedMutable({ks::str<"INSERT INTO  ">(), tables, ks::str<" (">(), columns, ks::str<")  VALUES  (">(),
                               values, ks::str<")">()});
}

KSString* assembleUpdate(OVSQLExpression*, SEL, KSDictionary*, OVQualifier*, KSString* tables, KSString* updates,
                         KSString* where) {
  return ov::sqlJoinedMutable({ks::str<"UPDATE  ">(), tables, ks::str<"  SET  ">(), updates, ks::str<"  WHERE  ">(),
                               orEmpty(where)});
}

KSString* assembleDelete(OVSQLExpression*, SEL, OVQualifier*, KSString* tables, KSString* where) {
  if (!where) return ov::sqlJoinedMutable({ks::str<"DELETE FROM  ">(), tables});
  return ov::sqlJoinedMutable({ks::str<"DELETE FROM  ">(), tables, ks::str<"  WHERE  ">(), where});
}

KSString* assembleSelect(OVSQLExpression*, SEL, KSArray*, BOOL, OVQualifier*, KSArray*, KSString* select,
                         KSString* columns, KSString* tables, KSString* where, KSString* joins, KSString* orderBy,
                         KSString* lockClause) {
  KSMutableString* statement = KSMutableString::class_()->stringWithFormat(
      ks::str<"%@ %@ %@ %@">(), select, columns, ks::str<" FROM ">(), tables);
  if (!isEmpty(lockClause)) statement->appendFormat(ks::str<" %@">(), lockClause);
  bool hasWhere = !isEmpty(where);
  if (hasWhere) statement->appendFormat(ks::str<" %@ %@">(), ks::str<" WHERE ">(), where);
  if (!isEmpty(joins))
    statement->appendFormat(ks::str<" %@ %@">(), hasWhere ? ks::str<" AND ">() : ks::str<" WHERE ">(), joins);
  if (!isEmpty(orderBy)) statement->appendFormat(ks::str<" %@ %@">(), ks::str<" ORDER BY ">(), orderBy);
  return statement;
}

KSString* assembleJoin(OVSQLExpression* self, SEL, KSString* left, KSString* right, int32_t semantic) {
  return format(ks::str<"%@ %@%@%@ %@">(), left, self->_sqlStringForJoinSemantic_matchSemantic(semantic, 2),
                ks::str<"=">(), self->_sqlStringForJoinSemantic_matchSemantic(semantic, 3), right);
}

// ---- Parts of statements

KSString* tableList(OVSQLExpression* self, SEL, OVEntity* root) {
  if (!self->_useAliases) return self->sqlStringForSchemaObjectName(root->externalName());
  KSMutableString* list = KSMutableString::class_()->string();
  for (KSString* path : ov::sqlAliasPathsInOrder(self)) {
    OVEntity* entity = path->length() == 0 ? root : self->_entityForRelationshipPath_origin(path, root);
    KSString* name = self->sqlStringForSchemaObjectName(entity->externalName());
    auto* alias = ks::as<KSString>(self->_aliasesByRelationshipPath->objectForKey(path));
    self->appendItem_toListString(ov::sqlJoined({name, ks::str<" ">(), alias}), list);
  }
  return list;
}

KSString* lockClause(OVSQLExpression*, SEL) { return ks::str<"HOLDLOCK">(); }

// Without aliases the FROM list holds one table, so no join can be written.
void joinExpression(OVSQLExpression* self, SEL) {
  KSMutableDictionary* aliases = self->aliasesByRelationshipPath();
  if (aliases->count() <= 1 || !self->_useAliases) return;
  KSMutableArray* auxiliaries = KSMutableArray::class_()->array();
  for (KSString* path : ov::sqlAliasPathsInOrder(self)) {
    if (path->length() == 0) continue;
    KSString* parent = path->relationshipPathByDeletingLastComponent();
    OVRelationship* relationship = self->_entity->relationshipForPath(path);
    if (OVQualifier* auxiliary = relationship->auxiliaryQualifier()) {
      // The auxiliary qualifier's keys are the destination's: they are moved
      // back along the inverse path, so that they read from the root entity
      // like every other key of the statement.
      OVEntity* destination = relationship->destinationEntity();
      KSString* inverse = self->_entity->_inverseRelationshipPathForPath(path);
      auto* migrated = ks::send<OVQualifier*>(auxiliary, sel<"qualifierMigratedFromEntity:relationshipPath:">(),
                                              destination, inverse);
      if (migrated) auxiliaries->addObject(migrated);
    }
    KSArray* joins = relationship->joins();
    for (uint32_t i = 0, n = joins ? joins->count() : 0; i < n; ++i) {
      OVJoin* join = ks::as<OVJoin>(joins->objectAtIndex(i));
      self->addJoinClauseWithLeftName_rightName_joinSemantic(
          self->_aliasForRelatedAttribute_relationshipPath(join->sourceAttribute(), parent),
          self->_aliasForRelatedAttribute_relationshipPath(join->destinationAttribute(), path),
          relationship->joinSemantic());
    }
  }
  if (auxiliaries->count() == 0) return;
  OVQualifier* auxiliary = auxiliaries->count() == 1
                               ? ks::as<OVQualifier>(auxiliaries->objectAtIndex(0))
                               : OVAndQualifier::class_()->alloc()->initWithQualifierArray(auxiliaries)->autorelease();
  KSString* sql = qualifierSQL(self, auxiliary);
  if (isEmpty(sql)) return;
  if (self->_whereClauseString)
    self->setWhereClauseString(format(ks::str<"%@ and %@">(), self->_whereClauseString, sql));
  else
    self->setWhereClauseString(sql);
}

void addJoinClause(OVSQLExpression* self, SEL, KSString* left, KSString* right, int32_t semantic) {
  KSString* clause = self->assembleJoinClauseWithLeftName_rightName_joinSemantic(left, right, semantic);
  if (self->_joinClauseString)
    self->_joinClauseString->appendFormat(ks::str<" and %@">(), clause);
  else
    self->joinClauseString()->appendString(clause);
}

void appendItem(OVSQLExpression*, SEL, KSString* item, KSMutableString* list) {
  if (list->length() > 0) list->appendString(ks::str<", ">());
  list->appendString(item);
}

void addSelectListAttribute(OVSQLExpression* self, SEL, OVAttribute* attribute) {
  KSString* sql = formatted(self, self->sqlStringForAttribute(attribute), attribute->readFormat());
  self->appendItem_toListString(sql, self->listString());
}

KSString* valueSQL(OVSQLExpression* self, OVAttribute* attribute, id value) {
  return formatted(self, ov::sqlStringForValueOfAttribute(self, value, attribute), attribute->writeFormat());
}

void addInsertListAttribute(OVSQLExpression* self, SEL, OVAttribute* attribute, id value) {
  self->appendItem_toListString(self->sqlStringForAttribute(attribute), self->listString());
  self->appendItem_toListString(valueSQL(self, attribute, value), self->valueList());
}

// ---- The insert lists of a row in one pass

// The lists are read and written directly, so every hook the base's
// addInsertListAttribute:value: sends for them must be the base's own;
// the value hooks are still sent. Lists already begun take the hooks' road.
bool writesInsertListsAsTheBase(OVSQLExpression* self) {
  Class cls = self->isa;
  return !self->_useAliases && !self->_listString && !self->_valueListString &&
         class_lookupMethod(cls, sel<"addInsertListAttribute:value:">()) ==
             reinterpret_cast<IMP>(addInsertListAttribute) &&
         class_lookupMethod(cls, sel<"appendItem:toListString:">()) == reinterpret_cast<IMP>(appendItem) &&
         ov::sqlWritesAttributesAsTheBase(self) && ov::sqlWritesNamesAsTheBase(self) &&
         ov::sqlKeepsListsAsTheBase(self);
}

// appendItem:toListString: on a text being built.
void appendItemText(ks::FormatBuffer& list, KSString* item) {
  if (list.length() > 0) list.appendInternalBytes(", ", 2);
  list.appendString(item);
}

// The column as sqlStringForAttribute: writes it without aliases; the hook
// itself writes a definition and raises for a missing column name.
void appendColumn(OVSQLExpression* self, ks::FormatBuffer& columns, OVAttribute* attribute,
                  const ov::SQLNameQuote& quote) {
  OVExpressionArray* definition = attribute->_definitionArray_();
  KSString* column = attribute->columnName();
  if ((definition && definition->count() > 1) || !column) {
    appendItemText(columns, self->sqlStringForAttribute(attribute));
    return;
  }
  if (columns.length() > 0) columns.appendInternalBytes(", ", 2);
  ov::sqlAppendSchemaObjectName(columns, column, quote);
}

// What addRowAttributes leaves for an insert, with the quote character asked
// once for the row: making a string for each quoted name and appending item
// by item to the list strings took a third of each insert's preparation. A
// raise leaves the lists of the attributes before it, as the hooks would.
void addInsertRowInOnePass(OVSQLExpression* self, SEL cmd, KSDictionary* row) {
  ov::SQLNameQuote quote(self->externalNameQuoteCharacter());
  ks::FormatBuffer columns, values;
  bool any = false;
  auto keepLists = [&] {
    if (!any) return;
    self->_listString = ov::sqlNewMutableString(columns);
    self->_valueListString = ov::sqlNewMutableString(values);
  };
  try {
    KSEnumerator* keys = row ? row->keyEnumerator() : nullptr;
    while (id key = keys ? keys->nextObject() : nullptr) {
      OVAttribute* attribute = attributeForKey(self, cmd, key);
      appendColumn(self, columns, attribute, quote);
      any = true;
      appendItemText(values, valueSQL(self, attribute, row->objectForKey(key)));
    }
  } catch (...) {
    keepLists();
    throw;
  }
  keepLists();
}

void addUpdateListAttribute(OVSQLExpression* self, SEL, OVAttribute* attribute, id value) {
  KSString* item =
      ov::sqlJoined({self->sqlStringForAttribute(attribute), ks::str<" = ">(), valueSQL(self, attribute, value)});
  self->appendItem_toListString(item, self->listString());
}

KSString* orderingFormat(SEL selector) {
  const char* name = selector ? sel_getName(selector) : "";
  if (std::strcmp(name, "compareAscending:") == 0) return ks::str<"%@ asc">();
  if (std::strcmp(name, "compareDescending:") == 0) return ks::str<"%@ desc">();
  if (std::strcmp(name, "compareCaseInsensitiveAscending:") == 0) return ks::str<"upper(%@) asc">();
  if (std::strcmp(name, "compareCaseInsensitiveDescending:") == 0) return ks::str<"upper(%@) desc">();
  return ks::str<"(%@)">();
}

void addOrderBy(OVSQLExpression* self, SEL cmd, OVSortOrdering* ordering) {
  ov::sqlAddOrdering(self, cmd, ordering, orderingFormat(ordering->selector()));
}

}  // namespace

KSMutableString* ov::sqlSelectBeforeLockClause(KSString* select, KSString* columns, KSString* tables, KSString* where,
                                               KSString* joins, KSString* orderBy) {
  KSMutableString* statement = KSMutableString::class_()->stringWithFormat(ks::str<"%@ %@ %@ %@">(), select, columns,
                                                                           ks::str<"FROM">(), tables);
  bool hasWhere = !isEmpty(where);
  if (hasWhere) statement->appendFormat(ks::str<" %@ %@">(), ks::str<"WHERE">(), where);
  if (!isEmpty(joins))
    statement->appendFormat(ks::str<" %@ %@">(), hasWhere ? ks::str<"AND">() : ks::str<"WHERE">(), joins);
  if (!isEmpty(orderBy)) statement->appendFormat(ks::str<" %@ %@">(), ks::str<"ORDER BY">(), orderBy);
  return statement;
}

void ov::sqlAddOrdering(OVSQLExpression* self, SEL cmd, OVSortOrdering* ordering, KSString* itemFormat) {
  KSString* sql = self->sqlStringForAttributeNamed(ordering->key());
  if (!sql)
    ks::raise(KSInternalInconsistencyException,
              "%@: attempt to generate SQL for %@ 0x%x '%@' failed because attribute identified by key '%@' was not "
              "reachable from from entity '%@'",
              KSStringFromSelector(cmd), KSStringFromClass(ordering->isa), ordering, ordering, ordering->key(),
              self->_entity->name());
  self->appendItem_toListString(format(itemFormat, sql), self->orderByString());
}

KS_REGISTER_CATEGORY(
    OVSQLExpression, Statements,
    {
        ks::method<prepareInsert>("prepareInsertExpressionWithRow:"),
        ks::method<prepareUpdate>("prepareUpdateExpressionWithRow:qualifier:"),
        ks::method<prepareDelete>("prepareDeleteExpressionForQualifier:"),
        ks::method<prepareSelect>("prepareSelectExpressionWithAttributes:lock:fetchSpecification:"),
        ks::method<assembleInsert>("assembleInsertStatementWithRow:tableList:columnList:valueList:"),
        ks::method<assembleUpdate>("assembleUpdateStatementWithRow:qualifier:tableList:updateList:whereClause:"),
        ks::method<assembleDelete>("assembleDeleteStatementWithQualifier:tableList:whereClause:"),
        ks::method<assembleSelect>("assembleSelectStatementWithAttributes:lock:qualifier:fetchOrder:selectString:"
                                   "columnList:tableList:whereClause:joinClause:orderByClause:lockClause:"),
        ks::method<assembleJoin>("assembleJoinClauseWithLeftName:rightName:joinSemantic:"),
        ks::method<tableList>("tableListWithRootEntity:"),
        ks::method<lockClause>("lockClause"),
        ks::method<joinExpression>("joinExpression"),
        ks::method<addJoinClause>("addJoinClauseWithLeftName:rightName:joinSemantic:"),
        ks::method<appendItem>("appendItem:toListString:"),
        ks::method<addSelectListAttribute>("addSelectListAttribute:"),
        ks::method<addInsertListAttribute>("addInsertListAttribute:value:"),
        ks::method<addUpdateListAttribute>("addUpdateListAttribute:value:"),
        ks::method<addOrderBy>("addOrderByAttributeOrdering:"),
    });
