// The rewritten SQL on small databases: outer joins keep the rows both
// servers keep, MATCHES and LIKE match as there, dates order by date, and
// the catalog views answer the adaptors' index queries.
#include "platform/sqlstandin/CatalogViews.h"
#include "platform/sqlstandin/DialectFunctions.h"
#include "platform/sqlstandin/tests/StandinTestRoot.h"

using namespace sqlstandin;

namespace {

class SessionSql : public StandinTestRoot {
 protected:
  void fillStaff(Session& db) {
    run(db, "create table dept (id integer, name varchar(20))");
    run(db, "create table emp (id integer, dept integer, name varchar(20), pay integer)");
    run(db, "insert into dept values (1, 'sales')");
    run(db, "insert into dept values (2, 'empty')");
    run(db, "insert into dept values (3, 'research')");
    run(db, "insert into emp values (1, 1, 'ann', 10)");
    run(db, "insert into emp values (2, 3, 'bob', 50)");
  }
};

}  // namespace

TEST_F(SessionSql, OuterJoinsKeepThePreservedRowsInBothDialects) {
  struct Case {
    Dialect dialect;
    const char* sql;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {Dialect::Informix, "select d.name, e.name from dept d, outer emp e where d.id = e.dept order by d.name",
       {"empty|NULL", "research|bob", "sales|ann"}},
      {Dialect::Oracle, "select d.name, e.name from dept d, emp e where d.id = e.dept (+) order by d.name",
       {"empty|NULL", "research|bob", "sales|ann"}},
      // A filter on the preserved table stays in WHERE and drops its rows.
      {Dialect::Informix,
       "select d.name, e.name from dept d, outer emp e where d.id = e.dept and d.name <> 'sales' order by d.name",
       {"empty|NULL", "research|bob"}},
      {Dialect::Oracle, "select d.name, e.name from dept d, emp e where d.id = e.dept(+) and d.name <> 'sales' order by d.name",
       {"empty|NULL", "research|bob"}},
      // A filter on the optional table goes into ON and keeps them.
      {Dialect::Informix, "select d.name, e.name from dept d, outer emp e where d.id = e.dept and e.pay > 20 order by d.name",
       {"empty|NULL", "research|bob", "sales|NULL"}},
      {Dialect::Oracle, "select d.name, e.name from dept d, emp e where d.id = e.dept (+) and e.pay (+) > 20 order by d.name",
       {"empty|NULL", "research|bob", "sales|NULL"}},
  };
  auto informix = session(Dialect::Informix, DatabaseKind::Logged, "ifx");
  auto oracle = session(Dialect::Oracle, DatabaseKind::Ansi, "ora");
  fillStaff(*informix);
  fillStaff(*oracle);
  for (const Case& c : cases) {
    EXPECT_EQ(rows(c.dialect == Dialect::Informix ? *informix : *oracle, c.sql), c.rows) << c.sql;
  }
  SqlError error = failure(*oracle, "select * from dept d, emp e where d.id (+) = e.dept (+)");
  EXPECT_EQ(error.kind, ErrorKind::Syntax);
}

TEST_F(SessionSql, MatchesAndLikeMatchAsOnTheServers) {
  auto db = session(Dialect::Informix, DatabaseKind::Logged);
  run(*db, "create table t (name varchar(10))");
  for (const char* name : {"Ab1", "ab1", "xb1", "a[b", "a*", "ax"}) run(*db, std::string("insert into t values ('") + name + "')");
  struct Case {
    const char* where;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"name matches '[Aa][Bb]1'", {"Ab1", "ab1"}},
      {"name matches 'a\\[b'", {"a[b"}},
      {"name matches 'a\\*'", {"a*"}},
      {"name matches 'a*'", {"a*", "a[b", "ab1", "ax"}},
      {"name matches '[^x]b1'", {"Ab1", "ab1"}},
      {"name matches '?b1'", {"Ab1", "ab1", "xb1"}},
      {"name not matches 'a*'", {"Ab1", "xb1"}},
      {"name like 'a%'", {"a*", "a[b", "ab1", "ax"}},
      {"name like 'a\\*'", {"a*"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rows(*db, std::string("select name from t where ") + c.where + " order by name"), c.rows) << c.where;
  }
  SqlError error;
  auto bound = db->prepare("select name from t where name matches ?", &error);
  ASSERT_TRUE(bound) << error.message;
  ASSERT_TRUE(bound->bind(1, std::string("a\\[b"), &error));
  ASSERT_EQ(bound->step(&error), Statement::Step::Row);
  EXPECT_EQ(text(bound->column(0)), "a[b");
  EXPECT_EQ(globFromMatches("a\\[b\\?\\\\c["), "a[[]b[?]\\c[");
}

