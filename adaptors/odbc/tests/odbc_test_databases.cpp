// The test databases: per test, a temporary directory, a SQLite file in it,
// a PostgreSQL database named after the process and a counter, and one
// seeding connection per source. A listener tears all of it down after each
// test; the PostgreSQL server itself is the CTest fixture's
// (scripts/postgres-fixture), found through the state file it writes.
#include "adaptors/odbc/tests/odbc_test_databases.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "adaptors/odbc/ODBCPlatform.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace odbctest {

KSString* S(const char* text) { return KSString::class_()->stringWithUTF8String(text); }

namespace {

// The driver names of the odbcinst.ini the build tree holds.
constexpr const char* kSQLiteDriver = "SQLite3";
constexpr const char* kPostgreSQLDriver = "PostgreSQL ANSI";

std::string diagnostics(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt) {
  std::string text;
  SQLCHAR state[6];
  SQLCHAR message[SQL_MAX_MESSAGE_LENGTH];
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  while (SQL_SUCCEEDED(SQLError(env, dbc, stmt, state, &native, message, sizeof message, &length))) {
    text += std::string(reinterpret_cast<char*>(state)) + " " + reinterpret_cast<char*>(message) + "\n";
  }
  return text.empty() ? "no diagnostics" : text;
}

// One raw connection, its statements committing themselves.
class Connection {
 public:
  explicit Connection(const std::string& connectionString) {
    SQLAllocEnv(&env_);
    SQLAllocConnect(env_, &dbc_);
    SQLCHAR out[1024];
    SQLSMALLINT outLength = 0;
    SQLRETURN rc = SQLDriverConnect(dbc_, nullptr,
                                    reinterpret_cast<SQLCHAR*>(const_cast<char*>(connectionString.c_str())), SQL_NTS,
                                    out, sizeof out, &outLength, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
      std::string why = diagnostics(env_, dbc_, nullptr);
      release();
      throw std::runtime_error("cannot connect with \"" + connectionString + "\": " + why);
    }
    connected_ = true;
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() { release(); }

  std::vector<Row> run(const std::string& sql) {
    SQLHSTMT stmt = nullptr;
    SQLAllocStmt(dbc_, &stmt);
    std::vector<Row> rows;
    SQLRETURN rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) fail(stmt, sql);
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt, &columns);
    while (columns > 0) {
      rc = SQLFetch(stmt);
      if (rc == SQL_NO_DATA) break;
      if (!SQL_SUCCEEDED(rc)) fail(stmt, sql);
      Row row;
      for (SQLUSMALLINT column = 1; column <= columns; column++) row.push_back(value(stmt, column, sql));
      rows.push_back(std::move(row));
    }
    SQLFreeStmt(stmt, SQL_DROP);
    return rows;
  }

 private:
  // Read in pieces: a driver answers "01004" while more text remains.
  Value value(SQLHSTMT stmt, SQLUSMALLINT column, const std::string& sql) {
    std::string text;
    char piece[4096];
    for (;;) {
      SQLLEN length = 0;
      SQLRETURN rc = SQLGetData(stmt, column, SQL_C_CHAR, piece, sizeof piece, &length);
      if (rc == SQL_NO_DATA) break;
      if (!SQL_SUCCEEDED(rc)) fail(stmt, sql);
      if (length == SQL_NULL_DATA) return std::nullopt;
      if (rc == SQL_SUCCESS) {
        text.append(piece, static_cast<size_t>(length));
        break;
      }
      text.append(piece, sizeof piece - 1);  // truncated: the buffer minus its terminator
    }
    return text;
  }

  [[noreturn]] void fail(SQLHSTMT stmt, const std::string& sql) {
    std::string why = diagnostics(env_, dbc_, stmt);
    SQLFreeStmt(stmt, SQL_DROP);
    throw std::runtime_error("\"" + sql + "\" failed: " + why);
  }

  void release() {
    if (connected_) SQLDisconnect(dbc_);
    connected_ = false;
    if (dbc_) SQLFreeConnect(dbc_);
    if (env_) SQLFreeEnv(env_);
    dbc_ = nullptr;
    env_ = nullptr;
  }

  SQLHENV env_ = nullptr;
  SQLHDBC dbc_ = nullptr;
  bool connected_ = false;
};

struct Server {
  std::string directory;
  std::string port;
};

// The running server as the fixture's state file names it.
Server postgresServer() {
  const char* state = getenv("TARVO_POSTGRES_STATE");
  if (!state)
    throw std::runtime_error(
        "TARVO_POSTGRES_STATE is not set: run the tests through ctest, which starts PostgreSQL, or start it with "
        "scripts/postgres-fixture start <state-file> and set TARVO_POSTGRES_STATE to that file");
  std::ifstream in(state);
  Server server;
  if (!std::getline(in, server.directory) || !std::getline(in, server.port) ||
      !std::filesystem::exists(server.directory + "/.s.PGSQL." + server.port))
    throw std::runtime_error(std::string("PostgreSQL is not running: no server socket named by ") + state);
  return server;
}

std::string postgresConnectionString(const Server& server, const std::string& database) {
  return std::string("DRIVER={") + kPostgreSQLDriver + "};Servername=" + server.directory + ";Port=" + server.port +
         ";Database=" + database + ";UID=postgres";
}

