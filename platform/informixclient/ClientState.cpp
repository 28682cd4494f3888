#include "platform/informixclient/ClientState.h"

#include <cstring>

#include "platform/informixclient/ErrorCodes.h"
#include "platform/sqlstandin/Control.h"

namespace informixclient {

ClientState& ClientState::instance() {
  // Made first, the engine's control interface is gone only after the
  // connections left open at exit, whose last rollbacks it counts.
  sqlstandin::Control::instance();
  static ClientState state;
  return state;
}

std::optional<int> ClientState::enter(std::string_view entry) {
  sqlca_ = ifx_sqlca{};
  std::memset(sqlca_.sqlwarn, ' ', sizeof sqlca_.sqlwarn);
  std::optional<int> fault = sqlstandin::Control::instance().enter(entry);
  if (fault) status(*fault);
  return fault;
}

int ClientState::status(int code, std::string_view parameter, int isam, int offset) {
  sqlca_.sqlcode = code;
  // The parameter is cut to the area, never left without its end.
  size_t kept = std::min(parameter.size(), sizeof sqlca_.sqlerrm - 1);
  if (kept > 0) std::memcpy(sqlca_.sqlerrm, parameter.data(), kept);
  sqlca_.sqlerrm[kept] = '\0';
  if (isam != 0) sqlca_.sqlerrd[1] = isam;
  if (offset >= 0) sqlca_.sqlerrd[4] = offset;
  return code;
}

int ClientState::status(const sqlstandin::SqlError& error) {
  using sqlstandin::ErrorKind;
  auto after = [&](std::string_view prefix) {
    size_t at = error.message.find(prefix);
    return at == std::string::npos ? error.message : error.message.substr(at + prefix.size());
  };
  switch (error.kind) {
    case ErrorKind::Syntax:
      return status(SyntaxError, error.message, 0, static_cast<int>(error.offset));
    case ErrorKind::DuplicateKey:
      return status(DuplicateValue, {}, IsamDuplicate);
    case ErrorKind::MissingTable:
      return status(UnknownTable, after("no such table: "), 0, static_cast<int>(error.offset));
    case ErrorKind::MissingColumn:
      return status(UnknownColumn, after("no such column: "), 0, static_cast<int>(error.offset));
    case ErrorKind::LockBusy:
      return status(LockBusy, {}, IsamLocked);
    case ErrorKind::UnknownProcedure:
      return status(UnknownProcedure, error.message, 0, static_cast<int>(error.offset));
    case ErrorKind::UnknownSequence:
      return status(UnknownSequence, error.message, 0, static_cast<int>(error.offset));
    case ErrorKind::Transaction:
      return status(error.message.find("no log") != std::string::npos    ? NoLog
                    : error.message.find("already") != std::string::npos ? TransactionOpen
                                                                         : NoTransaction);
    case ErrorKind::Logon:
      return status(error.message.find("no database") != std::string::npos ? NoDatabase : LogonRefused);
    case ErrorKind::Other:
      break;
  }
  return status(ServerError, error.message);
}

Connection* ClientState::connection(const std::string& name) {
  auto found = connections_.find(name);
  return found == connections_.end() ? nullptr : found->second.get();
}

Connection& ClientState::add(std::unique_ptr<Connection> connection) {
  Connection& added = *connection;
  connections_[connection->name] = std::move(connection);
  return added;
}

void ClientState::remove(const std::string& name) {
  auto found = connections_.find(name);
  if (found == connections_.end()) return;
  if (current_ == found->second.get()) current_ = nullptr;
  // Statements go before the session they were prepared on.
  found->second->names.clear();
  connections_.erase(found);
}

ifx_named* ClientState::handle(const std::string& name) {
  if (!current_) return nullptr;
  auto key = std::make_pair(current_->name, name);
  auto found = handleIndex_.find(key);
  if (found != handleIndex_.end()) return found->second;
  handles_.push_back(ifx_named{current_->name, name});
  handleIndex_[key] = &handles_.back();
  return &handles_.back();
}

Connection* ClientState::connectionOf(const ifx_named* handle) {
  if (!handle || !current_ || handle->connection != current_->name) return nullptr;
  return current_;
}

void ClientState::reset() {
  current_ = nullptr;
  for (auto& [name, connection] : connections_) connection->names.clear();
  connections_.clear();
  handles_.clear();
  handleIndex_.clear();
  sqlca_ = ifx_sqlca{};
}

}  // namespace informixclient
