// The data dictionary the model description reads: each user's tables,
// constraints and constraint columns, and the procedures every user sees
// with their owners and kinds.
#include <string>
#include <tuple>
#include <vector>

#include "platform/oraclecall/tests/OracleCallFixture.h"
#include "platform/sqlstandin/Procedures.h"

namespace {

using sqlstandin::ArgumentMode;
using sqlstandin::NativeProcedure;
using sqlstandin::Value;

class OracleCatalog : public OracleCallTest {
 protected:
  void SetUp() override {
    OracleCallTest::SetUp();
    sqlstandin::SqlError error;
    ASSERT_TRUE(server.addUser("blake", "lion", &error));
  }

  static NativeProcedure native(const std::string& name, const std::string& text, bool function) {
    NativeProcedure made;
    made.name = name;
    made.text = text;
    made.arguments = {{"A", "NUMBER", ArgumentMode::In}};
    if (function) made.returnTypes = {"NUMBER"};
    made.body = [](sqlstandin::Session&, std::vector<Value>&, std::vector<Value>& results, sqlstandin::SqlError*) {
      results.emplace_back(std::in_place_type<int64_t>, 1);
      return true;
    };
    return made;
  }
};

TEST_F(OracleCatalog, EachUserSeesItsOwnTablesAndConstraintsAndEveryonesProcedures) {
  auto blake = connect("blake/lion");
  run(*blake, "create table BONUS (ENAME VARCHAR2(10) NOT NULL)");
  run(*blake, "alter table BONUS add constraint BONUS_PK primary key (ENAME)");
  NativeProcedure q = native("q", "create procedure q (a in number) is begin null; end;", false);
  sqlstandin::registerNativeProcedure(q);
  run(*blake, q.text);
  run(*blake, "commit");

  auto scott = connect();
  run(*scott, "create table DEPT (DEPTNO NUMBER(2) NOT NULL, DNAME VARCHAR2(14))");
  run(*scott, "create table EMP (EMPNO NUMBER(4) NOT NULL, ENAME VARCHAR2(10), MGR NUMBER(4), DEPTNO NUMBER(2))");
  run(*scott, "alter table DEPT add constraint DEPT_PK primary key (DEPTNO)");
  run(*scott, "alter table EMP add constraint EMP_PK primary key (EMPNO, ENAME)");
  run(*scott, "alter table EMP add constraint EMP_DEPT foreign key (DEPTNO) references DEPT (DEPTNO)");
  run(*scott, "alter table EMP add constraint EMP_BONUS foreign key (ENAME) references BONUS (ENAME)");
  for (const auto& [name, text, function] :
       {std::tuple{"f", "create function f (a in number) return number is begin return 1; end;", true},
        std::tuple{"p", "create procedure p (a in number) is begin null; end;", false}}) {
    NativeProcedure made = native(name, text, function);
    sqlstandin::registerNativeProcedure(made);
    run(*scott, made.text);
  }
  run(*scott, "create table GONE (X NUMBER)");
  run(*scott, "drop table GONE");
  run(*scott, "commit");

  struct Case {
    Connection* connection;
    std::string query;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {scott.get(), "select TABLE_NAME from USER_TABLES order by TABLE_NAME", {"DEPT", "EMP"}},
      {blake.get(), "select TABLE_NAME from USER_TABLES order by TABLE_NAME", {"BONUS"}},
      // A foreign key names the primary key it refers to, another user's too.
      {scott.get(),
       "select CONSTRAINT_NAME || ' ' || TABLE_NAME || ' ' || CONSTRAINT_TYPE || ' ' || "
       "coalesce(R_CONSTRAINT_NAME, '-') from USER_CONSTRAINTS order by 1",
       {"DEPT_PK DEPT P -", "EMP_BONUS EMP R BONUS_PK", "EMP_DEPT EMP R DEPT_PK", "EMP_PK EMP P -"}},
      {blake.get(), "select CONSTRAINT_NAME from USER_CONSTRAINTS", {"BONUS_PK"}},
      {scott.get(),
       "select CONSTRAINT_NAME || ' ' || TABLE_NAME || ' ' || COLUMN_NAME || ' ' || POSITION from USER_CONS_COLUMNS "
       "order by CONSTRAINT_NAME, POSITION",
       {"DEPT_PK DEPT DEPTNO 1", "EMP_BONUS EMP ENAME 1", "EMP_DEPT EMP DEPTNO 1", "EMP_PK EMP EMPNO 1",
        "EMP_PK EMP ENAME 2"}},
      {scott.get(),
       "select owner || '.' || object_name || ' ' || object_type from all_objects where object_type in ('FUNCTION', "
       "'PROCEDURE') order by 1",
       {"BLAKE.Q PROCEDURE", "SCOTT.F FUNCTION", "SCOTT.P PROCEDURE"}},
      {blake.get(), "select owner || '.' || object_name from all_objects where object_type = 'TABLE' order by 1",
       {"BLAKE.BONUS", "SCOTT.DEPT", "SCOTT.EMP"}},
  };
  for (const Case& test : cases) EXPECT_EQ(column(*test.connection, test.query), test.rows) << test.query;
}

TEST_F(OracleCatalog, ATableCreatedAndRolledBackLeavesNoOwner) {
  auto scott = connect();
  run(*scott, "create table KEPT (X NUMBER)");
  run(*scott, "commit");
  run(*scott, "create table DROPPED_LATER (X NUMBER)");
  run(*scott, "rollback");
  EXPECT_EQ(column(*scott, "select TABLE_NAME from USER_TABLES"), std::vector<std::string>{"KEPT"});
}

}  // namespace
