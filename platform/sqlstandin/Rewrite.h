// The rewrite stage: one statement of a dialect in, SQLite SQL (or a server
// operation the session carries out itself) out, with the map from the SQL
// back to the caller's text. Each dialect has its table of rules, each rule
// turning one construct its adaptor writes into SQLite's; a construct of
// the vendor's that no rule knows, and SQLite's own extensions, are refused
// with a syntax error at their offset, so that nothing runs half understood.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/sqlstandin/OffsetMap.h"
#include "platform/sqlstandin/SqlError.h"

namespace sqlstandin {

enum class Dialect { Informix, Oracle };

// What a statement asks of the session besides, or instead of, SQL.
enum class Operation {
  Sql,              // plain SQL: `sql` runs on the session's connection
  Begin,
  Commit,
  Rollback,
  Set,              // words: the SET statement's words, upper-cased
  CreateDatabase,   // words: name, then "LOG" and/or "ANSI" as given
  DropDatabase,     // words: name
  CreateUser,       // words: name, password
  DropUser,         // words: name
  Grant,            // words: the privileges, then "TO", then the grantees
  CreateSequence,   // words: name, start, increment
  DropSequence,     // words: name
  CreateProcedure,  // words: name; procedureText: the whole statement
  DropProcedure,    // words: name
  CallProcedure,    // words: name; sql: "SELECT" of the in arguments (or empty)
};

// A name a rule depends on, with where the caller wrote it.
struct NameAt {
  std::string name;
  uint32_t offset = 0;
};

// What a constraint statement adds to the catalog records of a database.
struct ConstraintRecord {
  std::string name;  // as given, or made from the table and kind
  std::string table;
  char kind = 'P';   // 'P' primary key (made a unique index), 'R' foreign key (recorded only)
  std::vector<std::string> columns;
  std::string referencedTable;
  std::vector<std::string> referencedColumns;
};

// One argument of a procedure call: the declared name it is given for
// ("A => :A", "col = 5"; empty when positional), and for an Oracle block
// the bind variable that receives an out value.
struct CallArgument {
  std::string name;
  std::string bindVariable;
};

struct Rewritten {
  Operation operation = Operation::Sql;
  std::string sql;
  OffsetMap map;
  std::vector<std::string> words;
  bool forUpdate = false;    // a trailing FOR UPDATE was removed
  bool noWait = false;       // ... with NOWAIT
  std::vector<NameAt> sequences;  // sequences drawn with NAME.nextval
  std::vector<ConstraintRecord> constraints;  // recorded after the SQL ran
  std::string droppedTable;  // "drop table ... cascade": its constraint records go
  std::string procedureText;
  std::vector<CallArgument> callArguments;
  std::string resultVariable;  // Oracle ":r := F(...)": the variable receiving the result
  uint32_t nameOffset = 0;     // where the operation's object is named
};

struct RewriteContext {
  Dialect dialect = Dialect::Informix;
  // Whether a name, as written after its owner ("informix.systables"), is
  // a catalog view the session declared. Unset: none is.
  std::function<bool(std::string_view qualified)> isCatalogView;
};

using RewriteResult = std::variant<Rewritten, SqlError>;

RewriteResult rewrite(std::string_view text, const RewriteContext& context);

// The caller's text with the password of "IDENTIFIED BY" replaced by
// "***", for logs and anything else that is written down.
std::string maskedText(std::string_view text);

}  // namespace sqlstandin
