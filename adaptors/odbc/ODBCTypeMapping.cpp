// The table of standard SQL types and the rules over a type information
// dictionary declared in _ODBCTypeMapping.h. The table never changes; an
// entry of the dictionary holds strings only, and its "defaultODBCType"
// array names standard types in the order the driver listed them.
#include "adaptors/odbc/_ODBCTypeMapping.h"

#include <cstring>

#include "adaptors/odbc/ODBCPlatform.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovcontrol/OVNull.h"
#include "runtime/ks_cast.h"

// BIGINT takes "q": "l" means 32 bits on this platform and would wrap
// larger values.
extern "C" const ODBCCorrespondingType defaultCorrespondingTypes[] = {
    {SQL_VARCHAR, "VARCHAR", "KSString", nullptr},
    {SQL_CHAR, "CHAR", "KSString", nullptr},
    {SQL_LONGVARCHAR, "LONG VARCHAR", "KSString", nullptr},
    {SQL_DECIMAL, "DECIMAL", "KSDecimalNumber", nullptr},
    {SQL_NUMERIC, "NUMERIC", "KSDecimalNumber", nullptr},
    {SQL_BIGINT, "BIGINT", "KSNumber", "q"},
    {SQL_SMALLINT, "SMALLINT", "KSNumber", "s"},
    {SQL_INTEGER, "INTEGER", "KSNumber", "i"},
    {SQL_REAL, "REAL", "KSNumber", "f"},
    {SQL_FLOAT, "FLOAT", "KSNumber", "d"},
    {SQL_DOUBLE, "DOUBLE", "KSNumber", "d"},
    {SQL_BIT, "BIT", "KSNumber", "c"},
    {SQL_TINYINT, "TINYINT", "KSNumber", "c"},
    {SQL_VARBINARY, "VARBINARY", "KSData", nullptr},
    {SQL_BINARY, "BINARY", "KSData", nullptr},
    {SQL_LONGVARBINARY, "LONG VARBINARY", "KSData", nullptr},
    {SQL_TIMESTAMP, "TIMESTAMP", "KSCalendarDate", nullptr},
    {SQL_DATE, "DATE", "KSCalendarDate", nullptr},
    {SQL_TIME, "TIME", "KSCalendarDate", nullptr},
    {0, nullptr, nullptr, nullptr},
};

