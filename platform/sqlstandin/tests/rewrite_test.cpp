// The rewrite stage without a database: each rule's SQL in and out, the
// offsets an error in the written SQL maps back to, the operations the
// session carries out itself, and the refusals with their offsets.
#include "platform/sqlstandin/Rewrite.h"

#include <gtest/gtest.h>

#include "platform/sqlstandin/SqlToken.h"

using namespace sqlstandin;

namespace {

RewriteContext contextFor(Dialect dialect) {
  RewriteContext context;
  context.dialect = dialect;
  context.isCatalogView = [](std::string_view name) { return upper(name).rfind("INFORMIX.", 0) == 0; };
  return context;
}

Rewritten rewritten(Dialect dialect, const std::string& text) {
  RewriteResult result = rewrite(text, contextFor(dialect));
  if (const auto* error = std::get_if<SqlError>(&result)) {
    ADD_FAILURE() << text << ": refused at " << error->offset << ": " << error->message;
    return {};
  }
  return std::get<Rewritten>(result);
}

struct RuleCase {
  Dialect dialect;
  const char* in;
  const char* out;
};

const Dialect I = Dialect::Informix;
const Dialect O = Dialect::Oracle;

}  // namespace

TEST(RewriteRules, EachRuleWritesSqliteSql) {
  const RuleCase cases[] = {
      // Outer joins: the condition on the optional table goes into its ON,
      // the one on the preserved table stays in WHERE.
      {I, "select d.name, e.name from dept d, outer emp e where d.id = e.dept and d.name <> 'x' and e.pay > 10",
       "select d.name, e.name from dept d LEFT JOIN emp e ON (d.id = e.dept) AND (e.pay > 10) where (d.name <> 'x')"},
      {I, "select * from a x, outer b y where (x.k = y.k and y.n = 1) or x.k = 2",
       "select * from a x LEFT JOIN b y ON ((x.k = y.k and y.n = 1) or x.k = 2)"},
      {I, "select * from a x, outer b y where (x.k = y.k and (y.n = 1 and x.m = 2))",
       "select * from a x LEFT JOIN b y ON (x.k = y.k) AND (y.n = 1) where (x.m = 2)"},
      {I, "select * from a x, outer b y where x.d between 1 and 2 and x.k = y.k",
       "select * from a x LEFT JOIN b y ON (x.k = y.k) where (x.d between 1 and 2)"},
      {I,
       "select colname, coltype, collength, t.tabid from informix.syscolumns c, informix.systables t, outer "
       "informix.sysindexes i where t.tabname = 'x' and t.owner = 'o' and t.tabid = c.tabid and c.tabid = i.tabid "
       "and c.colno = i.part1 and i.part2 = 0 order by colname",
       "select colname, coltype, collength, t.tabid from \"informix.syscolumns\" c, \"informix.systables\" t LEFT JOIN "
       "\"informix.sysindexes\" i ON (c.tabid = i.tabid) AND (c.colno = i.part1) AND (i.part2 = 0) where "
       "(t.tabname = 'x') AND (t.owner = 'o') AND (t.tabid = c.tabid) order by colname"},
      {O, "select d.name, e.name from dept d, emp e where d.id = e.dept (+) and d.name <> 'x' and e.pay (+) > 10",
       "select d.name, e.name from dept d LEFT JOIN emp e ON (d.id = e.dept) AND (e.pay > 10) where (d.name <> 'x')"},
      {O, "select * from a x, b y where x.k = y.k(+)", "select * from a x LEFT JOIN b y ON (x.k = y.k)"},
      {I, "select * from (select x.k from a x, outer b y where x.k = y.k) s",
       "select * from (select x.k from a x LEFT JOIN b y ON (x.k = y.k)) s"},
      // MATCHES and LIKE.
      {I, "select * from t where name matches '[Aa][Bb]1'", "select * from t where name GLOB standin_glob ('[Aa][Bb]1')"},
      {I, "select * from t where name not matches ?", "select * from t where name not GLOB standin_glob (?)"},
      {I, "select * from t where name like 'a\\%'", "select * from t where name like 'a\\%' ESCAPE '\\'"},
      {O, "select * from t where UPPER(n) like UPPER('a%') ESCAPE '\\'", "select * from t where UPPER(n) like UPPER('a%') ESCAPE '\\'"},
      // Literals and types.
      {I, "insert into t values (1, DATETIME(1999-12-31 23:59:59) YEAR TO SECOND)",
       "insert into t values (1, '1999-12-31 23:59:59')"},
      {O, "select * from t where at < TO_DATE('1999-12-31 23:59:59','YYYY-MM-DD HH24:MI:SS')",
       "select * from t where at < '1999-12-31 23:59:59'"},
      {I, "create table t (id integer, born date not null, at datetime year to second, amount decimal(8,2))",
       "create table t (id integer, born date COLLATE standin_mdy not null, at \"DATETIME YEAR TO SECOND\", amount decimal(8,2))"},
      {O, "create table t (id number(10), born date)", "create table t (id number(10), born date)"},
      {O, "create table ov_temp_table as select max(id) counter from emp", "create table ov_temp_table as select max(id) counter from emp"},
      // Sequences, dual, temporary tables, drops and names.
      {O, "select EMP_SEQ.nextval from dual", "select standin_nextval ('EMP_SEQ') from dual"},
      {I, "select max(id) counter from t into temp tmp with no log", "CREATE TEMP TABLE tmp AS select max(id) counter from t"},
      {I, "drop table t cascade", "drop table t"},
      {O, "drop table t cascade constraints", "drop table t"},
      {I, "select * from joe.customer c, joe.orders o where c.id = o.cust", "select * from customer c, orders o where c.id = o.cust"},
      {I, "select idxname from informix.sysindexes where informix.systables.tabname = ?;",
       "select idxname from \"informix.sysindexes\" where \"informix.systables\".tabname = ?"},
      // A catalog column named by one of SQLite's keywords, in quotes.
      {I, "select c.tabid from informix.sysreferences r, t c where c.constrid = r.primary",
       "select c.tabid from \"informix.sysreferences\" r, t c where c.constrid = r.\"primary\""},
      // Constraints: a primary key is a unique index.
      {I, "ALTER TABLE emp ADD CONSTRAINT PRIMARY KEY (id, nr)", "CREATE UNIQUE INDEX \"emp_pk\" ON emp (\"id\", \"nr\")"},
      {O, "ALTER TABLE emp ADD PRIMARY KEY (id)", "CREATE UNIQUE INDEX \"emp_pk\" ON emp (\"id\")"},
      // The lock clause goes; the flags say what it was.
      {O, "select * from t where id = :ID0 for update nowait", "select * from t where id = :ID0"},
      {I, "select * from t for update of a, b", "select * from t"},
  };
  for (const RuleCase& rule : cases) {
    EXPECT_EQ(rewritten(rule.dialect, rule.in).sql, rule.out) << rule.in;
  }
}

