// The type table and the rules over type information dictionaries, run on
// rows and dictionaries given by hand: no data source is involved.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adaptors/odbc/_ODBCTypeMapping.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSString.h"
#include "odbc_type_fixtures.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"
#include "runtime/ks_cast.h"

namespace odbc_type_rules_test {

using odbctypes::attribute;
using odbctypes::plist;
using odbctypes::s;

namespace {

struct TableCase {
  int32_t code;
  const char* name;  // nullptr: no record
  const char* valueClass;
  const char* valueType;
};

TEST(ODBCTypeTable, LooksUpEachRecordBothWays) {
  ks::AutoreleasePool pool;
  const TableCase cases[] = {
      {12, "VARCHAR", "KSString", nullptr},   {1, "CHAR", "KSString", nullptr},
      {-1, "LONG VARCHAR", "KSString", nullptr}, {3, "DECIMAL", "KSDecimalNumber", nullptr},
      {2, "NUMERIC", "KSDecimalNumber", nullptr}, {-5, "BIGINT", "KSNumber", "q"},
      {5, "SMALLINT", "KSNumber", "s"},       {4, "INTEGER", "KSNumber", "i"},
      {7, "REAL", "KSNumber", "f"},           {6, "FLOAT", "KSNumber", "d"},
      {8, "DOUBLE", "KSNumber", "d"},         {-7, "BIT", "KSNumber", "c"},
      {-6, "TINYINT", "KSNumber", "c"},       {-3, "VARBINARY", "KSData", nullptr},
      {-2, "BINARY", "KSData", nullptr},      {-4, "LONG VARBINARY", "KSData", nullptr},
      {11, "TIMESTAMP", "KSCalendarDate", nullptr}, {9, "DATE", "KSCalendarDate", nullptr},
      {10, "TIME", "KSCalendarDate", nullptr},
      // Wide characters, a GUID and the end mark have no record.
      {-9, nullptr, nullptr, nullptr},        {-11, nullptr, nullptr, nullptr},
      {0, nullptr, nullptr, nullptr},
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.code);
    const ODBCCorrespondingType* byCode = odbc::correspondingTypeForSqlType(c.code);
    if (!c.name) {
      EXPECT_EQ(byCode, nullptr);
      continue;
    }
    ASSERT_NE(byCode, nullptr);
    EXPECT_STREQ(byCode->odbcTypeName, c.name);
    EXPECT_STREQ(byCode->valueClassName, c.valueClass);
    EXPECT_STREQ(byCode->valueType, c.valueType);
    EXPECT_EQ(odbc::correspondingTypeForName(s(c.name)), byCode);
  }
  EXPECT_EQ(odbc::correspondingTypeForName(s("NVARCHAR")), nullptr);
  EXPECT_EQ(odbc::correspondingTypeForName(nil), nullptr);
}

// A listing as a driver gives it, with the precision column named as the
// second driver here names it; "<null>" stands for the null object.
KSMutableDictionary* fromRows(const std::vector<const char*>& rows, const char* precisionKey = "RECISION") {
  KSMutableDictionary* info = KSMutableDictionary::class_()->dictionaryWithCapacity(8);
  for (const char* row : rows) odbc::addTypeInfoRow(info, odbctypes::row(row), s(precisionKey));
  return info;
}

TEST(ODBCTypeRows, ANameListedTwiceKeepsBothTypesInRowOrder) {
  ks::AutoreleasePool pool;
  KSDictionary* info = fromRows({
      "{TYPE_NAME = int; DATA_TYPE = 4; RECISION = 10; AUTO_INCREMENT = 0;}",
      "{TYPE_NAME = int; DATA_TYPE = 5; RECISION = 5; AUTO_INCREMENT = 0;}",
      "{TYPE_NAME = int; DATA_TYPE = \"-9\"; RECISION = 5;}",
  });
  EXPECT_TRUE(odbctypes::equalsPlist(info, "{int = {createParams = 0; defaultODBCType = (INTEGER, SMALLINT); precision = 10;};}"));
}

TEST(ODBCTypeRows, AutoNumberingAndUnknownTypesAreLeftOut) {
  ks::AutoreleasePool pool;
  struct Case {
    const char* what;
    std::vector<const char*> rows;
    const char* expected;
  } cases[] = {
      {"a counter alone",
       {"{TYPE_NAME = counter; DATA_TYPE = 4; AUTO_INCREMENT = 1;}"},
       "{}"},
      {"a counter named after an entered type joins it",
       {"{TYPE_NAME = int; DATA_TYPE = 4; AUTO_INCREMENT = 0;}",
        "{TYPE_NAME = int; DATA_TYPE = \"-5\"; AUTO_INCREMENT = 1;}"},
       "{int = {createParams = 0; defaultODBCType = (INTEGER, BIGINT); }; }"},
      {"the later column name when the earlier is absent",
       {"{TYPE_NAME = serial; DATA_TYPE = 4; AUTO_UNIQUE_VALUE = 1;}"},
       "{}"},
      {"the earlier column wins over the later",
       {"{TYPE_NAME = int; DATA_TYPE = 4; AUTO_INCREMENT = 0; AUTO_UNIQUE_VALUE = 1;}"},
       "{int = {createParams = 0; defaultODBCType = (INTEGER); }; }"},
      {"a null flag is no auto-numbering",
       {"{TYPE_NAME = text; DATA_TYPE = \"-1\"; AUTO_INCREMENT = \"<null>\";}"},
       "{text = {createParams = 0; defaultODBCType = (\"LONG VARCHAR\"); }; }"},
      {"a type the table lacks",
       {"{TYPE_NAME = uuid; DATA_TYPE = \"-11\";}", "{TYPE_NAME = nvarchar; DATA_TYPE = \"-9\";}"},
       "{}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(odbctypes::equalsPlist(fromRows(c.rows), c.expected));
  }
}

TEST(ODBCTypeRows, EntryColumnsBecomeText) {
  ks::AutoreleasePool pool;
  struct Case {
    const char* row;
    const char* expected;
  } cases[] = {
      {"{TYPE_NAME = numeric; DATA_TYPE = 3; RECISION = 28; MINIMUM_SCALE = 0; MAXIMUM_SCALE = 6;"
       " UNSIGNED_ATTRIBUTE = 0; NULLABLE = 1; SEARCHABLE = 2; CREATE_PARAMS = \"precision, scale\";}",
       "{createParams = 2; defaultODBCType = (DECIMAL); isNullable = YES; isSearchable = YES; isUnsigned = NO;"
       " maxScale = 6; minScale = 0; precision = 28; }"},
      {"{TYPE_NAME = varchar; DATA_TYPE = 12; RECISION = 255; UNSIGNED_ATTRIBUTES = 1; NULLABLE = 0;"
       " SEARCHABLE = 3; CREATE_PARAMS = \"max. length\";}",
       "{createParams = 1; defaultODBCType = (VARCHAR); isNullable = NO; isSearchable = YES; isUnsigned = YES;"
       " precision = 255; }"},
      // SEARCHABLE 1 is "like only", 0 not at all; null columns leave no entry.
      {"{TYPE_NAME = memo; DATA_TYPE = \"-1\"; RECISION = \"<null>\"; NULLABLE = 2; SEARCHABLE = 1;"
       " MINIMUM_SCALE = \"<null>\"; CREATE_PARAMS = \"<null>\";}",
       "{createParams = 0; defaultODBCType = (\"LONG VARCHAR\"); isNullable = YES; isSearchable = NO; }"},
      {"{TYPE_NAME = bytea; DATA_TYPE = \"-4\"; RECISION = \"-4\"; SEARCHABLE = 0; CREATE_PARAMS = \"\";}",
       "{createParams = 0; defaultODBCType = (\"LONG VARBINARY\"); isSearchable = NO; precision = \"-4\"; }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    KSDictionary* info = fromRows({c.row});
    ASSERT_EQ(info->count(), 1u);
    EXPECT_TRUE(odbctypes::equalsPlist(info->objectForKey(info->allKeys()->objectAtIndex(0)), c.expected));
  }
}

TEST(ODBCTypeRows, PrecisionIsReadUnderTheNameGiven) {
  ks::AutoreleasePool pool;
  KSDictionary* info =
      fromRows({"{TYPE_NAME = int; DATA_TYPE = 4; PRECISION = 10; COLUMN_SIZE = 11;}"}, "COLUMN_SIZE");
  EXPECT_EQ(describe(ks::as<KSDictionary>(info->objectForKey(s("int")))->objectForKey(s("precision"))), "11");
}

// Two types list LONG VARCHAR first and one third; VARCHAR is listed
// first by one type and second by another.
constexpr const char* kListing =
    "{text = {defaultODBCType = (\"LONG VARCHAR\");}; memo = {defaultODBCType = (\"LONG VARCHAR\");};"
    " name = {defaultODBCType = (CHAR, VARCHAR, \"LONG VARCHAR\");}; string = {defaultODBCType = (VARCHAR);};}";

TEST(ODBCTypeListing, TheEarliestListingWinsAndTiesGoToTheLastInKeyOrder) {
  ks::AutoreleasePool pool;
  KSDictionary* info = ks::as<KSDictionary>(plist(kListing));
  EXPECT_EQ(describe(odbc::externalTypeListing(info, s("VARCHAR"))), "string");
  EXPECT_EQ(describe(odbc::externalTypeListing(info, s("CHAR"))), "name");
  EXPECT_EQ(odbc::externalTypeListing(info, s("BIGINT")), nil);
  EXPECT_EQ(odbc::externalTypeListing(nil, s("CHAR")), nil);
  // Of text and memo, both listing it first, the one the key order meets last.
  std::string lastFirst;
  KSEnumerator* keys = info->keyEnumerator();
  while (id key = keys->nextObject())
    if (describe(key) == "text" || describe(key) == "memo") lastFirst = describe(key);
  EXPECT_EQ(describe(odbc::externalTypeListing(info, s("LONG VARCHAR"))), lastFirst);
}

TEST(ODBCTypeChoice, AcceptanceByPrecisionScaleAndWidth) {
  ks::AutoreleasePool pool;
  struct Case {
    const char* entry;
    const char* attribute;
    bool accepted;
  } cases[] = {
      // Numbers against an integer type of 10 digits.
      {"{precision = 10; minScale = 0; maxScale = 0;}", "{valueClassName = KSNumber; precision = 10;}", true},
      {"{precision = 10; minScale = 0; maxScale = 0;}", "{valueClassName = KSNumber; precision = 12;}", false},
      {"{precision = 10;}", "{valueClassName = KSNumber; precision = 9; scale = 4;}", true},
      // Scale 2 on a type with scales 4 to 10 and 15 digits: two digits pad.
      {"{precision = 15; minScale = 4; maxScale = 10;}",
       "{valueClassName = KSDecimalNumber; precision = 13; scale = 2;}", true},
      {"{precision = 15; minScale = 4; maxScale = 10;}",
       "{valueClassName = KSDecimalNumber; precision = 14; scale = 2;}", false},
      {"{precision = 15; minScale = 4; maxScale = 10;}",
       "{valueClassName = KSDecimalNumber; precision = 15; scale = 10;}", true},
      {"{precision = 15; minScale = 4; maxScale = 10;}",
       "{valueClassName = KSDecimalNumber; precision = 15; scale = 11;}", false},
      // Negative scales compare signed.
      {"{precision = 15; minScale = \"-2\"; maxScale = 4;}",
       "{valueClassName = KSDecimalNumber; precision = 15; scale = \"-1\";}", true},
      // Widths; a negative precision is a limit no width reaches.
      {"{precision = 255;}", "{valueClassName = KSString; width = 255;}", true},
      {"{precision = 255;}", "{valueClassName = KSString; width = 256;}", false},
      {"{precision = 8;}", "{valueClassName = KSData; width = 9;}", false},
      {"{precision = \"-4\";}", "{valueClassName = KSData; width = 100000;}", true},
      // No precision accepts anything; dates always fit.
      {"{}", "{valueClassName = KSString; width = 100000;}", true},
      {"{precision = 1;}", "{valueClassName = KSCalendarDate;}", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.entry) + " " + c.attribute);
    EXPECT_EQ(odbc::typeAcceptsAttribute(ks::as<KSDictionary>(plist(c.entry)), attribute(c.attribute)), c.accepted);
  }
}

// A data source with 10-digit integers, an 19-digit BIGINT, decimals with
// scales 0 to 6, strings up to 255, and no TIMESTAMP (in the second form).
constexpr const char* kTypes =
    "{int4 = {defaultODBCType = (INTEGER); precision = 10; minScale = 0; maxScale = 0;};"
    " int8 = {defaultODBCType = (BIGINT); precision = 19; minScale = 0; maxScale = 0;};"
    " numeric = {defaultODBCType = (DECIMAL, NUMERIC); precision = 28; minScale = 0; maxScale = 6;};"
    " float8 = {defaultODBCType = (DOUBLE, FLOAT); precision = 17;};"
    " char = {defaultODBCType = (CHAR); precision = 255;};"
    " varchar = {defaultODBCType = (VARCHAR); precision = 4000;};"
    " text = {defaultODBCType = (\"LONG VARCHAR\"); precision = 8190;};"
    " bytea = {defaultODBCType = (\"LONG VARBINARY\", VARBINARY); precision = \"-4\";};"
    " raw = {defaultODBCType = (BINARY); precision = 16;};"
    " timestamptz = {defaultODBCType = (TIMESTAMP); precision = 26;};}";

TEST(ODBCTypeChoice, ExternalTypeForEachKindOfAttribute) {
  ks::AutoreleasePool pool;
  KSMutableDictionary* types = ks::as<KSDictionary>(plist(kTypes))->mutableCopy()->autorelease();
  KSMutableDictionary* noTimestamp = types->mutableCopy()->autorelease();
  noTimestamp->removeObjectForKey(s("timestamptz"));
  KSDictionary* noLongVarchar = ks::as<KSDictionary>(plist("{int4 = {defaultODBCType = (INTEGER); precision = 10;};}"));
  struct Case {
    KSDictionary* types;
    const char* attribute;
    const char* expected;  // nullptr: none
  } cases[] = {
      {types, "{valueClassName = KSNumber; precision = 10;}", "int4"},
      {types, "{valueClassName = KSNumber; precision = 12;}", "int8"},
      {types, "{valueClassName = KSNumber; precision = 20;}", "numeric"},
      // The strings at the end of every list take a number by its digits.
      {types, "{valueClassName = KSNumber; precision = 30;}", "varchar"},
      {types, "{valueClassName = KSDecimalNumber; precision = 10; scale = 2;}", "numeric"},
      {types, "{valueClassName = KSDecimalNumber; precision = 10; scale = 8;}", "float8"},
      {types, "{valueClassName = KSString; width = 40;}", "char"},
      {types, "{valueClassName = KSString; width = 300;}", "varchar"},
      {types, "{valueClassName = KSString; width = 5000;}", "text"},
      {types, "{valueClassName = KSString;}", "text"},
      {types, "{valueClassName = KSData; width = 16;}", "raw"},
      {types, "{valueClassName = KSData; width = 17;}", "bytea"},
      {types, "{valueClassName = KSData;}", "bytea"},
      {types, "{valueClassName = KSCalendarDate;}", "timestamptz"},
      {noTimestamp, "{valueClassName = KSCalendarDate;}", "varchar"},
      // Nothing fits: the LONG VARCHAR type even though it is too small.
      {types, "{valueClassName = KSString; width = 9000;}", "text"},
      {noLongVarchar, "{valueClassName = KSString; width = 10;}", nullptr},
      {KSDictionary::class_()->dictionary(), "{valueClassName = KSNumber;}", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attribute);
    KSString* chosen = odbc::chooseExternalType(c.types, attribute(c.attribute));
    if (c.expected)
      EXPECT_EQ(describe(chosen), c.expected);
    else
      EXPECT_EQ(chosen, nil);
  }
}

}  // namespace

}  // namespace odbc_type_rules_test
