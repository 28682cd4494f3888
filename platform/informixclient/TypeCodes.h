// The server's type codes and encoded lengths of declared column types,
// and the statement types a describe answers.
#pragma once

#include <optional>
#include <string>

#include "platform/sqlstandin/Rewrite.h"

namespace informixclient {

struct ServerType {
  int code = 0;    // IFX_CHAR .. IFX_NVARCHAR
  int length = 0;  // as the server encodes it
};

// The type of a declared type text ("DECIMAL(8,2)" gives 5 and 0x0802,
// "VARCHAR(255,10)" 13 and 0x0AFF, "DATETIME YEAR TO SECOND" 10 and
// 0x0E0A); none for a text that is no type of the server's.
std::optional<ServerType> serverTypeOf(const std::string& declared);

// The statement types a describe answers.
enum StatementType : int {
  StatementSelect = 0,
  StatementCreateDatabase = 1,
  StatementDropDatabase = 3,
  StatementInsert = 4,
  StatementUpdate = 7,
  StatementCreateTable = 8,
  StatementDropTable = 9,
  StatementCreateIndex = 10,
  StatementDropIndex = 11,
  StatementAlterTable = 12,
  StatementCreateView = 13,
  StatementDropView = 14,
  StatementBeginWork = 15,
  StatementCommitWork = 16,
  StatementRollbackWork = 17,
  StatementSet = 18,
  StatementCreateProcedure = 19,
  StatementDropProcedure = 20,
  StatementSelectIntoTemp = 21,
  StatementOther = 22,
  StatementDelete = 33,
  StatementExecuteProcedure = 56,
};

// The type of a statement the rewrite stage read from `text`.
StatementType statementTypeOf(const std::string& text, const sqlstandin::Rewritten& rewritten);

}  // namespace informixclient
