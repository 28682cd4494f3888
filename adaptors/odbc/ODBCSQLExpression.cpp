// The ODBC dialect of OVSQLExpression: values bound as "?", the { oj ... }
// FROM list, the UCASE escapes, the lock clause chosen by data source and
// written last, and the description with numbered bindings. The two flags
// are set for the span of one prepareSelectExpressionWithAttributes: call and
// cleared when it leaves, also by an exception.
#include "adaptors/odbc/ODBCSQLExpression.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "adaptors/odbc/ODBCAdaptor.h"
#include "adaptors/odbc/_ODBCSQLExpressionSupport.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"
#include "ovaccess/database/adaptor/_OVSQLExpressionSupport.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVJoin.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovcontrol/OVSortOrdering.h"

// ---- Driver and type information

namespace odbc {

namespace {

// The entry as the connection dictionary holds it, without a look-up.
KSDictionary* presentEntry(OVModel* model, KSString* key) {
  KSDictionary* connection = model ? model->connectionDictionary() : nullptr;
  return ks::as<KSDictionary>(connection ? connection->objectForKey(key) : nullptr);
}

}  // namespace

KSDictionary* cachedDriverInfo(OVModel* model) { return presentEntry(model, ks::str<"driverInfo">()); }

KSDictionary* cachedDriverInfo(OVEntity* entity) { return cachedDriverInfo(entity ? entity->model() : nullptr); }

// Only an absent entry asks the adaptor, which connects once to fill it.
KSDictionary* filledDriverInfo(OVModel* model) {
  if (!model) return nullptr;
  if (KSDictionary* info = presentEntry(model, ks::str<"driverInfo">())) return info;
  return ODBCAdaptor::class_()->driverInfoForModel(model);
}

KSDictionary* filledTypeInfo(OVModel* model) {
  if (!model) return nullptr;
  if (KSDictionary* info = presentEntry(model, ks::str<"typeInfo">())) return info;
  return ODBCAdaptor::class_()->typeInfoForModel(model);
}

bool infoEquals(KSDictionary* info, KSString* key, KSString* value) {
  id entry = info ? info->objectForKey(key) : nullptr;
  return entry && ks::rootFace(entry)->isEqual(value);
}

}  // namespace odbc

