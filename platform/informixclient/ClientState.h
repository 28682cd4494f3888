// The library's process-wide state: the communication area, the
// connections by name and the current one, and the handles of named
// statements and cursors. A name belongs to one connection; on it, a
// statement or a cursor holds it until freed or taken over. A cursor keeps
// its statement by a weak reference, so that a statement freed under it
// shows at the cursor's next fetch.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/informixclient/InformixClient.h"
#include "platform/informixclient/TypeCodes.h"
#include "platform/sqlstandin/Session.h"
#include "platform/sqlstandin/Statement.h"

struct ifx_named {
  std::string connection;
  std::string name;
};

namespace informixclient {

struct Cursor;

struct Prepared {
  std::unique_ptr<sqlstandin::Statement> statement;
  StatementType type = StatementOther;
  const Cursor* reader = nullptr;  // the open cursor whose rows the statement steps through
};

struct Cursor {
  std::weak_ptr<Prepared> statement;
  bool open = false;
  bool rowPending = false;  // the open's first step found a row not yet fetched
  bool exhausted = false;
  int32_t rows = 0;
};

// What holds a name: a prepared statement or a declared cursor.
struct Named {
  std::shared_ptr<Prepared> prepared;
  std::unique_ptr<Cursor> cursor;
};

struct Connection {
  std::string name;
  std::unique_ptr<sqlstandin::Session> session;
  std::string user;  // who owns the tables it creates
  std::map<std::string, Named> names;
};

class ClientState {
 public:
  static ClientState& instance();

  ifx_sqlca& sqlca() { return sqlca_; }
  // A call begins: the area cleared, an injected fault for `entry` answered.
  std::optional<int> enter(std::string_view entry);
  // Sets the status (and its parameter, ISAM code and error offset); answers the status.
  int status(int code, std::string_view parameter = {}, int isam = 0, int offset = -1);
  // The status of an engine error.
  int status(const sqlstandin::SqlError& error);

  Connection* current() { return current_; }
  Connection* connection(const std::string& name);
  Connection& add(std::unique_ptr<Connection> connection);
  void remove(const std::string& name);
  void makeCurrent(Connection* connection) { current_ = connection; }

  // The handle of a name on the current connection (kept for the process's
  // life, so a stale one is looked up, never followed).
  ifx_named* handle(const std::string& name);
  // What a handle names now: its connection (must be current) and its slot.
  Connection* connectionOf(const ifx_named* handle);

  void reset();

 private:
  ifx_sqlca sqlca_{};
  std::map<std::string, std::unique_ptr<Connection>> connections_;
  Connection* current_ = nullptr;
  std::deque<ifx_named> handles_;
  std::map<std::pair<std::string, std::string>, ifx_named*> handleIndex_;
};

}  // namespace informixclient
