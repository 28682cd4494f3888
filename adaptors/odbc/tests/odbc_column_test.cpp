// The column cluster against SQLite and PostgreSQL: the class and buffer an
// attribute gets, values read bound and with SQLGetData (long ones in
// pieces), parameters with data at execution time, the date roundings, and
// the values a column refuses rather than cut or read past its buffer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "adaptors/odbc/tests/odbc_column_fixtures.h"
#include "keelson/collections/KSCalendarDate.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/collections/KSTimeZone.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSPlaceholderString.h"
#include "keelson/text/KSString.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/tests/run_threads.h"

namespace odbc_column_test {

namespace {

using columntest::attribute;
using columntest::entityWithTypeInfo;
using columntest::typedAttribute;
using columntest::raisedBy;
using columntest::string;
using columntest::utf8Of;
using odbctest::Source;

class ODBCColumns : public columntest::ColumnTest {
 protected:
  std::string binaryType() const { return source() == Source::SQLite ? "BLOB" : "BYTEA"; }
  std::string doubleType() const { return "DOUBLE PRECISION"; }
};

id null() { return OVNull::class_()->null(); }

int32_t longLimit() {
  long page = sysconf(_SC_PAGESIZE);
  return int32_t(65535 / page * page);
}

KSData* patternData(uint32_t length) {
  std::vector<unsigned char> bytes(length);
  for (uint32_t i = 0; i < length; i++) bytes[i] = static_cast<unsigned char>((i * 7 + i / 251) % 256);
  return KSData::class_()->dataWithBytes_length(bytes.data(), length);
}

// ---- Class and buffer by attribute.

TEST_P(ODBCColumns, ClassAndBufferFollowTheAttribute) {
  struct Case {
    const char* valueClass;
    const char* valueType;
    uint32_t width;
    uint32_t precision;
    Class expected;
    int16_t cType;
    int32_t capacity;
  };
  const Case cases[] = {
      {"KSNumber", "s", 0, 0, ODBCNumberColumn::class_(), SQL_C_SHORT, 2},
      {"KSNumber", "c", 0, 0, ODBCNumberColumn::class_(), SQL_C_SHORT, 2},
      {"KSNumber", "i", 0, 0, ODBCNumberColumn::class_(), SQL_C_LONG, 4},
      {"KSNumber", "l", 0, 0, ODBCNumberColumn::class_(), SQL_C_LONG, 4},
      {"KSNumber", "L", 0, 0, ODBCNumberColumn::class_(), SQL_C_LONG, 4},
      {"KSNumber", "q", 0, 0, ODBCNumberColumn::class_(), SQL_C_SBIGINT, 8},
      {"KSNumber", "Q", 0, 0, ODBCNumberColumn::class_(), SQL_C_UBIGINT, 8},
      {"KSNumber", "f", 0, 0, ODBCNumberColumn::class_(), SQL_C_FLOAT, 4},
      {"KSNumber", "d", 0, 0, ODBCNumberColumn::class_(), SQL_C_DOUBLE, 8},
      {"KSDecimalNumber", nullptr, 0, 10, ODBCNumberColumn::class_(), SQL_C_CHAR, 20},
      {"KSCalendarDate", nullptr, 0, 0, ODBCDateColumn::class_(), SQL_C_TIMESTAMP, 16},
      // Characters: width x 4 bytes (UTF-8) and a terminator.
      {"KSString", nullptr, 10, 0, ODBCByteColumn::class_(), SQL_C_CHAR, 41},
      {"KSData", nullptr, 10, 0, ODBCByteColumn::class_(), SQL_C_BINARY, 10},
      {"KSData", nullptr, uint32_t(longLimit()), 0, ODBCByteColumn::class_(), SQL_C_BINARY, longLimit()},
      {"KSData", nullptr, uint32_t(longLimit()) + 1, 0, ODBCLongByteColumn::class_(), SQL_C_BINARY, longLimit()},
      {"KSData", nullptr, 0, 0, ODBCLongByteColumn::class_(), SQL_C_BINARY, longLimit()},
      {"KSString", nullptr, 0, 0, ODBCLongByteColumn::class_(), SQL_C_CHAR, longLimit()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.valueClass) + " " + (c.valueType ? c.valueType : "-") + " width " +
                 std::to_string(c.width));
    OVAttribute* a = attribute("A", c.valueClass, c.valueType, c.width, c.precision);
    EXPECT_EQ(ODBCColumn::class_()->columnClassForAttribute(a), c.expected);
    ODBCColumn* made = column(a);
    EXPECT_EQ(made->isa, c.expected);
    EXPECT_EQ(made->_cType, c.cType);
    EXPECT_EQ(made->_valueLength, c.capacity);
    EXPECT_EQ(made->couldBind(), c.expected == ODBCLongByteColumn::class_() ? NO : YES);
  }
  // Every allocation of ODBCColumn itself is the one placeholder.
  EXPECT_EQ(ks::rootFace(ODBCColumn::class_()->alloc()), ks::rootFace(ODBCColumn::class_()->alloc()));
}

TEST_P(ODBCColumns, UnknownNumberTypeRaisesAtInit) {
  for (const char* valueType : {"x", "B", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(valueType ? valueType : "none");
    columntest::Raised raised = raisedBy([&] { column(attribute("N", "KSNumber", valueType)); });
    EXPECT_EQ(raised.name, "KSInternalInconsistencyException");
    EXPECT_NE(raised.reason.find("-[ODBCNumberColumn initWithAttribute:channel:] unknown number type"),
              std::string::npos)
        << raised.reason;
  }
}

// ---- Results.

TEST_P(ODBCColumns, OnlyCharColumnsLoseTrailingBlanks) {
  run("CREATE TABLE T (C CHAR(4), V VARCHAR(4))");
  run("INSERT INTO T VALUES ('ab  ', 'ab  ')");
  OVEntity* entity = entityWithTypeInfo(odbctest::connectionDictionary(source()),
                                        "{ bpchar = { defaultODBCType = (CHAR); }; "
                                        "varchar = { defaultODBCType = (VARCHAR); }; }");
  struct Case {
    const char* what;
    std::vector<OVAttribute*> attributes;
    const char* charValue;
  };
  const Case cases[] = {
      // The model's types decide.
      {"typed", {typedAttribute(entity, "C", "bpchar", 4), typedAttribute(entity, "V", "varchar", 4)}, "ab"},
      // Without a model the driver's result type decides: SQLite calls a
      // CHAR column VARCHAR (and never pads one).
      {"loose",
       {attribute("C", "KSString", nullptr, 4), attribute("V", "KSString", nullptr, 4)},
       source() == Source::PostgreSQL ? "ab" : "ab  "},
  };
  for (const Case& c : cases) {
    for (bool bind : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (bind ? " bound" : " SQLGetData"));
      std::vector<id> row = firstRow("SELECT C, V FROM T", c.attributes, bind);
      EXPECT_EQ(utf8Of(ks::as<KSString>(row[0])), c.charValue);
      EXPECT_EQ(utf8Of(ks::as<KSString>(row[1])), "ab  ");
    }
  }
}

// The SQL type a parameter is described with, read back from the
// statement's implementation parameter descriptor; 0 when the driver keeps
// no descriptors.
SQLSMALLINT describedParameterType(SQLHSTMT statement, SQLSMALLINT number) {
  SQLHDESC descriptor = SQL_NULL_HDESC;
  if (!SQL_SUCCEEDED(SQLGetStmtAttr(statement, SQL_ATTR_IMP_PARAM_DESC, &descriptor, 0, nullptr))) return 0;
  SQLSMALLINT type = 0;
  if (!SQL_SUCCEEDED(SQLGetDescField(descriptor, number, SQL_DESC_CONCISE_TYPE, &type, 0, nullptr))) return 0;
  return type;
}

// A column keeps what it worked out about its own attribute; binding it with
// another attribute describes the parameter by that one, and binding it
// again with its own goes back to its own type.
TEST_P(ODBCColumns, ParameterGoesAsTheTypeOfTheAttributeItIsBoundWith) {
  OVEntity* entity = entityWithTypeInfo(odbctest::connectionDictionary(source()),
                                        "{ bpchar = { defaultODBCType = (CHAR); }; "
                                        "varchar = { defaultODBCType = (VARCHAR); }; "
                                        "int4 = { defaultODBCType = (INTEGER); }; }");
  OVAttribute* fixed = typedAttribute(entity, "C", "bpchar", 4);
  OVAttribute* varying = typedAttribute(entity, "V", "varchar", 4);
  OVAttribute* loose = attribute("L", "KSString", nullptr, 4);
  ODBCColumn* fixedColumn = column(fixed);
  ODBCColumn* varyingColumn = column(varying);
  ODBCColumn* looseColumn = column(loose);
  struct Case {
    const char* what;
    ODBCColumn* column;
    OVAttribute* boundWith;
    SQLSMALLINT type;
  };
  const Case cases[] = {
      {"CHAR column, own attribute", fixedColumn, fixed, SQL_CHAR},
      {"CHAR column, VARCHAR attribute", fixedColumn, varying, SQL_VARCHAR},
      {"CHAR column, own attribute again", fixedColumn, fixed, SQL_CHAR},
      {"VARCHAR column, CHAR attribute", varyingColumn, fixed, SQL_CHAR},
      {"VARCHAR column, own attribute", varyingColumn, varying, SQL_VARCHAR},
      {"CHAR column, attribute outside a model", fixedColumn, loose, SQL_VARCHAR},
      {"column outside a model, CHAR attribute", looseColumn, fixed, SQL_CHAR},
      {"column outside a model, own attribute", looseColumn, loose, SQL_VARCHAR},
  };
  SQLFreeStmt(statement_, SQL_RESET_PARAMS);
  fixedColumn->bindAttribute_forInputColumn_ofStatement(fixed, 1, statement_);
  if (describedParameterType(statement_, 1) == 0) GTEST_SKIP() << "the driver keeps no parameter descriptors";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SQLFreeStmt(statement_, SQL_RESET_PARAMS);
    c.column->bindAttribute_forInputColumn_ofStatement(c.boundWith, 1, statement_);
    EXPECT_EQ(describedParameterType(statement_, 1), c.type);
  }
  SQLFreeStmt(statement_, SQL_RESET_PARAMS);
}