namespace {

using ks::sel;
using ks::str;

KSString* format(KSString* format, auto... args) { return KSString::class_()->stringWithFormat(format, args...); }

bool isEmpty(KSString* string) { return !string || string->length() == 0; }

KSDictionary* cachedInfo(ODBCSQLExpression* self) { return odbc::cachedDriverInfo(self->_entity); }

bool dbmsIs(KSDictionary* info, KSString* name) { return odbc::infoEquals(info, str<"DBMS_NAME">(), name); }

// ---- Values: every one is bound

BOOL useBindVariables(Class, SEL) { return YES; }
BOOL alwaysBind(ODBCSQLExpression*, SEL, OVAttribute*) { return YES; }
id formatValue(Class, SEL, id, OVAttribute*) { return str<"NULL">(); }

KSMutableDictionary* bindVariableDictionary(ODBCSQLExpression*, SEL, OVAttribute* attribute, id value) {
  KSString* name = attribute->name();
  // Made with its four entries at once, in the order they were always set;
  // a nil name or value still raises as setObject:forKey: says it.
  if (name && value) {
    const id objects[] = {name, str<"?">(), attribute, value};
    const id keys[] = {OVBindVariableNameKey, OVBindVariablePlaceHolderKey, OVBindVariableAttributeKey,
                       OVBindVariableValueKey};
    return ks::as<KSMutableDictionary>(
        KSMutableDictionary::class_()->alloc()->initWithObjects_forKeys_count(objects, keys, 4)->autorelease());
  }
  KSMutableDictionary* binding = KSMutableDictionary::class_()->dictionaryWithCapacity(4);
  binding->setObject_forKey(attribute->name(), OVBindVariableNameKey);
  binding->setObject_forKey(str<"?">(), OVBindVariablePlaceHolderKey);
  binding->setObject_forKey(attribute, OVBindVariableAttributeKey);
  binding->setObject_forKey(value, OVBindVariableValueKey);
  return binding;
}

// The quote character of the connection dictionary any expression read
// last, kept for the next expression: a save makes a new expression for
// every row, all of one model. Both retained, so an address compared is
// never that of another dictionary made where a freed one was.
struct LastQuote {
  std::mutex lock;
  KSDictionary* connection = nullptr;
  KSString* quote = nullptr;
};

LastQuote& lastQuote() {
  static LastQuote* kept = new LastQuote;  // never freed: expressions may be freed at exit
  return *kept;
}

// text, owned by the caller, when connection is the dictionary last read.
KSString* lastQuoteOf(KSDictionary* connection) {
  LastQuote& last = lastQuote();
  std::lock_guard<std::mutex> held(last.lock);
  return last.connection == connection ? KSRetain(last.quote) : nullptr;
}

void keepLastQuote(KSDictionary* connection, KSString* text) {
  LastQuote& last = lastQuote();
  KSRetain(connection);
  KSRetain(text);
  KSDictionary* oldConnection;
  KSString* oldQuote;
  {
    std::lock_guard<std::mutex> held(last.lock);
    oldConnection = last.connection;
    oldQuote = last.quote;
    last.connection = connection;
    last.quote = text;
  }
  KSRelease(oldConnection);
  KSRelease(oldQuote);
}

// Read from the filled information: were a model that never connected to
// write its first statements unquoted and later ones quoted, they would
// reach two different tables where unquoted names fold to lower case. A
// blank is how a driver says it quotes nothing; quoting with it would break
// every name apart. A model's connection dictionary is an immutable copy,
// so while the model holds the same one, the quote read from it stands;
// a dictionary without the information is asked again every time, as
// filling it connects anew until the data source is reached.
KSString* quoteCharacter(ODBCSQLExpression* self, SEL) {
  OVModel* model = self->_entity ? self->_entity->model() : nullptr;
  KSDictionary* connection = model ? model->connectionDictionary() : nullptr;
  if (connection && connection == self->_quoteConnection) return self->_quote;
  KSString* text = connection ? lastQuoteOf(connection) : nullptr;
  if (!text) {
    KSDictionary* info = odbc::filledDriverInfo(model);
    id quote = info ? info->objectForKey(str<"SQL_IDENTIFIER_QUOTE_CHAR">()) : nullptr;
    text = ks::as<KSString>(quote);
    if (!text || text->containsOnlyWhiteSpaceAndNewLines()) text = str<"">();
    KSRetain(text);
    // Filling the information replaced the model's dictionary.
    connection = info ? model->connectionDictionary() : nullptr;
    if (connection) keepLastQuote(connection, text);
  }
  KSRetain(connection);
  KSRelease(self->_quoteConnection);
  self->_quoteConnection = connection;
  KSRelease(self->_quote);
  self->_quote = text;
  return text;
}

void dealloc(ODBCSQLExpression* self, SEL) {
  KSRelease(self->_quoteConnection);
  KSRelease(self->_quote);
  ks::sendSuper<void>(&ODBCSQLExpression::_obrt_class, self, sel<"dealloc">());
}

KSString* lockClause(ODBCSQLExpression* self, SEL) {
  return self->_flags.lockInTableList ? str<"HOLDLOCK">() : str<"FOR UPDATE">();
}

// ---- Description

id shownValue(id value) {
  if (!value || !ks::rootFace(value)->isKindOfClass(KSData::class_())) return value;
  KSData* data = ks::as<KSData>(value);
  if (data->length() <= 40) return value;
  return format(str<"<%@...>">(), data->subdataWithRange(KSMakeRange(0, 40)));
}

KSString* description(ODBCSQLExpression* self, SEL) {
  KSArray* bindings = self->bindVariableDictionaries();
  KSString* className = KSStringFromClass(self->isa);
  if (!bindings || bindings->count() == 0) return format(str<"<%@: \"%@\">">(), className, self->_statement);
  KSMutableString* list = KSMutableString::class_()->stringWithString(str<"(">());
  for (uint32_t i = 0, n = bindings->count(); i < n; ++i) {
    KSDictionary* binding = ks::as<KSDictionary>(bindings->objectAtIndex(i));
    if (i > 0) list->appendString(str<", ">());
    list->appendFormat(str<"%d:%@(%@)">(), static_cast<int>(i + 1),
                       shownValue(binding->objectForKey(OVBindVariableValueKey)),
                       binding->objectForKey(OVBindVariableNameKey));
  }
  list->appendString(str<")">());
  return format(str<"<%@: \"%@\" withBindings:%@>">(), className, self->_statement, list);
}

// ---- SELECT

// Clears both flags when the preparation leaves, by return or by raise.
struct SelectFlags {
  ODBCSQLExpression* expression;
  ~SelectFlags() {
    expression->_flags.inSelect = 0;
    expression->_flags.lockInTableList = 0;
  }
};

void prepareSelect(ODBCSQLExpression* self, SEL cmd, KSArray* attributes, BOOL lock, OVFetchSpecification* fetch) {
  SelectFlags flags{self};
  if (lock && attributes && attributes->count() > 0) {
    OVEntity* entity = ks::as<OVAttribute>(attributes->objectAtIndex(0))->entity();
    KSDictionary* info = odbc::filledDriverInfo(entity ? entity->model() : nullptr);
    if (dbmsIs(info, str<"Microsoft SQL Server">()))
      self->_flags.lockInTableList = 1;
    else if (odbc::infoEquals(info, str<"DRIVER_NAME">(), str<"odbcjt32.dll">()))
      lock = NO;
    else if (dbmsIs(info, str<"SQLite">()))
      // No FOR UPDATE there: a write takes the whole database's lock.
      lock = NO;
  }
  self->_flags.inSelect = 1;
  ks::sendSuper<void>(&ODBCSQLExpression::_obrt_class, self, cmd, attributes, lock, fetch);
}

// FOR UPDATE closes the statement: ahead of WHERE it is a syntax error on
// data sources that take it only at the end.
KSString* assembleSelect(ODBCSQLExpression* self, SEL, KSArray*, BOOL lock, OVQualifier*, KSArray*,
                         KSString* select, KSString* columns, KSString* tables, KSString* where, KSString* joins,
                         KSString* orderBy, KSString* lockText) {
  KSMutableString* statement = ov::sqlSelectBeforeLockClause(select, columns, tables, where, joins, orderBy);
  if (lock && !self->_flags.lockInTableList && !isEmpty(lockText)) statement->appendFormat(str<" %@">(), lockText);
  return statement;
}

KSString* joinWord(OVJoinSemantic semantic) {
  switch (semantic) {
    case OVFullOuterJoin:
      return str<"FULL">();
    case OVLeftOuterJoin:
      return str<"LEFT">();
    default:
      return str<"RIGHT">();
  }
}

KSString* parentPath(KSString* path) {
  return path->componentsSeparatedByString(str<".">())->count() > 1 ? path->relationshipPathByDeletingLastComponent()
                                                                     : str<"">();
}

// The outer-join path of the alias table, nil when every join is inner.
// Paths are read from the expression's entity: without aliases the root
// entity may be the end of a path.
KSString* outerJoinPath(ODBCSQLExpression* self, OVEntity* root) {
  KSDictionary* aliases = self->aliasesByRelationshipPath();
  if (aliases->count() <= 1) return nullptr;
  KSString* found = nullptr;
  for (KSString* path : ov::sqlAliasPathsInOrder(self)) {
    if (path->length() == 0) continue;
    OVRelationship* relationship = self->_entity->relationshipForPath(path);
    if (!relationship || relationship->joinSemantic() == OVInnerJoin) continue;
    if (found)
      ks::raise(OVGeneralAdaptorException, "Multiple outer joins in a select statement is not supported (entity: %@)",
                root->name());
    found = path;
  }
  return found;
}

KSString* tableList(ODBCSQLExpression* self, SEL, OVEntity* root) {
  KSMutableString* list = KSMutableString::class_()->string();
  KSString* outer = outerJoinPath(self, root);
  KSString* parent = nullptr;
  if (outer) {
    if (!self->_flags.inSelect)
      ks::raise(OVGeneralAdaptorException, "Impossible to use an outer joins outside a select statement");
    OVRelationship* relationship = self->_entity->relationshipForPath(outer);
    parent = parentPath(outer);
    KSDictionary* aliases = self->aliasesByRelationshipPath();
    list->appendFormat(str<" { oj %@ %@ %@ OUTER JOIN %@ %@ ON ">(),
                       self->sqlStringForSchemaObjectName(relationship->entity()->externalName()),
                       aliases->objectForKey(parent), joinWord(relationship->joinSemantic()),
                       self->sqlStringForSchemaObjectName(relationship->destinationEntity()->externalName()),
                       aliases->objectForKey(outer));
    KSArray* joins = relationship->joins();
    for (uint32_t i = 0, n = joins ? joins->count() : 0; i < n; ++i) {
      OVJoin* join = ks::as<OVJoin>(joins->objectAtIndex(i));
      if (i > 0) list->appendString(str<" AND">());
      list->appendFormat(str<" %@">(), self->assembleJoinClauseWithLeftName_rightName_joinSemantic(
                                           self->_aliasForRelatedAttribute_relationshipPath(join->sourceAttribute(), parent),
                                           self->_aliasForRelatedAttribute_relationshipPath(join->destinationAttribute(), outer),
                                           OVInnerJoin));
    }
    list->appendString(str<" } ">());
  }
  KSString* lockWord = self->_flags.lockInTableList ? self->lockClause() : str<"">();
  if (!self->_useAliases) {
    ov::sqlAppend(list, {self->sqlStringForSchemaObjectName(root->externalName()), str<" ">(), lockWord});
    return list;
  }
  KSDictionary* aliases = self->aliasesByRelationshipPath();
  for (KSString* path : ov::sqlAliasPathsInOrder(self)) {
    // Both tables of the outer join are already listed inside the escape.
    if (outer && (path->isEqualToString(outer) || path->isEqualToString(parent))) continue;
    OVEntity* entity = path->length() == 0 ? root : self->_entity->relationshipForPath(path)->destinationEntity();
    if (list->length() > 0) list->appendString(str<", ">());
    ov::sqlAppend(list, {self->sqlStringForSchemaObjectName(entity->externalName()), str<" ">(),
                         ks::as<KSString>(aliases->objectForKey(path)), str<" ">(), lockWord});
  }
  return list;
}

// An outer join is written in the FROM list; only inner joins go to WHERE.
void addJoinClause(ODBCSQLExpression* self, SEL cmd, KSString* left, KSString* right, int32_t semantic) {
  if (semantic != OVInnerJoin) return;
  ks::sendSuper<void>(&ODBCSQLExpression::_obrt_class, self, cmd, left, right, semantic);
}

KSString* caseInsensitiveLike(ODBCSQLExpression* self, SEL, KSString* value, KSString* key) {
  KSDictionary* info = cachedInfo(self);
  KSString* likeOperator = self->sqlStringForSelector_value(sel<"isCaseInsensitiveLike:">(), nullptr);
  if (dbmsIs(info, str<"ACCESS">())) return format(str<"UCASE(%@) %@ UCASE(%@)">(), key, likeOperator, value);
  if (info && info->objectForKey(str<"SQL_FN_STR_UCASE">()))
    return format(str<"{fn UCASE(%@)} %@ {fn UCASE(%@)}">(), key, likeOperator, value);
  return format(str<"%@ %@ %@">(), key, self->sqlStringForSelector_value(sel<"isLike:">(), nullptr), value);
}

KSString* ucaseOrderingFormat(SEL selector) {
  const char* name = selector ? sel_getName(selector) : "";
  if (std::strcmp(name, "compareCaseInsensitiveAscending:") == 0) return str<"UCASE(%@) asc">();
  if (std::strcmp(name, "compareCaseInsensitiveDescending:") == 0) return str<"UCASE(%@) desc">();
  if (std::strcmp(name, "compareAscending:") == 0) return str<"%@ asc">();
  if (std::strcmp(name, "compareDescending:") == 0) return str<"%@ desc">();
  return str<"(%@)">();
}

void addOrderBy(ODBCSQLExpression* self, SEL cmd, OVSortOrdering* ordering) {
  if (!dbmsIs(cachedInfo(self), str<"ACCESS">())) {
    ks::sendSuper<void>(&ODBCSQLExpression::_obrt_class, self, cmd, ordering);
    return;
  }
  ov::sqlAddOrdering(self, cmd, ordering, ucaseOrderingFormat(ordering->selector()));
}

}  // namespace