// What one test has made; dropped when the test ends.
struct TestDatabases {
  std::string directory;
  std::string sqliteString;
  bool rollbackJournal = false;
  std::unique_ptr<Connection> sqlite;
  std::optional<Server> server;
  std::string postgresDatabase;
  std::string postgresString;
  std::unique_ptr<Connection> postgres;

  void clear() {
    sqlite.reset();
    postgres.reset();
    if (!postgresDatabase.empty()) {
      try {
        Connection admin(postgresConnectionString(*server, "postgres"));
        // FORCE: a connection the test leaked would otherwise keep the
        // database, and the next test program's databases, alive.
        admin.run("DROP DATABASE IF EXISTS \"" + postgresDatabase + "\" WITH (FORCE)");
      } catch (const std::exception& e) {
        ADD_FAILURE() << "dropping the test database: " << e.what();
      }
    }
    if (!directory.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(directory, ignored);
    }
    *this = TestDatabases();
  }
};

TestDatabases& current() {
  static TestDatabases databases;
  return databases;
}

class Teardown : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo&) override { current().clear(); }
  void OnTestProgramEnd(const testing::UnitTest&) override { current().clear(); }
};

// Registered before any test runs; the listener list owns it.
[[maybe_unused]] const bool registered = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new Teardown);
  return true;
}();

Connection& seeding(Source source) {
  connectionString(source);
  TestDatabases& d = current();
  std::unique_ptr<Connection>& c = source == Source::SQLite ? d.sqlite : d.postgres;
  if (!c) c = std::make_unique<Connection>(source == Source::SQLite ? d.sqliteString : d.postgresString);
  return *c;
}

}  // namespace

const char* nameOf(Source source) { return source == Source::SQLite ? "SQLite" : "PostgreSQL"; }

void PrintTo(Source source, std::ostream* out) { *out << nameOf(source); }

std::string sourceName(const testing::TestParamInfo<Source>& info) { return nameOf(info.param); }

std::string temporaryDirectory() {
  TestDatabases& d = current();
  if (d.directory.empty()) {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/odbctest.XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary directory from " + pattern);
    d.directory = pattern;
  }
  return d.directory;
}

std::string sqliteConnectionString(const std::string& path) {
  // The journal docs/odbc.md recommends.
  return std::string("DRIVER={") + kSQLiteDriver + "};Database=" + path +
         ";Timeout=5000;JournalMode=WAL;SyncPragma=NORMAL";
}

std::string connectionString(Source source) {
  TestDatabases& d = current();
  if (source == Source::SQLite) {
    if (d.sqliteString.empty()) {
      d.sqliteString = sqliteConnectionString(temporaryDirectory() + "/test.sqlite");
      if (d.rollbackJournal) d.sqliteString.replace(d.sqliteString.find("JournalMode=WAL"), 15, "JournalMode=DELETE");
    }
    return d.sqliteString;
  }
  if (d.postgresString.empty()) {
    Server server = postgresServer();
    static unsigned counter = 0;
    std::string name = "odbctest_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    Connection admin(postgresConnectionString(server, "postgres"));
    admin.run("CREATE DATABASE \"" + name + "\" ENCODING 'UTF8' TEMPLATE template0");
    d.server = server;
    d.postgresDatabase = name;
    d.postgresString = postgresConnectionString(server, name);
  }
  return d.postgresString;
}

KSDictionary* connectionDictionary(Source source) { return dictionaryWithConnectionString(connectionString(source)); }

KSDictionary* dictionaryWithConnectionString(const std::string& connectionString) {
  KSMutableDictionary* dictionary = KSMutableDictionary::class_()->dictionary();
  dictionary->setObject_forKey(KSString::class_()->stringWithUTF8String(connectionString.c_str()),
                               ks::str<"connectionString">());
  dictionary->setObject_forKey(ks::str<"UTF-8">(), ks::str<"databaseEncoding">());
  return dictionary;
}

void execute(Source source, const std::string& sql) { seeding(source).run(sql); }

void useRollbackJournal() {
  TestDatabases& d = current();
  d.sqlite.reset();
  d.rollbackJournal = true;
  d.sqliteString.clear();
}

void reconnectSeeding(Source source) {
  TestDatabases& d = current();
  (source == Source::SQLite ? d.sqlite : d.postgres).reset();
}

namespace {

// pg_ctl as the server's owner with the given arguments; throws on failure.
void pgControl(const std::string& arguments) {
  const char* bin = getenv("POSTGRES_BIN");
  std::string command = std::string(getuid() == 0 ? "runuser -u postgres -- " : "") + (bin && *bin ? bin : "/usr/lib/postgresql/15/bin") +
                        "/pg_ctl " + arguments + " >/dev/null 2>&1";
  if (system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

}  // namespace

void stopPostgres() {
  current().postgres.reset();
  pgControl("-D " + postgresServer().directory + "/data -m immediate -w stop");
}

void startPostgres() {
  // The socket is gone while the server is down: the state file names it.
  const char* state = getenv("TARVO_POSTGRES_STATE");
  std::ifstream in(state ? state : "");
  Server server;
  if (!std::getline(in, server.directory) || !std::getline(in, server.port))
    throw std::runtime_error("no PostgreSQL fixture state");
  pgControl("-D " + server.directory + "/data -l " + server.directory + "/server.log -w -t 60 -o \"-c listen_addresses='' -c unix_socket_directories='" +
            server.directory + "' -p " + server.port + " -c max_connections=200 -c fsync=off\" start");
}

std::vector<Row> query(Source source, const std::string& sql) { return seeding(source).run(sql); }

}  // namespace odbctest