TEST(RewriteRules, RecordsWhatTheSessionActsOn) {
  Rewritten nowait = rewritten(O, "select * from t for update nowait");
  EXPECT_TRUE(nowait.forUpdate);
  EXPECT_TRUE(nowait.noWait);
  Rewritten plain = rewritten(O, "select * from t for update");
  EXPECT_TRUE(plain.forUpdate);
  EXPECT_FALSE(plain.noWait);

  EXPECT_EQ(rewritten(I, "drop table emp cascade").droppedTable, "emp");

  Rewritten foreign = rewritten(I, "ALTER TABLE emp ADD CONSTRAINT (FOREIGN KEY (dept, nr) REFERENCES dept(id, nr))");
  ASSERT_EQ(foreign.constraints.size(), 1u);
  EXPECT_EQ(foreign.sql, "");
  EXPECT_EQ(foreign.constraints[0].kind, 'R');
  EXPECT_EQ(foreign.constraints[0].table, "emp");
  EXPECT_EQ(foreign.constraints[0].referencedTable, "dept");
  EXPECT_EQ(foreign.constraints[0].columns, (std::vector<std::string>{"dept", "nr"}));
  EXPECT_EQ(foreign.constraints[0].referencedColumns, (std::vector<std::string>{"id", "nr"}));
  Rewritten named = rewritten(O, "ALTER TABLE emp ADD CONSTRAINT emp_dept FOREIGN KEY (dept) REFERENCES dept (id)");
  ASSERT_EQ(named.constraints.size(), 1u);
  EXPECT_EQ(named.constraints[0].name, "emp_dept");

  Rewritten sequence = rewritten(O, "select s.nextval, t.nextval from dual");
  ASSERT_EQ(sequence.sequences.size(), 2u);
  EXPECT_EQ(sequence.sequences[1].name, "t");
  EXPECT_EQ(sequence.sequences[1].offset, 18u);
}

