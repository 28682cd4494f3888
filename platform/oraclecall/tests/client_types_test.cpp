// Values crossing the call interface in each client type: the server's
// variable numbers and 7-byte dates both ways, every bind type read when a
// statement runs, and every define type written by a fetch.
#include <cstring>

#include "platform/oraclecall/tests/OracleCallFixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

class OracleClientTypes : public OracleCallTest {
 protected:
  // The text (client type 5) that "select :v from dual" gives for a bind.
  static std::string boundText(Connection& connection, Bytes buffer, int length, int type, int16_t indicator = 0) {
    auto cursor = open(connection);
    EXPECT_EQ(parse(*cursor, "select :v from dual"), 0);
    EXPECT_EQ(bind(*cursor, ":v", buffer.data(), length, type, &indicator), 0);
    char text[64] = {};
    int16_t fetched = 0;
    EXPECT_EQ(define(*cursor, 1, text, sizeof text, ORACLECALL_CSTRING, &fetched), 0);
    int code = oexfet(&cursor->cda, 1, 0, 0);
    EXPECT_EQ(code, 0) << "type " << type;
    return fetched == -1 ? "NULL" : text;
  }

  // The bytes a define of the type receives for the first row of a query.
  static Bytes fetched(Connection& connection, const std::string& sql, int type, int length, int* code,
                       uint16_t* columnCode = nullptr, int16_t* indicator = nullptr) {
    auto cursor = open(connection);
    EXPECT_EQ(parse(*cursor, sql), 0);
    Bytes buffer(static_cast<size_t>(length), 0xEE);
    uint16_t used = 0;
    EXPECT_EQ(define(*cursor, 1, buffer.data(), length, type, indicator, &used, columnCode), 0);
    *code = oexfet(&cursor->cda, 1, 0, 0);
    buffer.resize(used);
    return buffer;
  }
};

TEST_F(OracleClientTypes, VariableNumbersBothWays) {
  struct Case {
    const char* text;
    Bytes bytes;
  };
  const Case cases[] = {
      {"0", {1, 128}},
      {"1", {2, 193, 2}},
      {"-1", {3, 62, 100, 102}},
      {"123", {3, 194, 2, 24}},
      {"100", {2, 194, 2}},
      {"12.34", {3, 193, 13, 35}},
      {"-0.05", {3, 63, 96, 102}},
  };
  auto connection = connect();
  for (const Case& c : cases) {
    int code = 0;
    Bytes out = fetched(*connection, std::string("select ") + c.text + " from dual", ORACLECALL_NUMBER, 22, &code);
    EXPECT_EQ(code, 0) << c.text;
    EXPECT_EQ(out, c.bytes) << c.text;
    EXPECT_EQ(boundText(*connection, c.bytes, static_cast<int>(c.bytes.size()), ORACLECALL_NUMBER), c.text);
  }
}

TEST_F(OracleClientTypes, DatesBothWays) {
  struct Case {
    const char* text;
    Bytes bytes;
  };
  const Case cases[] = {
      {"1999-12-31 23:59:59", {119, 199, 12, 31, 24, 60, 60}},
      {"1850-07-04 00:00:00", {118, 150, 7, 4, 1, 1, 1}},
  };
  auto connection = connect();
  run(*connection, "create table d (at date)");
  for (const Case& c : cases) {
    run(*connection, std::string("insert into d values (TO_DATE('") + c.text + "','YYYY-MM-DD HH24:MI:SS'))");
    int code = 0;
    Bytes out = fetched(*connection, std::string("select at from d where at = TO_DATE('") + c.text +
                                         "','YYYY-MM-DD HH24:MI:SS')",
                        ORACLECALL_DATE, 7, &code);
    EXPECT_EQ(code, 0) << c.text;
    EXPECT_EQ(out, c.bytes) << c.text;
    EXPECT_EQ(boundText(*connection, c.bytes, 7, ORACLECALL_DATE), c.text);
  }
  // Stored as text, dates sort as dates.
  EXPECT_EQ(column(*connection, "select at from d order by at"),
            (std::vector<std::string>{"1850-07-04 00:00:00", "1999-12-31 23:59:59"}));
  int code = 0;
  fetched(*connection, "select 'no date' from dual", ORACLECALL_DATE, 7, &code);
  EXPECT_EQ(code, 1861);
  auto cursor = open(*connection);
  ASSERT_EQ(parse(*cursor, "select :v from dual"), 0);
  Bytes month13 = {119, 199, 13, 31, 24, 60, 60};
  ASSERT_EQ(bind(*cursor, ":v", month13.data(), 7, ORACLECALL_DATE), 0);
  EXPECT_EQ(oexec(&cursor->cda), 1861);
}

