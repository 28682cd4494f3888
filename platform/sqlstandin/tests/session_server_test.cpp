// What a server keeps beside its databases: users and their grants (no
// password in clear anywhere), databases made and dropped by statements,
// procedures bound to natives, and the control interface.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/sqlstandin/PasswordHash.h"
#include "platform/sqlstandin/tests/StandinTestRoot.h"

using namespace sqlstandin;

namespace {

class ServerState : public StandinTestRoot {};

const char* const keyProcedureText =
    "create procedure ov_pk_for_table (tname varchar(32))\nreturning int;\n\n    define cntr int;\n\n"
    "    update OV_SEQUENCE_TABLE set COUNTER = COUNTER + 1\n    where TABLE_NAME = tname;\n\n"
    "    select COUNTER into cntr from OV_SEQUENCE_TABLE where TABLE_NAME = tname;\n    return cntr;\n\nend procedure;\n";

// The key procedure as a native: what its text does, on the calling session.
void registerKeyProcedure() {
  NativeProcedure native;
  native.name = "OV_PK_FOR_TABLE";
  native.text = keyProcedureText;
  native.arguments = {{"tname", "VARCHAR(32)", ArgumentMode::In}};
  native.returnTypes = {"INTEGER"};
  native.body = [](Session& session, std::vector<Value>& arguments, std::vector<Value>& results, SqlError* error) {
    auto update = session.prepare("update OV_SEQUENCE_TABLE set COUNTER = COUNTER + 1 where TABLE_NAME = ?", error);
    if (!update || !update->bind(1, arguments[0], error) || update->step(error) != Statement::Step::Done) return false;
    auto select = session.prepare("select COUNTER from OV_SEQUENCE_TABLE where TABLE_NAME = ?", error);
    if (!select || !select->bind(1, arguments[0], error) || select->step(error) != Statement::Step::Row) return false;
    results.push_back(select->column(0));
    return true;
  };
  registerNativeProcedure(native);
}

std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST_F(ServerState, UsersAreKeptAsHashesAndLogOn) {
  makeServer();
  auto admin = session(Dialect::Oracle, DatabaseKind::Ansi);
  run(*admin, "CREATE USER scott IDENTIFIED BY tiger7 DEFAULT TABLESPACE users");
  run(*admin, "GRANT CONNECT, RESOURCE TO scott");
  SqlError error;
  EXPECT_TRUE(Session::open({Dialect::Oracle, "srv", "db", "SCOTT", "tiger7"}, &error)) << error.message;
  EXPECT_FALSE(Session::open({Dialect::Oracle, "srv", "db", "scott", "tiger8"}, &error));
  EXPECT_EQ(error.kind, ErrorKind::Logon);
  EXPECT_EQ(admin->server().grants("scott"), (std::vector<std::string>{"CONNECT", "RESOURCE"}));

  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      EXPECT_EQ(readAll(entry.path()).find("tiger7"), std::string::npos) << entry.path();
    }
  }
  EXPECT_NE(readAll(admin->server().directory() + "/users").find("scott:$6$"), std::string::npos);
  for (const LogEntry& entry : Control::instance().statementLog()) {
    EXPECT_EQ(entry.original.find("tiger7"), std::string::npos);
    EXPECT_EQ(entry.rewritten.find("tiger7"), std::string::npos);
  }
  EXPECT_EQ(Control::instance().statementLog().front().original,
            "CREATE USER scott IDENTIFIED BY *** DEFAULT TABLESPACE users");

  run(*admin, "DROP USER scott CASCADE");
  EXPECT_FALSE(Session::open({Dialect::Oracle, "srv", "db", "scott", "tiger7"}, &error));
  EXPECT_FALSE(passwordMatches("tiger7", ""));
}

TEST_F(ServerState, NamesThatWouldLeaveTheRootAreRefused) {
  makeServer();
  SqlError error;
  for (const char* name : {"../srv", "srv/x", "", "a b"}) {
    EXPECT_FALSE(Session::open({Dialect::Informix, name, "", "", ""}, &error)) << name;
    EXPECT_EQ(error.kind, ErrorKind::Logon);
  }
  auto server = Server::open("srv", &error);
  EXPECT_FALSE(server->createDatabase("../../x", DatabaseKind::Logged, &error));
  EXPECT_FALSE(Session::open({Dialect::Informix, "srv", "../srv/databases/x", "", ""}, &error));
}

TEST_F(ServerState, DatabasesAreMadeByStatements) {
  makeServer();
  SqlError error;
  auto logon = Session::open({Dialect::Informix, "srv", "", "", ""}, &error);
  ASSERT_TRUE(logon) << error.message;
  EXPECT_EQ(failure(*logon, "create table t (id integer)").kind, ErrorKind::Logon);
  run(*logon, "create database shop with log mode ansi");
  EXPECT_EQ(logon->database(), "shop");
  EXPECT_EQ(logon->databaseKind(), DatabaseKind::Ansi);
  EXPECT_TRUE(logon->inTransaction());
  run(*logon, "create database plain");
  EXPECT_EQ(logon->databaseKind(), DatabaseKind::Unlogged);
  EXPECT_FALSE(logon->inTransaction());
  EXPECT_EQ(failure(*logon, "drop database plain").kind, ErrorKind::Other);
  run(*logon, "drop database shop");
  EXPECT_FALSE(logon->server().hasDatabase("shop"));
}

