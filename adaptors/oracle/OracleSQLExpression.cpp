// The Oracle dialect of OVSQLExpression: values, bind variables, operators,
// key-value qualifiers, the select assembly, joins and the lock clause. A
// literal is written only from a value of its column's kind, so that no
// text a caller hands in can become SQL of its own: numbers as their
// digits, raw bytes as their hexadecimal text, dates through TO_DATE and
// every other value quoted with its quotes doubled.
#include "adaptors/oracle/OracleSQLExpression.h"

#include <atomic>
#include <cstring>
#include <string>

#include "adaptors/oracle/_OracleSQLExpressionSupport.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSCalendarDate.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/os/KSUserDefaults.h"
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
#include "ovcontrol/OVKeyValueQualifier.h"
#include "ovcontrol/OVNull.h"

namespace {

using ks::sel;
using ks::str;

KSString* format(KSString* format, auto... args) { return KSString::class_()->stringWithFormat(format, args...); }

bool isEmpty(KSString* text) { return !text || text->length() == 0; }

bool isKind(id value, Class cls) { return value && ks::rootFace(value)->isKindOfClass(cls); }

// -1 until +initialize or the setter decides.
std::atomic<int> noWaitLocks{-1};

void initialize(Class self, SEL) {
  if (self != OracleSQLExpression::class_()) return;
  int unset = -1;
  int wanted = KSUserDefaults::class_()->standardUserDefaults()->boolForKey(str<"OVOracleUseNoWaitLocks">()) ? 1 : 0;
  noWaitLocks.compare_exchange_strong(unset, wanted);
}

BOOL useNoWaitLocks(Class, SEL) { return noWaitLocks.load() == 1 ? YES : NO; }
void setUseNoWaitLocks(Class, SEL, BOOL flag) { noWaitLocks.store(flag ? 1 : 0); }

struct TypePrefix {
  const char* name;
  int32_t id;
  bool whole;  // the name must equal, not only begin with, the text
};

constexpr TypePrefix kServerTypes[] = {
    {"NUMBER", 2, false}, {"FLOAT", 2, false}, {"VARCHAR", 1, false}, {"DATE", 12, false},
    {"CHAR", 96, false},  {"RAW", 23, false},  {"ROWID", 11, false},  {"MLSLABEL", 106, false},
    {"LONG", 8, true},    {"LONG RAW", 24, true},
};

int32_t serverTypeIdForName(Class, SEL, KSString* name) {
  std::string text = name ? name->UTF8String() : "";
  for (const TypePrefix& type : kServerTypes) {
    size_t length = std::strlen(type.name);
    if (type.whole ? text == type.name : text.compare(0, length, type.name) == 0) return type.id;
  }
  ks::raise(KSInvalidArgumentException,
            "Unknown external type '%@': the external type of an OVAttribute must be one of the Oracle 7 internal "
            "types NUMBER, FLOAT, VARCHAR2, DATE, CHAR, RAW, ROWID, MLSLABEL, LONG or LONG RAW",
            name);
}

BOOL isValidQualifierType(Class self, SEL, KSString* name, OVModel*) {
  int32_t id = ks::asClass<OracleSQLExpression>(self)->serverTypeIdForName(name);
  return id == 8 || id == 24 ? NO : YES;
}

// The text of a value that is quoted: a string as it is, anything else as
// its SQL text where it has one.
KSString* textOf(id value) {
  if (isKind(value, KSString::class_())) return ks::as<KSString>(value);
  if (ks::rootFace(value)->respondsToSelector(sel<"sqlString">())) return ks::send<KSString*>(value, sel<"sqlString">());
  return ks::rootFace(value)->description();
}

[[noreturn]] void refuseLiteral(id value, OVAttribute* attribute, const char* kind) {
  ks::raise(KSInvalidArgumentException, "%@ of class %@ is no %s: it cannot be written for the attribute %@ (%@)",
            value, KSStringFromClass(ks::rootFace(value)->getClass()), kind, attribute->name(),
            attribute->externalType());
}

id formatValue(Class self, SEL, id value, OVAttribute* attribute) {
  if (oracle::sql::isNull(value)) return str<"NULL">();
  auto* cls = ks::asClass<OracleSQLExpression>(self);
  id converted = attribute->adaptorValueByConvertingAttributeValue(value);
  switch (oracle::sql::serverTypeIdOf(attribute)) {
    case 2:
      if (!isKind(converted, KSNumber::class_())) refuseLiteral(converted, attribute, "number");
      return ks::as<KSNumber>(converted)->stringValue();
    case 23:
    case 24:
      if (!isKind(converted, KSData::class_())) refuseLiteral(converted, attribute, "data");
      return format(str<"'%@'">(), ks::as<KSData>(converted)->sqlString());
    case 12:
      if (isKind(converted, KSDate::class_())) {
        KSString* text = ks::as<KSDate>(converted)->descriptionWithCalendarFormat_timeZone_locale(
            str<"%Y-%m-%d %H:%M:%S">(), attribute->serverTimeZone(), KSDictionary::class_()->dictionary());
        return format(str<"TO_DATE('%@','YYYY-MM-DD HH24:MI:SS')">(), text);
      }
      return cls->formatStringValue(textOf(converted));
    default:
      return cls->formatStringValue(textOf(value));
  }
}

KSString* sqlPattern(Class self, SEL, KSString* pattern) {
  return ks::asClass<OracleSQLExpression>(self)->sqlPatternFromShellPattern_withEscapeCharacter(pattern, '\\');
}

// ---- Instance side

KSString* lockClause(OracleSQLExpression*, SEL) {
  return noWaitLocks.load() == 1 ? str<"FOR UPDATE NOWAIT">() : str<"FOR UPDATE">();
}

KSString* assembleSelect(OracleSQLExpression*, SEL, KSArray*, BOOL, OVQualifier*, KSArray*, KSString* select,
                         KSString* columns, KSString* tables, KSString* where, KSString* joins, KSString* orderBy,
                         KSString* lockText) {
  KSMutableString* statement = ov::sqlSelectBeforeLockClause(select, columns, tables, where, joins, orderBy);
  if (!isEmpty(lockText)) statement->appendFormat(str<" %@">(), lockText);
  return statement;
}

KSString* assembleJoin(OracleSQLExpression*, SEL, KSString* left, KSString* right, int32_t semantic) {
  KSString* mark = str<"(+)">();
  KSString* none = str<"">();
  KSString* leftMark = semantic == OVFullOuterJoin || semantic == OVRightOuterJoin ? mark : none;
  KSString* rightMark = semantic == OVFullOuterJoin || semantic == OVLeftOuterJoin ? mark : none;
  KSString* op = str<"=">();
  if (right && (right->isEqualToString(str<"NULL">()) || right->isEqualToString(str<"''">()))) {
    right = str<"NULL">();
    op = str<" IS ">();
  }
  return format(str<"%@ %@ %@ %@ %@">(), left, leftMark, op, right, rightMark);
}

KSString* bindVariableName(OracleSQLExpression* self, SEL, OVAttribute* attribute) {
  KSString* name = attribute->columnName();
  if (isEmpty(name)) name = attribute->name();
  if (name->hasPrefix(str<"_">())) name = format(str<"x%@">(), name);
  KSArray* held = self->bindVariableDictionaries();
  return format(str<"%@%i">(), name, static_cast<int>(held ? held->count() : 0));
}

KSMutableDictionary* bindVariableDictionary(OracleSQLExpression* self, SEL, OVAttribute* attribute, id value) {
  KSString* name = self->bindVariableNameForAttribute(attribute);
  KSMutableDictionary* binding = KSMutableDictionary::class_()->dictionaryWithCapacity(5);
  binding->setObject_forKey(name, OVBindVariableNameKey);
  binding->setObject_forKey(format(str<":%@">(), name), OVBindVariablePlaceHolderKey);
  binding->setObject_forKey(attribute, OVBindVariableAttributeKey);
  binding->setObject_forKey(value, OVBindVariableValueKey);
  return binding;
}

BOOL shouldBind(OracleSQLExpression*, SEL, OVAttribute*) { return YES; }

BOOL mustBind(OracleSQLExpression*, SEL, OVAttribute* attribute) {
  int32_t id = oracle::sql::serverTypeIdOf(attribute);
  return id == 8 || id == 24 ? YES : NO;
}

KSString* sqlStringForValue(OracleSQLExpression* self, SEL, id value, KSString* key) {
  OVAttribute* attribute = self->entity()->attributeForPath(key);
  auto* cls = ks::asClass<OracleSQLExpression>(self->getClass());
  if (oracle::sql::isNull(value)) return str<"NULL">();
  if ((cls->useBindVariables() && self->shouldUseBindVariableForAttribute(attribute)) ||
      self->mustUseBindVariableForAttribute(attribute)) {
    KSMutableDictionary* binding = self->bindVariableDictionaryForAttribute_value(attribute, value);
    self->addBindVariableDictionary(binding);
    return ks::as<KSString>(binding->objectForKey(OVBindVariablePlaceHolderKey));
  }
  id text = cls->formatValue_forAttribute(value, attribute);
  return isKind(text, KSString::class_()) ? ks::as<KSString>(text) : ks::rootFace(text)->description();
}

KSString* sqlStringForSelector(OracleSQLExpression*, SEL cmd, SEL op, id value) {
  bool null = oracle::sql::isNull(value);
  if (op == sel<"isEqualTo:">()) return null ? str<"is">() : str<"=">();
  if (op == sel<"isNotEqualTo:">()) return null ? str<"is not">() : str<"!=">();
  if (op == sel<"isLessThan:">()) return str<"<">();
  if (op == sel<"isGreaterThan:">()) return str<">">();
  if (op == sel<"isLessThanOrEqualTo:">()) return str<"<=">();
  if (op == sel<"isGreaterThanOrEqualTo:">()) return str<">=">();
  if (op == sel<"isLike:">() || op == sel<"isCaseInsensitiveLike:">()) return str<"like">();
  ks::raise(KSInternalInconsistencyException, "%s:  Unknown operator.", sel_getName(cmd));
}

KSString* sqlStringForKeyValue(OracleSQLExpression* self, SEL cmd, OVKeyValueQualifier* qualifier) {
  KSString* key = qualifier->key();
  KSString* column = ov::sqlReadColumnForKey(self, cmd, qualifier, key);
  auto* cls = ks::asClass<OracleSQLExpression>(self->getClass());
  SEL op = qualifier->selector();
  bool caseInsensitive = op == sel<"isCaseInsensitiveLike:">();
  id value = qualifier->value();
  KSString* escape = str<"">();
  if (caseInsensitive || op == sel<"isLike:">()) {
    value = cls->sqlPatternFromShellPattern(ks::as<KSString>(value));
    escape = str<"ESCAPE '\\'">();
  }
  KSString* valueText = self->sqlStringForValue_attributeNamed(value, key);
  KSString* opText = self->sqlStringForSelector_value(op, value);
  return format(caseInsensitive ? str<"UPPER(%@) %@ UPPER(%@) %@">() : str<"%@ %@ %@ %@">(), column, opText,
                valueText, escape);
}

KSString* description(OracleSQLExpression* self, SEL cmd) {
  return oracle::sql::maskedStatement(ks::sendSuper<KSString*>(&OracleSQLExpression::_obrt_class, self, cmd));
}

}  // namespace

