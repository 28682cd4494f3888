// What a failed call of the stand-ins answers: a kind the faces map to
// their vendor's codes, a message, and the byte offset in the caller's own
// statement text (not in the SQL handed to SQLite) where the fault lies.
#pragma once

#include <cstdint>
#include <string>

namespace sqlstandin {

enum class ErrorKind {
  Syntax,            // the text does not parse, or uses a construct refused here
  DuplicateKey,      // a unique index or primary key would hold a value twice
  MissingTable,
  MissingColumn,
  LockBusy,          // another session holds the write lock
  UnknownProcedure,  // no such procedure, or one whose text no native implements
  UnknownSequence,
  Transaction,       // BEGIN where none may begin, COMMIT where none is open
  Logon,             // unknown server, database, user or wrong password
  Other,
};

struct SqlError {
  ErrorKind kind = ErrorKind::Other;
  std::string message;
  uint32_t offset = 0;
};

const char* errorKindName(ErrorKind kind);

}  // namespace sqlstandin