// A channel vouches that the statement still holds what a column bound
// last (_parameterHeld); the column binds again all the same as soon as the
// attribute's type or the parameter's place differs from that binding.
TEST_P(ODBCColumns, ColumnVouchedForStillBindsWhatChanged) {
  OVEntity* entity = entityWithTypeInfo(odbctest::connectionDictionary(source()),
                                        "{ bpchar = { defaultODBCType = (CHAR); }; "
                                        "varchar = { defaultODBCType = (VARCHAR); }; }");
  OVAttribute* fixed = typedAttribute(entity, "C", "bpchar", 4);
  OVAttribute* varying = typedAttribute(entity, "V", "varchar", 4);
  ODBCColumn* c = column(fixed);
  struct Step {
    const char* what;
    OVAttribute* boundWith;
    uint32_t place;
    SQLSMALLINT type;
  };
  const Step steps[] = {
      {"the same again", fixed, 1, SQL_CHAR},
      {"another type", varying, 1, SQL_VARCHAR},
      {"its own type back", fixed, 1, SQL_CHAR},
      {"another place", fixed, 2, SQL_CHAR},
  };
  SQLFreeStmt(statement_, SQL_RESET_PARAMS);
  c->bindAttribute_forInputColumn_ofStatement(fixed, 1, statement_);
  if (describedParameterType(statement_, 1) == 0) GTEST_SKIP() << "the driver keeps no parameter descriptors";
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    c->_parameterHeld = YES;
    c->bindAttribute_forInputColumn_ofStatement(step.boundWith, step.place, statement_);
    EXPECT_EQ(describedParameterType(statement_, SQLSMALLINT(step.place)), step.type);
    EXPECT_FALSE(c->_parameterHeld) << "a vouch serves one binding";
  }
  SQLFreeStmt(statement_, SQL_RESET_PARAMS);
}

