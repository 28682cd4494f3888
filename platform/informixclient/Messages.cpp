// The codes' texts, and rgetmsg. A text may be replaced for a test, but
// only by one a caller can safely print a parameter into.
#include <cstring>
#include <map>

#include "platform/informixclient/ErrorCodes.h"
#include "platform/informixclient/InformixClient.h"

namespace informixclient {

namespace {

const std::map<int, std::string>& defaultTexts() {
  static const std::map<int, std::string> texts = {
      {NoMoreRows, "No row is left."},
      {SyntaxError, "Syntax error: %s"},
      {UnknownTable, "Table %s does not exist."},
      {UnknownColumn, "Column %s does not exist."},
      {DuplicateValue, "A unique index or key would hold a value twice."},
      {LockBusy, "Another session holds the lock."},
      {UnknownProcedure, "Procedure error: %s"},
      {UnknownSequence, "Sequence error: %s"},
      {TransactionOpen, "A transaction is already open."},
      {NoTransaction, "No transaction is open."},
      {NoLog, "The database has no log: transactions are not available."},
      {LogonRefused, "Logon refused: unknown user or wrong password."},
      {UnknownDatabase, "Database %s does not exist."},
      {UnknownServer, "Server %s is not known."},
      {ConnectionInUse, "Connection name %s is in use."},
      {UnknownConnection, "Connection %s does not exist."},
      {NoCurrentConnection, "There is no current connection."},
      {UnknownName, "No statement or cursor is named %s."},
      {CursorNotOpen, "Cursor %s is not open."},
      {StatementFreed, "The statement of cursor %s has been freed."},
      {ConversionFailed, "A value does not convert: %s"},
      {ServerError, "Server error: %s"},
      {BadArgument, "Invalid argument: %s"},
      {NoDatabase, "No database is open."},
      {WrongValueCount, "The values given do not match the statement's markers."},
      {IsamDuplicate, "Duplicate value for a unique key."},
      {IsamLocked, "The record is locked."},
  };
  return texts;
}

std::map<int, std::string>& texts() {
  static std::map<int, std::string> current = defaultTexts();
  return current;
}

}  // namespace

std::vector<int> messageCodes() {
  std::vector<int> codes;
  for (const auto& [code, text] : defaultTexts()) codes.push_back(code);
  return codes;
}

std::optional<std::string> messageText(int code) {
  auto found = texts().find(code);
  if (found == texts().end()) return std::nullopt;
  return found->second;
}

bool isSafeMessageText(const std::string& text) {
  int fills = 0;
  for (size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + 2)) {
    if (at + 1 >= text.size() || text[at + 1] != 's' || ++fills > 1) return false;
  }
  return true;
}

bool setMessageText(int code, const std::string& text) {
  if (!isSafeMessageText(text)) return false;
  texts()[code] = text;
  return true;
}

void resetMessageTexts() { texts() = defaultTexts(); }

}  // namespace informixclient

extern "C" int rgetmsg(int code, char* buffer, int length) {
  std::optional<std::string> text = informixclient::messageText(code);
  if (buffer && length > 0) {
    std::string kept = text ? text->substr(0, static_cast<size_t>(length - 1)) : std::string();
    // A cut through "%s" must not leave a lone "%" for a printing caller.
    if (!kept.empty() && kept.back() == '%') kept.pop_back();
    std::memcpy(buffer, kept.c_str(), kept.size() + 1);
  }
  return text ? 0 : -1;
}
