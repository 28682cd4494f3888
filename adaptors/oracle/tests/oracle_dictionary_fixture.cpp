#include "adaptors/oracle/tests/oracle_dictionary_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "adaptors/oracle/OracleAdaptor.h"
#include "adaptors/oracle/OracleChannel.h"
#include "adaptors/oracle/OracleContext.h"
#include "adaptors/oracle/OracleSQLExpression.h"
#include "keelson/collections/KSArray.h"
#include "keelson/text/KSString.h"
#include "platform/sqlstandin/Procedures.h"
#include "runtime/ks_cast.h"

namespace oratest {

namespace {

using sqlstandin::ArgumentMode;
using sqlstandin::NativeProcedure;
using sqlstandin::Value;

// Numbers bound as text (as the adaptor binds them) reach a native as text.
bool isNumber(const Value& value) {
  return std::holds_alternative<int64_t>(value) || std::holds_alternative<std::string>(value);
}
int64_t integer(const Value& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return std::stoll(*text);
  return std::get<int64_t>(value);
}

NativeProcedure native(const char* name, const char* text, std::vector<sqlstandin::ProcedureArgument> arguments,
                       std::vector<std::string> returnTypes, sqlstandin::ProcedureBody body) {
  NativeProcedure made;
  made.name = name;
  made.text = text;
  made.arguments = std::move(arguments);
  made.returnTypes = std::move(returnTypes);
  made.body = std::move(body);
  return made;
}

std::vector<NativeProcedure> scottsNatives() {
  return {
      native("f", "create function f (a in number, b in out number) return number is begin b := b * 2; return a + b; end;",
             {{"A", "NUMBER", ArgumentMode::In}, {"B", "NUMBER", ArgumentMode::InOut}}, {"NUMBER"},
             [](sqlstandin::Session&, std::vector<Value>& arguments, std::vector<Value>& results, sqlstandin::SqlError*) {
               int64_t a = integer(arguments[0]), b = integer(arguments[1]);
               arguments[1] = b * 2;
               results.emplace_back(std::in_place_type<std::string>, std::to_string(a + b) + ".5");
               return true;
             }),
      native("p", "create procedure p is begin null; end;", {}, {},
             [](sqlstandin::Session&, std::vector<Value>&, std::vector<Value>&, sqlstandin::SqlError*) { return true; }),
      native("emp_rows",
             "create procedure emp_rows (deptno in number, rc out refcursor) is begin open rc for select EMPNO, "
             "ENAME from EMP where DEPTNO = deptno order by EMPNO; end;",
             {{"DEPTNO", "NUMBER(2)", ArgumentMode::In}, {"RC", "REFCURSOR", ArgumentMode::Out}}, {},
             [](sqlstandin::Session&, std::vector<Value>& arguments, std::vector<Value>&, sqlstandin::SqlError*) {
               arguments[1] = "select EMPNO, ENAME from EMP where DEPTNO = " + std::to_string(integer(arguments[0])) +
                              " order by EMPNO";
               return true;
             }),
      native("note", "create procedure note (n in number, text out varchar2) is begin null; end;",
             {{"N", "NUMBER", ArgumentMode::In}, {"TEXT", "VARCHAR2(0)", ArgumentMode::Out}}, {},
             [](sqlstandin::Session&, std::vector<Value>& arguments, std::vector<Value>&, sqlstandin::SqlError*) {
               arguments[1] = std::string(isNumber(arguments[0]) ? "given" : "null");
               return true;
             }),
  };
}

}  // namespace

void OracleDictionaryTest::SetUp() {
  OracleTest::SetUp();
  sqlstandin::SqlError error;
  ASSERT_TRUE(server.addUser("blake", "lion", &error));
  KSDictionary* connection = dictionaryOf({{"userName", "scott"}, {"password", "tiger"}});
  adaptor = adaptorWith(connection);
  context = contextOf(adaptor);
  channel = ks::as<OracleChannel>(context->createAdaptorChannel());
  channel->openChannel();
}

void OracleDictionaryTest::TearDown() {
  channel->closeChannel();
  OracleTest::TearDown();
}

void OracleDictionaryTest::exec(const std::string& sql) {
  channel->evaluateExpression(
      ks::asClass<OVSQLExpression>(OracleSQLExpression::class_())->expressionForString(S(sql)));
}

void OracleDictionaryTest::createDictionary() {
  auto blake = connect("blake/lion");
  run(*blake, "create table BONUS (ENAME VARCHAR2(10) NOT NULL, AMOUNT NUMBER(8,2))");
  run(*blake, "alter table BONUS add constraint BONUS_PK primary key (ENAME)");
  NativeProcedure q = native("q", "create procedure q is begin null; end;", {}, {},
                             [](sqlstandin::Session&, std::vector<Value>&, std::vector<Value>&, sqlstandin::SqlError*) {
                               return true;
                             });
  sqlstandin::registerNativeProcedure(q);
  run(*blake, q.text);
  run(*blake, "commit");

  auto scott = connect();
  run(*scott, "create table DEPT (DEPTNO NUMBER(2) NOT NULL, DNAME VARCHAR2(14))");
  run(*scott,
      "create table EMP (EMPNO NUMBER(4) NOT NULL, ENAME VARCHAR2(10), MGR NUMBER(4), DEPTNO NUMBER(2) NOT NULL)");
  run(*scott, "alter table DEPT add constraint DEPT_PK primary key (DEPTNO)");
  run(*scott, "alter table EMP add constraint EMP_PK primary key (EMPNO)");
  run(*scott, "alter table EMP add constraint EMP_DEPT foreign key (DEPTNO) references DEPT (DEPTNO)");
  run(*scott, "alter table EMP add constraint EMP_MGR foreign key (MGR) references EMP (EMPNO)");
  run(*scott, "alter table EMP add constraint EMP_BONUS foreign key (ENAME) references BONUS (ENAME)");
  run(*scott, "insert into DEPT values (10, 'ACCOUNTING')");
  run(*scott, "insert into DEPT values (20, 'RESEARCH')");
  run(*scott, "insert into EMP values (7839, 'KING', NULL, 10)");
  run(*scott, "insert into EMP values (7566, 'JONES', 7839, 20)");
  run(*scott, "insert into EMP values (7902, 'FORD', 7566, 20)");
  for (const NativeProcedure& made : scottsNatives()) {
    sqlstandin::registerNativeProcedure(made);
    run(*scott, made.text);
  }
  run(*scott, "commit");
}

std::vector<std::string> stringsOf(KSArray* array) {
  std::vector<std::string> strings;
  for (uint32_t i = 0, n = array ? array->count() : 0; i < n; i++)
    strings.push_back(ks::as<KSString>(array->objectAtIndex(i))->UTF8String());
  return strings;
}

}  // namespace oratest
