// Connections of the interface layer: their names, which one is current,
// and their transactions. A connection's name is its number modulo 1000000
// written with six digits.
#include <cstdio>
#include <cstring>
#include <string>

#include "adaptors/informix/InformixLayer.h"

namespace {

int64_t nextConnection = 0;
int64_t currentConnection = -1;

std::string connectionName(int64_t number) {
  char name[16];
  std::snprintf(name, sizeof name, "%06ld", static_cast<long>(number % 1000000));
  return name;
}

const char* const isolationStatements[][2] = {
    {"dr_stmt", "SET ISOLATION TO DIRTY READ"},
    {"cr_stmt", "SET ISOLATION TO COMMITTED READ"},
    {"cs_stmt", "SET ISOLATION TO CURSOR STABILITY"},
    {"rr_stmt", "SET ISOLATION TO REPEATABLE READ"},
};

bool warning(const ifx_sqlca& area, int which) { return area.sqlwarn[which] == 'W'; }

int transaction(int32_t connection, int (*call)(void)) {
  if (set_connection(connection, "transaction") != 0) return 1;
  return call() < 0 ? 1 : 0;
}

}  // namespace

int set_connection(int32_t connection, const char*) {
  if (connection < 0 || connection == currentConnection) return 0;
  if (_iqsetconnect(connectionName(connection).c_str()) != 0) return 1;
  currentConnection = connection;
  return 0;
}

int db_connect(const char* database, const char* user, const char* password, int32_t* connection) {
  std::string name = database ? database : "";
  int64_t number = nextConnection++;
  std::string label = connectionName(number);
  if (name.empty()) return 2;
  bool withUser = user && *user;
  int code = _iqconnect(label.c_str(), name.c_str(), withUser ? user : nullptr,
                        withUser ? (password ? password : "") : nullptr, 1);
  if (code < 0) {
    nextConnection--;
    return 1;
  }
  // The library made the new connection current.
  currentConnection = number;
  ifx_sqlca saved = *fnsqlca();
  if (warning(saved, 0) && warning(saved, 1) && warning(saved, 3)) {
    for (const auto& [statement, text] : isolationStatements) _iqnprep(_iqlocate_cursor(statement), text);
  }
  *fnsqlca() = saved;
  *connection = static_cast<int32_t>(number);
  return 0;
}

int db_disconnect(int32_t connection) {
  // A connection that cannot be made current is left alone: closing
  // whatever is current would drop another context's connection.
  if (set_connection(connection, "db_disconnect") != 0) return 1;
  if (_iqdisconnect() < 0) _iqdbclose();
  currentConnection = -1;
  return fnsqlca()->sqlcode < 0 ? 1 : 0;
}

int db_connect2(const char* database) {
  std::string label = connectionName(nextConnection++);
  int code = _iqconnect(label.c_str(), database ? database : "", nullptr, nullptr, 1);
  currentConnection = code < 0 ? -1 : nextConnection - 1;
  return code;
}

int db_disconnect2(void) {
  currentConnection = -1;
  return _iqdisconnect();
}

int db_beginwork(int32_t connection) { return transaction(connection, _iqbeginwork); }
int db_commit(int32_t connection) { return transaction(connection, _iqcommit); }
int db_rollback(int32_t connection) { return transaction(connection, _iqrollback); }

int set_isolation(int32_t level, int32_t connection) {
  if (set_connection(connection, "set_isolation") != 0) return 1;
  const char* name = level == 1 ? "dr_stmt" : level == 3 ? "cs_stmt" : level == 4 ? "rr_stmt" : "cr_stmt";
  return _iqexecute(_iqlocate_cursor(name), nullptr) < 0 ? 1 : 0;
}
