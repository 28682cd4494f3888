// The column cluster: the class and client type an attribute gets, values
// in the server's number and date forms, attributes from descriptions,
// and defines, binds, fetches and input values against the stand-in,
// including the values a slot cannot hold.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "adaptors/oracle/OracleColumn.h"
#include "adaptors/oracle/tests/oracle_test_fixtures.h"
#include "keelson/collections/KSCalendarDate.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/collections/KSTimeZone.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSMemoryPages.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovcontrol/OVNull.h"
#include "runtime/ks_cast.h"

using namespace oratest;

namespace {

class OracleColumnTest : public OracleTest {
 protected:
  static OracleColumn* columnFor(OVAttribute* attribute) {
    return OracleColumn::class_()->alloc()->initWithAttribute_channel(attribute, nil)->autorelease();
  }
  static OracleConcreteColumn* concrete(OracleColumn* column) { return ks::as<OracleConcreteColumn>(column); }
  // The fetched value of a row, autoreleased.
  static id fetched(OracleColumn* column, int32_t row) { return KSAutorelease(column->fetchFromIndex_zone(row, nullptr)); }
  static uint64_t calls(const char* entry) { return sqlstandin::Control::instance().calls(entry); }
  static id decimal(const char* text) {
    return ks::toId(KSDecimalNumber::class_()->decimalNumberWithString(S(text)));
  }
  static int32_t longSlot() { return int32_t(65535 / KSPageSize() * KSPageSize()); }
};

}  // namespace

TEST_F(OracleColumnTest, ClassAndClientTypeByAttribute) {
  struct Case {
    AttributeSpec spec;
    const char* className;
    int32_t clientType;
    int32_t slot;  // -2: the long slot
    bool arrays;
  };
  const Case cases[] = {
      {{"OracleChannel", nullptr, "REFCURSOR"}, "OracleRefCursorColumn", 102, 64, false},
      {{"KSDecimalNumber", nullptr, "NUMBER"}, "OracleNumberColumn", 6, 22, true},
      {{"KSNumber", "c", "NUMBER"}, "OracleNumberColumn", 3, 4, true},
      {{"KSNumber", "i", "NUMBER"}, "OracleNumberColumn", 3, 4, true},
      {{"KSNumber", "l", "NUMBER"}, "OracleNumberColumn", 3, 4, true},
      {{"KSNumber", "S", "NUMBER"}, "OracleNumberColumn", 68, 4, true},
      {{"KSNumber", "L", "NUMBER"}, "OracleNumberColumn", 68, 4, true},
      {{"KSNumber", "f", "NUMBER"}, "OracleNumberColumn", 4, 8, true},
      {{"KSNumber", "d", "NUMBER"}, "OracleNumberColumn", 4, 8, true},
      {{"KSString", nullptr, "LONG"}, "OracleLongColumn", 8, -2, false},
      {{"KSData", nullptr, "LONG RAW"}, "OracleLongColumn", 24, -2, false},
      {{"KSCalendarDate", nullptr, "DATE"}, "OracleDateColumn", 12, 7, true},
      {{"KSData", nullptr, "RAW", 16}, "OracleByteColumn", 24, 16, true},
      {{"KSString", nullptr, "CHAR", 5}, "OracleByteColumn", 96, 5, true},
      {{"KSString", nullptr, "VARCHAR2", 30}, "OracleByteColumn", 8, 30, true},
      {{"KSString", nullptr, "ROWID", 18}, "OracleByteColumn", 8, 18, true},
  };
  for (const Case& c : cases) {
    OracleColumn* column = columnFor(attribute(c.spec));
    std::string what = std::string(c.spec.valueClassName) + " " + c.spec.externalType;
    EXPECT_EQ(::text(KSStringFromClass(column->isa)), c.className) << what;
    EXPECT_EQ(concrete(column)->_clientType, c.clientType) << what;
    EXPECT_EQ(column->columnLength(), c.slot == -2 ? longSlot() : c.slot) << what;
    EXPECT_EQ(bool(column->canUseArrayFetching()), c.arrays) << what;
  }
}

