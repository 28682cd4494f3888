// The ODBC adaptor's fixed table of standard SQL types and the rules that
// work on a data source's type information dictionary: building it row by
// row from a type listing, finding the external type that lists an SQL type
// earliest, and deciding whether an external type can hold an attribute.
// The rules take the dictionary as an argument, so they run on a dictionary
// given by hand as well as on one read from a driver; everything they store
// is a string, an array or a dictionary (a property list).
#pragma once

#include <cstdint>
#include <vector>

#include "keelson/objects/KSObject.h"

struct KSDictionary;
struct KSMutableDictionary;
struct KSString;
struct OVAttribute;

// One standard SQL type: its code, its name in the type information's
// "defaultODBCType" lists, and the value class and scalar type (nullptr for
// none) its values take.
struct ODBCCorrespondingType {
  int32_t sqlType;
  const char* odbcTypeName;
  const char* valueClassName;
  const char* valueType;
};

extern "C" {
// The table, searched from the top; its last record has the code 0.
extern const ODBCCorrespondingType defaultCorrespondingTypes[];
}

namespace odbc {

// The first record of the table with the code or the name; nullptr when
// there is none (the code 0 included).
const ODBCCorrespondingType* correspondingTypeForSqlType(int32_t sqlType);
const ODBCCorrespondingType* correspondingTypeForName(KSString* odbcTypeName);

// Adds one row of a driver's type listing, keyed by its upper-cased column
// names, to typeInfo. precisionKey names the listing's third column, whose
// name drivers spell differently. A name already entered only gains the row's
// standard type at the end of its "defaultODBCType"; a new name is entered
// unless the row is an auto-numbering type or its SQL type is not in the table.
void addTypeInfoRow(KSMutableDictionary* typeInfo, KSDictionary* row, KSString* precisionKey);

// The external type whose "defaultODBCType" lists odbcTypeName earliest; of
// those listing it at the same position, the last met in key order. nil
// when none lists it.
KSString* externalTypeListing(KSDictionary* typeInfo, KSString* odbcTypeName);

// The SQL types tried, in order, for an attribute's external type: those
// its adaptor value type suggests, then VARCHAR, CHAR, LONG VARCHAR.
std::vector<int32_t> candidateSqlTypes(OVAttribute* attribute);

// Whether a type whose information entry is entry can hold the attribute's
// values (its precision, scale or width).
bool typeAcceptsAttribute(KSDictionary* entry, OVAttribute* attribute);

// The external type for the attribute: that of the first candidate SQL type
// whose external type accepts it; when none does, the external type of the
// last candidate (LONG VARCHAR's), nil when the data source has none.
KSString* chooseExternalType(KSDictionary* typeInfo, OVAttribute* attribute);

}  // namespace odbc
