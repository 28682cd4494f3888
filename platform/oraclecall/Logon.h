// A logon: the engine's session for one connect text, the host the text
// named (recorded, never used) and the cursors opened on it. The logon and
// host areas point at it; an area is only followed while its logon is
// alive (the table of live logons), so a stale or foreign area is refused.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "platform/oraclecall/OracleCall.h"
#include "platform/sqlstandin/Session.h"

namespace oraclecall {

class Cursor;

// What a connect text names. The password is the caller's to wipe.
struct ConnectText {
  std::string user;  // empty: the server's default user
  std::string password;
  std::string server;  // empty: the default server
  std::string host;
};

ConnectText parseConnectText(std::string_view text);

class Logon {
 public:
  // Logs on; answers 0 or the code (positive) of the refusal.
  static int open(const ConnectText& connect, std::unique_ptr<Logon>* logon);
  ~Logon();

  sqlstandin::Session& session() { return *session_; }
  const std::string& host() const { return host_; }

  void addCursor(Cursor* cursor) { cursors_.insert(cursor); }
  void removeCursor(Cursor* cursor) { cursors_.erase(cursor); }

  // The areas: filled at logon, and the logon they hold while it is alive.
  void attach(OracleLogonArea* lda, OracleHostArea* hda);
  static Logon* from(const OracleLogonArea* lda);
  static Logon* from(const OracleHostArea* hda);

 private:
  Logon() = default;

  std::unique_ptr<sqlstandin::Session> session_;
  std::string host_;
  std::set<Cursor*> cursors_;
};

}  // namespace oraclecall
