// Procedure blocks through the call interface: in, out and in-out binds
// and a function's result, a cursor bind that a procedure's rows fill, and
// the description of a registered procedure's arguments.
#include "platform/oraclecall/tests/OracleCallFixture.h"

namespace {

using sqlstandin::ArgumentMode;
using sqlstandin::NativeProcedure;
using sqlstandin::Value;

// Numbers bound as text (as the adaptor binds them) reach a native as text.
int64_t integer(const Value& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return std::stoll(*text);
  return std::get<int64_t>(value);
}

class OracleProcedures : public OracleCallTest {
 protected:
  // Registers a native and creates the procedure it implements.
  void install(Connection& connection, NativeProcedure native) {
    sqlstandin::registerNativeProcedure(native);
    run(connection, native.text);
  }

  static NativeProcedure raisePay() {
    NativeProcedure native;
    native.name = "raise_pay";
    native.text = "create procedure raise_pay (emp in number, amount in out number, note out varchar2) is begin null; end;";
    native.arguments = {{"EMP", "NUMBER(4)", ArgumentMode::In},
                        {"AMOUNT", "NUMBER(8,2)", ArgumentMode::InOut},
                        {"NOTE", "VARCHAR2(20)", ArgumentMode::Out}};
    native.returnTypes = {"NUMBER"};
    native.body = [](sqlstandin::Session&, std::vector<Value>& arguments, std::vector<Value>& results,
                     sqlstandin::SqlError*) {
      int64_t emp = integer(arguments[0]);
      arguments[1] = integer(arguments[1]) * 2;
      arguments[2] = "emp " + std::to_string(emp);
      results.emplace_back(std::in_place_type<int64_t>, emp + 1);
      return true;
    };
    return native;
  }
};

TEST_F(OracleProcedures, BlocksPassInOutAndInOutValues) {
  auto connection = connect();
  install(*connection, raisePay());
  auto cursor = open(*connection);
  ASSERT_EQ(parse(*cursor, "begin :returnValue := raise_pay ( EMP => :EMP, AMOUNT => :AMOUNT, NOTE => :NOTE ); end;"),
            0);
  EXPECT_EQ(cursor->cda.functionCode, ORACLECALL_FC_BLOCK);
  char result[40] = {}, amount[40] = "21", note[20] = "stale";
  int32_t emp = 7;
  int16_t resultIndicator = -1, amountIndicator = 0, noteIndicator = -1;
  uint16_t noteLength = 0;
  ASSERT_EQ(bind(*cursor, ":returnValue", result, sizeof result, ORACLECALL_CSTRING, &resultIndicator), 0);
  ASSERT_EQ(bind(*cursor, ":EMP", &emp, 4, ORACLECALL_INTEGER), 0);
  ASSERT_EQ(bind(*cursor, ":AMOUNT", amount, sizeof amount, ORACLECALL_CSTRING, &amountIndicator), 0);
  ASSERT_EQ(bind(*cursor, ":NOTE", note, sizeof note, ORACLECALL_CSTRING, &noteIndicator, &noteLength), 0);
  ASSERT_EQ(oexec(&cursor->cda), 0);
  EXPECT_STREQ(result, "8");
  EXPECT_EQ(resultIndicator, 0);
  EXPECT_STREQ(amount, "42");
  EXPECT_STREQ(note, "emp 7");
  EXPECT_EQ(noteIndicator, 0);
  EXPECT_EQ(noteLength, 5);
  EXPECT_EQ(emp, 7);
  // Again without a parse: the buffers are read anew.
  emp = 9;
  ASSERT_EQ(oexec(&cursor->cda), 0);
  EXPECT_STREQ(result, "10");
  EXPECT_STREQ(amount, "84");

  struct Slot {
    uint16_t position;
    std::string name;
    uint16_t type;
    unsigned char mode;
    uint32_t size;
    int16_t precision;
    int16_t scale;
  };
  const Slot expected[] = {
      {0, "", 2, ORACLECALL_ARGUMENT_OUT, 22, 0, 0},
      {1, "EMP", 2, ORACLECALL_ARGUMENT_IN, 22, 4, 0},
      {2, "AMOUNT", 2, ORACLECALL_ARGUMENT_IN_OUT, 22, 8, 2},
      {3, "NOTE", 1, ORACLECALL_ARGUMENT_OUT, 20, 0, 0},
  };
  constexpr int slots = 20;
  uint16_t overload[slots], position[slots], level[slots], nameLength[slots], type[slots];
  char names[slots][ORACLECALL_ARGUMENT_NAME_LENGTH];
  unsigned char defaults[slots], modes[slots], radix[slots];
  uint32_t size[slots], spare[slots], count = slots;
  int16_t precision[slots], scale[slots];
  auto describe = [&](const char* name) {
    return odessp(&connection->lda, name, -1, nullptr, 0, nullptr, 0, overload, position, level, names, nameLength,
                  type, defaults, modes, size, precision, scale, radix, spare, &count);
  };
  ASSERT_EQ(describe("SCOTT.RAISE_PAY"), 0);
  ASSERT_EQ(count, 4u);
  for (uint32_t i = 0; i < count; ++i) {
    const Slot& slot = expected[i];
    EXPECT_EQ(position[i], slot.position) << i;
    EXPECT_EQ(std::string(names[i], nameLength[i]), slot.name) << i;
    EXPECT_EQ(type[i], slot.type) << i;
    EXPECT_EQ(modes[i], slot.mode) << i;
    EXPECT_EQ(size[i], slot.size) << i;
    EXPECT_EQ(precision[i], slot.precision) << i;
    EXPECT_EQ(scale[i], slot.scale) << i;
    EXPECT_EQ(level[i], 0) << i;
  }
  EXPECT_EQ(describe("no_such"), 4043);
  count = 3;
  EXPECT_EQ(describe("raise_pay"), 6550);
}

TEST_F(OracleProcedures, ACursorBindIsFilledWithTheProceduresRows) {
  auto connection = connect();
  run(*connection, "create table t (id number(4))");
  for (int id : {3, 1, 2}) run(*connection, "insert into t values (" + std::to_string(id) + ")");
  NativeProcedure rows;
  rows.name = "emp_rows";
  rows.text = "create procedure emp_rows (rc out refcursor) is begin open rc for select id from t order by id; end;";
  rows.arguments = {{"RC", "REFCURSOR", ArgumentMode::Out}};
  rows.body = [](sqlstandin::Session&, std::vector<Value>& arguments, std::vector<Value>&, sqlstandin::SqlError*) {
    arguments[0] = std::string("select id from t order by id");
    return true;
  };
  install(*connection, rows);
  NativeProcedure nothing;
  nothing.name = "nothing";
  nothing.text = "create procedure nothing is begin null; end;";
  nothing.body = [](sqlstandin::Session&, std::vector<Value>&, std::vector<Value>&, sqlstandin::SqlError*) { return true; };
  install(*connection, nothing);

  auto cursor = open(*connection);
  ASSERT_EQ(parse(*cursor, "begin  nothing ; end;"), 0);
  EXPECT_EQ(oexec(&cursor->cda), 0);
  ASSERT_EQ(parse(*cursor, "begin  emp_rows ( RC => :RC ); end;"), 0);
  Cursor result;
  ASSERT_EQ(bind(*cursor, ":RC", &result.cda, sizeof result.cda, ORACLECALL_CURSOR), 0);
  ASSERT_EQ(oexec(&cursor->cda), 0);
  EXPECT_EQ(result.cda.functionCode, ORACLECALL_FC_QUERY);
  int32_t ids[8] = {};
  ASSERT_EQ(define(result, 1, ids, 4, ORACLECALL_INTEGER), 0);
  EXPECT_EQ(ofen(&result.cda, 8), 1403);
  EXPECT_EQ(result.cda.rowsProcessed, 3u);
  EXPECT_EQ(std::vector<int32_t>(ids, ids + 3), (std::vector<int32_t>{1, 2, 3}));
}

}  // namespace