TEST_P(ODBCColumns, NullsComeBackAsTheNullObject) {
  run("CREATE TABLE T (I INTEGER, D NUMERIC(10,2), V VARCHAR(10), S TIMESTAMP, B " + binaryType() + ", L TEXT)");
  run("INSERT INTO T VALUES (NULL, NULL, NULL, NULL, NULL, NULL)");
  std::vector<OVAttribute*> attributes = {
      attribute("I", "KSNumber", "i"),           attribute("D", "KSDecimalNumber", nullptr, 0, 10, 2),
      attribute("V", "KSString", nullptr, 10),   attribute("S", "KSCalendarDate"),
      attribute("B", "KSData", nullptr, 8),      attribute("L", "KSString"),
  };
  for (bool bind : {true, false}) {
    SCOPED_TRACE(bind ? "bound" : "SQLGetData");
    std::vector<id> row = firstRow("SELECT I, D, V, S, B, L FROM T", attributes, bind);
    for (size_t i = 0; i < row.size(); i++) EXPECT_EQ(row[i], null()) << "column " << i;
  }
}

TEST_P(ODBCColumns, NumbersRoundTripInTheirTypes) {
  struct Case {
    const char* sqlType;
    const char* valueClass;
    const char* valueType;
    uint32_t precision;
    const char* value;  // decimal text
  };
  const Case cases[] = {
      {"SMALLINT", "KSNumber", "s", 5, "-12345"},
      {"INTEGER", "KSNumber", "i", 10, "2000000000"},
      {"BIGINT", "KSNumber", "q", 19, "1099511627776"},  // 2^40: wraps in 32 bits
      {"BIGINT", "KSNumber", "Q", 19, "1099511627777"},
      {"REAL", "KSNumber", "f", 7, "1.5"},
      {"DOUBLE PRECISION", "KSNumber", "d", 15, "2.25"},
      {"NUMERIC(12,2)", "KSDecimalNumber", nullptr, 12, "1234567890.25"},
  };
  int table = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sqlType) + " " + c.value);
    std::string name = "N" + std::to_string(table++);
    run("CREATE TABLE " + name + " (X " + c.sqlType + ")");
    OVAttribute* a = attribute("X", c.valueClass, c.valueType, 0, c.precision, c.valueType ? 0 : 2);
    KSNumber* value = KSDecimalNumber::class_()->decimalNumberWithString(string(c.value));
    execute("INSERT INTO " + name + " VALUES (?)", {a}, {value});
    for (bool bind : {true, false}) {
      SCOPED_TRACE(bind ? "bound" : "SQLGetData");
      KSNumber* back = ks::as<KSNumber>(firstRow("SELECT X FROM " + name, {a}, bind)[0]);
      ASSERT_NE(back, nullptr);
      if (c.valueType && (*c.valueType == 'f' || *c.valueType == 'd'))
        EXPECT_EQ(back->doubleValue(), value->doubleValue());
      else
        EXPECT_EQ(utf8Of(back->stringValue()), c.value);
    }
  }
}