TEST_F(OracleColumnTest, AbstractAndRefusedColumns) {
  OracleColumn* placeholder = OracleColumn::class_()->alloc();
  Raised abstract = raisedBy([&] { placeholder->columnLength(); });
  EXPECT_EQ(abstract.name, "KSInvalidArgumentException");
  EXPECT_EQ(abstract.reason,
            "*** -columnLength cannot be sent to an abstract object of class OracleColumn: Create an concrete instance!");

  OracleColumn* bare = ks::as<OracleColumn>(OracleConcreteColumn::class_()->alloc()->init()->autorelease());
  Raised missing = raisedBy([&] { bare->fetchFromIndex_zone(0, nullptr); });
  EXPECT_EQ(missing.name, "KSInvalidArgumentException");
  EXPECT_EQ(missing.reason,
            "*** -fetchFromIndex:zone: only defined for abstract class.  Define -[OracleConcreteColumn fetchFromIndex:zone:]!");

  struct Case {
    const char* valueType;
    const char* reasonPart;
  };
  const Case refused[] = {
      {"q", "*** -[OracleNumberColumn setColumnLengthAndClientTypeForAttribute:] long long is not supported by OCI."},
      {"Q", "*** -[OracleNumberColumn setColumnLengthAndClientTypeForAttribute:] long long is not supported by OCI."},
      {"x", "Unable to create an OracleNumberColumn corresponding to attribute \"value\" in entity"},
  };
  for (const Case& c : refused) {
    Raised raised = raisedBy([&] { columnFor(attribute({"KSNumber", c.valueType, "NUMBER"})); });
    EXPECT_EQ(raised.name, "KSInternalInconsistencyException") << c.valueType;
    EXPECT_EQ(raised.reason.find(c.reasonPart), 0u) << raised.reason;
  }
  Raised invalid = raisedBy([&] { columnFor(attribute({"KSNumber", "x", "NUMBER"})); });
  EXPECT_NE(invalid.reason.find("invalid valueType of x (it should be one of c, s, i, l, f, d, C, S, I, or L)."),
            std::string::npos)
      << invalid.reason;
  EXPECT_EQ(calls("odefin") + calls("obndra"), 0u);
}

TEST_F(OracleColumnTest, ServerTypeNames) {
  const std::pair<int32_t, const char*> names[] = {{1, "VARCHAR2"}, {2, "NUMBER"},    {8, "LONG"},
                                                   {11, "ROWID"},   {12, "DATE"},     {23, "RAW"},
                                                   {24, "LONG RAW"}, {96, "CHAR"},    {102, "REFCURSOR"},
                                                   {106, "MLSLABEL"}};
  for (auto& [code, name] : names) EXPECT_EQ(::text(OracleColumn::class_()->nameForOracleServerType(code)), name);
  Raised unknown = raisedBy([] { OracleColumn::class_()->nameForOracleServerType(3); });
  EXPECT_EQ(unknown.name, "KSInvalidArgumentException");
  EXPECT_EQ(unknown.reason, "*** Unknown Oracle server type: 3.");
}

TEST_F(OracleColumnTest, VariableNumbers) {
  struct Case {
    std::vector<unsigned char> bytes;
    const char* expected;  // nullptr: refused
  };
  std::vector<unsigned char> longest(22, 1);
  longest[0] = 21;
  longest[1] = 193;
  longest[2] = 2;
  std::vector<unsigned char> claimsTooMuch(22, 1);
  claimsTooMuch[0] = 22;
  claimsTooMuch[1] = 193;
  std::vector<unsigned char> claimsThirty(22, 1);
  claimsThirty[0] = 30;
  claimsThirty[1] = 193;
  const Case cases[] = {
      {{1, 128}, "0"},
      {{2, 193, 2}, "1"},
      {{3, 62, 100, 102}, "-1"},
      {{3, 194, 2, 24}, "123"},
      {{3, 193, 2, 51}, "1.5"},
      {{3, 62, 100, 51, 102}, "-1.5"},
      {{2, 192, 51}, "0.5"},
      {longest, "1"},
      {claimsTooMuch, nullptr},
      {claimsThirty, nullptr},
  };
  OracleColumn* column = columnFor(attribute({"KSDecimalNumber", nullptr, "NUMBER"}));
  OracleConcreteColumn* slots = concrete(column);
  for (const Case& c : cases) {
    slots->_allocateRows(1);
    std::memcpy(slots->_columnBuffer, c.bytes.data(), c.bytes.size());
    slots->_indicator[0] = 0;
    std::string what = std::to_string(c.bytes[0]) + " bytes";
    if (!c.expected) {
      Raised raised = raisedBy([&] { fetched(column, 0); });
      EXPECT_EQ(raised.name, "OVGeneralAdaptorException") << what;
      EXPECT_NE(raised.reason.find("\"value\""), std::string::npos) << raised.reason;
      continue;
    }
    id value = fetched(column, 0);
    EXPECT_TRUE(ks::rootFace(value)->isKindOfClass(KSDecimalNumber::class_())) << what;
    EXPECT_EQ(describe(value), c.expected) << what;
  }
  slots->_indicator[0] = -1;
  EXPECT_EQ(fetched(column, 0), ks::toId(OVNull::class_()->null()));
}

