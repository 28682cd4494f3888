// The Informix dialect of OVSQLExpression: the server type codes, value
// literals, bind variables for BYTE and TEXT, the select assembly without a
// lock clause, outer joins marked in the FROM list and the ORDER BY items.
// A literal never changes the statement it stands in: numbers are written
// only from number objects, everything else but NULL is a quoted string
// literal, and BYTE values are always bound. The outer-join marks are the
// expression's own and are emptied by the FROM list that reads them.
#include "adaptors/informix/InformixSQLExpression.h"

#include <cstring>

#include "adaptors/informix/_InformixSQLSupport.h"
#include "platform/informixclient/InformixClient.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/_OVSQLExpressionSupport.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVSortOrdering.h"

namespace {

using ks::sel;
using ks::str;

KSString* format(KSString* format, auto... args) { return KSString::class_()->stringWithFormat(format, args...); }

bool isEmpty(KSString* string) { return !string || string->length() == 0; }

// ---- Server types

struct TypeName {
  const char* prefix;
  int32_t code;
};

// Matched by prefix in this order, so that "DATETIME" is found before
// "DATE" could claim it.
constexpr TypeName kTypeNames[] = {
    {"DECIMAL", IFX_DECIMAL}, {"MONEY", IFX_MONEY},        {"NVARCHAR", IFX_NVARCHAR},
    {"VARCHAR", IFX_VARCHAR}, {"DATETIME", IFX_DATETIME},  {"DATE", IFX_DATE},
    {"NCHAR", IFX_NCHAR},     {"CHAR", IFX_CHAR},          {"INTEGER", IFX_INTEGER},
    {"SMALLINT", IFX_SMALLINT}, {"SERIAL", IFX_SERIAL},    {"BYTE", IFX_BYTE},
    {"TEXT", IFX_TEXT},       {"FLOAT", IFX_FLOAT},        {"SMALLFLOAT", IFX_SMALLFLOAT},
    {"INTERVAL", IFX_INTERVAL},
};

int32_t serverTypeId(Class, SEL, KSString* name) {
  const char* text = name ? name->cString() : nullptr;
  if (text)
    for (const TypeName& type : kTypeNames)
      if (std::strncmp(text, type.prefix, std::strlen(type.prefix)) == 0) return type.code;
  ks::raise(KSInvalidArgumentException,
            "Invalid Type: %@.  The external type for an OVAttribute must be one of the Informix 7.xx internal "
            "types: DECIMAL, MONEY, VARCHAR, NVARCHAR, DATE, DATETIME, INTERVAL, CHAR, NCHAR, INTEGER, SMALLINT, "
            "SERIAL, BYTE, TEXT, FLOAT or SMALLFLOAT.",
            name);
}

int32_t typeIdOf(Class cls, OVAttribute* attribute) {
  return ks::asClass<InformixSQLExpression>(cls)->serverTypeIdForName(attribute->externalType());
}

BOOL isValidQualifierType(Class self, SEL, KSString* type, OVModel*) {
  int32_t code = ks::asClass<InformixSQLExpression>(self)->serverTypeIdForName(type);
  return code != IFX_SERIAL && code != IFX_BYTE && code != IFX_TEXT;
}

// ---- Values

bool isNull(id value) { return !value || value == OVNull::class_()->null(); }

bool isKind(id value, Class cls) { return ks::rootFace(value)->isKindOfClass(cls); }

KSString* sqlTextOf(id value) {
  if (isKind(value, KSString::class_())) return ks::as<KSString>(value);
  return ks::send<KSString*>(value, sel<"sqlString">());
}

KSString* quoted(Class cls, KSString* text) { return ks::asClass<OVSQLExpression>(cls)->formatStringValue(text); }

// A date written in the attribute's server time zone with the calendar
// format, inside the wrapper; any other value is a quoted string literal.
KSString* dateLiteral(Class cls, id value, OVAttribute* attribute, KSString* calendarFormat, KSString* wrapper) {
  if (!isKind(value, KSDate::class_())) return quoted(cls, sqlTextOf(value));
  KSString* text = ks::as<KSDate>(value)->descriptionWithCalendarFormat_timeZone_locale(
      calendarFormat, attribute->serverTimeZone(), nullptr);
  return format(wrapper, text);
}

id formatValue(Class self, SEL cmd, id value, OVAttribute* attribute) {
  if (isNull(value)) return str<"NULL">();
  value = attribute->adaptorValueByConvertingAttributeValue(value);
  if (isNull(value)) return str<"NULL">();
  switch (typeIdOf(self, attribute)) {
    case IFX_SMALLINT:
    case IFX_INTEGER:
    case IFX_FLOAT:
    case IFX_SMALLFLOAT:
    case IFX_DECIMAL:
    case IFX_MONEY:
      // Digits are pasted unquoted, so only a number may supply them.
      if (!isKind(value, KSNumber::class_()))
        ks::raise(KSInvalidArgumentException, "%@ -- the value %@ for attribute %@ (%@) is not a number",
                  KSStringFromSelector(cmd), value, attribute->name(), attribute->externalType());
      return sqlTextOf(value);
    case IFX_BYTE:
      ks::raise(KSInvalidArgumentException, "%@ -- a BYTE value for attribute %@ is always bound, never written",
                KSStringFromSelector(cmd), attribute->name());
    case IFX_DATE:
      return dateLiteral(self, value, attribute, str<"%m/%d/%Y">(), str<"'%@'">());
    case IFX_DATETIME:
      return dateLiteral(self, value, attribute, str<"%Y-%m-%d %H:%M:%S">(), str<"DATETIME(%@) YEAR TO SECOND">());
    default:
      return quoted(self, sqlTextOf(value));
  }
}

KSString* sqlPattern(Class self, SEL, KSString* pattern) {
  return ks::asClass<OVSQLExpression>(self)->sqlPatternFromShellPattern_withEscapeCharacter(pattern, '\\');
}

KSMutableDictionary* bindVariableDictionary(InformixSQLExpression*, SEL, OVAttribute* attribute, id value) {
  KSMutableDictionary* binding = KSMutableDictionary::class_()->dictionaryWithCapacity(4);
  binding->setObject_forKey(attribute->name(), OVBindVariableNameKey);
  binding->setObject_forKey(str<"?">(), OVBindVariablePlaceHolderKey);
  binding->setObject_forKey(attribute, OVBindVariableAttributeKey);
  binding->setObject_forKey(value, OVBindVariableValueKey);
  return binding;
}

BOOL bindsLargeObjects(InformixSQLExpression*, SEL, OVAttribute* attribute) {
  return informix::isLargeObjectType(attribute->externalType());
}

// ---- SELECT

KSString* lockClause(InformixSQLExpression*, SEL) { return str<"">(); }

KSString* assembleSelect(InformixSQLExpression*, SEL, KSArray*, BOOL, OVQualifier*, KSArray*, KSString* select,
                         KSString* columns, KSString* tables, KSString* where, KSString* joins, KSString* orderBy,
                         KSString* lock) {
  KSMutableString* statement =
      KSMutableString::class_()->stringWithFormat(str<"%@ %@ %@ %@">(), select, columns, str<"FROM">(), tables);
  bool hasWhere = !isEmpty(where);
  if (hasWhere) statement->appendFormat(str<" %@ %@">(), str<"WHERE">(), where);
  if (!isEmpty(joins)) statement->appendFormat(str<" %@ %@">(), hasWhere ? str<"AND">() : str<"WHERE">(), joins);
  if (!isEmpty(orderBy)) statement->appendFormat(str<" %@ %@">(), str<"ORDER BY">(), orderBy);
  if (!isEmpty(lock)) statement->appendFormat(str<" %@">(), lock);
  return statement;
}

// The alias a column name is qualified with: "t1" of "t1.NAME"; "t0" for a
// name without one.
KSString* aliasOf(KSString* name) {
  const char* text = name ? name->cString() : nullptr;
  if (!text || text[0] != 't') return str<"t0">();
  const char* p = text + 1;
  if (*p < '0' || *p > '9') return str<"t0">();
  while (*p >= '0' && *p <= '9') ++p;
  if (*p != '.') return str<"t0">();
  return name->substringToIndex(static_cast<uint32_t>(p - text));
}

void markOuter(InformixSQLExpression* self, KSString* alias) {
  if (!self->_outerAliases) self->_outerAliases = KSMutableDictionary::class_()->alloc()->init();
  self->_outerAliases->setObject_forKey(str<"OUTER">(), alias);
}

bool isMarked(InformixSQLExpression* self, KSString* alias) {
  return self->_outerAliases && self->_outerAliases->objectForKey(alias);
}

// OUTER goes before the table whose rows may be missing: the right one of
// a left outer join, the left one of a right outer join.
KSString* assembleJoin(InformixSQLExpression* self, SEL, KSString* left, KSString* right, int32_t semantic) {
  if (semantic == OVLeftOuterJoin) markOuter(self, aliasOf(right));
  if (semantic == OVRightOuterJoin) markOuter(self, aliasOf(left));
  if (right->isEqualToString(str<"NULL">()) || right->isEqualToString(str<"null">()))
    return format(str<"%@ %@ %@">(), left, str<"IS">(), str<"NULL">());
  return format(str<"%@ %@ %@">(), left, str<"=">(), right);
}

KSString* tableList(InformixSQLExpression* self, SEL, OVEntity* root) {
  if (!self->_useAliases) return root->externalName();
  KSMutableString* list = KSMutableString::class_()->string();
  KSDictionary* aliases = self->aliasesByRelationshipPath();
  for (KSString* path : ov::sqlAliasPathsInOrder(self)) {
    OVEntity* entity = path->length() == 0 ? root : self->_entityForRelationshipPath_origin(path, root);
    auto* alias = ks::as<KSString>(aliases->objectForKey(path));
    if (list->length() > 0) list->appendString(str<", ">());
    if (isMarked(self, alias)) list->appendString(str<"OUTER ">());
    ov::sqlAppend(list, {entity->externalName(), str<" ">(), alias});
  }
  if (self->_outerAliases) self->_outerAliases->removeAllObjects();
  return list;
}

// Case-insensitive orderings sort like the plain ones; any other selector
// leaves the order to the server's default (ascending).
KSString* orderingFormat(SEL selector) {
  const char* name = selector ? sel_getName(selector) : "";
  if (std::strcmp(name, "compareAscending:") == 0 || std::strcmp(name, "compareCaseInsensitiveAscending:") == 0)
    return str<"%@ asc">();
  if (std::strcmp(name, "compareDescending:") == 0 || std::strcmp(name, "compareCaseInsensitiveDescending:") == 0)
    return str<"%@ desc">();
  return str<"%@">();
}

void addOrderBy(InformixSQLExpression* self, SEL cmd, OVSortOrdering* ordering) {
  ov::sqlAddOrdering(self, cmd, ordering, orderingFormat(ordering->selector()));
}

void dealloc(InformixSQLExpression* self, SEL) {
  KSRelease(self->_outerAliases);
  ks::sendSuper<void>(&InformixSQLExpression::_obrt_class, self, sel<"dealloc">());
}

}  // namespace

