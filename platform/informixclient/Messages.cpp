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
      {NoMoreRows, "No rows found."},
      {SyntaxError, "A syntax error has occurred: %s"},
      {UnknownTable, "The table (%s) is not in the database."},
      {UnknownColumn, "Column (%s) not found in any table in the query."},
      {DuplicateValue, "Could not insert new row - duplicate value in a UNIQUE INDEX column."},
      {LockBusy, "Could not do a physical-order read to fetch next row."},
      {UnknownProcedure, "Routine (%s) can not be resolved."},
      {UnknownSequence, "Sequence (%s) does not exist."},
      {TransactionOpen, "Already in transaction."},
      {NoTransaction, "Not in transaction."},
      {NoLog, "Transactions not available: the database has no log."},
      {LogonRefused, "Incorrect password or user is not known on the database server."},
      {UnknownDatabase, "Database not found or no system permission: %s"},
      {UnknownServer, "The database server (%s) is not known."},
      {ConnectionInUse, "The connection name (%s) is in use."},
      {UnknownConnection, "The connection (%s) does not exist."},
      {NoCurrentConnection, "There is no current connection."},
      {UnknownName, "The statement or cursor (%s) has not been prepared or declared."},
      {CursorNotOpen, "The cursor (%s) is not open."},
      {StatementFreed, "The statement of cursor (%s) has been freed."},
      {ConversionFailed, "A value could not be converted: %s"},
      {ServerError, "The server reported an error: %s"},
      {BadArgument, "Invalid argument: %s"},
      {NoDatabase, "No current database."},
      {WrongValueCount, "Wrong number of input values for the statement."},
      {IsamDuplicate, "ISAM error: duplicate value for a record with unique key."},
      {IsamLocked, "ISAM error: record is locked."},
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