TEST_F(OracleColumnTest, NumbersFetchedFromTheServer) {
  auto logon = connect();
  run(*logon, "create table n (d number(10,2), i number(8), u number(10), f number)");
  run(*logon, "insert into n values (123.45, -42, 4000000000, 0.25)");
  run(*logon, "insert into n values (-0.5, 7, 0, null)");
  OracleColumn* columns[] = {
      columnFor(attribute({"KSDecimalNumber", nullptr, "NUMBER"})),
      columnFor(attribute({"KSNumber", "i", "NUMBER"})),
      columnFor(attribute({"KSNumber", "I", "NUMBER"})),
      columnFor(attribute({"KSNumber", "d", "NUMBER"})),
  };
  auto cursor = open(*logon);
  ASSERT_EQ(parse(*cursor, "select d, i, u, f from n order by i"), 0);
  for (int32_t position = 0; position < 4; position++)
    columns[position]->defineWithCursor_selectPosition_rowCapacity(&cursor->cda, position, 2);
  ASSERT_EQ(oexfet(&cursor->cda, 2, 0, 0), 0);
  const char* expected[2][4] = {{"123.45", "-42", "4000000000", "0.25"}, {"-0.5", "7", "0", "<null>"}};
  for (int32_t row = 0; row < 2; row++) {
    for (int32_t position = 0; position < 4; position++) {
      id value = fetched(columns[position], row);
      std::string shown = value == ks::toId(OVNull::class_()->null()) ? "<null>" : describe(value);
      EXPECT_EQ(shown, expected[row][position]) << "row " << row << " item " << position;
    }
  }
}

TEST_F(OracleColumnTest, AttributesFromDescriptions) {
  struct Case {
    const char* type;
    int32_t length, precision, scale;
    const char* valueClass;
    const char* valueType;  // "" for none
    uint32_t width;
  };
  const Case cases[] = {
      {"NUMBER", 22, 8, 0, "KSNumber", "i", 0},          {"NUMBER", 22, 9, 0, "KSDecimalNumber", "", 0},
      {"NUMBER", 22, 0, 0, "KSDecimalNumber", "", 0},    {"NUMBER", 22, 8, 2, "KSDecimalNumber", "", 0},
      {"FLOAT", 22, 126, 0, "KSDecimalNumber", "", 0},   {"RAW", 16, 0, 0, "KSData", "", 16},
      {"LONG RAW", 0, 0, 0, "KSData", "", 0},            {"DATE", 7, 0, 0, "KSCalendarDate", "", 0},
      {"VARCHAR2", 30, 0, 0, "KSString", "", 30},        {"CHAR", 3, 0, 0, "KSString", "", 3},
      {"REFCURSOR", 0, 0, 0, "OracleChannel", "", 0},
  };
  for (const Case& c : cases) {
    OVAttribute* made =
        OracleColumn::class_()->attributeWithName_columnName_externalType_externalLength_precision_scale_nullable(
            S("a"), S("A"), S(c.type), c.length, c.precision, c.scale, YES);
    std::string what = std::string(c.type) + "(" + std::to_string(c.precision) + "," + std::to_string(c.scale) + ")";
    EXPECT_EQ(::text(made->valueClassName()), c.valueClass) << what;
    EXPECT_EQ(::text(made->valueType()), c.valueType) << what;
    EXPECT_EQ(made->width(), c.width) << what;
    EXPECT_TRUE(made->allowsNull()) << what;
    if (std::string(c.type) == "NUMBER") {
      EXPECT_EQ(made->precision(), uint32_t(c.precision)) << what;
      EXPECT_EQ(made->scale(), c.scale) << what;
    }
  }

  auto logon = connect();
  run(*logon, "create table d (id number(8) not null, name varchar2(20), price number(8,2), born date)");
  auto cursor = open(*logon);
  ASSERT_EQ(parse(*cursor, "select id, name, price, born from d"), 0);
  ASSERT_EQ(oexec(&cursor->cda), 0);
  struct Item {
    const char* column;
    const char* type;
    const char* valueClass;
    bool nullable;
  };
  const Item items[] = {{"id", "NUMBER", "KSNumber", false},
                        {"name", "VARCHAR2", "KSString", true},
                        {"price", "NUMBER", "KSDecimalNumber", true},
                        {"born", "DATE", "KSCalendarDate", true}};
  for (int32_t position = 0; position < 4; position++) {
    OVAttribute* described = OracleColumn::class_()->attributeAtPosition_cursor(position, &cursor->cda);
    ASSERT_NE(described, nullptr) << position;
    EXPECT_EQ(::text(described->name()), "Attribute" + std::to_string(position));
    EXPECT_EQ(::text(described->columnName()), items[position].column);
    EXPECT_EQ(::text(described->externalType()), items[position].type);
    EXPECT_EQ(::text(described->valueClassName()), items[position].valueClass);
    EXPECT_EQ(bool(described->allowsNull()), items[position].nullable) << items[position].column;
  }
  EXPECT_EQ(OracleColumn::class_()->attributeAtPosition_cursor(4, &cursor->cda), nullptr);
}

