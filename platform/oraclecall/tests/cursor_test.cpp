// OracleCursors: deferred parse and its errors, executing again with new bound
// values, array fetches and their end, long values in pieces, describing
// the select list, and the checks on the arguments every call receives.
#include <numeric>

#include "platform/oraclecall/tests/OracleCallFixture.h"

namespace {

class OracleCursors : public OracleCallTest {};

TEST_F(OracleCursors, ArrayFetchFillsElementsAndEndsWithNoMoreRows) {
  auto connection = connect();
  run(*connection, "create table t (id number(8), code char(4), note varchar2(10))");
  auto insert = open(*connection);
  ASSERT_EQ(parse(*insert, "insert into t values (:ID, :CODE, :NOTE)"), 0);
  int32_t id = 0;
  char note[4] = "n";
  int16_t noteIndicator = 0;
  ASSERT_EQ(bind(*insert, ":ID", &id, 4, ORACLECALL_INTEGER), 0);
  ASSERT_EQ(bind(*insert, ":CODE", note, 1, ORACLECALL_LONG), 0);
  ASSERT_EQ(bind(*insert, ":NOTE", note, 1, ORACLECALL_LONG, &noteIndicator), 0);
  for (id = 1; id <= 130; ++id) {
    noteIndicator = id % 10 == 0 ? -1 : 0;
    ASSERT_EQ(oexec(&insert->cda), 0);
    EXPECT_EQ(insert->cda.rowsProcessed, 1u);
  }
  run(*connection, "commit");

  auto cursor = open(*connection);
  ASSERT_EQ(parse(*cursor, "select id, code, note from t order by id"), 0);
  EXPECT_EQ(cursor->cda.functionCode, ORACLECALL_FC_QUERY);
  constexpr int batch = 54;
  int32_t ids[batch];
  char codes[batch][6];
  char notes[batch][4];
  int16_t noteIndicators[batch];
  ASSERT_EQ(define(*cursor, 1, ids, 4, ORACLECALL_INTEGER), 0);
  ASSERT_EQ(define(*cursor, 2, codes, 6, ORACLECALL_CHAR), 0);
  ASSERT_EQ(define(*cursor, 3, notes, 4, ORACLECALL_CSTRING, noteIndicators), 0);
  auto before = sqlstandin::Control::instance().counters().rowsPerFetch.size();

  struct Call {
    int code;
    uint32_t rowsProcessed;
  };
  const Call calls[] = {{0, 54}, {0, 108}, {1403, 130}, {1403, 130}};
  int first = 1;
  for (const Call& call : calls) {
    int code = &call == calls ? oexfet(&cursor->cda, batch, 0, 0) : ofen(&cursor->cda, batch);
    EXPECT_EQ(code, call.code);
    EXPECT_EQ(cursor->cda.returnCode, call.code);
    EXPECT_EQ(cursor->cda.rowsProcessed, call.rowsProcessed);
    int rows = static_cast<int>(call.rowsProcessed) - first + 1;
    for (int i = 0; i < rows && code == 0; ++i) EXPECT_EQ(ids[i], first + i);
    first = static_cast<int>(call.rowsProcessed) + 1;
  }
  EXPECT_EQ(ids[21], 130);  // the last partial batch
  EXPECT_EQ(std::string(codes[0], 6), "n     ");
  EXPECT_EQ(noteIndicators[0], 0);  // row 109
  EXPECT_STREQ(notes[0], "n");
  EXPECT_EQ(noteIndicators[1], -1);
  auto counted = sqlstandin::Control::instance().counters().rowsPerFetch;
  EXPECT_EQ(std::vector<uint32_t>(counted.begin() + static_cast<long>(before), counted.end()),
            (std::vector<uint32_t>{54, 54, 22, 0}));

  // No rows: the first call ends it.
  ASSERT_EQ(parse(*cursor, "select id from t where id < 0"), 0);
  ASSERT_EQ(define(*cursor, 1, ids, 4, ORACLECALL_INTEGER), 0);
  EXPECT_EQ(oexfet(&cursor->cda, batch, 0, 0), 1403);
  EXPECT_EQ(cursor->cda.rowsProcessed, 0u);
  // A NULL with no indicator to show it.
  ASSERT_EQ(parse(*cursor, "select note from t where id = 10"), 0);
  ASSERT_EQ(define(*cursor, 1, notes, 4, ORACLECALL_CSTRING), 0);
  EXPECT_EQ(oexfet(&cursor->cda, 1, 0, 0), 1405);
}

TEST_F(OracleCursors, LongValuesAreReadInPieces) {
  auto connection = connect();
  run(*connection, "create table pics (id number(4), data long raw)");
  for (size_t size : {size_t{10000}, size_t{8192}}) {
    std::vector<uint8_t> value(size);
    std::iota(value.begin(), value.end(), static_cast<uint8_t>(size));
    auto insert = open(*connection);
    ASSERT_EQ(parse(*insert, "insert into pics values (1, :DATA)"), 0);
    std::vector<uint8_t> counted(4 + size);
    uint32_t length = static_cast<uint32_t>(size);
    std::memcpy(counted.data(), &length, 4);
    std::memcpy(counted.data() + 4, value.data(), size);
    ASSERT_EQ(bind(*insert, ":DATA", counted.data(), -1, ORACLECALL_LONG_VARRAW), 0);
    ASSERT_EQ(oexec(&insert->cda), 0);

    auto cursor = open(*connection);
    ASSERT_EQ(parse(*cursor, "select data from pics"), 0);
    constexpr int piece = 4096;
    uint8_t slot[piece];
    uint16_t used = 0;
    int16_t indicator = 0;
    ASSERT_EQ(define(*cursor, 1, slot, piece, ORACLECALL_LONG_RAW, &indicator, &used), 0);
    ASSERT_EQ(oexfet(&cursor->cda, 1, 0, 0), 0);
    ASSERT_EQ(used, piece);
    std::vector<uint8_t> read(slot, slot + used);
    std::vector<uint32_t> pieces;
    uint32_t got = 0;
    do {
      ASSERT_EQ(oflng(&cursor->cda, 1, slot, piece, ORACLECALL_LONG_RAW, &got, static_cast<int32_t>(read.size())), 0);
      read.insert(read.end(), slot, slot + got);
      pieces.push_back(got);
    } while (got == piece);
    EXPECT_EQ(read, value) << size;
    EXPECT_EQ(pieces, size == 10000 ? (std::vector<uint32_t>{4096, 1808}) : (std::vector<uint32_t>{4096, 0}));
    run(*connection, "delete from pics");
  }
}

TEST_F(OracleCursors, ParseIsDeferredToTheFirstExecution) {
  auto connection = connect();
  run(*connection, "create table t (id number(4), name varchar2(10))");
  auto cursor = open(*connection);
  const std::string bad = "insert into t valuez (1, 'a')";
  EXPECT_EQ(parse(*cursor, bad), 0);
  EXPECT_EQ(cursor->cda.functionCode, ORACLECALL_FC_INSERT);
  EXPECT_EQ(oexec(&cursor->cda), 900);
  EXPECT_EQ(cursor->cda.parseErrorOffset, bad.find("valuez"));
  EXPECT_EQ(parse(*cursor, "  select * from missing"), 0);
  EXPECT_EQ(oexec(&cursor->cda), 942);
  EXPECT_EQ(cursor->cda.parseErrorOffset, 16);

  // Executing again reuses the statement and reads the bound values anew.
  auto before = sqlstandin::Control::instance().counters().statementsPrepared;
  ASSERT_EQ(parse(*cursor, "insert into t values (:ID, :NAME)"), 0);
  int32_t id = 1;
  char name[8] = "first";
  ASSERT_EQ(bind(*cursor, ":ID", &id, 4, ORACLECALL_INTEGER), 0);
  ASSERT_EQ(bind(*cursor, ":NAME", name, sizeof name, ORACLECALL_CSTRING), 0);
  ASSERT_EQ(oexec(&cursor->cda), 0);
  id = 2;
  std::strcpy(name, "second");
  ASSERT_EQ(oexec(&cursor->cda), 0);
  EXPECT_EQ(sqlstandin::Control::instance().counters().statementsPrepared - before, 1u);
  EXPECT_EQ(column(*connection, "select id || name from t order by id"),
            (std::vector<std::string>{"1first", "2second"}));

  // Binds: every variable needs one, and each must name a variable.
  ASSERT_EQ(parse(*cursor, "insert into t values (:ID, :NAME)"), 0);
  ASSERT_EQ(bind(*cursor, ":ID", &id, 4, ORACLECALL_INTEGER), 0);
  EXPECT_EQ(oexec(&cursor->cda), 1008);
  ASSERT_EQ(bind(*cursor, ":OTHER", &id, 4, ORACLECALL_INTEGER), 0);
  EXPECT_EQ(oexec(&cursor->cda), 1036);
  // Fetching needs an executed query; a cancelled one fetches no more.
  ASSERT_EQ(parse(*cursor, "select id from t"), 0);
  EXPECT_EQ(ofen(&cursor->cda, 1), 1002);
  ASSERT_EQ(oexec(&cursor->cda), 0);
  ASSERT_EQ(ocan(&cursor->cda), 0);
  EXPECT_EQ(ofen(&cursor->cda, 1), 1002);
}

TEST_F(OracleCursors, DescribeAnswersTheSelectList) {
  auto connection = connect();
  run(*connection,
      "create table every (a varchar2(20) not null, b number(8,2), c long, d rowid, e date, f raw(16), "
      "g long raw, h char(3), i mlslabel, j number)");
  struct Item {
    int16_t type;
    int32_t size;
    int16_t precision;
    int16_t scale;
    int16_t nullable;
    std::string name;
  };
  const Item items[] = {
      {1, 20, 0, 0, 0, "a"},  {2, 22, 8, 2, 1, "b"}, {8, 0, 0, 0, 1, "c"},   {11, 18, 0, 0, 1, "d"},
      {12, 7, 0, 0, 1, "e"},  {23, 16, 0, 0, 1, "f"}, {24, 0, 0, 0, 1, "g"}, {96, 3, 0, 0, 1, "h"},
      {106, 255, 0, 0, 1, "i"}, {2, 22, 0, 0, 1, "j"}, {2, 22, 0, 0, 1, "k"},
  };
  run(*connection, "insert into every (a) values ('x')");
  auto cursor = open(*connection);
  ASSERT_EQ(parse(*cursor, "select every.*, 1 + 1 k from every"), 0);
  int position = 1;
  for (const Item& item : items) {
    int32_t size = -1, nameLength = 256, displaySize = 0;
    int16_t type = 0, precision = -1, scale = -1, nullable = -1;
    char name[256];
    ASSERT_EQ(odescr(&cursor->cda, position, &size, &type, name, &nameLength, &displaySize, &precision, &scale,
                     &nullable),
              0)
        << position;
    EXPECT_EQ(type, item.type) << item.name;
    EXPECT_EQ(size, item.size) << item.name;
    EXPECT_EQ(precision, item.precision) << item.name;
    EXPECT_EQ(scale, item.scale) << item.name;
    EXPECT_EQ(nullable, item.nullable) << item.name;
    EXPECT_EQ(std::string(name, static_cast<size_t>(nameLength)), item.name);
    ++position;
  }
  int32_t size, nameLength = 256, displaySize;
  int16_t type, precision, scale, nullable;
  char name[256];
  EXPECT_NE(odescr(&cursor->cda, position, &size, &type, name, &nameLength, &displaySize, &precision, &scale, &nullable),
            0);
}

TEST_F(OracleCursors, WrongFixedArgumentsAndForeignAreasAreRefused) {
  auto connection = connect();
  OracleLogonArea other{};
  OracleHostArea otherHost{};
  EXPECT_EQ(orlon(&other, &otherHost, "scott/tiger", 5, nullptr, -1, 0), -1010);
  EXPECT_EQ(orlon(&other, &otherHost, "scott", -1, "tiger", -1, 0), -1010);
  EXPECT_EQ(orlon(&other, &connection->hda, "scott/tiger", -1, nullptr, -1, 0), -1010);  // a host area in use

  OracleCursorArea cda{};
  EXPECT_EQ(oopen(&cda, &connection->lda, nullptr, 0, 0, nullptr, -1), 1010);
  EXPECT_EQ(oopen(&cda, &other, nullptr, 0, -1, nullptr, -1), 1012);
  EXPECT_EQ(oexec(&cda), 1001);  // never opened
  ASSERT_EQ(oopen(&cda, &connection->lda, nullptr, 0, -1, nullptr, -1), 0);
  OracleCursorArea copy = cda;
  const char sql[] = "select 1 from dual";
  int32_t value = 0;
  const std::vector<std::pair<std::string, int>> calls = {
      {"oparse immediate", oparse(&cda, sql, sizeof sql - 1, 0, 1)},
      {"oparse rules", oparse(&cda, sql, sizeof sql - 1, 1, 2)},
      {"oexfet cancel", oexfet(&cda, 1, 1, 0)},
      {"odefin scale", odefin(&cda, 1, &value, 4, 3, 0, nullptr, nullptr, -1, -1, nullptr, nullptr)},
      {"odefin format", odefin(&cda, 1, &value, 4, 3, -1, nullptr, "x", -1, -1, nullptr, nullptr)},
      {"obndra name length", obndra(&cda, ":A", 2, &value, 4, 3, -1, nullptr, nullptr, nullptr, 0, nullptr, nullptr, 0, 0)},
      {"obndra elements", obndra(&cda, ":A", -1, &value, 4, 3, -1, nullptr, nullptr, nullptr, 5, nullptr, nullptr, 0, 0)},
  };
  for (const auto& [what, code] : calls) EXPECT_EQ(code, 1010) << what;
  EXPECT_EQ(odefin(&cda, 1, &value, 4, 1, -1, nullptr, nullptr, -1, -1, nullptr, nullptr), 932);
  ASSERT_EQ(oclose(&cda), 0);
  EXPECT_EQ(oexec(&copy), 1001);  // the copy of a closed cursor's area
  EXPECT_EQ(ologof(&other), 1012);
}

TEST_F(OracleCursors, ErrorTextsAreCutToTheBuffer) {
  OracleLogonArea lda{};
  struct Case {
    int16_t code;
    int size;
    std::string text;
  };
  const Case cases[] = {
      {1403, 100, "ORA-01403: no data found"},
      {-1017, 100, "ORA-01017: invalid username/password; logon denied"},
      {942, 12, "ORA-00942: "},
      {1403, 1, ""},
      {31000, 100, ""},
  };
  for (const Case& c : cases) {
    char buffer[100];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(oerhms(&lda, c.code, buffer, c.size), static_cast<int>(c.text.size())) << c.code;
    EXPECT_EQ(std::string(buffer), c.text) << c.code;
  }
}

}  // namespace
