#include "platform/oraclecall/CallErrors.h"

#include <cstdlib>

namespace oraclecall {

int codeFor(const sqlstandin::SqlError& error) {
  using sqlstandin::ErrorKind;
  switch (error.kind) {
    case ErrorKind::Syntax:
      return codes::invalidStatement;
    case ErrorKind::DuplicateKey:
      return codes::uniqueKey;
    case ErrorKind::MissingTable:
      return codes::missingTable;
    case ErrorKind::MissingColumn:
      return codes::invalidIdentifier;
    case ErrorKind::LockBusy:
      return codes::resourceBusy;
    case ErrorKind::UnknownProcedure:
      return codes::blockFailed;
    case ErrorKind::UnknownSequence:
      return codes::unknownSequence;
    case ErrorKind::Logon:
      return codes::notLoggedOn;
    case ErrorKind::Transaction:
    case ErrorKind::Other:
      break;
  }
  return codes::internal;
}

std::string_view errorText(int code) {
  struct Entry {
    int code;
    std::string_view text;
  };
  static constexpr Entry table[] = {
      {codes::uniqueKey, "unique constraint violated"},
      {codes::resourceBusy, "resource busy and acquire with NOWAIT specified"},
      {codes::internal, "internal error of the engine"},
      {codes::invalidStatement, "invalid SQL statement"},
      {codes::invalidIdentifier, "invalid identifier"},
      {codes::inconsistentTypes, "inconsistent datatypes"},
      {codes::missingTable, "table or view does not exist"},
      {codes::invalidCursor, "invalid cursor"},
      {codes::fetchOutOfSequence, "fetch out of sequence"},
      {codes::noStatementParsed, "no statement parsed"},
      {codes::defaultUserRefused, "default username feature not supported; logon denied"},
      {codes::notInSelectList, "variable not in select list"},
      {codes::notAllBound, "not all variables bound"},
      {codes::badArgument, "invalid argument to a call interface operation"},
      {codes::notLoggedOn, "not logged on"},
      {codes::invalidLogon, "invalid username/password; logon denied"},
      {codes::illegalVariable, "illegal variable name/number"},
      {codes::noMoreRows, "no data found"},
      {codes::fetchedNull, "fetched column value is NULL"},
      {codes::truncated, "fetched column value was truncated"},
      {codes::numericOverflow, "numeric overflow"},
      {codes::integerOverflow, "converting column overflows integer datatype"},
      {codes::invalidNumber, "invalid number"},
      {codes::invalidDate, "literal does not match format string"},
      {codes::unknownSequence, "sequence does not exist"},
      {codes::unknownObject, "object does not exist"},
      {codes::blockFailed, "the procedure block could not be run"},
      {codes::unknownServer, "could not resolve the connect identifier specified"},
      {codes::connectionClosed, "connection closed"},
  };
  int wanted = std::abs(code);
  for (const Entry& entry : table) {
    if (entry.code == wanted) return entry.text;
  }
  return {};
}

}  // namespace oraclecall
