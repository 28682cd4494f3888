#include "platform/sqlstandin/SqlError.h"

namespace sqlstandin {

const char* errorKindName(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Syntax: return "syntax";
    case ErrorKind::DuplicateKey: return "duplicate key";
    case ErrorKind::MissingTable: return "missing table";
    case ErrorKind::MissingColumn: return "missing column";
    case ErrorKind::LockBusy: return "lock busy";
    case ErrorKind::UnknownProcedure: return "unknown procedure";
    case ErrorKind::UnknownSequence: return "unknown sequence";
    case ErrorKind::Transaction: return "transaction";
    case ErrorKind::Logon: return "logon";
    case ErrorKind::Other: return "other";
  }
  return "other";
}

}  // namespace sqlstandin