TEST_F(ServerState, ProceduresRunTheNativeTheirTextNames) {
  registerKeyProcedure();
  auto db = session(Dialect::Informix, DatabaseKind::Logged);
  run(*db, "create table ov_sequence_table ( table_name varchar(32, 0), counter integer )");
  run(*db, "insert into ov_sequence_table values ('EMP', 7)");
  // The same text with other white space binds the native.
  std::string spaced = keyProcedureText;
  spaced.replace(spaced.find("\n\n    define"), 12, "  define");
  run(*db, spaced);
  EXPECT_EQ(rows(*db, "execute procedure ov_pk_for_table ('EMP')"), std::vector<std::string>{"8"});
  EXPECT_EQ(rows(*db, "EXECUTE PROCEDURE OV_PK_FOR_TABLE (tname = 'EMP')"), std::vector<std::string>{"9"});

  SqlError error;
  auto described = db->prepare("EXECUTE PROCEDURE ov_pk_for_table ()", &error);
  ASSERT_TRUE(described) << error.message;
  EXPECT_EQ(described->columnCount(), 1);
  EXPECT_EQ(described->columnType(0), "INTEGER");
  auto declaration = db->describeProcedure("ov_pk_for_table", &error);
  ASSERT_TRUE(declaration);
  ASSERT_EQ(declaration->arguments.size(), 1u);
  EXPECT_EQ(declaration->arguments[0].name, "tname");
  EXPECT_EQ(declaration->arguments[0].mode, ArgumentMode::In);

  // A text no native implements is stored, and every call of it refused.
  run(*db, "drop procedure ov_pk_for_table");
  std::string wrong = keyProcedureText;
  wrong.replace(wrong.find("+ 1"), 3, "+ 2");
  run(*db, wrong);
  std::string call = "execute procedure ov_pk_for_table ('EMP')";
  error = failure(*db, call);
  EXPECT_EQ(error.kind, ErrorKind::UnknownProcedure);
  EXPECT_EQ(error.offset, call.find("ov_pk"));
  EXPECT_EQ(failure(*db, "EXECUTE PROCEDURE nothere ()").kind, ErrorKind::UnknownProcedure);
}

TEST_F(ServerState, OracleBlocksHandOutTheirOutValues) {
  NativeProcedure native;
  native.name = "raise_pay";
  native.text = "create procedure raise_pay (a in number, b out number) is begin b := a * 2; end;";
  native.arguments = {{"A", "NUMBER", ArgumentMode::In}, {"B", "NUMBER", ArgumentMode::Out}};
  native.returnTypes = {"NUMBER"};
  native.body = [](Session&, std::vector<Value>& arguments, std::vector<Value>& results, SqlError*) {
    int64_t a = std::get<int64_t>(arguments[0]);
    arguments[1] = a * 2;
    results.emplace_back(std::in_place_type<int64_t>, a + 1);
    return true;
  };
  registerNativeProcedure(native);
  auto db = session(Dialect::Oracle, DatabaseKind::Ansi);
  run(*db, native.text);
  SqlError error;
  auto call = db->prepare("begin :returnValue := S.RAISE_PAY ( A => :A, B => :B ); end;", &error);
  ASSERT_TRUE(call) << error.message;
  ASSERT_TRUE(call->bind(call->parameterIndex("A"), int64_t{21}, &error));
  EXPECT_EQ(call->step(&error), Statement::Step::Done) << error.message;
  EXPECT_EQ(call->outValue("returnValue"), Value(int64_t{22}));
  EXPECT_EQ(call->outValue(":B"), Value(int64_t{42}));
  EXPECT_EQ(failure(*db, "begin raise_pay ( C => 1 ); end;").kind, ErrorKind::UnknownProcedure);
}

TEST_F(ServerState, ControlInjectsFaultsAndCounts) {
  Control& control = Control::instance();
  control.injectFault("oparse", 2, -942);
  EXPECT_EQ(control.enter("oparse"), std::nullopt);
  EXPECT_EQ(control.enter("oparse"), -942);
  EXPECT_EQ(control.enter("oparse"), std::nullopt);
  EXPECT_EQ(control.enter("oexec"), std::nullopt);
  EXPECT_EQ(control.calls("oparse"), 3u);
  EXPECT_EQ(control.calls("ofen"), 0u);
  control.countFetch(3);
  control.countFetch(0);
  EXPECT_EQ(control.counters().rowsPerFetch, (std::vector<uint32_t>{3, 0}));

  auto db = session(Dialect::Oracle, DatabaseKind::Ansi);
  Counters before = control.counters();
  run(*db, "create table t (id number(4))");
  failure(*db, "select * from t limit 1");
  run(*db, "commit");
  run(*db, "commit");  // nothing written: nothing reaches SQLite
  run(*db, "insert into t values (1)");
  run(*db, "rollback");
  Counters after = control.counters();
  EXPECT_EQ(after.statementsParsed - before.statementsParsed, 6u);
  EXPECT_EQ(after.statementsPrepared - before.statementsPrepared, 2u);
  EXPECT_EQ(after.commits - before.commits, 1u);
  EXPECT_EQ(after.rollbacks - before.rollbacks, 1u);

  std::vector<LogEntry> log = control.statementLog();
  ASSERT_GE(log.size(), 2u);
  const LogEntry& insert = log[log.size() - 2];
  EXPECT_EQ(insert.original, "insert into t values (1)");
  EXPECT_EQ(insert.rewritten, "insert into t values (1)");
  EXPECT_EQ(insert.transaction, "open");
  EXPECT_EQ(log.back().transaction, "writing");
}
