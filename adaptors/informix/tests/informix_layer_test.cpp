// The interface layer on the stand-in: statement and connection names,
// connecting, the isolation statements, the server version, the catalog
// queries and the release of descriptors.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <algorithm>
#include <string>
#include <vector>

#include "adaptors/informix/InformixLayer.h"
#include "adaptors/informix/tests/informix_test_fixture.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/text/KSString.h"
#include "platform/sqlstandin/Procedures.h"

namespace informix_layer_test {

namespace {

using sqlstandin::DatabaseKind;

std::string processUser() {
  struct passwd* entry = getpwuid(geteuid());
  return entry ? entry->pw_name : std::to_string(geteuid());
}

std::vector<std::string> strings(KSArray* array) {
  std::vector<std::string> result;
  for (uint32_t i = 0, n = array ? array->count() : 0; i < n; i++)
    result.push_back(ks::as<KSString>(array->objectAtIndex(i))->cString());
  return result;
}

class InformixLayer : public InformixTest {
 protected:
  int32_t connection = -1;

  void connectTo(const char* database, DatabaseKind kind = DatabaseKind::Logged,
                 std::map<std::string, std::string> settings = {}) {
    makeServer("srv", settings);
    makeDatabase("srv", database, kind);
    ASSERT_EQ(db_connect((std::string(database) + "@srv").c_str(), "", nullptr, &connection), 0);
  }
  // The record's statement number.
  static int numberOf(const informix_cursor& record) { return std::atoi(record.stmt_name + 6); }
};

// One round of the numbers: the 10001st prepare takes the first number
// again, freed by then, and the next one skips a number whose cursor is
// still open.
TEST_F(InformixLayer, StatementNumbersWrapAndSkipThoseStillInUse) {
  connectTo("db");
  ASSERT_EQ(execute_imm("create table k (id integer)", connection), 0);
  informix_cursor first{};
  ASSERT_EQ(prepare_curs(&first, "select id from k", connection), 0);
  EXPECT_EQ(std::string(first.curs_name), std::string("OVF_C_") + (first.stmt_name + 6));
  std::string firstName = first.stmt_name;
  ASSERT_EQ(execute_curs(&first, connection), 0);
  informix_cursor open{};
  ASSERT_EQ(prepare_curs(&open, "select id from k", connection), 0);
  ASSERT_EQ(declare_curs(&open, connection), 0);
  ASSERT_EQ(open_curs(&open, connection), 0);
  informix_cursor other{};
  for (int i = 0; i < 9998; i++) {
    ASSERT_EQ(prepare_curs(&other, "select id from k", connection), 0);
    ASSERT_EQ(execute_curs(&other, connection), 0);
  }
  ASSERT_EQ(prepare_curs(&other, "select id from k", connection), 0);
  EXPECT_EQ(std::string(other.stmt_name), firstName) << "the 10001st prepare";
  informix_cursor next{};
  ASSERT_EQ(prepare_curs(&next, "select id from k", connection), 0);
  EXPECT_EQ(numberOf(next), (numberOf(open) + 1) % 10000) << "the open cursor's number is skipped";
  // The open cursor still closes: nothing took its name.
  EXPECT_EQ(close_curs(&open, connection), 0);
  execute_curs(&other, connection);
  execute_curs(&next, connection);
}

// Statements and procedure names longer than any buffer the client
// library's own examples size: they reach the server whole.
TEST_F(InformixLayer, LongStatementsAndProcedureNamesReachTheServerWhole) {
  connectTo("db");
  ASSERT_EQ(execute_imm("create table notes (body varchar(255))", connection), 0);
  std::string body(250, 'x');
  std::string insert = "insert into notes values ('" + body + "')" + std::string(20000, ' ');
  ASSERT_EQ(execute_imm(insert.c_str(), connection), 0);
  EXPECT_EQ(rowsOf("srv", "db", "select body from notes"), std::vector<std::string>{body});
  std::string procedure(5000, 'p');
  EXPECT_EQ(getSPReturnTypes(procedure.c_str(), connection)->count(), 0u);
  EXPECT_GE(calls("_iqnprep"), 1u);
}

TEST_F(InformixLayer, AConnectionNumberIsNamedModuloAMillion) {
  makeServer("srv");
  makeDatabase("srv", "one", DatabaseKind::Logged);
  makeDatabase("srv", "two", DatabaseKind::Logged);
  int32_t first = -1, second = -1;
  ASSERT_EQ(db_connect("one@srv", "", nullptr, &first), 0);
  ASSERT_EQ(db_connect("two@srv", "", nullptr, &second), 0);
  runOn("srv", "one", "create table only_in_one (id integer)");
  // first + 1000000 names the same connection as first.
  ASSERT_EQ(set_connection(first + 1000000, ""), 0);
  EXPECT_EQ(_iqeximm("insert into only_in_one values (1)"), 0);
  EXPECT_EQ(rowsOf("srv", "one", "select id from only_in_one"), std::vector<std::string>{"1"});
}

TEST_F(InformixLayer, ACallWhoseConnectionCannotBeMadeCurrentFails) {
  connectTo("db");
  informix_cursor record{};
  EXPECT_EQ(execute_imm("create table t (id integer)", connection + 5), 1);
  EXPECT_EQ(prepare_curs(&record, "select 1 from informix.systables", connection + 5), 1);
  EXPECT_EQ(db_beginwork(connection + 5), 1);
  EXPECT_EQ(calls("_iqeximm") + calls("_iqnprep") + calls("_iqbeginwork"), 0u);
}

TEST_F(InformixLayer, ConnectPassesUserAndPasswordOnlyWithAUser) {
  makeServer("srv");
  makeDatabase("srv", "db", DatabaseKind::Logged);
  struct Case {
    const char* user;
    const char* password;
    int result;
  } cases[] = {
      {"joe", "secret", 0},
      {"joe", "wrong", 1},
      {"joe", nullptr, 1},        // an empty password is sent, and refused
      {"", "wrong", 0},           // neither is sent: the trusted process user
      {nullptr, nullptr, 0},
  };
  for (const Case& c : cases) {
    int32_t number = -1;
    EXPECT_EQ(db_connect("db@srv", c.user, c.password, &number), c.result)
        << (c.user ? c.user : "(null)") << "/" << (c.password ? c.password : "(null)");
    if (c.result == 0) {
      EXPECT_EQ(db_disconnect(number), 0);
    }
  }
  uint64_t before = calls("_iqconnect");
  int32_t untouched = 77;
  EXPECT_EQ(db_connect("", "joe", "secret", &untouched), 2);
  EXPECT_EQ(untouched, 77);
  EXPECT_EQ(calls("_iqconnect"), before);
}

TEST_F(InformixLayer, IsolationStatementsExistOnlyOnALoggedDatabaseOfAnOnLineEngine) {
  struct Case {
    const char* engine;
    DatabaseKind kind;
    int result;
  } cases[] = {
      {"online", DatabaseKind::Logged, 0},
      {"online", DatabaseKind::Ansi, 0},
      {"online", DatabaseKind::Unlogged, 1},
      {"se", DatabaseKind::Logged, 1},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string server = "srv" + std::to_string(n++);
    makeServer(server, {{"engine", c.engine}});
    makeDatabase(server, "db", c.kind);
    int32_t number = -1;
    ASSERT_EQ(db_connect(("db@" + server).c_str(), "", nullptr, &number), 0);
    EXPECT_EQ(fnsqlca()->sqlwarn[0], 'W') << "the connect's own warnings are left for the caller";
    EXPECT_EQ(set_isolation(4, number), c.result) << server;
    db_disconnect(number);
  }
}

TEST_F(InformixLayer, TheVersionIsTheVersionRowsFirstDigit) {
  struct Case {
    const char* version;
    int major;
  } cases[] = {{nullptr, 7}, {"9.40.UC1", 9}, {"x", 0}};
  int n = 0;
  for (const Case& c : cases) {
    std::string server = "srv" + std::to_string(n++);
    std::map<std::string, std::string> settings;
    if (c.version) settings["version"] = c.version;
    makeServer(server, settings);
    makeDatabase(server, "db", DatabaseKind::Logged);
    int32_t number = -1;
    ASSERT_EQ(db_connect(("db@" + server).c_str(), "", nullptr, &number), 0);
    EXPECT_EQ(db_version(number), c.major) << server;
  }
}

TEST_F(InformixLayer, CatalogQueriesOnASmallSchema) {
  connectTo("db");
  ASSERT_EQ(execute_imm("create table emp (id integer, dept integer, badge integer)", connection), 0);
  ASSERT_EQ(execute_imm("create unique index emp_key on emp (dept, badge)", connection), 0);
  std::string owner = processUser();
  for (bool manyParts : {false, true}) {
    std::vector<std::string> columns = strings(getFirstUniqueIndexInfo("emp", owner.c_str(), nullptr, manyParts, connection));
    std::sort(columns.begin(), columns.end());
    EXPECT_EQ(columns, (std::vector<std::string>{"badge", "dept"}));
  }
  EXPECT_EQ(getFirstUniqueIndexInfo("emp", "someone", nullptr, false, connection), nullptr);

  ASSERT_EQ(execute_imm("create table dept (id integer not null)", connection), 0);
  ASSERT_EQ(execute_imm("ALTER TABLE dept ADD CONSTRAINT PRIMARY KEY (id)", connection), 0);
  ASSERT_EQ(execute_imm("ALTER TABLE emp ADD CONSTRAINT (FOREIGN KEY (dept) REFERENCES dept(id))", connection), 0);
  KSArray* relations = getRelationInfo(connection);
  ASSERT_EQ(relations->count(), 2u);
  EXPECT_EQ(strings(ks::as<KSArray>(relations->objectAtIndex(0))), (std::vector<std::string>{"dept", "dept_pk", "U"}));
  EXPECT_EQ(strings(ks::as<KSArray>(relations->objectAtIndex(1))), (std::vector<std::string>{"emp", "emp_fk1", "D"}));

  static int runs = 0;
  const char* procedure = "create procedure layer_key () returning int, decimal(8,2); end procedure;";
  sqlstandin::registerNativeProcedure({"layer_key", procedure, {}, {"int", "decimal(8,2)"},
                                       [](sqlstandin::Session&, std::vector<sqlstandin::Value>&,
                                          std::vector<sqlstandin::Value>& results, sqlstandin::SqlError*) {
                                         ++runs;
                                         results = {int64_t{7}, 1.5};
                                         return true;
                                       }});
  ASSERT_EQ(execute_imm(procedure, connection), 0);
  KSArray* types = getSPReturnTypes("layer_key", connection);
  ASSERT_EQ(types->count(), 2u) << fnsqlca()->sqlcode << " " << fnsqlca()->sqlerrm;
  auto pair = [&](uint32_t i) {
    KSArray* entry = ks::as<KSArray>(types->objectAtIndex(i));
    return std::make_pair(ks::as<KSNumber>(entry->objectAtIndex(0))->intValue(),
                          ks::as<KSNumber>(entry->objectAtIndex(1))->intValue());
  };
  EXPECT_EQ(pair(0), std::make_pair(int(IFX_INTEGER), 4));
  EXPECT_EQ(pair(1), std::make_pair(int(IFX_DECIMAL), 8 * 256 + 2));
  EXPECT_EQ(runs, 0) << "described, not run";
}

TEST_F(InformixLayer, DescriptorsAreFreedUnlessTheDefaultSaysNo) {
  connectTo("db");
  struct Case {
    const char* setting;
    bool freed;
  } cases[] = {{nullptr, true}, {"YES", true}, {"NO", false}};
  for (const Case& c : cases) {
    if (c.setting) setDefault("InformixDoFree", c.setting);
    informix_forget_free_setting();
    informix_cursor record{};
    ASSERT_EQ(prepare_curs(&record, "select tabname, owner from informix.systables", connection), 0);
    ASSERT_EQ(describe_curs(&record, connection), 0);
    sqlda* described = record.sqlda_ptr;
    ASSERT_NE(described, nullptr);
    record.flags = INFORMIX_FREE_INDICATORS;
    for (int i = 0; i < described->sqld; i++) described->sqlvar[i].sqlind = static_cast<int16_t*>(std::malloc(2));
    free_sqlda_ptr(&record.sqlda_ptr, &record.flags);
    EXPECT_EQ(record.flags, 0u);
    EXPECT_EQ(record.sqlda_ptr == nullptr, c.freed) << (c.setting ? c.setting : "unset");
    if (!c.freed) {
      // Left allocated, as the setting asks: released here for the leak check.
      for (int i = 0; i < described->sqld; i++) std::free(described->sqlvar[i].sqlind);
      std::free(described);
    }
    _iqfree(_iqlocate_cursor(record.stmt_name));
  }
}

}  // namespace

}  // namespace informix_layer_test
