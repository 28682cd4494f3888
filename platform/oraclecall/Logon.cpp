// Logging on from a connect text, and the areas that hold a logon.
#include "platform/oraclecall/Logon.h"

#include <cstdlib>

#include "platform/oraclecall/AreaPointer.h"
#include "platform/oraclecall/CallErrors.h"
#include "platform/oraclecall/Cursor.h"

namespace oraclecall {

namespace {

LiveTable& liveLogons() {
  static LiveTable table;
  return table;
}

constexpr const char* defaultServerVariable = "TARVO_ORACLECALL_SERVER";

}  // namespace

ConnectText parseConnectText(std::string_view text) {
  ConnectText connect;
  size_t slash = text.find('/');
  std::string_view server = text;
  if (slash != std::string_view::npos) {
    connect.user = text.substr(0, slash);
    std::string_view rest = text.substr(slash + 1);
    size_t at = rest.rfind('@');
    connect.password = rest.substr(0, at);
    server = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
  }
  // "T:host:server" names the host it runs on as well.
  if (server.size() > 2 && (server[0] == 'T' || server[0] == 't') && server[1] == ':') {
    std::string_view rest = server.substr(2);
    size_t colon = rest.rfind(':');
    if (colon != std::string_view::npos) {
      connect.host = rest.substr(0, colon);
      server = rest.substr(colon + 1);
    }
  }
  connect.server = server;
  return connect;
}

int Logon::open(const ConnectText& connect, std::unique_ptr<Logon>* logon) {
  std::string server = connect.server;
  if (server.empty()) {
    const char* fallback = std::getenv(defaultServerVariable);
    server = fallback ? fallback : "";
  }
  sqlstandin::SqlError error;
  if (server.empty() || !sqlstandin::Server::isPlainName(server) || !sqlstandin::Server::open(server, &error)) {
    return codes::unknownServer;
  }
  std::unique_ptr<Logon> made(new Logon());
  made->session_ = sqlstandin::Session::open(
      {sqlstandin::Dialect::Oracle, server, "", connect.user, connect.password}, &error);
  if (!made->session_) {
    if (error.kind != sqlstandin::ErrorKind::Logon) return codeFor(error);
    return connect.user.empty() ? codes::defaultUserRefused : codes::invalidLogon;
  }
  made->host_ = connect.host;
  liveLogons().add(made.get());
  *logon = std::move(made);
  return 0;
}

Logon::~Logon() {
  liveLogons().remove(this);
  // The session's statements go first; the cursors stay for oclose.
  for (Cursor* cursor : cursors_) cursor->detach();
  sqlstandin::SqlError ignored;
  if (session_) session_->rollback(&ignored);
}

void Logon::attach(OracleLogonArea* lda, OracleHostArea* hda) {
  writeAreaPointer(lda->opaque, this);
  writeAreaPointer(hda->opaque, this);
}

Logon* Logon::from(const OracleLogonArea* lda) { return lda ? readAreaPointer<Logon>(lda->opaque, liveLogons()) : nullptr; }

Logon* Logon::from(const OracleHostArea* hda) { return hda ? readAreaPointer<Logon>(hda->opaque, liveLogons()) : nullptr; }

}  // namespace oraclecall