TEST_P(ODBCColumns, DecimalTextBeyondPrecisionPlusTenRefused) {
  OVAttribute* a = attribute("AMOUNT", "KSDecimalNumber", nullptr, 0, 2, 0);
  ODBCColumn* c = column(a);  // room for 12 characters
  c->allocateValue();
  c->takeInputValue(KSDecimalNumber::class_()->decimalNumberWithString(ks::str<"123456789012">()));
  EXPECT_STREQ(static_cast<const char*>(c->_value), "123456789012");
  EXPECT_EQ(c->_returnedLength, SQL_NTS);
  columntest::Raised raised = raisedBy(
      [&] { c->takeInputValue(KSDecimalNumber::class_()->decimalNumberWithString(ks::str<"1234567890123">())); });
  EXPECT_EQ(raised.name, "OVGeneralAdaptorException");
  EXPECT_NE(raised.reason.find("attribute \"AMOUNT\""), std::string::npos) << raised.reason;
  EXPECT_NE(raised.reason.find("(13)"), std::string::npos) << raised.reason;
}

TEST_P(ODBCColumns, UnicodeTextUnchangedWithinCharacterWidth) {
  run("CREATE TABLE T (V VARCHAR(4), L TEXT)");
  // Four characters, eight bytes in UTF-8: fits VARCHAR(4).
  KSString* narrow = string("\xC3\xA4\xC3\x98\xC3\xA4\xC3\x98");  // äØäØ
  KSString* wide = string("Gr\xC3\xBC\xC3\x9F \xC3\xA4 und \xC3\x98l");
  OVAttribute* v = attribute("V", "KSString", nullptr, 4);
  OVAttribute* l = attribute("L", "KSString");
  execute("INSERT INTO T VALUES (?, ?)", {v, l}, {narrow, wide});
  for (bool bind : {true, false}) {
    SCOPED_TRACE(bind ? "bound" : "SQLGetData");
    std::vector<id> row = firstRow("SELECT V, L FROM T", {v, l}, bind);
    EXPECT_EQ(utf8Of(ks::as<KSString>(row[0])), utf8Of(narrow));
    EXPECT_EQ(utf8Of(ks::as<KSString>(row[1])), utf8Of(wide));
  }
  EXPECT_EQ(odbctest::query(source(), "SELECT V FROM T")[0][0], utf8Of(narrow));
}

