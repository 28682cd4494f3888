// A prepared statement of a session: SQLite's prepared statement for plain
// SQL, or a server operation or procedure call the session carries out when
// the statement is stepped. Parameters are "?" (Informix) or ":NAME"
// (Oracle), numbered from 1 in the order SQLite gives them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sqlstandin/Procedures.h"
#include "platform/sqlstandin/Rewrite.h"
#include "platform/sqlstandin/Value.h"

struct sqlite3_stmt;

namespace sqlstandin {

class Session;

class Statement {
 public:
  enum class Step { Row, Done, Error };

  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  const std::string& text() const { return text_; }
  const Rewritten& rewritten() const { return rewritten_; }
  Operation operation() const { return rewritten_.operation; }

  int parameterCount() const;
  // 1-based index of ":NAME" (given with or without the colon); 0 when none.
  int parameterIndex(std::string_view name) const;
  bool bind(int index, const Value& value, SqlError* error);

  // Runs the statement, or moves to its next row.
  Step step(SqlError* error);
  // Makes it ready to run again, its bindings kept.
  void reset();

  // The result columns; known before the first step.
  int columnCount() const;
  std::string columnName(int column) const;
  std::string columnType(int column) const;  // the declared type; empty when none
  // False only for a column of a table declared NOT NULL.
  bool columnNullable(int column) const;
  Value column(int column) const;            // of the current row

  int64_t rowsChanged() const { return changes_; }
  int64_t lastInsertRowid() const { return lastRowid_; }
  // Whether the statement only reads (a query, a call's argument SELECT).
  bool isReadOnly() const;

  // After an Oracle call: the value a bind variable received, by name
  // without the colon (the function result under its variable's name).
  std::optional<Value> outValue(std::string_view variable) const;
  // The procedure a call runs.
  const std::optional<NativeProcedure>& procedure() const { return procedure_; }

 private:
  friend class Session;
  Statement(Session& session, std::string text, Rewritten rewritten)
      : session_(session), text_(std::move(text)), rewritten_(std::move(rewritten)) {}

  Step fail(const SqlError& error, SqlError* out);
  Step stepSql(SqlError* error);
  Step stepCall(SqlError* error);
  bool finishSql(SqlError* error);

  Session& session_;
  std::string text_;
  Rewritten rewritten_;
  sqlite3_stmt* statement_ = nullptr;
  bool started_ = false;
  bool done_ = false;
  int64_t changes_ = 0;
  int64_t lastRowid_ = 0;
  std::optional<NativeProcedure> procedure_;
  std::vector<std::vector<Value>> rows_;
  size_t nextRow_ = 0;
  std::map<std::string, Value> outValues_;
};

}  // namespace sqlstandin