TEST_F(OracleColumnTest, DatesInTheServerTimeZone) {
  OVAttribute* when = attribute({"KSCalendarDate", nullptr, "DATE"});
  KSTimeZone* berlin = KSTimeZone::class_()->timeZoneWithName(S("Europe/Berlin"));
  ASSERT_NE(berlin, nullptr);
  when->setServerTimeZone(berlin);
  // 22:59:59 in UTC is 23:59:59 in Berlin in winter.
  KSCalendarDate* date = KSCalendarDate::class_()->dateWithYear_month_day_hour_minute_second_timeZone(
      1999, 12, 31, 22, 59, 59, KSTimeZone::class_()->timeZoneWithName(S("UTC")));
  auto logon = connect();
  run(*logon, "create table d (born date)");
  auto insert = open(*logon);
  ASSERT_EQ(parse(*insert, "insert into d values (:BORN)"), 0);
  OracleColumn* input = columnFor(when);
  input->bindToVariableNamed_withCda(S(":BORN"), &insert->cda);
  input->takeInputValue(ks::toId(date));
  const unsigned char expected[7] = {119, 199, 12, 31, 24, 60, 60};
  EXPECT_EQ(std::memcmp(concrete(input)->_columnBuffer, expected, 7), 0);
  ASSERT_EQ(oexec(&insert->cda), 0);
  input->takeInputValue(ks::toId(OVNull::class_()->null()));
  ASSERT_EQ(oexec(&insert->cda), 0);

  auto select = open(*logon);
  ASSERT_EQ(parse(*select, "select born from d"), 0);
  OracleColumn* output = columnFor(when);
  output->defineWithCursor_selectPosition_rowCapacity(&select->cda, 0, 2);
  ASSERT_EQ(oexfet(&select->cda, 2, 0, 0), 0);
  id back = fetched(output, 0);
  EXPECT_EQ(ks::as<KSDate>(back)->timeIntervalSinceReferenceDate(), date->timeIntervalSinceReferenceDate());
  EXPECT_EQ(ks::as<KSCalendarDate>(back)->hourOfDay(), 23);
  EXPECT_EQ(fetched(output, 1), ks::toId(OVNull::class_()->null()));
}