KS_CLASS_DEFINITION(InformixSQLExpression, OVSQLExpression);
KS_REGISTER_CLASS(InformixSQLExpression,
                  {
                      ks::method<dealloc>("dealloc"),
                      ks::method<bindVariableDictionary>("bindVariableDictionaryForAttribute:value:"),
                      ks::method<bindsLargeObjects>("mustUseBindVariableForAttribute:"),
                      ks::method<bindsLargeObjects>("shouldUseBindVariableForAttribute:"),
                      ks::method<lockClause>("lockClause"),
                      ks::method<assembleSelect>("assembleSelectStatementWithAttributes:lock:qualifier:fetchOrder:"
                                                 "selectString:columnList:tableList:whereClause:joinClause:"
                                                 "orderByClause:lockClause:"),
                      ks::method<assembleJoin>("assembleJoinClauseWithLeftName:rightName:joinSemantic:"),
                      ks::method<tableList>("tableListWithRootEntity:"),
                      ks::method<addOrderBy>("addOrderByAttributeOrdering:"),
                  },
                  {
                      ks::method<serverTypeId>("serverTypeIdForName:"),
                      ks::method<isValidQualifierType>("isValidQualifierType:model:"),
                      ks::method<formatValue>("formatValue:forAttribute:"),
                      ks::method<sqlPattern>("sqlPatternFromShellPattern:"),
                  },
                  {
                      ks::ivar<&InformixSQLExpression::_outerAliases>("_outerAliases"),
                  });