TEST_P(ODBCColumns, LongTextComesBackWholeFromPieces) {
  run("CREATE TABLE T (A INTEGER, L TEXT, Z INTEGER)");
  std::string value(200000, ' ');
  for (size_t i = 0; i < value.size(); i++) value[i] = char('a' + (i % 23));
  OVAttribute* a = attribute("A", "KSNumber", "i");
  OVAttribute* l = attribute("L", "KSString");
  OVAttribute* z = attribute("Z", "KSNumber", "i");
  execute("INSERT INTO T VALUES (?, ?, ?)", {a, l, z},
          {KSNumber::class_()->numberWithInt(1), string(value), KSNumber::class_()->numberWithInt(2)});
  std::vector<id> row = firstRow("SELECT A, L, Z FROM T", {a, l, z}, true);
  std::string back = utf8Of(ks::as<KSString>(row[1]));
  EXPECT_EQ(back.size(), value.size());
  EXPECT_EQ(back.find('\0'), std::string::npos);
  EXPECT_TRUE(back == value);
  EXPECT_EQ(ks::as<KSNumber>(row[2])->intValue(), 2);
}

// ---- Parameters.

TEST_P(ODBCColumns, LongBytesSentAtExecutionTimeUnlessTheDataSourceForbids) {
  struct Case {
    const char* putData;  // nullptr: as the driver reports
    int sends;
  };
  for (Case c : {Case{nullptr, 1}, Case{"N", 0}}) {
    SCOPED_TRACE(c.putData ? c.putData : "driver");
    if (c.putData) {
      KSMutableDictionary* dictionary = odbctest::connectionDictionary(source())->mutableCopy()->autorelease();
      dictionary->setObject_forKey(
          KSDictionary::class_()->dictionaryWithObject_forKey(string(c.putData), ks::str<"OVF_ENABLE_SQLPUTDATA">()),
          ks::str<"driverInfo">());
      useConnectionDictionary(dictionary);
    }
    run("DROP TABLE IF EXISTS T");
    run("CREATE TABLE T (B " + binaryType() + ")");
    OVAttribute* b = attribute("B", "KSData");
    KSData* value = patternData(100000);
    EXPECT_EQ(execute("INSERT INTO T VALUES (?)", {b}, {value}), c.sends);
    KSData* back = ks::as<KSData>(firstRow("SELECT B FROM T", {b}, true)[0]);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->length(), 100000u);
    EXPECT_TRUE(back->isEqualToData(value));
  }
}

TEST_P(ODBCColumns, DatesRoundToWholeMilliseconds) {
  struct Case {
    double fraction;
    int secondStep;       // added to the whole second
    uint32_t nanoseconds;  // the timestamp's fraction
  };
  const Case cases[] = {{0.9996, 1, 0}, {0.2504, 0, 250000000}, {0.0, 0, 0}, {0.0015, 0, 2000000}};
  run("CREATE TABLE T (K INTEGER, S TIMESTAMP)");
  KSTimeZone* gmt = KSTimeZone::class_()->timeZoneWithName(ks::str<"GMT">());
  OVAttribute* k = attribute("K", "KSNumber", "i");
  OVAttribute* s = attribute("S", "KSCalendarDate");
  s->setServerTimeZone(gmt);
  KSCalendarDate* base = KSCalendarDate::class_()->dateWithYear_month_day_hour_minute_second_timeZone(
      2024, 2, 29, 23, 59, 58, gmt);
  double whole = base->timeIntervalSinceReferenceDate();
  int key = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fraction);
    KSDate* date = KSCalendarDate::class_()->dateWithTimeIntervalSinceReferenceDate(whole + c.fraction);
    ODBCColumn* column = this->column(s);
    column->takeInputValue(date);
    SQL_TIMESTAMP_STRUCT stamp;
    std::memcpy(&stamp, column->_value, sizeof stamp);
    EXPECT_EQ(stamp.second, 58 + c.secondStep);
    EXPECT_EQ(stamp.fraction, c.nanoseconds);
    EXPECT_EQ(column->_returnedLength, 16);

    execute("INSERT INTO T VALUES (?, ?)", {k, s}, {KSNumber::class_()->numberWithInt(++key), date});
    std::string select = "SELECT S FROM T WHERE K = " + std::to_string(key);
    for (bool bind : {true, false}) {
      KSCalendarDate* back = ks::as<KSCalendarDate>(firstRow(select, {s}, bind)[0]);
      ASSERT_NE(back, nullptr);
      EXPECT_NEAR(back->timeIntervalSinceReferenceDate(), whole + c.secondStep + c.nanoseconds / 1e9, 1e-6);
    }
  }
}