TEST_F(OracleColumnTest, BytesAndFixedText) {
  auto logon = connect();
  run(*logon, "create table c (v char(3), b raw(4))");
  run(*logon, "insert into c values ('ab', null)");
  run(*logon, "insert into c values ('   ', null)");
  auto select = open(*logon);
  ASSERT_EQ(parse(*select, "select v from c order by v desc"), 0);
  OracleColumn* fixed = columnFor(attribute({"KSString", nullptr, "CHAR", 3}));
  fixed->defineWithCursor_selectPosition_rowCapacity(&select->cda, 0, 2);
  ASSERT_EQ(oexfet(&select->cda, 2, 0, 0), 0);
  EXPECT_EQ(describe(fetched(fixed, 0)), "ab");
  EXPECT_EQ(describe(fetched(fixed, 1)), " ");

  // A value one byte over the width is refused before it reaches the slot:
  // the statement then binds what was there (NULL), not a cut value.
  run(*logon, "delete from c");
  auto insert = open(*logon);
  ASSERT_EQ(parse(*insert, "insert into c (b) values (:B)"), 0);
  OracleColumn* raw = columnFor(attribute({"KSData", nullptr, "RAW", 4}));
  raw->bindToVariableNamed_withCda(S(":B"), &insert->cda);
  id tooLong = ks::toId(KSData::class_()->dataWithBytes_length("abcde", 5));
  Raised raised = raisedBy([&] { raw->takeInputValue(tooLong); });
  EXPECT_EQ(raised.name, "OVGeneralAdaptorException");
  EXPECT_EQ(raised.reason, "unable to take the input value: " + describe(tooLong) +
                               " for attribute \"value\" because the length of the value (5) exceeds the externalSize "
                               "of the attribute (4)");
  ASSERT_EQ(oexec(&insert->cda), 0);
  raw->takeInputValue(ks::toId(KSData::class_()->dataWithBytes_length("abcd", 4)));
  ASSERT_EQ(oexec(&insert->cda), 0);
  EXPECT_EQ(column(*logon, "select count(*) from c where b is null"), std::vector<std::string>{"1"});
  EXPECT_EQ(column(*logon, "select length(b) from c where b is not null"), std::vector<std::string>{"4"});
  Raised notBytes = raisedBy([&] { raw->takeInputValue(ks::toId(KSNumber::class_()->numberWithInt(3))); });
  EXPECT_EQ(notBytes.name, "KSInvalidArgumentException");
}

TEST_F(OracleColumnTest, LongValuesInPieces) {
  auto logon = connect();
  run(*logon, "create table l (v long raw)");
  const int32_t slot = longSlot();
  struct Case {
    const char* what;
    int32_t length;
    uint64_t pieces;  // oflng calls
  };
  const Case cases[] = {{"short", 10, 0}, {"exactly two slots", 2 * slot, 2}, {"two and a bit", 2 * slot + 3, 2}};
  OVAttribute* bytes = attribute({"KSData", nullptr, "LONG RAW"});
  for (const Case& c : cases) {
    run(*logon, "delete from l");
    std::vector<unsigned char> value(size_t(c.length));
    for (size_t i = 0; i < value.size(); i++) value[i] = static_cast<unsigned char>(i * 7 + i / 251);
    auto insert = open(*logon);
    ASSERT_EQ(parse(*insert, "insert into l values (:V)"), 0);
    OracleColumn* input = columnFor(bytes);
    input->bindToVariableNamed_withCda(S(":V"), &insert->cda);
    input->takeInputValue(ks::toId(KSData::class_()->dataWithBytes_length(value.data(), uint32_t(value.size()))));
    ASSERT_EQ(oexec(&insert->cda), 0) << c.what;

    uint64_t before = calls("oflng");
    auto select = open(*logon);
    ASSERT_EQ(parse(*select, "select v from l"), 0);
    OracleColumn* output = columnFor(bytes);
    output->defineWithCursor_selectPosition_rowCapacity(&select->cda, 0, 1);
    ASSERT_EQ(oexfet(&select->cda, 1, 0, 0), 0);
    KSData* back = ks::as<KSData>(fetched(output, 0));
    ASSERT_EQ(back->length(), uint32_t(c.length)) << c.what;
    EXPECT_EQ(std::memcmp(back->bytes(), value.data(), value.size()), 0) << c.what;
    EXPECT_EQ(calls("oflng") - before, c.pieces) << c.what;
  }
  // A null long value.
  run(*logon, "delete from l");
  auto insert = open(*logon);
  ASSERT_EQ(parse(*insert, "insert into l values (:V)"), 0);
  OracleColumn* input = columnFor(bytes);
  input->bindToVariableNamed_withCda(S(":V"), &insert->cda);
  input->takeInputValue(ks::toId(OVNull::class_()->null()));
  ASSERT_EQ(oexec(&insert->cda), 0);
  EXPECT_EQ(column(*logon, "select count(*) from l where v is null"), std::vector<std::string>{"1"});
}