TEST(RewriteRules, ServerStatementsBecomeOperations) {
  struct Case {
    Dialect dialect;
    const char* in;
    Operation operation;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {I, "begin work", Operation::Begin, {}},
      {O, "commit", Operation::Commit, {}},
      {I, "rollback work", Operation::Rollback, {}},
      {I, "create database shop with log mode ansi", Operation::CreateDatabase, {"shop", "LOG", "ANSI"}},
      {I, "create database shop in dbs1 with buffered log", Operation::CreateDatabase, {"shop", "LOG"}},
      {I, "create database shop ", Operation::CreateDatabase, {"shop"}},
      {I, "drop database shop", Operation::DropDatabase, {"shop"}},
      {O, "CREATE USER scott IDENTIFIED BY tiger DEFAULT TABLESPACE users", Operation::CreateUser, {"scott", "tiger"}},
      {O, "DROP USER scott CASCADE", Operation::DropUser, {"scott"}},
      {O, "GRANT CONNECT, RESOURCE TO scott", Operation::Grant, {"CONNECT", "RESOURCE", "to", "scott"}},
      {O, "create sequence EMP_SEQ start with 5 increment by -1", Operation::CreateSequence, {"EMP_SEQ", "5", "-1"}},
      {O, "drop sequence EMP_SEQ", Operation::DropSequence, {"EMP_SEQ"}},
      {I, "SET ISOLATION TO DIRTY READ", Operation::Set, {"ISOLATION", "DIRTY READ"}},
      {I, "SET LOCK MODE TO WAIT 3", Operation::Set, {"LOCK", "3"}},
      {I, "SET LOCK MODE TO WAIT", Operation::Set, {"LOCK", "-1"}},
      {I, "SET LOCK MODE TO NOT WAIT", Operation::Set, {"LOCK", "0"}},
      {I, "SET PDQPRIORITY HIGH", Operation::Set, {"PDQPRIORITY", "HIGH"}},
      {I, "drop procedure ov_pk_for_table", Operation::DropProcedure, {"ov_pk_for_table"}},
  };
  for (const Case& c : cases) {
    Rewritten out = rewritten(c.dialect, c.in);
    EXPECT_EQ(out.operation, c.operation) << c.in;
    EXPECT_EQ(out.words, c.words) << c.in;
  }
}