namespace odbc {

namespace {

using ks::str;

KSString* string(const char* text) { return KSString::class_()->stringWithCString(text); }

KSString* decimalText(int32_t value) { return KSString::class_()->stringWithFormat(str<"%d">(), value); }

KSString* yesNo(bool flag) { return flag ? str<"YES">() : str<"NO">(); }

// A column's value, nil when the row lacks it or holds the null object.
id column(KSDictionary* row, KSString* key) {
  id value = row->objectForKey(key);
  return value == OVNull::class_()->null() ? nil : value;
}

// Numbers and their text both answer intValue; the listing's numeric
// columns are 16- or 32-bit.
int32_t integerValue(id value) { return ks::send<int>(value, ks::sel<"intValue">()); }

// The comma-separated words of CREATE_PARAMS ("precision, scale" is two).
int32_t wordCount(KSString* text) {
  int32_t words = 0;
  bool inWord = false;
  for (const char* c = text->cString(); *c; c++) {
    if (*c == ',') {
      inWord = false;
    } else if (*c != ' ' && *c != '\t' && !inWord) {
      inWord = true;
      words++;
    }
  }
  return words;
}

KSMutableDictionary* newEntry(KSDictionary* row, KSString* precisionKey, const ODBCCorrespondingType* type) {
  KSMutableDictionary* entry = KSMutableDictionary::class_()->dictionaryWithCapacity(8);
  KSMutableArray* listed = KSMutableArray::class_()->arrayWithCapacity(2);
  listed->addObject(string(type->odbcTypeName));
  entry->setObject_forKey(listed, str<"defaultODBCType">());
  if (id value = column(row, precisionKey)) entry->setObject_forKey(decimalText(integerValue(value)), str<"precision">());
  if (id value = column(row, str<"MINIMUM_SCALE">()))
    entry->setObject_forKey(decimalText(integerValue(value)), str<"minScale">());
  if (id value = column(row, str<"MAXIMUM_SCALE">()))
    entry->setObject_forKey(decimalText(integerValue(value)), str<"maxScale">());
  // Drivers name the column in the singular; the plural is read too.
  id isUnsigned = column(row, str<"UNSIGNED_ATTRIBUTE">());
  if (!isUnsigned) isUnsigned = column(row, str<"UNSIGNED_ATTRIBUTES">());
  if (isUnsigned) entry->setObject_forKey(yesNo(integerValue(isUnsigned) != 0), str<"isUnsigned">());
  if (id value = column(row, str<"NULLABLE">()))
    entry->setObject_forKey(yesNo(integerValue(value) != 0), str<"isNullable">());
  if (id value = column(row, str<"SEARCHABLE">())) {
    int32_t searchable = integerValue(value);
    entry->setObject_forKey(yesNo(searchable == SQL_ALL_EXCEPT_LIKE || searchable == SQL_SEARCHABLE),
                            str<"isSearchable">());
  }
  id params = column(row, str<"CREATE_PARAMS">());
  KSString* text = params && ks::rootFace(params)->isKindOfClass(KSString::class_()) ? ks::as<KSString>(params) : nil;
  entry->setObject_forKey(decimalText(text ? wordCount(text) : 0), str<"createParams">());
  return entry;
}

// A value of an information entry as a number; false when it is absent.
bool entryNumber(KSDictionary* entry, KSString* key, int32_t* out) {
  id value = entry->objectForKey(key);
  if (!value) return false;
  *out = integerValue(value);
  return true;
}

}  // namespace

const ODBCCorrespondingType* correspondingTypeForSqlType(int32_t sqlType) {
  for (const ODBCCorrespondingType* type = defaultCorrespondingTypes; type->sqlType; type++)
    if (type->sqlType == sqlType) return type;
  return nullptr;
}

const ODBCCorrespondingType* correspondingTypeForName(KSString* odbcTypeName) {
  if (!odbcTypeName) return nullptr;
  const char* name = odbcTypeName->cString();
  for (const ODBCCorrespondingType* type = defaultCorrespondingTypes; type->sqlType; type++)
    if (std::strcmp(type->odbcTypeName, name) == 0) return type;
  return nullptr;
}

void addTypeInfoRow(KSMutableDictionary* typeInfo, KSDictionary* row, KSString* precisionKey) {
  id nameValue = column(row, str<"TYPE_NAME">());
  if (!nameValue) return;
  KSString* name = ks::as<KSString>(nameValue);
  id dataType = column(row, str<"DATA_TYPE">());
  const ODBCCorrespondingType* type = dataType ? correspondingTypeForSqlType(integerValue(dataType)) : nullptr;
  if (KSDictionary* known = ks::as<KSDictionary>(typeInfo->objectForKey(name))) {
    if (type) ks::as<KSMutableArray>(known->objectForKey(str<"defaultODBCType">()))->addObject(string(type->odbcTypeName));
    return;
  }
  id autoNumbering = row->objectForKey(str<"AUTO_INCREMENT">()) ? column(row, str<"AUTO_INCREMENT">())
                                                                   : column(row, str<"AUTO_UNIQUE_VALUE">());
  if (autoNumbering && integerValue(autoNumbering) != 0) return;
  if (!type) return;
  typeInfo->setObject_forKey(newEntry(row, precisionKey, type), name);
}

KSString* externalTypeListing(KSDictionary* typeInfo, KSString* odbcTypeName) {
  if (!typeInfo || !odbcTypeName) return nil;
  KSString* best = nil;
  uint64_t bestPosition = UINT64_MAX - 1;
  KSEnumerator* keys = typeInfo->keyEnumerator();
  while (id key = keys->nextObject()) {
    KSArray* listed = ks::as<KSArray>(
        ks::as<KSDictionary>(typeInfo->objectForKey(key))->objectForKey(str<"defaultODBCType">()));
    uint64_t limit = listed->count();
    if (bestPosition + 1 < limit) limit = bestPosition + 1;
    for (uint32_t i = 0; i < limit; i++) {
      if (ks::as<KSString>(listed->objectAtIndex(i))->isEqualToString(odbcTypeName)) {
        best = ks::as<KSString>(key);
        bestPosition = i;
        break;
      }
    }
  }
  return best;
}

std::vector<int32_t> candidateSqlTypes(OVAttribute* attribute) {
  std::vector<int32_t> candidates;
  switch (attribute->adaptorValueType()) {
    case OVAdaptorNumberType:
      if (attribute->scale() != 0)
        candidates = {SQL_DECIMAL, SQL_NUMERIC, SQL_REAL, SQL_FLOAT, SQL_DOUBLE};
      else
        candidates = {SQL_INTEGER, SQL_BIGINT, SQL_DECIMAL, SQL_NUMERIC, SQL_REAL, SQL_FLOAT, SQL_DOUBLE};
      break;
    case OVAdaptorCharactersType:
      if (attribute->width() != 0)
        candidates = {SQL_CHAR, SQL_VARCHAR, SQL_LONGVARCHAR};
      else
        candidates = {SQL_LONGVARCHAR};
      break;
    case OVAdaptorBytesType:
      if (attribute->width() != 0)
        candidates = {SQL_BINARY, SQL_VARBINARY, SQL_LONGVARBINARY};
      else
        candidates = {SQL_LONGVARBINARY, SQL_VARBINARY, SQL_BINARY};
      break;
    case OVAdaptorDateType:
      candidates = {SQL_TIMESTAMP};
      break;
  }
  candidates.insert(candidates.end(), {SQL_VARCHAR, SQL_CHAR, SQL_LONGVARCHAR});
  return candidates;
}

bool typeAcceptsAttribute(KSDictionary* entry, OVAttribute* attribute) {
  int32_t precisionValue;
  if (!entryNumber(entry, str<"precision">(), &precisionValue)) return true;
  // Compared unsigned: a negative precision (a driver's "no total") is no limit.
  uint32_t precision = static_cast<uint32_t>(precisionValue);
  switch (attribute->adaptorValueType()) {
    case OVAdaptorNumberType: {
      uint32_t wanted = attribute->precision();
      if (wanted > precision) return false;
      int32_t minScale, maxScale;
      if (!entryNumber(entry, str<"minScale">(), &minScale) || !entryNumber(entry, str<"maxScale">(), &maxScale))
        return true;
      int32_t scale = attribute->scale();
      if (scale > maxScale) return false;
      if (scale >= minScale) return true;
      // The type pads the scale up to minScale: the digits must still fit.
      return wanted + static_cast<uint32_t>(minScale - scale) <= precision;
    }
    case OVAdaptorCharactersType:
    case OVAdaptorBytesType:
      return attribute->width() <= precision;
    case OVAdaptorDateType:
      return true;
  }
  return false;
}

KSString* chooseExternalType(KSDictionary* typeInfo, OVAttribute* attribute) {
  KSString* chosen = nil;
  for (int32_t sqlType : candidateSqlTypes(attribute)) {
    chosen = externalTypeListing(typeInfo, string(correspondingTypeForSqlType(sqlType)->odbcTypeName));
    if (!chosen) continue;
    if (typeAcceptsAttribute(ks::as<KSDictionary>(typeInfo->objectForKey(chosen)), attribute)) return chosen;
  }
  return chosen;
}

}  // namespace odbc
