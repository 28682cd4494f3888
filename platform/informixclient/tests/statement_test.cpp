// Statements and cursors through the library's calls: describe's types and
// lengths, statement types, fetch conversions into each client type,
// execute with input descriptors, errors in the communication area, and
// names kept per connection.
#include <ctime>
#include <functional>

#include "platform/informixclient/DecimalRecord.h"
#include "platform/informixclient/ErrorCodes.h"
#include "platform/informixclient/tests/ClientTestFixture.h"
#include "platform/sqlstandin/Procedures.h"

using namespace informixclient;

namespace {

class Statements : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    makeServer("srv", {{"engine", "online"}});
    makeDatabase("srv", "db", "with log");
  }

  // Prepares and describes `sql` under "s"; the caller frees the descriptor.
  static sqlda* describe(const std::string& sql, int* type) {
    sqlda* described = nullptr;
    EXPECT_EQ(_iqnprep(_iqlocate_cursor("s"), sql.c_str()), 0) << sql << " -> " << message();
    *type = _iqdescribe(_iqlocate_cursor("s"), &described);
    EXPECT_EQ(*type, sqlca().sqlcode);
    return described;
  }
};

}  // namespace

TEST_F(Statements, DescribeEncodesTypesAsTheServerDoes) {
  exec(
      "create table kinds (a decimal(8,2), b decimal(8), c varchar(255,10), d datetime year to second,"
      " e datetime day to second, f interval hour to minute, g integer not null, h char(20), i smallint, j float,"
      " k smallfloat, l serial, m date, n money(10,2), o text, p byte, q nchar(5), r nvarchar(40))");
  struct Case {
    const char* name;
    int type;
    int length;
  };
  const Case cases[] = {
      {"a", IFX_DECIMAL, 0x0802},  {"b", IFX_DECIMAL, 0x0800},  {"c", IFX_VARCHAR, 0x0AFF},
      {"d", IFX_DATETIME, 0x0E0A}, {"e", IFX_DATETIME, 0x084A}, {"f", IFX_INTERVAL, 0x0468},
      {"g", IFX_INTEGER + 256, 4}, {"h", IFX_CHAR, 20},         {"i", IFX_SMALLINT, 2},
      {"j", IFX_FLOAT, 8},         {"k", IFX_SMALLFLOAT, 4},    {"l", IFX_SERIAL, 4},
      {"m", IFX_DATE, 4},          {"n", IFX_MONEY, 0x0A02},    {"o", IFX_TEXT, 64},
      {"p", IFX_BYTE, 64},         {"q", IFX_NCHAR, 5},         {"r", IFX_NVARCHAR, 40},
  };
  int type = -1;
  sqlda* described = describe("select * from kinds", &type);
  ASSERT_NE(described, nullptr);
  EXPECT_EQ(type, 0);
  ASSERT_EQ(described->sqld, static_cast<int16_t>(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const ifx_sqlvar& entry = described->sqlvar[i];
    EXPECT_STREQ(entry.sqlname, cases[i].name);
    EXPECT_EQ(entry.sqltype, cases[i].type) << cases[i].name;
    EXPECT_EQ(static_cast<uint16_t>(entry.sqllen), cases[i].length) << cases[i].name;
  }
  std::free(described);

  // Columns without a declared type are typed by their first value.
  exec("insert into kinds (g) values (1)");
  described = describe("select count(*), 'x', 1.5, null from kinds", &type);
  ASSERT_NE(described, nullptr);
  ASSERT_EQ(described->sqld, 4);
  const int expected[][2] = {{IFX_INTEGER, 4}, {IFX_VARCHAR, 255}, {IFX_FLOAT, 8}, {IFX_VARCHAR, 255}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(described->sqlvar[i].sqltype, expected[i][0]) << i;
    EXPECT_EQ(described->sqlvar[i].sqllen, expected[i][1]) << i;
  }
  std::free(described);
}

TEST_F(Statements, DescribeAnswersTheStatementType) {
  int calls = 0;
  sqlstandin::registerNativeProcedure(
      {"next_key",
       "create procedure next_key (tname varchar(32)) returning int, decimal(8,2); end procedure;",
       {{"tname", "varchar(32)"}},
       {"int", "decimal(8,2)"},
       [&calls](sqlstandin::Session&, std::vector<sqlstandin::Value>&, std::vector<sqlstandin::Value>& results,
                sqlstandin::SqlError*) {
         ++calls;
         results = {int64_t{7}, 1.5};
         return true;
       }});
  exec("create procedure next_key (tname varchar(32)) returning int, decimal(8,2); end procedure;");
  exec("create table t (id integer, name varchar(20))");
  struct Case {
    const char* sql;
    int type;
  };
  const Case cases[] = {
      {"select id from t", 0},
      {"insert into t values (1, 'a')", 4},
      {"update t set name = 'b'", 7},
      {"delete from t", 33},
      {"execute procedure next_key ('t')", 56},
      {"select id from t into temp tt with no log", 21},
      {"create table u (id integer)", 8},
      {"create unique index t_id on t (id)", 10},
      {"alter table t add constraint primary key (id)", 12},
      {"drop table t", 9},
      {"begin work", 15},
      {"set isolation to dirty read", 18},
  };
  for (const Case& c : cases) {
    int type = -1;
    sqlda* described = describe(c.sql, &type);
    EXPECT_EQ(type, c.type) << c.sql;
    std::free(described);
  }
  // A procedure's return values are described without running it.
  int type = -1;
  sqlda* described = describe("execute procedure next_key ('t')", &type);
  ASSERT_NE(described, nullptr);
  ASSERT_EQ(described->sqld, 2);
  EXPECT_EQ(described->sqlvar[0].sqltype, IFX_INTEGER);
  EXPECT_EQ(described->sqlvar[1].sqltype, IFX_DECIMAL);
  EXPECT_EQ(described->sqlvar[1].sqllen, 0x0802);
  std::free(described);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(query("execute procedure next_key ('t')"), std::vector<std::string>{"7|1.5"});
  EXPECT_EQ(calls, 1);
}

TEST_F(Statements, FetchConvertsIntoEachClientType) {
  exec(
      "create table v (d decimal(8,2), day date, ts datetime year to second, hm datetime hour to minute,"
      " s varchar(20), n integer, tx text, b byte)");
  exec(
      "insert into v values (12.34, '01/01/1900', DATETIME(1999-12-31 23:59:59) YEAR TO SECOND, '08:30',"
      " 'abcdefgh', 40000, 'some text', null)");
  exec("insert into v values (-12.34, '12/31/1899', null, null, null, null, null, null)");
  exec("insert into v values (0, null, null, null, null, null, null, null)");
  std::time_t now = std::time(nullptr);
  std::tm today{};
  localtime_r(&now, &today);
  using Check = std::function<void(const std::vector<char>& data, int16_t indicator)>;
  auto decimal = [](int exp, int pos, std::vector<int> digits) -> Check {
    return [=](const std::vector<char>& data, int16_t) {
      ifx_decimal value;
      std::memcpy(&value, data.data(), sizeof value);
      EXPECT_EQ(value.exponent, exp);
      EXPECT_EQ(value.sign, pos);
      ASSERT_EQ(value.count, static_cast<int16_t>(digits.size()));
      for (size_t i = 0; i < digits.size(); ++i) EXPECT_EQ(value.digits[i], digits[i]) << i;
    };
  };
  // The fields dtextend gives for YEAR TO SECOND: year, month, day, hour, minute, second.
  auto extended = [](std::vector<int> fields) -> Check {
    return [=](const std::vector<char>& data, int16_t) {
      ifx_datetime fetched, full{};
      std::memcpy(&fetched, data.data(), sizeof fetched);
      full.qualifier = 0x0E0A;
      ASSERT_EQ(dtextend(&fetched, &full), 0);
      EXPECT_EQ(full.qualifier, 0x0E0A);
      ASSERT_EQ(full.value.count, 7 - std::count(fields.begin() + 1, fields.end(), 0));
      const char* d = full.value.digits;
      std::vector<int> got = {d[0] * 100 + d[1], d[2], d[3], d[4], d[5], d[6]};
      got.resize(static_cast<size_t>(full.value.count) > 2 ? 6 : 1);
      for (size_t i = static_cast<size_t>(full.value.count) - 1; i < 6; ++i) got[i] = 0;  // trailing zero pairs dropped
      EXPECT_EQ(got, fields);
    };
  };
  auto day = [](int32_t expected) -> Check {
    return [=](const std::vector<char>& data, int16_t) {
      int32_t value;
      std::memcpy(&value, data.data(), sizeof value);
      EXPECT_EQ(value, expected);
    };
  };
  auto text = [](const char* expected, int16_t indicator) -> Check {
    return [=](const std::vector<char>& data, int16_t got) {
      EXPECT_STREQ(data.data(), expected);
      EXPECT_EQ(got, indicator);
    };
  };
  auto locator = [](const char* expected, int16_t type) -> Check {
    return [=](const std::vector<char>& data, int16_t) {
      ifx_locator value;
      std::memcpy(&value, data.data(), sizeof value);
      ASSERT_NE(value.buffer, nullptr);
      EXPECT_EQ(std::string(value.buffer, static_cast<size_t>(value.size)), expected);
      EXPECT_EQ(value.type, type);
      std::free(value.buffer);
    };
  };
  auto null = [](const std::vector<char>&, int16_t indicator) { EXPECT_EQ(indicator, -1); };
  auto number = [](auto expected) -> Check {
    return [=](const std::vector<char>& data, int16_t) {
      decltype(expected) value;
      std::memcpy(&value, data.data(), sizeof value);
      EXPECT_EQ(value, expected);
    };
  };
  struct Case {
    const char* sql;
    int16_t type;
    int16_t length;
    Check check;
  };
  const Case cases[] = {
      {"select d from v where d > 0", IFX_C_DECIMAL, 22, decimal(1, 1, {12, 34})},
      {"select d from v where d < 0", IFX_C_DECIMAL, 22, decimal(1, 0, {12, 34})},
      {"select d from v where d = 0", IFX_C_DECIMAL, 22, decimal(0, 1, {})},
      {"select n / 100000.0 from v where d > 0", IFX_C_DECIMAL, 22, decimal(0, 1, {40})},
      {"select day from v where d > 0", IFX_C_DATE, 4, day(1)},
      {"select day from v where d < 0", IFX_C_DATE, 4, day(0)},
      {"select ts from v where d > 0", IFX_C_DATETIME, 0x0E0A, extended({1999, 12, 31, 23, 59, 59})},
      {"select hm from v where d > 0", IFX_C_DATETIME, 0x0468,
       extended({today.tm_year + 1900, today.tm_mon + 1, today.tm_mday, 8, 30, 0})},
      {"select s from v where d > 0", IFX_C_STRING, 21, text("abcdefgh", 0)},
      {"select s from v where d > 0", IFX_C_STRING, 4, text("abc", 8)},
      {"select n from v where d > 0", IFX_C_LONG, 4, number(int32_t{40000})},
      {"select n / 1000 from v where d > 0", IFX_C_SHORT, 2, number(int16_t{40})},
      {"select d from v where d > 0", IFX_C_DOUBLE, 8, number(12.34)},
      {"select d from v where d > 0", IFX_C_FLOAT, 4, number(12.34f)},
      {"select tx from v where d > 0", IFX_C_LOCATOR, 64, locator("some text", IFX_TEXT)},
      {"select s from v where d < 0", IFX_C_STRING, 21, null},
      {"select n from v where d < 0", IFX_C_LONG, 4, null},
      {"select ts from v where d < 0", IFX_C_DATETIME, 0x0E0A, null},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    sqlda* described = openQuery(c.sql);
    std::free(described);
    std::vector<Entry> entries;
    entries.push_back(c.type == IFX_C_LOCATOR ? locatorEntry() : Entry(c.type, c.length, 256));
    Descriptor output(entries);
    ASSERT_EQ(_iqcftch(_iqlocate_cursor("c"), &output.area), 0) << message();
    c.check(entries[0].buffer, entries[0].indicator);
    EXPECT_EQ(_iqcftch(_iqlocate_cursor("c"), &output.area), 100);
    EXPECT_EQ(sqlca().sqlerrd[2], 1);
    closeQuery();
  }
  // A number its client type cannot hold is an error, not a wrapped value.
  std::free(openQuery("select n from v where d > 0"));
  std::vector<Entry> entries;
  entries.emplace_back(IFX_C_SHORT, 2, 8);
  Descriptor output(entries);
  EXPECT_EQ(_iqcftch(_iqlocate_cursor("c"), &output.area), ConversionFailed);
  closeQuery();
  // So is a null with nowhere to say so.
  std::free(openQuery("select n from v where d < 0"));
  Descriptor bare(entries);
  bare.vars[0].sqlind = nullptr;
  EXPECT_EQ(_iqcftch(_iqlocate_cursor("c"), &bare.area), ConversionFailed);
  closeQuery();
}

TEST(Records, DecimalsKeepTheirDigitsBothWays) {
  struct Case {
    const char* text;
    const char* back;  // null: no record holds it
  };
  const Case cases[] = {
      {"12.34", "12.34"},
      {"-12.34", "-12.34"},
      {"0", "0"},
      {"-0.0", "0"},
      {"1e-5", "0.00001"},
      {"100", "100"},
      {"007.50", "7.5"},
      {"1e32", nullptr},
      {"99999999999999999999999999999999.995", nullptr},
      {"0.123456789012345678901234567890123456", "0.12345678901234567890123456789012"},
  };
  for (const Case& c : cases) {
    std::optional<DecimalDigits> digits = digitsOfNumberText(c.text);
    ASSERT_TRUE(digits) << c.text;
    std::optional<ifx_decimal> decimal = decimalFromDigits(*digits);
    ASSERT_EQ(decimal.has_value(), c.back != nullptr) << c.text;
    if (decimal) {
      EXPECT_EQ(decimalToText(*decimal), c.back) << c.text;
    }
  }
}

TEST(Records, DayNumbersAndDatetimesOutsideTheirRangesAreRefused) {
  int16_t mdy[3] = {0, 0, 0};
  ASSERT_EQ(rjulmdy(1, mdy), 0);
  EXPECT_EQ(std::vector<int16_t>(mdy, mdy + 3), (std::vector<int16_t>{1, 1, 1900}));
  ASSERT_EQ(rjulmdy(-693594, mdy), 0);  // 1 January of year 1
  EXPECT_EQ(std::vector<int16_t>(mdy, mdy + 3), (std::vector<int16_t>{1, 1, 1}));
  EXPECT_EQ(rjulmdy(-693595, mdy), -1);
  EXPECT_EQ(rjulmdy(2958464, mdy), 0);  // 31 December 9999
  EXPECT_EQ(rjulmdy(2958465, mdy), -1);
  ifx_datetime in{}, out{};
  in.qualifier = 0x0E0A;
  in.value = {7, 1, 7, {19, 99, 13, 31, 23, 59, 59}};  // month 13
  out.qualifier = 0x0E0A;
  EXPECT_EQ(dtextend(&in, &out), -1);
  in.value.digits[2] = 12;
  out.qualifier = 0x0EA0;  // first unit after the last
  EXPECT_EQ(dtextend(&in, &out), -1);
  out.qualifier = 0x0A04;  // YEAR TO DAY
  ASSERT_EQ(dtextend(&in, &out), 0);
  EXPECT_EQ(out.value.exponent, 4);
  EXPECT_EQ(out.value.count, 4);
}

TEST_F(Statements, ExecuteBindsInputAndReportsRowsAndSerials) {
  exec("create table orders (id serial, note varchar(20), body text, pic byte, day date)");
  ASSERT_EQ(_iqnprep(_iqlocate_cursor("ins"), "insert into orders values (?, ?, ?, ?, ?)"), 0) << message();
  struct Row {
    const char* id;  // null: bound as NULL
    const char* note;
    const char* body;  // "": an empty locator
    int16_t bodyIndicator;
    int32_t day;
    int32_t serial;
  };
  const Row rows[] = {
      {"0", "first", "text one", 0, 1, 1},
      {nullptr, "second", "", 0, 2, 2},
      {"10", "tenth", "", -1, 3, 10},
      {"0", "eleventh", "x", 0, 4, 11},
  };
  for (const Row& row : rows) {
    std::vector<Entry> entries;
    entries.emplace_back(IFX_C_FIXCHAR, 0, 64);
    entries.emplace_back(IFX_C_FIXCHAR, 0, 64);
    entries.emplace_back(IFX_C_LOCATOR, 64, sizeof(ifx_locator));
    entries.emplace_back(IFX_C_LOCATOR, 64, sizeof(ifx_locator));
    entries.emplace_back(IFX_C_DATE, 4, 4);
    if (row.id) {
      entries[0].length = static_cast<int16_t>(std::strlen(row.id));
      std::memcpy(entries[0].buffer.data(), row.id, std::strlen(row.id));
    } else {
      entries[0].indicator = -1;
    }
    entries[1].length = static_cast<int16_t>(std::strlen(row.note));
    std::memcpy(entries[1].buffer.data(), row.note, std::strlen(row.note));
    std::string body = row.body;
    ifx_locator text{};
    text.kind = 1;
    text.type = IFX_TEXT;
    text.buffer = body.data();
    text.size = static_cast<int32_t>(body.size());
    text.bufferSize = text.size;
    std::memcpy(entries[2].buffer.data(), &text, sizeof text);
    entries[2].indicator = row.bodyIndicator;
    std::string bytes("\x01\x00\xff", 3);
    ifx_locator binary{};
    binary.kind = 1;
    binary.buffer = bytes.data();
    binary.size = 3;
    binary.bufferSize = 3;
    std::memcpy(entries[3].buffer.data(), &binary, sizeof binary);
    std::memcpy(entries[4].buffer.data(), &row.day, 4);
    Descriptor input(entries);
    ASSERT_EQ(_iqexecute(_iqlocate_cursor("ins"), &input.area), 0) << row.note << ": " << message();
    EXPECT_EQ(sqlca().sqlerrd[1], row.serial) << row.note;
    EXPECT_EQ(sqlca().sqlerrd[2], 1) << row.note;
  }
  EXPECT_EQ(query("select id, note, body, length(pic), day from orders order by id"),
            (std::vector<std::string>{"1|first|text one|3|01/01/1900", "2|second|NULL|3|01/02/1900",
                                      "10|tenth|NULL|3|01/03/1900", "11|eleventh|x|3|01/04/1900"}));
  // The BYTE value comes back through a locator the library allocates.
  std::free(openQuery("select pic from orders where id = 1"));
  std::vector<Entry> entries;
  entries.push_back(locatorEntry());
  Descriptor output(entries);
  ASSERT_EQ(_iqcftch(_iqlocate_cursor("c"), &output.area), 0) << message();
  ifx_locator fetched;
  std::memcpy(&fetched, entries[0].buffer.data(), sizeof fetched);
  ASSERT_EQ(fetched.size, 3);
  EXPECT_EQ(std::string(fetched.buffer, 3), std::string("\x01\x00\xff", 3));
  EXPECT_EQ(fetched.type, IFX_BYTE);
  std::free(fetched.buffer);
  closeQuery();

  exec("update orders set note = 'changed' where id > 5");
  EXPECT_EQ(sqlca().sqlerrd[2], 2);
  exec("delete from orders");
  EXPECT_EQ(sqlca().sqlerrd[2], 4);
  // Too few values for the statement's markers.
  std::vector<Entry> one;
  one.emplace_back(IFX_C_FIXCHAR, 1, 8);
  Descriptor input(one);
  EXPECT_EQ(_iqexecute(_iqlocate_cursor("ins"), &input.area), WrongValueCount);
  EXPECT_EQ(_iqexecute(_iqlocate_cursor("ins"), nullptr), WrongValueCount);
}

TEST_F(Statements, ErrorsCarryTheirOffsetAndIsamCode) {
  exec("create table t (id integer)");
  exec("create unique index t_id on t (id)");
  exec("insert into t values (1)");
  std::string bad = "select id fromm t";
  EXPECT_LT(_iqnprep(_iqlocate_cursor("s"), bad.c_str()), 0);
  EXPECT_EQ(sqlca().sqlcode, SyntaxError);
  EXPECT_EQ(sqlca().sqlerrd[4], static_cast<int32_t>(bad.find('t', 12))) << message();
  EXPECT_EQ(_iqeximm("insert into t values (1)"), DuplicateValue);
  EXPECT_EQ(sqlca().sqlerrd[1], IsamDuplicate);
  EXPECT_EQ(_iqeximm("select nope from t"), UnknownColumn);
  EXPECT_STREQ(sqlca().sqlerrm, "nope");
  EXPECT_EQ(_iqeximm("select id from nowhere"), UnknownTable);
  EXPECT_STREQ(sqlca().sqlerrm, "nowhere");
  EXPECT_EQ(sqlca().sqlerrd[4], 15);
  // A fault injected for an entry is its answer at that call.
  sqlstandin::Control::instance().injectFault("_iqeximm", 2, LockBusy);
  exec("select id from t");
  EXPECT_EQ(_iqeximm("select id from t"), LockBusy);
  EXPECT_EQ(sqlca().sqlcode, LockBusy);
  exec("select id from t");
}

TEST_F(Statements, NamesAreKeptPerConnectionAndTakenOver) {
  exec("create table t (id integer)");
  exec("insert into t values (1)");
  exec("insert into t values (2)");
  ASSERT_EQ(_iqconnect("other", "db@srv", nullptr, nullptr, 1), 0) << message();
  ifx_named* onOther = _iqlocate_cursor("s");
  ASSERT_EQ(_iqnprep(onOther, "select 'other' from t"), 0) << message();
  ASSERT_EQ(_iqsetconnect("000000"), 0);
  // The other connection's handle is not this one's, though the name is.
  EXPECT_EQ(_iqnprep(onOther, "select id from t"), UnknownName);
  ifx_named* here = _iqlocate_cursor("s");
  EXPECT_NE(here, onOther);
  sqlda* none = nullptr;
  EXPECT_EQ(_iqdescribe(here, &none), UnknownName);

  sqlda* described = openQuery("select id from t order by id");
  std::free(described);
  std::vector<Entry> entries;
  entries.emplace_back(IFX_C_LONG, 4, 4);
  Descriptor output(entries);
  ASSERT_EQ(_iqcftch(_iqlocate_cursor("c"), &output.area), 0) << message();
  // Preparing again under the statement's name frees what the cursor reads.
  ASSERT_EQ(_iqnprep(_iqlocate_cursor("s"), "select id + 10 from t"), 0) << message();
  EXPECT_EQ(_iqcftch(_iqlocate_cursor("c"), &output.area), StatementFreed);
  // A name freed is free again; a freed name is unknown until then.
  EXPECT_EQ(_iqfree(_iqlocate_cursor("c")), 0) << message();
  EXPECT_EQ(_iqfree(_iqlocate_cursor("c")), UnknownName);
  EXPECT_EQ(_iqcftch(_iqlocate_cursor("c"), &output.area), UnknownName);
  EXPECT_EQ(_iqcddcl(_iqlocate_cursor("c"), _iqlocate_cursor("s")), 0) << message();
  EXPECT_EQ(_iqcftch(_iqlocate_cursor("c"), &output.area), CursorNotOpen);
  ASSERT_EQ(_iqdcopen(_iqlocate_cursor("c"), nullptr), 0) << message();
  ASSERT_EQ(_iqcftch(_iqlocate_cursor("c"), &output.area), 0) << message();
  int32_t id;
  std::memcpy(&id, entries[0].buffer.data(), 4);
  EXPECT_EQ(id, 11);
  closeQuery();
  // A statement name taken by a cursor frees the statement.
  ASSERT_EQ(_iqnprep(_iqlocate_cursor("s"), "select id from t"), 0);
  ASSERT_EQ(_iqnprep(_iqlocate_cursor("s2"), "select id from t"), 0);
  ASSERT_EQ(_iqcddcl(_iqlocate_cursor("s"), _iqlocate_cursor("s2")), 0) << message();
  EXPECT_EQ(_iqexecute(_iqlocate_cursor("s"), nullptr), UnknownName);
  // The other connection's statement was never touched.
  ASSERT_EQ(_iqsetconnect("other"), 0);
  EXPECT_EQ(_iqexecute(onOther, nullptr), 0) << message();
}