TEST_P(ODBCColumns, ValueBeyondTheWidthRefusedUnlessLong) {
  struct Case {
    const char* valueClass;
    uint32_t width;
    id value;
    uint32_t measured;  // 0: accepted
  };
  KSString* fourUmlauts = string("\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4");
  KSString* fiveUmlauts = string("\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4");
  const Case cases[] = {
      {"KSData", 4, patternData(4), 0},
      {"KSData", 4, patternData(5), 5},
      {"KSString", 4, fourUmlauts, 0},  // characters count, not their 8 bytes
      {"KSString", 4, fiveUmlauts, 5},
      {"KSData", 0, patternData(5), 0},  // a long column takes any length
      {"KSString", 0, fiveUmlauts, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.valueClass) + " width " + std::to_string(c.width) + " measured " +
                 std::to_string(c.measured));
    ODBCColumn* made = column(attribute("W", c.valueClass, nullptr, c.width));
    made->allocateValue();
    columntest::Raised raised = raisedBy([&] { made->takeInputValue(c.value); });
    if (c.measured == 0) {
      EXPECT_EQ(raised.name, "") << raised.reason;
      EXPECT_GT(made->_returnedLength, 0);
      continue;
    }
    EXPECT_EQ(raised.name, "OVGeneralAdaptorException");
    EXPECT_NE(raised.reason.find("for attribute \"W\" because the length of the value (" +
                                 std::to_string(c.measured) + ") exceeds the externalSize of the attribute (4)"),
              std::string::npos)
        << raised.reason;
  }
}

// Text goes as its bytes in the database encoding and is measured in
// characters against the width, whatever the string's storage: 8-bit, 16-bit
// with characters past the 8-bit set and surrogate pairs, or mutable.
TEST_P(ODBCColumns, TextTakesItsBytesInTheEncodingWhateverItsStorage) {
  auto units = [](std::initializer_list<unichar> list) {
    std::vector<unichar> v(list);
    return KSString::class_()->stringWithCharacters_length(v.data(), uint32_t(v.size()));
  };
  // 8-bit storage whatever the default C string encoding.
  auto narrow = [](const char* bytes) {
    return KSAutorelease(_KSNewInlineCString(bytes, uint32_t(std::strlen(bytes)), nullptr));
  };
  enum Storage { Narrow, Wide, Mutable };
  struct Case {
    const char* what;
    const char* encoding;
    Storage storage;
    KSString* value;
    std::string bytes;  // empty: refused
    uint32_t measured;  // of a refused value
  };
  const Case cases[] = {
      {"ASCII", "UTF-8", Narrow, KSString::class_()->stringWithCString("pen"), "pen", 0},
      {"ASCII at the width", "UTF-8", Narrow, KSString::class_()->stringWithCString("pens"), "pens", 0},
      {"ASCII past the width", "UTF-8", Narrow, KSString::class_()->stringWithCString("pens!"), "", 5},
      {"ASCII past the buffer", "UTF-8", Narrow, KSString::class_()->stringWithCString("twenty characters..."), "", 20},
      // 0x8E is an e with an acute accent in the 8-bit set, 0xA0 a dagger.
      {"8-bit past ASCII", "UTF-8", Narrow, narrow("caf\x8E"), "caf\xC3\xA9", 0},
      {"8-bit past ASCII and the width", "UTF-8", Narrow, narrow("\xA0" "caf\x8E"), "",
       5},
      {"16-bit", "UTF-8", Wide, units({'G', 0x4E2D, 0xFC}), "G\xE4\xB8\xAD\xC3\xBC", 0},
      {"a surrogate pair is one character", "UTF-8", Wide, units({0xD83D, 0xDE00, 'a', 'b', 'c'}),
       "\xF0\x9F\x98\x80" "abc", 0},
      {"a pair past the width", "UTF-8", Wide, units({0xD83D, 0xDE00, 'a', 'b', 'c', 'd'}), "", 5},
      {"a lone surrogate", "UTF-8", Wide, units({'a', 0xD800}), "a\xEF\xBF\xBD", 0},
      {"mutable", "UTF-8", Mutable, KSMutableString::class_()->stringWithString(ks::str<"ink ">()), "ink ", 0},
      {"mutable past the width", "UTF-8", Mutable, KSMutableString::class_()->stringWithString(ks::str<"inks!">()),
       "", 5},
      {"ASCII", "ASCII", Narrow, KSString::class_()->stringWithCString("pen"), "pen", 0},
      {"past ASCII", "ASCII", Narrow, narrow("caf\x8E"), "cafe", 0},
      {"16-bit past ASCII", "ASCII", Wide, units({'G', 0x4E2D}), "G_", 0},
      {"ASCII past the width", "ASCII", Narrow, KSString::class_()->stringWithCString("pens!"), "", 5},
  };
  std::string connected;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.encoding) + ": " + c.what);
    if (connected != c.encoding) {
      KSMutableDictionary* dictionary = odbctest::connectionDictionary(source())->mutableCopy()->autorelease();
      dictionary->setObject_forKey(string(c.encoding), ks::str<"databaseEncoding">());
      useConnectionDictionary(dictionary);
      connected = c.encoding;
    }
    // The storage each case stands for.
    if (c.storage != Mutable) {
      ASSERT_EQ(c.value->_fastCStringContents() != nullptr, c.storage == Narrow);
    }
    ASSERT_EQ(ks::rootFace(c.value)->isKindOfClass(KSMutableString::class_()), c.storage == Mutable);
    ODBCColumn* made = column(attribute("W", "KSString", nullptr, 4));
    made->allocateValue();
    // The reason quotes the value, which may lie past Latin-1: read as UTF-8.
    std::string name, reason;
    KS_DURING
      made->takeInputValue(c.value);
    KS_HANDLER
      name = utf8Of(localException->name());
      reason = utf8Of(localException->reason());
    KS_ENDHANDLER
    if (!c.bytes.empty()) {
      EXPECT_EQ(name, "") << reason;
      ASSERT_GE(made->_returnedLength, 0);
      EXPECT_EQ(std::string(static_cast<const char*>(made->_value), size_t(made->_returnedLength)), c.bytes);
      continue;
    }
    EXPECT_EQ(name, "OVGeneralAdaptorException");
    EXPECT_NE(reason.find("because the length of the value (" + std::to_string(c.measured) +
                          ") exceeds the externalSize of the attribute (4)"),
              std::string::npos)
        << reason;
  }
}

