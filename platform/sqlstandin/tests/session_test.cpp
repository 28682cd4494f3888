// Sessions on small databases: transactions by kind of database, the write
// lock and FOR UPDATE, sequences, schema statements and their catalog
// records, errors at their offsets, SET, users, procedures, and the control
// interface's faults, counters and log.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/sqlstandin/tests/StandinTestRoot.h"

using namespace sqlstandin;

namespace {

class Sessions : public StandinTestRoot {
 protected:
  static int count(Session& db, const std::string& table) {
    auto result = rows(db, "select count(*) from " + table);
    return result.size() == 1 ? std::stoi(result[0]) : -1;
  }
};

}  // namespace

TEST_F(Sessions, EachKindOfDatabaseHasItsTransactions) {
  struct Case {
    Dialect dialect;
    DatabaseKind kind;
    bool beginAccepted;
    bool writesSeenAtOnce;  // before COMMIT, by another session
  };
  const Case cases[] = {
      {Dialect::Informix, DatabaseKind::Unlogged, false, true},
      {Dialect::Informix, DatabaseKind::Logged, true, true},
      {Dialect::Informix, DatabaseKind::Ansi, false, false},
      {Dialect::Oracle, DatabaseKind::Logged, false, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string name = "db" + std::to_string(n++);
    auto writer = session(c.dialect, c.kind, name);
    auto reader = session(c.dialect, c.kind, name);
    run(*writer, "create table t (id integer)");
    if (!writer->holdsWriteLock()) {
      run(*writer, "insert into t values (1)");
    } else {
      run(*writer, "commit");
      run(*writer, "insert into t values (1)");
    }
    EXPECT_EQ(count(*reader, "t"), c.writesSeenAtOnce ? 1 : 0) << name;
    SqlError error;
    EXPECT_EQ(writer->begin(&error), c.beginAccepted) << name;
    if (!c.beginAccepted) {
      EXPECT_EQ(error.kind, ErrorKind::Transaction) << name;
    }
    if (c.writesSeenAtOnce && !c.beginAccepted) {
      // Without a log there is nothing to commit or roll back.
      EXPECT_EQ(failure(*writer, "rollback work").kind, ErrorKind::Transaction);
      continue;
    }
    run(*writer, "insert into t values (2)");
    run(*writer, "rollback work");
    EXPECT_EQ(count(*reader, "t"), c.writesSeenAtOnce ? 1 : 0) << name;
    if (c.beginAccepted) run(*writer, "begin work");
    run(*writer, "insert into t values (3)");
    run(*writer, "commit work");
    EXPECT_EQ(count(*reader, "t"), c.writesSeenAtOnce ? 2 : 1) << name;
  }
}

TEST_F(Sessions, ATransactionThatReadFirstWritesAfterAnotherCommit) {
  auto first = session(Dialect::Oracle, DatabaseKind::Ansi);
  auto second = session(Dialect::Oracle, DatabaseKind::Ansi);
  run(*first, "create table t (id number(4))");
  run(*first, "commit");
  EXPECT_EQ(count(*first, "t"), 0);
  EXPECT_FALSE(first->holdsWriteLock());
  run(*second, "insert into t values (1)");
  run(*second, "commit");
  run(*first, "insert into t values (2)");
  EXPECT_TRUE(first->holdsWriteLock());
  run(*first, "commit");
  EXPECT_EQ(count(*second, "t"), 2);
}

TEST_F(Sessions, ForUpdateNowaitIsRefusedWhileAnotherHoldsTheLock) {
  auto holder = session(Dialect::Oracle, DatabaseKind::Ansi);
  auto other = session(Dialect::Oracle, DatabaseKind::Ansi);
  run(*holder, "create table t (id number(4))");
  run(*holder, "commit");
  run(*holder, "insert into t values (1)");
  EXPECT_EQ(failure(*other, "select id from t for update nowait").kind, ErrorKind::LockBusy);
  // Without NOWAIT the write waits the lock mode's time, then gives up.
  EXPECT_EQ(failure(*other, "insert into t values (2)").kind, ErrorKind::LockBusy);
  run(*holder, "commit");
  EXPECT_EQ(rows(*other, "select id from t for update nowait"), std::vector<std::string>{"1"});
  EXPECT_TRUE(other->holdsWriteLock());
  EXPECT_EQ(failure(*holder, "select id from t for update nowait").kind, ErrorKind::LockBusy);
}

TEST_F(Sessions, SequencesStandOutsideTransactions) {
  auto db = session(Dialect::Oracle, DatabaseKind::Ansi);
  auto other = session(Dialect::Oracle, DatabaseKind::Ansi);
  run(*db, "create sequence EMP_SEQ");
  EXPECT_EQ(rows(*db, "select EMP_SEQ.nextval from dual"), std::vector<std::string>{"1"});
  EXPECT_EQ(rows(*db, "select EMP_SEQ.nextval from dual"), std::vector<std::string>{"2"});
  EXPECT_EQ(rows(*db, "select emp_seq.nextval from dual"), std::vector<std::string>{"3"});
  EXPECT_FALSE(db->holdsWriteLock());
  run(*db, "create table t (id number(4))");
  run(*db, "insert into t values (EMP_SEQ.nextval)");
  run(*db, "rollback");
  EXPECT_EQ(rows(*db, "select EMP_SEQ.nextval from dual"), std::vector<std::string>{"5"});
  // Another session holds the database's write lock: keys are still drawn.
  run(*other, "create table u (id number(4))");
  ASSERT_TRUE(other->holdsWriteLock());
  EXPECT_EQ(rows(*db, "select EMP_SEQ.nextval from dual"), std::vector<std::string>{"6"});
  run(*db, "create sequence S2 start with 10 increment by 5");
  EXPECT_EQ(rows(*db, "select S2.nextval, S2.nextval from dual"), std::vector<std::string>{"10|15"});

  std::string missing = "select NOPE_SEQ.nextval from dual";
  SqlError error = failure(*db, missing);
  EXPECT_EQ(error.kind, ErrorKind::UnknownSequence);
  EXPECT_EQ(error.offset, missing.find("NOPE_SEQ"));
  run(*db, "drop sequence S2");
  EXPECT_EQ(failure(*db, "drop sequence S2").kind, ErrorKind::UnknownSequence);
}

TEST_F(Sessions, SchemaStatementsKeepTheirConstraintsInTheCatalog) {
  auto informix = session(Dialect::Informix, DatabaseKind::Logged, "ifx");
  run(*informix, "create table dept (id integer, name varchar(20))");
  run(*informix, "create table emp (id integer, dept integer)");
  run(*informix, "insert into dept values (1, 'a')");
  run(*informix, "insert into dept values (2, 'b')");
  run(*informix, "ALTER TABLE dept ADD CONSTRAINT PRIMARY KEY (id)");
  run(*informix, "ALTER TABLE emp ADD CONSTRAINT (FOREIGN KEY (dept) REFERENCES dept(id))");
  EXPECT_EQ(rows(*informix, "select name, table_name, kind, referenced_table, referenced_name from standin_constraints order by kind"),
            (std::vector<std::string>{"dept_pk|dept|P|NULL|NULL", "emp_fk1|emp|R|dept|dept_pk"}));
  EXPECT_EQ(rows(*informix, "select column_name, position, referenced_column from standin_constraint_columns order by 1"),
            (std::vector<std::string>{"dept|1|id", "id|1|NULL"}));
  // The primary key is a unique index; the foreign key is not enforced.
  EXPECT_EQ(failure(*informix, "insert into dept values (1, 'c')").kind, ErrorKind::DuplicateKey);
  run(*informix, "insert into emp values (1, 99)");
  EXPECT_EQ(failure(*informix, "ALTER TABLE emp ADD CONSTRAINT (FOREIGN KEY (x) REFERENCES nothere(id))").kind,
            ErrorKind::MissingTable);

  run(*informix, "select max(id) counter from dept into temp tmp with no log");
  EXPECT_EQ(rows(*informix, "select counter from tmp"), std::vector<std::string>{"2"});
  run(*informix, "drop table dept cascade");
  EXPECT_EQ(count(*informix, "standin_constraints"), 0);

  auto oracle = session(Dialect::Oracle, DatabaseKind::Ansi, "ora");
  run(*oracle, "create table dept (id number(4))");
  run(*oracle, "ALTER TABLE dept ADD PRIMARY KEY (id)");
  EXPECT_EQ(count(*oracle, "standin_constraints"), 1);
  run(*oracle, "drop table dept cascade constraints");
  EXPECT_EQ(count(*oracle, "standin_constraints"), 0);
  EXPECT_EQ(failure(*oracle, "PRAGMA table_info(dept)").kind, ErrorKind::Syntax);
  EXPECT_EQ(failure(*oracle, "select * from standin_constraints limit 1").kind, ErrorKind::Syntax);
}

TEST_F(Sessions, ErrorsPointIntoTheCallersText) {
  auto db = session(Dialect::Informix, DatabaseKind::Logged);
  run(*db, "create table t (id integer, name varchar(10))");
  struct Case {
    const char* sql;
    ErrorKind kind;
    const char* at;  // where the offset points (first occurrence after the rewritten part); "" for the end
  };
  const Case cases[] = {
      {"select * from t where name matches 'a*' and and id = 1", ErrorKind::Syntax, "and id"},
      {"select * from t x, outer nothere n where x.id = n.id", ErrorKind::MissingTable, "nothere"},
      {"select nocolumn from t where name matches 'a*'", ErrorKind::MissingColumn, "nocolumn"},
      {"select * from t where id =", ErrorKind::Syntax, ""},
      {"execute procedure nothere (1)", ErrorKind::UnknownProcedure, "nothere"},
  };
  for (const Case& c : cases) {
    std::string sql = c.sql;
    SqlError error = failure(*db, sql);
    EXPECT_EQ(error.kind, c.kind) << sql << ": " << error.message;
    EXPECT_EQ(error.offset, *c.at ? sql.find(c.at) : sql.size()) << sql << ": " << error.message;
  }
}

TEST_F(Sessions, SetStatementsAreRecordedAndStamped) {
  auto db = session(Dialect::Informix, DatabaseKind::Logged);
  run(*db, "SET ISOLATION TO DIRTY READ");
  run(*db, "SET LOCK MODE TO WAIT 2");
  run(*db, "SET EXPLAIN ON");
  EXPECT_EQ(db->isolation(), "DIRTY READ");
  EXPECT_EQ(db->lockWaitMilliseconds(), 2000);
  EXPECT_EQ(db->recordedSetting("EXPLAIN"), "ON");
  run(*db, "SET LOCK MODE TO NOT WAIT");
  EXPECT_EQ(db->lockWaitMilliseconds(), 0);
  EXPECT_EQ(rows(*db, "select 1"), std::vector<std::string>{"1"});
  std::vector<LogEntry> log = Control::instance().statementLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().isolation, "DIRTY READ");
  EXPECT_EQ(failure(*db, "SET ROLE admin").kind, ErrorKind::Syntax);
}
