// Connections and their transactions. A connect finds the server in
// "database@server" or INFORMIXSERVER, records the client variables it
// saw, logs on (with a user: the server's users and their passwords;
// without one: the process's own user, where the server trusts it) and
// reports in the warnings what kind of database and engine it reached.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/informixclient/ClientControl.h"
#include "platform/informixclient/ClientState.h"
#include "platform/informixclient/ErrorCodes.h"
#include "platform/informixclient/InformixCatalog.h"

using namespace informixclient;

namespace {

std::vector<ConnectRecord>& connectRecords() {
  static std::vector<ConnectRecord> records;
  return records;
}

std::string processUser() {
  struct passwd entry {};
  struct passwd* found = nullptr;
  char buffer[1024];
  if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found) return found->pw_name;
  return std::to_string(geteuid());
}

void setWarning(ifx_sqlca& sqlca, int which) {
  sqlca.sqlwarn[0] = 'W';
  sqlca.sqlwarn[which] = 'W';
}

// The current connection, or the status of its absence.
Connection* currentOrFail() {
  ClientState& state = ClientState::instance();
  if (!state.current()) state.status(NoCurrentConnection);
  return state.current();
}

}  // namespace

namespace informixclient {

const std::vector<std::string>& clientVariables() {
  static const std::vector<std::string> names = {
      "CLIENT_LOCALE", "DBDATE",      "DBLANG",      "DB_LOCALE",    "DBMONEY",      "DBNLS",          "DBPATH",
      "DBSPACETEMP",   "DBTEMP",      "DBTIME",      "FET_BUF_SIZE", "INFORMIXDIR",  "INFORMIXSERVER", "OPTCOMPIND",
      "OPTOFC",        "NOSORTINDEX", "PDQPRIORITY", "PSORT_NPROCS", "PSORT_DBTEMP", "SERVER_LOCALE",  "SQLIDEBU"};
  return names;
}

std::vector<ConnectRecord> ClientControl::connects() { return connectRecords(); }

bool ClientControl::setMessageText(int code, const std::string& text) {
  return informixclient::setMessageText(code, text);
}

void ClientControl::reset() {
  ClientState::instance().reset();
  connectRecords().clear();
  resetMessageTexts();
}

}  // namespace informixclient

extern "C" ifx_sqlca* fnsqlca(void) { return &ClientState::instance().sqlca(); }

extern "C" int _iqconnect(const char* connection, const char* database, const char* user, const char* password,
                          int flag) {
  ClientState& state = ClientState::instance();
  if (std::optional<int> fault = state.enter("_iqconnect")) return *fault;
  declareInformixCatalog();
  if (flag != 1) return state.status(BadArgument, "the connect's flag must be 1");
  if (!connection || !*connection || !database)
    return state.status(BadArgument, "a connection and a database are needed");
  if (state.connection(connection)) return state.status(ConnectionInUse, connection);

  std::string spec = database;
  size_t at = spec.find('@');
  ConnectRecord record;
  record.connection = connection;
  record.database = spec.substr(0, at);
  for (const std::string& name : clientVariables()) {
    const char* value = std::getenv(name.c_str());
    record.variables[name] = value ? std::optional<std::string>(value) : std::nullopt;
  }
  const char* serverVariable = std::getenv("INFORMIXSERVER");
  record.server = at != std::string::npos ? spec.substr(at + 1) : serverVariable ? serverVariable : "";
  connectRecords().push_back(record);

  sqlstandin::SqlError error;
  std::optional<sqlstandin::Server> server = sqlstandin::Server::open(record.server, &error);
  if (!server) return state.status(UnknownServer, record.server);
  if (!record.database.empty() && !server->hasDatabase(record.database)) {
    return state.status(UnknownDatabase, record.database);
  }
  bool named = user && *user;
  auto session = sqlstandin::Session::open({sqlstandin::Dialect::Informix, record.server, record.database,
                                            named ? user : "", named && password ? password : ""},
                                           &error);
  if (!session) return state.status(error);

  auto made = std::make_unique<Connection>();
  made->name = connection;
  made->user = named ? user : processUser();
  made->session = std::move(session);
  Connection& added = state.add(std::move(made));
  state.makeCurrent(&added);
  ifx_sqlca& sqlca = state.sqlca();
  if (!record.database.empty()) {
    sqlstandin::DatabaseKind kind = added.session->databaseKind();
    if (kind != sqlstandin::DatabaseKind::Unlogged) setWarning(sqlca, 1);
    if (kind == sqlstandin::DatabaseKind::Ansi) setWarning(sqlca, 2);
  }
  if (server->setting("engine") == "online") setWarning(sqlca, 3);
  return state.status(Ok);
}

extern "C" int _iqsetconnect(const char* connection) {
  ClientState& state = ClientState::instance();
  if (std::optional<int> fault = state.enter("_iqsetconnect")) return *fault;
  Connection* found = connection ? state.connection(connection) : nullptr;
  if (!found) return state.status(UnknownConnection, connection ? connection : "");
  state.makeCurrent(found);
  return state.status(Ok);
}

extern "C" int _iqdisconnect(void) {
  ClientState& state = ClientState::instance();
  if (std::optional<int> fault = state.enter("_iqdisconnect")) return *fault;
  Connection* current = currentOrFail();
  if (!current) return state.sqlca().sqlcode;
  state.remove(current->name);
  return state.status(Ok);
}

extern "C" void _iqdbclose(void) {
  ClientState& state = ClientState::instance();
  if (state.enter("_iqdbclose")) return;
  if (Connection* current = state.current()) state.remove(current->name);
}

namespace {

int transactionCall(const char* entry, int which) {
  ClientState& state = ClientState::instance();
  if (std::optional<int> fault = state.enter(entry)) return *fault;
  Connection* current = currentOrFail();
  if (!current) return state.sqlca().sqlcode;
  sqlstandin::Session& session = *current->session;
  if (session.database().empty()) return state.status(NoDatabase);
  sqlstandin::SqlError error;
  bool done = which == 0 ? session.begin(&error) : which == 1 ? session.commit(&error) : session.rollback(&error);
  return done ? state.status(Ok) : state.status(error);
}

}  // namespace

extern "C" int _iqbeginwork(void) { return transactionCall("_iqbeginwork", 0); }
extern "C" int _iqcommit(void) { return transactionCall("_iqcommit", 1); }
extern "C" int _iqrollback(void) { return transactionCall("_iqrollback", 2); }