// ---- Shared with the schema generation and the channel

bool oracle::sql::isNull(id value) {
  if (!value || value == OVNull::class_()->null()) return true;
  return isKind(value, KSString::class_()) && ks::as<KSString>(value)->length() == 0;
}

int32_t oracle::sql::serverTypeIdOf(OVAttribute* attribute) {
  return OracleSQLExpression::class_()->serverTypeIdForName(attribute->externalType());
}

KSString* oracle::sql::maskedStatement(KSString* text) {
  if (!text) return text;
  std::string plain = text->UTF8String();
  static constexpr char kMark[] = "IDENTIFIED BY ";
  size_t at = plain.find(kMark);
  if (at == std::string::npos) return text;
  while (at != std::string::npos) {
    size_t start = at + sizeof kMark - 1;
    size_t end = plain.find_first_of(" \t\n\r\"';", start);
    if (end == std::string::npos) end = plain.size();
    plain.replace(start, end - start, "********");
    at = plain.find(kMark, start + 8);
  }
  return KSString::class_()->stringWithUTF8String(plain.c_str());
}

KS_CLASS_DEFINITION(OracleSQLExpression, OVSQLExpression);
KS_REGISTER_CLASS(OracleSQLExpression,
                  {
                      ks::method<lockClause>("lockClause"),
                      ks::method<assembleSelect>("assembleSelectStatementWithAttributes:lock:qualifier:fetchOrder:"
                                                 "selectString:columnList:tableList:whereClause:joinClause:"
                                                 "orderByClause:lockClause:"),
                      ks::method<assembleJoin>("assembleJoinClauseWithLeftName:rightName:joinSemantic:"),
                      ks::method<bindVariableName>("bindVariableNameForAttribute:"),
                      ks::method<bindVariableDictionary>("bindVariableDictionaryForAttribute:value:"),
                      ks::method<shouldBind>("shouldUseBindVariableForAttribute:"),
                      ks::method<mustBind>("mustUseBindVariableForAttribute:"),
                      ks::method<sqlStringForValue>("sqlStringForValue:attributeNamed:"),
                      ks::method<sqlStringForSelector>("sqlStringForSelector:value:"),
                      ks::method<sqlStringForKeyValue>("sqlStringForKeyValueQualifier:"),
                      ks::method<description>("description"),
                  },
                  {
                      ks::method<initialize>("initialize"),
                      ks::method<useNoWaitLocks>("useNoWaitLocks"),
                      ks::method<setUseNoWaitLocks>("setUseNoWaitLocks:"),
                      ks::method<serverTypeIdForName>("serverTypeIdForName:"),
                      ks::method<isValidQualifierType>("isValidQualifierType:model:"),
                      ks::method<formatValue>("formatValue:forAttribute:"),
                      ks::method<sqlPattern>("sqlPatternFromShellPattern:"),
                  });
