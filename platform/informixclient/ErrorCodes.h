// The status codes the stand-in answers and their message texts. Each text
// holds at most one "%s", for the message parameter of the communication
// area, and no other directive, so that a caller may print the parameter
// into it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace informixclient {

enum Code : int {
  Ok = 0,
  NoMoreRows = 100,
  SyntaxError = -1100,
  UnknownTable = -1101,
  UnknownColumn = -1102,
  DuplicateValue = -1103,
  LockBusy = -1104,
  UnknownProcedure = -1105,
  UnknownSequence = -1106,
  TransactionOpen = -1107,
  NoTransaction = -1108,
  NoLog = -1109,
  LogonRefused = -1110,
  UnknownDatabase = -1111,
  UnknownServer = -1112,
  ConnectionInUse = -1113,
  UnknownConnection = -1114,
  NoCurrentConnection = -1115,
  UnknownName = -1116,
  CursorNotOpen = -1117,
  StatementFreed = -1118,
  ConversionFailed = -1119,
  ServerError = -1120,
  BadArgument = -1121,
  NoDatabase = -1122,
  WrongValueCount = -1123,
  // ISAM codes, in the second diagnostic word beside a status.
  IsamDuplicate = -1200,
  IsamLocked = -1201,
};

// Every code with a text, in the order above.
std::vector<int> messageCodes();
// The code's text; none for a code without one.
std::optional<std::string> messageText(int code);
// Replaces a code's text, for tests; refused (false) unless the text holds
// at most one "%s" and no other directive.
bool setMessageText(int code, const std::string& text);
// Whether a text may be a code's: at most one "%s", no other "%".
bool isSafeMessageText(const std::string& text);
// The defaults back.
void resetMessageTexts();

}  // namespace informixclient