TEST(RewriteRules, CallsEvaluateTheirArgumentsInOneSelect) {
  Rewritten informix = rewritten(I, "execute procedure ov_pk_for_table ('EMP')");
  EXPECT_EQ(informix.operation, Operation::CallProcedure);
  EXPECT_EQ(informix.words, std::vector<std::string>{"ov_pk_for_table"});
  EXPECT_EQ(informix.sql, "SELECT 'EMP'");

  Rewritten named = rewritten(I, "EXECUTE PROCEDURE p (b = ?, a = 1 + 2)");
  EXPECT_EQ(named.sql, "SELECT ?, 1 + 2");
  ASSERT_EQ(named.callArguments.size(), 2u);
  EXPECT_EQ(named.callArguments[0].name, "b");
  EXPECT_EQ(named.callArguments[1].name, "a");

  Rewritten oracle = rewritten(O, "begin :returnValue := S.F ( A => :A, B => :B ); end;");
  EXPECT_EQ(oracle.words, std::vector<std::string>{"f"});
  EXPECT_EQ(oracle.resultVariable, "returnValue");
  EXPECT_EQ(oracle.sql, "SELECT :A, :B");
  ASSERT_EQ(oracle.callArguments.size(), 2u);
  EXPECT_EQ(oracle.callArguments[1].bindVariable, "B");

  Rewritten bare = rewritten(O, "begin ov_set_sequence; end;");
  EXPECT_EQ(bare.operation, Operation::CallProcedure);
  EXPECT_EQ(bare.sql, "");

  const char* text = "create procedure ov_pk_for_table (tname varchar(32))\nreturning int;\n  return 1;\nend procedure;\n";
  Rewritten created = rewritten(I, text);
  EXPECT_EQ(created.operation, Operation::CreateProcedure);
  EXPECT_EQ(created.procedureText, text);
}

TEST(RewriteRules, OffsetsInTheWrittenSqlMapBackToTheCallersText) {
  // An error SQLite reports in the rewritten text points at what the caller wrote.
  std::string text = "select * from dept d, outer emp e where d.id = e.dept and d.x = 1";
  Rewritten out = rewritten(I, text);
  auto at = [&](const std::string& piece) { return static_cast<uint32_t>(out.sql.find(piece)); };
  EXPECT_EQ(out.map.original(at("emp")), text.find("emp"));
  EXPECT_EQ(out.map.original(at("e.dept") + 2), text.find("e.dept") + 2);
  EXPECT_EQ(out.map.original(at("d.x")), text.find("d.x"));
  // Synthetic text answers the offset of what it stands for.
  EXPECT_EQ(out.map.original(at("LEFT")), text.find("outer"));
  // Past the end: the caller's text ended too early.
  EXPECT_EQ(out.map.original(static_cast<uint32_t>(out.sql.size())), text.size());

  std::string matches = "select * from t where name matches 'a*' and id = 1";
  Rewritten glob = rewritten(I, matches);
  EXPECT_EQ(glob.map.original(static_cast<uint32_t>(glob.sql.find("id = 1"))), matches.find("id = 1"));
  EXPECT_EQ(glob.map.original(static_cast<uint32_t>(glob.sql.find("standin_glob"))), matches.find("matches"));
}