TEST_F(OracleClientTypes, EachBindTypeIsReadWhenTheStatementRuns) {
  auto integer = [](auto value) {
    Bytes bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
  };
  auto counted = [](Bytes payload) {
    Bytes bytes(4 + payload.size());
    uint32_t size = static_cast<uint32_t>(payload.size());
    std::memcpy(bytes.data(), &size, 4);
    std::memcpy(bytes.data() + 4, payload.data(), payload.size());
    return bytes;
  };
  struct Case {
    int type;
    Bytes buffer;
    int length;
    std::string text;
  };
  const Case cases[] = {
      {ORACLECALL_INTEGER, integer(int32_t{-7}), 4, "-7"},
      {ORACLECALL_INTEGER, integer(int16_t{-300}), 2, "-300"},
      {ORACLECALL_UNSIGNED, integer(uint32_t{4000000000u}), 4, "4000000000"},
      {ORACLECALL_DOUBLE, integer(2.5), 8, "2.5"},
      {ORACLECALL_CSTRING, {'h', 'e', 'l', 'l', 'o', 0, 'x', 'x'}, 8, "hello"},
      {ORACLECALL_NUMBER, {3, 194, 2, 24}, 22, "123"},
      {ORACLECALL_LONG, {'l', 'o', 'n', 'g'}, 4, "long"},
      {ORACLECALL_DATE, {119, 199, 12, 31, 24, 60, 60}, 7, "1999-12-31 23:59:59"},
      {ORACLECALL_LONG_RAW, {0xDE, 0xAD}, 2, "DEAD"},
      {ORACLECALL_LONG_VARCHAR, counted({'a', 'b', 'c'}), -1, "abc"},
      {ORACLECALL_LONG_VARRAW, counted({0x01, 0xFF}), -1, "01FF"},
      {ORACLECALL_CHAR, {'a', 'b', ' ', ' '}, 4, "ab  "},
  };
  auto connection = connect();
  for (const Case& c : cases) {
    EXPECT_EQ(boundText(*connection, c.buffer, c.length, c.type), c.text) << "type " << c.type;
  }
  EXPECT_EQ(boundText(*connection, {'x', 0}, 2, ORACLECALL_CSTRING, -1), "NULL");
}

TEST_F(OracleClientTypes, EachDefineTypeIsWrittenByTheFetch) {
  auto bytesOf = [](auto value) {
    Bytes bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
  };
  struct Case {
    const char* expression;
    int type;
    int length;
    int code;          // of the call
    Bytes bytes;       // the element's bytes in use
    uint16_t column;   // the column code
  };
  const Case cases[] = {
      {"42", ORACLECALL_INTEGER, 4, 0, bytesOf(int32_t{42}), 0},
      {"2.5", ORACLECALL_INTEGER, 4, 0, bytesOf(int32_t{3}), 0},
      {"3000000000", ORACLECALL_INTEGER, 4, 1455, {}, 0},
      {"3000000000", ORACLECALL_UNSIGNED, 4, 0, bytesOf(uint32_t{3000000000u}), 0},
      {"-1", ORACLECALL_UNSIGNED, 4, 1455, {}, 0},
      {"0.25", ORACLECALL_DOUBLE, 8, 0, bytesOf(0.25), 0},
      {"'abc'", ORACLECALL_LONG, 10, 0, {'a', 'b', 'c'}, 0},
      {"'abc'", ORACLECALL_CHAR, 5, 0, {'a', 'b', 'c', ' ', ' '}, 0},
      {"'abcdef'", ORACLECALL_CSTRING, 4, 0, {'a', 'b', 'c'}, 1406},
      {"'x'", ORACLECALL_INTEGER, 4, 1722, {}, 0},
  };
  auto connection = connect();
  for (const Case& c : cases) {
    int code = 0;
    uint16_t column = 0;
    int16_t indicator = 0;
    Bytes out = fetched(*connection, std::string("select ") + c.expression + " from dual", c.type, c.length, &code,
                        &column, &indicator);
    EXPECT_EQ(code, c.code) << c.expression << " as " << c.type;
    if (c.code != 0) continue;
    EXPECT_EQ(out, c.bytes) << c.expression << " as " << c.type;
    EXPECT_EQ(column, c.column) << c.expression;
    EXPECT_EQ(indicator, c.column ? 6 : 0) << c.expression;
  }
}

}  // namespace