KS_CLASS_DEFINITION(ODBCSQLExpression, OVSQLExpression);
KS_REGISTER_CLASS(ODBCSQLExpression,
                  {
                      ks::method<alwaysBind>("shouldUseBindVariableForAttribute:"),
                      ks::method<alwaysBind>("mustUseBindVariableForAttribute:"),
                      ks::method<bindVariableDictionary>("bindVariableDictionaryForAttribute:value:"),
                      ks::method<quoteCharacter>("externalNameQuoteCharacter"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<lockClause>("lockClause"),
                      ks::method<description>("description"),
                      ks::method<prepareSelect>("prepareSelectExpressionWithAttributes:lock:fetchSpecification:"),
                      ks::method<assembleSelect>("assembleSelectStatementWithAttributes:lock:qualifier:fetchOrder:"
                                                 "selectString:columnList:tableList:whereClause:joinClause:"
                                                 "orderByClause:lockClause:"),
                      ks::method<tableList>("tableListWithRootEntity:"),
                      ks::method<addJoinClause>("addJoinClauseWithLeftName:rightName:joinSemantic:"),
                      ks::method<caseInsensitiveLike>("sqlStringForValue:caseInsensitiveLikeKey:"),
                      ks::method<addOrderBy>("addOrderByAttributeOrdering:"),
                  },
                  {
                      ks::method<useBindVariables>("useBindVariables"),
                      ks::method<formatValue>("formatValue:forAttribute:"),
                  });