// 8-bit text is copied as it stands only while every byte is ASCII: one
// byte past ASCII, wherever it lies in text of any length, has the text
// encoded.
TEST_P(ODBCColumns, OneBytePastASCIIAnywhereHasTheTextEncoded) {
  KSMutableDictionary* dictionary = odbctest::connectionDictionary(source())->mutableCopy()->autorelease();
  dictionary->setObject_forKey(string("UTF-8"), ks::str<"databaseEncoding">());
  useConnectionDictionary(dictionary);
  ODBCColumn* made = column(attribute("W", "KSString", nullptr, 20));
  made->allocateValue();
  for (uint32_t length = 1; length <= 19; length++) {
    for (int at = -1; at < int(length); at++) {  // -1: none past ASCII
      SCOPED_TRACE(std::to_string(length) + " bytes, past ASCII at " + std::to_string(at));
      std::string bytes(length, 'a');
      std::string expected = bytes;
      if (at >= 0) {
        bytes[size_t(at)] = '\x8E';  // an e with an acute accent in the 8-bit set
        expected = bytes.substr(0, size_t(at)) + "\xC3\xA9" + bytes.substr(size_t(at) + 1);
      }
      made->takeInputValue(KSAutorelease(_KSNewInlineCString(bytes.data(), length, nullptr)));
      ASSERT_GE(made->_returnedLength, 0);
      EXPECT_EQ(std::string(static_cast<const char*>(made->_value), size_t(made->_returnedLength)), expected);
    }
  }
}

