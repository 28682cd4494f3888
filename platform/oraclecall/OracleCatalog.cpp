// The dictionary views are TEMP views over SQLite's schema and the
// engine's records of constraints and procedures, joined to the records of
// who created each table and procedure (the tables standin_table_owners and
// standin_procedure_owners every database has). A table or procedure made
// without this library, whose creator is unknown, is no user's.
#include "platform/oraclecall/OracleCatalog.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/oraclecall/CallErrors.h"
#include "platform/sqlstandin/CatalogViews.h"
#include "platform/sqlstandin/Procedures.h"
#include "platform/sqlstandin/Session.h"
#include "platform/sqlstandin/SqlToken.h"

namespace oraclecall {

namespace {

using sqlstandin::Statement;
using sqlstandin::Value;

// The table a CREATE TABLE or DROP TABLE names, or nothing.
std::string tableNamed(const std::string& text, bool* creates) {
  sqlstandin::Tokenized tokenized = sqlstandin::tokenize(text);
  const std::vector<sqlstandin::Token>& tokens = tokenized.tokens;
  if (tokens.size() < 3 || !tokens[1].is("TABLE")) return {};
  if (!tokens[0].is("CREATE") && !tokens[0].is("DROP")) return {};
  *creates = tokens[0].is("CREATE");
  size_t at = 2;
  // An owner's prefix names the same table: the database has one name space.
  if (at + 2 < tokens.size() && tokens[at + 1].isOperator(".")) at += 2;
  if (tokens[at].kind != sqlstandin::TokenKind::Name && tokens[at].kind != sqlstandin::TokenKind::QuotedName) return {};
  return sqlstandin::unquotedName(tokens[at]);
}

// Runs one of the library's own statements with text parameters.
bool runOwn(sqlstandin::Session& session, const std::string& sql, const std::vector<std::string>& parameters,
            sqlstandin::SqlError* error) {
  std::unique_ptr<Statement> statement = session.prepare(sql, error);
  if (!statement) return false;
  for (size_t i = 0; i < parameters.size(); ++i) {
    if (!statement->bind(static_cast<int>(i + 1), Value(parameters[i]), error)) return false;
  }
  Statement::Step step;
  while ((step = statement->step(error)) == Statement::Step::Row) {
  }
  return step == Statement::Step::Done;
}

}  // namespace

void declareOracleCatalog() {
  static std::once_flag once;
  std::call_once(once, [] {
    using sqlstandin::Dialect;
    sqlstandin::declareCatalogFunction(
        Dialect::Oracle, {"oracle_user", 0, [](const sqlstandin::Session& session, const std::vector<Value>&) {
                            return Value(sqlstandin::upper(session.user()));
                          }});
    sqlstandin::declareCatalogFunction(
        Dialect::Oracle,
        {"oracle_object_type", 1, [](const sqlstandin::Session&, const std::vector<Value>& arguments) {
           const auto* name = std::get_if<std::string>(&arguments[0]);
           std::optional<sqlstandin::NativeProcedure> native =
               name ? sqlstandin::findNativeProcedure(*name) : std::nullopt;
           return Value(std::string(native && !native->returnTypes.empty() ? "FUNCTION" : "PROCEDURE"));
         }});
    sqlstandin::declareCatalogView(
        Dialect::Oracle, "user_tables",
        "SELECT s.name AS TABLE_NAME FROM main.sqlite_schema s JOIN main.standin_table_owners o"
        " ON o.table_name = s.name COLLATE NOCASE WHERE s.type = 'table' AND upper(o.owner) = oracle_user()");
    sqlstandin::declareCatalogView(
        Dialect::Oracle, "user_constraints",
        "SELECT k.name AS CONSTRAINT_NAME, t.TABLE_NAME AS TABLE_NAME, k.kind AS CONSTRAINT_TYPE,"
        " k.referenced_name AS R_CONSTRAINT_NAME FROM main.standin_constraints k JOIN user_tables t"
        " ON t.TABLE_NAME = k.table_name COLLATE NOCASE");
    sqlstandin::declareCatalogView(
        Dialect::Oracle, "user_cons_columns",
        "SELECT k.CONSTRAINT_NAME AS CONSTRAINT_NAME, k.TABLE_NAME AS TABLE_NAME, c.column_name AS COLUMN_NAME,"
        " c.position AS POSITION FROM main.standin_constraint_columns c JOIN user_constraints k"
        " ON k.CONSTRAINT_NAME = c.constraint_name COLLATE NOCASE");
    sqlstandin::declareCatalogView(
        Dialect::Oracle, "all_objects",
        "SELECT upper(o.owner) AS OWNER, s.name AS OBJECT_NAME, 'TABLE' AS OBJECT_TYPE FROM main.sqlite_schema s"
        " JOIN main.standin_table_owners o ON o.table_name = s.name COLLATE NOCASE WHERE s.type = 'table'"
        " UNION ALL SELECT upper(o.owner), upper(p.name), oracle_object_type(p.name) FROM main.standin_procedures p"
        " JOIN main.standin_procedure_owners o ON o.procedure_name = p.name COLLATE NOCASE");
  });
}

int recordOwnership(Logon& logon, const Statement& statement) {
  const sqlstandin::Rewritten& rewritten = statement.rewritten();
  bool procedure = rewritten.operation == sqlstandin::Operation::CreateProcedure ||
                   rewritten.operation == sqlstandin::Operation::DropProcedure;
  bool creates = rewritten.operation == sqlstandin::Operation::CreateProcedure;
  std::string name = procedure && !rewritten.words.empty() ? rewritten.words.front() : std::string();
  if (!procedure) name = tableNamed(statement.text(), &creates);
  if (name.empty()) return 0;
  std::string owners = procedure ? "standin_procedure_owners" : "standin_table_owners";
  std::string key = procedure ? "procedure_name" : "table_name";
  sqlstandin::Session& session = logon.session();
  sqlstandin::SqlError error;
  bool recorded = runOwn(session, "delete from " + owners + " where " + key + " = ?", {name}, &error);
  if (recorded && creates) {
    recorded = runOwn(session, "insert into " + owners + " (" + key + ", owner) values (?, ?)",
                      {name, sqlstandin::upper(session.user())}, &error);
  }
  return recorded ? 0 : codeFor(error);
}

}  // namespace oraclecall