TEST(RewriteRules, RefusesWhatNoRuleKnowsAtItsOffset) {
  struct Case {
    Dialect dialect;
    const char* in;
    const char* at;  // the text (its last occurrence) the offset must point at; "" for the end
  };
  const Case cases[] = {
      {I, "PRAGMA table_info(t)", "PRAGMA"},
      {O, "ATTACH 'x' AS y", "ATTACH"},
      {I, "select * from t limit 1", "limit"},
      {O, "insert or replace into t values (1)", "or replace"},
      {I, "insert into t values (1) on conflict do nothing", "conflict"},
      {O, "delete from t returning id", "returning"},
      {I, "select $x from t", "$x"},
      {I, "select * from t; drop table t", "; drop"},
      {I, "select 'abc", "'abc"},
      {O, "select * from a x, b y where x.k (+) = y.k (+)", "(+)"},
      {O, "select * from a x where x.k (+) = 1", "a x"},
      {I, "select * from outer a x", "outer a"},
      {I, "select * from a x where x.k = 1 (+)", "(+)"},
      {I, "SET FOO TO 1", "FOO"},
      {O, "SET TRANSACTION READ ONLY", "TRANSACTION"},
      {I, "SET ISOLATION TO NOT SO MUCH", "NOT SO"},
      {I, "select * from t where at = DATETIME(1999-12-31) YEAR TO SECOND", "1999-12-31)"},
      {I, "select * from t where at = DATETIME(1999-12-31 23:59:59) YEAR TO DAY", "YEAR TO DAY"},
      {O, "select * from t where at = TO_DATE('31.12.1999','DD.MM.YYYY')", "TO_DATE"},
      {I, "select first 1 * from t", "first"},
      {O, "select * from t where rownum < 2", "rownum"},
      {O, "create sequence s cache 20", "cache"},
      {I, "vacuum", "vacuum"},
      {I, "update statistics", "statistics"},
      {I, "select * from t where name matches upper(x)", "upper"},
      {O, "begin x; y; end;", "y;"},
      {O, "begin f ( a => 1); drop table t; end;", "drop"},
      {O, "begin f ( g ( a => 1); end; x => 2); end;", "; end; x"},
      {I, "ALTER TABLE t ADD CONSTRAINT UNIQUE (a)", "UNIQUE"},
      {O, "CREATE USER scott IDENTIFIED BY", ""},
  };
  for (const Case& c : cases) {
    std::string text = c.in;
    RewriteResult result = rewrite(text, contextFor(c.dialect));
    const SqlError* error = std::get_if<SqlError>(&result);
    ASSERT_NE(error, nullptr) << "accepted: " << text;
    EXPECT_EQ(error->kind, ErrorKind::Syntax) << text;
    size_t expected = *c.at ? text.rfind(c.at) : text.size();
    EXPECT_EQ(error->offset, expected) << text << ": " << error->message;
  }
}

TEST(RewriteRules, MasksPasswordsForTheLog) {
  EXPECT_EQ(maskedText("CREATE USER scott IDENTIFIED BY tiger"), "CREATE USER scott IDENTIFIED BY ***");
  EXPECT_EQ(maskedText("create user a identified by \"p w\" default tablespace x"),
            "create user a identified by *** default tablespace x");
  EXPECT_EQ(maskedText("CREATE USER a IDENTIFIED BY 'unterminated"), "CREATE USER a IDENTIFIED BY ***");
  EXPECT_EQ(maskedText("select 1 from dual"), "select 1 from dual");
}

TEST(SqlTokens, KeepKindAndOffset) {
  Tokenized out = tokenize("SELECT \"a b\".x, 'it''s', 1.5e3, :NAME, ? -- rest\n/* c */ <= t");
  ASSERT_FALSE(out.error);
  struct Expected {
    TokenKind kind;
    const char* text;
    uint32_t offset;
  };
  const Expected expected[] = {
      {TokenKind::Name, "SELECT", 0},        {TokenKind::QuotedName, "\"a b\"", 7}, {TokenKind::Operator, ".", 12},
      {TokenKind::Name, "x", 13},            {TokenKind::Operator, ",", 14},        {TokenKind::String, "'it''s'", 16},
      {TokenKind::Operator, ",", 23},        {TokenKind::Number, "1.5e3", 25},      {TokenKind::Operator, ",", 30},
      {TokenKind::Parameter, ":NAME", 32},   {TokenKind::Operator, ",", 37},        {TokenKind::Parameter, "?", 39},
      {TokenKind::Operator, "<=", 57},       {TokenKind::Name, "t", 60},
  };
  ASSERT_EQ(out.tokens.size(), std::size(expected));
  for (size_t i = 0; i < out.tokens.size(); ++i) {
    EXPECT_EQ(out.tokens[i].kind, expected[i].kind) << i;
    EXPECT_EQ(out.tokens[i].text, expected[i].text) << i;
    EXPECT_EQ(out.tokens[i].offset, expected[i].offset) << i;
  }
  EXPECT_EQ(stringValue(out.tokens[5]), "it's");
  EXPECT_EQ(unquotedName(out.tokens[1]), "a b");
  EXPECT_EQ(tokenize("x /* open").error->offset, 2u);
  EXPECT_EQ(tokenize("x \"open").error->offset, 2u);
}