// Threads taking text into columns of their own at once: the look at the
// 8-bit string class's bytes method is shared, each column still holds its
// own value's bytes, and 8-bit text past ASCII is still encoded.
TEST_P(ODBCColumns, ThreadsTakingTextEachHoldTheirOwnBytes) {
  constexpr int kThreads = 4, kRounds = 200;
  KSMutableDictionary* dictionary = odbctest::connectionDictionary(source())->mutableCopy()->autorelease();
  dictionary->setObject_forKey(string("UTF-8"), ks::str<"databaseEncoding">());
  useConnectionDictionary(dictionary);
  std::vector<ODBCColumn*> columns;
  for (int t = 0; t < kThreads; t++) {
    columns.push_back(column(attribute("W", "KSString", nullptr, 8)));
    columns.back()->allocateValue();
  }
  std::vector<int> wrong(kThreads, 0);
  runOnThreads(kThreads, [&](int t) {
    for (int round = 0; round < kRounds; round++) {
      ks::AutoreleasePool roundPool;
      std::string ascii = "t" + std::to_string(t) + "r" + std::to_string(round);
      bool accented = round % 3 == 0;
      std::string bytes = accented ? ascii + "\x8E" : ascii;
      std::string expected = accented ? ascii + "\xC3\xA9" : ascii;
      ODBCColumn* made = columns[size_t(t)];
      made->takeInputValue(KSAutorelease(_KSNewInlineCString(bytes.data(), uint32_t(bytes.size()), nullptr)));
      if (made->_returnedLength < 0 ||
          std::string(static_cast<const char*>(made->_value), size_t(made->_returnedLength)) != expected)
        wrong[size_t(t)]++;
    }
  });
  EXPECT_EQ(wrong, std::vector<int>(kThreads, 0));
}

TEST_P(ODBCColumns, ValueLongerThanABoundBufferRaises) {
  run("CREATE TABLE T (V VARCHAR(20))");
  run("INSERT INTO T VALUES ('abcdefghijkl')");
  // Width 2: 8 bytes of UTF-8 and a terminator; the value has 12 bytes.
  OVAttribute* v = attribute("V", "KSString", nullptr, 2);
  columntest::Raised raised = raisedBy([&] { firstRow("SELECT V FROM T", {v}, true); });
  EXPECT_EQ(raised.name, "OVGeneralAdaptorException");
  EXPECT_NE(raised.reason.find("attribute \"V\" is 12 bytes long, more than its bound buffer of 8 bytes"),
            std::string::npos)
      << raised.reason;
  SQLFreeStmt(statement_, SQL_UNBIND);
  SQLFreeStmt(statement_, SQL_CLOSE);

  // Read with SQLGetData the same value comes whole.
  EXPECT_EQ(utf8Of(ks::as<KSString>(firstRow("SELECT V FROM T", {v}, false)[0])), "abcdefghijkl");

  // A driver that gives no total for a bound value.
  ODBCColumn* bound = column(v);
  bound->allocateValue();
  bound->_returnedLength = SQL_NO_TOTAL;
  raised = raisedBy([&] { bound->fetchWithZone(nullptr); });
  EXPECT_EQ(raised.name, "OVGeneralAdaptorException");
  EXPECT_NE(raised.reason.find("attribute \"V\" is unknown (SQL_NO_TOTAL) long, more than its bound buffer of 8"),
            std::string::npos)
      << raised.reason;
}

TEST_P(ODBCColumns, BufferMisuseRaises) {
  ODBCColumn* c = column(attribute("V", "KSString", nullptr, 4));
  struct Case {
    std::function<void()> step;
    const char* reason;  // nullptr: no raise
  };
  const Case cases[] = {
      {[&] { c->freeValue(); }, "-[ODBCByteColumn freeValue]: Nothing to free!"},
      {[&] { c->allocateValue(); }, nullptr},
      {[&] { c->allocateValue(); }, "-[ODBCByteColumn allocateValue]: memory already allocated"},
      {[&] { c->freeValue(); }, nullptr},
      // What only the subclasses can do raises on ODBCColumn itself.
      {[&] { ODBCColumn::class_()->alloc()->takeInputValue(nil); },
       "takeInputValue: should be implemented by the subclass"},
      {[&] { ODBCColumn::class_()->alloc()->buildValueFromSQLValue_length_zone("x", 1, nullptr); },
       "-[ODBCColumn buildValueFromSQLValue:length:zone:] should be implemented by the subclass"},
  };
  for (const Case& step : cases) {
    columntest::Raised raised = raisedBy(step.step);
    if (!step.reason) {
      EXPECT_EQ(raised.name, "") << raised.reason;
      continue;
    }
    EXPECT_EQ(raised.name, "OVGeneralAdaptorException");
    EXPECT_EQ(raised.reason, step.reason);
  }
  EXPECT_EQ(c->_value, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Sources, ODBCColumns, testing::Values(Source::SQLite, Source::PostgreSQL),
                         odbctest::sourceName);

}  // namespace

}  // namespace odbc_column_test