namespace {

// Puts the class's decimal separator back whatever the test does.
struct SeparatorGuard {
  ~SeparatorGuard() { OracleColumn::class_()->setDecimalSeparator(nil); }
};

}  // namespace

TEST_F(OracleColumnTest, NumberInputValues) {
  auto logon = connect();
  run(*logon, "create table n (v number)");
  struct Case {
    AttributeSpec spec;
    id value;
    const char* stored;  // nullptr: refused
  };
  auto number = [](double value) { return ks::toId(KSNumber::class_()->numberWithDouble(value)); };
  auto integer = [](long long value) { return ks::toId(KSNumber::class_()->numberWithLongLong(value)); };
  const AttributeSpec signedInt{"KSNumber", "i", "NUMBER"};
  const AttributeSpec unsignedInt{"KSNumber", "I", "NUMBER"};
  const AttributeSpec signedChar{"KSNumber", "c", "NUMBER"};
  const AttributeSpec real{"KSNumber", "d", "NUMBER"};
  const AttributeSpec exact{"KSDecimalNumber", nullptr, "NUMBER"};
  const Case cases[] = {
      {signedInt, integer(2147483647LL), "2147483647"},
      {signedInt, integer(-2147483648LL), "-2147483648"},
      {signedInt, integer(2147483648LL), nullptr},
      {signedInt, integer(-2147483649LL), nullptr},
      {signedInt, integer(1LL << 40), nullptr},
      {signedChar, integer(1LL << 40), nullptr},
      {unsignedInt, integer(4294967295LL), "4294967295"},
      {unsignedInt, integer(4294967296LL), nullptr},
      {unsignedInt, integer(-1), nullptr},
      {real, number(0.25), "0.25"},
      {exact, decimal("-12.5"), "-12.5"},
      {exact, decimal("100000000000000000000000000000000000000"), "1e+38"},
      {exact, decimal("1000000000000000000000000000000000000000"), nullptr},
      {exact, decimal("123456789012345678901234567890123456789012345"), nullptr},
  };
  for (const Case& c : cases) {
    run(*logon, "delete from n");
    auto insert = open(*logon);
    ASSERT_EQ(parse(*insert, "insert into n values (:V)"), 0);
    OracleColumn* input = columnFor(attribute(c.spec));
    input->bindToVariableNamed_withCda(S(":V"), &insert->cda);
    std::string what = std::string(c.spec.valueType ? c.spec.valueType : "decimal") + " " + describe(c.value);
    Raised raised = raisedBy([&] { input->takeInputValue(c.value); });
    if (c.stored) {
      EXPECT_EQ(raised.name, "") << what << ": " << raised.reason;
    } else {
      EXPECT_EQ(raised.name, "OVGeneralAdaptorException") << what;
      EXPECT_NE(raised.reason.find("\"value\""), std::string::npos) << raised.reason;
      EXPECT_NE(raised.reason.find(describe(c.value)), std::string::npos) << raised.reason;
    }
    ASSERT_EQ(oexec(&insert->cda), 0) << what;
    EXPECT_EQ(column(*logon, "select v from n"), std::vector<std::string>{c.stored ? c.stored : "NULL"}) << what;
  }

  // The separator of decimals bound as text.
  SeparatorGuard guard;
  EXPECT_EQ(::text(OracleColumn::class_()->decimalSeparator()), ".");
  OracleColumn::class_()->setDecimalSeparator(S(","));
  EXPECT_EQ(::text(OracleColumn::class_()->decimalSeparator()), ",");
  OracleColumn* comma = columnFor(attribute(exact));
  auto insert = open(*logon);
  ASSERT_EQ(parse(*insert, "insert into n values (:V)"), 0);
  comma->bindToVariableNamed_withCda(S(":V"), &insert->cda);
  EXPECT_EQ(concrete(comma)->_clientType, 5);
  EXPECT_EQ(comma->columnLength(), 40);
  comma->takeInputValue(decimal("1.5"));
  EXPECT_STREQ(reinterpret_cast<const char*>(concrete(comma)->_columnBuffer), "1,5");
}