TEST_F(SessionSql, DatesAndTimestampsCompareAsDates) {
  auto informix = session(Dialect::Informix, DatabaseKind::Logged, "ifx");
  run(*informix, "create table d (born date, at datetime year to second)");
  run(*informix, "insert into d values ('12/31/1999', DATETIME(1999-12-31 23:59:59) YEAR TO SECOND)");
  run(*informix, "insert into d values ('02/01/1999', DATETIME(1999-02-01 08:00:00) YEAR TO SECOND)");
  run(*informix, "insert into d values ('01/02/2000', DATETIME(2000-01-02 00:00:00) YEAR TO SECOND)");
  EXPECT_EQ(rows(*informix, "select born from d order by born"),
            (std::vector<std::string>{"02/01/1999", "12/31/1999", "01/02/2000"}));
  EXPECT_EQ(rows(*informix, "select born from d where born > '12/31/1999'"), std::vector<std::string>{"01/02/2000"});
  EXPECT_EQ(rows(*informix, "select born from d where born < '12/31/1999'"), std::vector<std::string>{"02/01/1999"});
  EXPECT_EQ(rows(*informix, "select born from d where at >= DATETIME(1999-12-31 23:59:59) YEAR TO SECOND order by born"),
            (std::vector<std::string>{"12/31/1999", "01/02/2000"}));

  auto oracle = session(Dialect::Oracle, DatabaseKind::Ansi, "ora");
  run(*oracle, "create table d (id number(4), at date)");
  run(*oracle, "insert into d values (1, TO_DATE('1999-12-31 23:59:59','YYYY-MM-DD HH24:MI:SS'))");
  run(*oracle, "insert into d values (2, TO_DATE('2000-01-02 00:00:00','YYYY-MM-DD HH24:MI:SS'))");
  EXPECT_EQ(rows(*oracle, "select id from d where at > TO_DATE('1999-12-31 23:59:59','YYYY-MM-DD HH24:MI:SS')"),
            std::vector<std::string>{"2"});
  EXPECT_EQ(rows(*oracle, "select at from d where id = 1"), std::vector<std::string>{"1999-12-31 23:59:59"});
  EXPECT_LT(compareMonthDayYear("9/1/1999", "10/1/1999"), 0);
  EXPECT_LT(compareMonthDayYear("12/31/2099", "not a date"), 0);
}

TEST_F(SessionSql, CatalogViewsAnswerTheIndexQueries) {
  declareCatalogView(Dialect::Informix, "informix.systables",
                     "SELECT name AS tabname, 'joe' AS owner, rowid + 99 AS tabid FROM main.sqlite_schema"
                     " WHERE type = 'table' AND name NOT LIKE 'standin\\_%' ESCAPE '\\'");
  declareCatalogView(Dialect::Informix, "informix.syscolumns",
                     "SELECT c.name AS colname, t.tabid AS tabid, c.cid + 1 AS colno, 2 AS coltype, 4 AS collength"
                     " FROM \"informix.systables\" t, pragma_table_info(t.tabname) c");
  declareCatalogView(Dialect::Informix, "informix.sysindexes",
                     "SELECT l.name AS idxname, t.tabid AS tabid, CASE WHEN l.\"unique\" THEN 'U' ELSE 'D' END AS idxtype,"
                     " (SELECT cid + 1 FROM pragma_index_info(l.name) WHERE seqno = 0) AS part1,"
                     " coalesce((SELECT cid + 1 FROM pragma_index_info(l.name) WHERE seqno = 1), 0) AS part2"
                     " FROM \"informix.systables\" t, pragma_index_list(t.tabname) l");
  auto db = session(Dialect::Informix, DatabaseKind::Logged);
  run(*db, "create table emp (id integer, dept integer, name varchar(20))");
  run(*db, "ALTER TABLE emp ADD CONSTRAINT PRIMARY KEY (id)");
  // The column query of the model description: the condition on the
  // optional index table belongs in ON, or every column but the key's is lost.
  EXPECT_EQ(rows(*db,
                 "select colname, coltype, collength, t.tabid from informix.syscolumns c, informix.systables t, outer "
                 "informix.sysindexes i where t.tabname = 'emp' and t.owner = 'joe' and t.tabid = c.tabid and c.tabid = "
                 "i.tabid and c.colno = i.part1 and i.part2 = 0 order by colname")
                .size(),
            3u);
  SqlError error;
  auto unique = db->prepare(
      "select  idxname from informix.sysindexes, informix.systables where informix.systables.tabname = ? and "
      "informix.systables.tabid = informix.sysindexes.tabid and informix.systables.owner = ? and idxtype = 'U';",
      &error);
  ASSERT_TRUE(unique) << error.message;
  unique->bind(1, std::string("emp"), &error);
  unique->bind(2, std::string("joe"), &error);
  ASSERT_EQ(unique->step(&error), Statement::Step::Row) << error.message;
  EXPECT_EQ(text(unique->column(0)), "emp_pk");
}
