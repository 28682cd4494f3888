// Running a statement: the lock a writing statement needs first, SQLite's
// steps, the records a schema statement leaves for the catalogs, and
// procedure calls, whose arguments SQLite evaluates before the native runs.
#include "platform/sqlstandin/Statement.h"

#include <sqlite3.h>

#include "platform/sqlstandin/Control.h"
#include "platform/sqlstandin/DialectFunctions.h"
#include "platform/sqlstandin/Session.h"

namespace sqlstandin {

namespace {

bool sameName(std::string_view a, std::string_view b) { return upper(a) == upper(b); }

}  // namespace

Statement::~Statement() { sqlite3_finalize(statement_); }

Statement::Step Statement::fail(const SqlError& error, SqlError* out) {
  if (out) *out = error;
  return Step::Error;
}

int Statement::parameterCount() const { return statement_ ? sqlite3_bind_parameter_count(statement_) : 0; }

int Statement::parameterIndex(std::string_view name) const {
  if (!statement_) return 0;
  std::string withColon(name);
  if (withColon.empty() || withColon[0] != ':') withColon.insert(0, 1, ':');
  return sqlite3_bind_parameter_index(statement_, withColon.c_str());
}

bool Statement::bind(int index, const Value& value, SqlError* error) {
  if (!statement_ || index < 1 || index > parameterCount()) {
    if (error) *error = SqlError{ErrorKind::Other, "no parameter " + std::to_string(index), 0};
    return false;
  }
  int rc = SQLITE_OK;
  if (const auto* integer = std::get_if<int64_t>(&value)) {
    rc = sqlite3_bind_int64(statement_, index, *integer);
  } else if (const auto* real = std::get_if<double>(&value)) {
    rc = sqlite3_bind_double(statement_, index, *real);
  } else if (const auto* text = std::get_if<std::string>(&value)) {
    rc = sqlite3_bind_text64(statement_, index, text->data(), text->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  } else if (const auto* blob = std::get_if<Blob>(&value)) {
    rc = sqlite3_bind_blob64(statement_, index, blob->bytes.data(), blob->bytes.size(), SQLITE_TRANSIENT);
  } else {
    rc = sqlite3_bind_null(statement_, index);
  }
  if (rc != SQLITE_OK && error) *error = SqlError{ErrorKind::Other, sqlite3_errstr(rc), 0};
  return rc == SQLITE_OK;
}

bool Statement::isReadOnly() const {
  if (rewritten_.operation == Operation::CallProcedure) return false;
  return statement_ && sqlite3_stmt_readonly(statement_) && !rewritten_.forUpdate;
}

void Statement::reset() {
  if (statement_) sqlite3_reset(statement_);
  started_ = false;
  done_ = false;
  rows_.clear();
  nextRow_ = 0;
  outValues_.clear();
}

Statement::Step Statement::step(SqlError* error) {
  if (done_) return Step::Done;
  switch (rewritten_.operation) {
    case Operation::Sql:
      return stepSql(error);
    case Operation::CallProcedure:
      return stepCall(error);
    default:
      started_ = done_ = true;
      return session_.runOperation(rewritten_, error) ? Step::Done : Step::Error;
  }
}

Statement::Step Statement::stepSql(SqlError* error) {
  if (!started_) {
    bool writes = !statement_ || !sqlite3_stmt_readonly(statement_) || rewritten_.forUpdate;
    if (writes && !session_.prepareToWrite(rewritten_.forUpdate, rewritten_.noWait, error)) return Step::Error;
    started_ = true;
  }
  int rc = statement_ ? sqlite3_step(statement_) : SQLITE_DONE;
  if (rc == SQLITE_ROW) return Step::Row;
  if (rc != SQLITE_DONE) {
    SqlError failure = session_.errorFromSqlite(rc, rewritten_, text_);
    sqlite3_reset(statement_);
    return fail(failure, error);
  }
  done_ = true;
  changes_ = statement_ ? sqlite3_changes64(session_.db_) : 0;
  lastRowid_ = sqlite3_last_insert_rowid(session_.db_);
  return finishSql(error) ? Step::Done : Step::Error;
}

bool Statement::finishSql(SqlError* error) {
  for (const ConstraintRecord& record : rewritten_.constraints) {
    if (!session_.recordConstraint(record, rewritten_.nameOffset, error)) return false;
  }
  if (!rewritten_.droppedTable.empty()) return session_.forgetConstraints(rewritten_.droppedTable, error);
  return true;
}

Statement::Step Statement::stepCall(SqlError* error) {
  if (started_) {
    if (nextRow_ < rows_.size()) {
      ++nextRow_;
      return Step::Row;
    }
    done_ = true;
    return Step::Done;
  }
  started_ = true;
  const NativeProcedure& native = *procedure_;
  std::vector<Value> given;
  if (statement_) {
    int rc = sqlite3_step(statement_);
    if (rc != SQLITE_ROW) return fail(session_.errorFromSqlite(rc, rewritten_, text_), error);
    for (int i = 0; i < sqlite3_column_count(statement_); ++i) {
      given.push_back(valueFromSqlite(sqlite3_column_value(statement_, i)));
    }
    sqlite3_reset(statement_);
  }
  // The arguments in declared order: by name where the call names them,
  // else by position.
  std::vector<Value> arguments(native.arguments.size());
  std::vector<int> slotOf(given.size(), -1);
  for (size_t i = 0; i < given.size(); ++i) {
    const CallArgument& call = rewritten_.callArguments[i];
    int slot = call.name.empty() ? static_cast<int>(i) : -1;
    for (size_t a = 0; a < native.arguments.size() && slot < 0; ++a) {
      if (sameName(native.arguments[a].name, call.name)) slot = static_cast<int>(a);
    }
    if (slot < 0 || static_cast<size_t>(slot) >= arguments.size()) {
      std::string what = call.name.empty() ? "too many arguments" : "no argument " + call.name;
      return fail(SqlError{ErrorKind::UnknownProcedure, what + " for procedure " + native.name, rewritten_.nameOffset}, error);
    }
    arguments[static_cast<size_t>(slot)] = given[i];
    slotOf[i] = slot;
  }
  if (!session_.prepareToWrite(false, false, error)) return Step::Error;
  std::vector<Value> results;
  SqlError failure{ErrorKind::Other, "procedure " + native.name + " failed", rewritten_.nameOffset};
  if (!native.body || !native.body(session_, arguments, results, &failure)) return fail(failure, error);
  for (size_t i = 0; i < given.size(); ++i) {
    const std::string& variable = rewritten_.callArguments[i].bindVariable;
    if (!variable.empty()) outValues_[upper(variable)] = arguments[static_cast<size_t>(slotOf[i])];
  }
  if (!rewritten_.resultVariable.empty()) {
    outValues_[upper(rewritten_.resultVariable)] = results.empty() ? Value() : results.front();
  } else if (!results.empty()) {
    rows_.push_back(results);
  }
  return stepCall(error);
}

int Statement::columnCount() const {
  if (rewritten_.operation == Operation::CallProcedure) {
    return procedure_ && rewritten_.resultVariable.empty() ? static_cast<int>(procedure_->returnTypes.size()) : 0;
  }
  return statement_ ? sqlite3_column_count(statement_) : 0;
}

std::string Statement::columnName(int column) const {
  if (rewritten_.operation == Operation::CallProcedure) return std::to_string(column);
  const char* name = statement_ ? sqlite3_column_name(statement_, column) : nullptr;
  return name ? name : "";
}

std::string Statement::columnType(int column) const {
  if (rewritten_.operation == Operation::CallProcedure) {
    return procedure_ && column >= 0 && static_cast<size_t>(column) < procedure_->returnTypes.size()
               ? procedure_->returnTypes[static_cast<size_t>(column)]
               : "";
  }
  const char* type = statement_ ? sqlite3_column_decltype(statement_, column) : nullptr;
  return type ? type : "";
}

bool Statement::columnNotNull(int column) const {
  if (!statement_ || rewritten_.operation == Operation::CallProcedure) return false;
  const char* table = sqlite3_column_table_name(statement_, column);
  const char* name = sqlite3_column_origin_name(statement_, column);
  int notNull = 0;
  if (!table || !name ||
      sqlite3_table_column_metadata(session_.db_, sqlite3_column_database_name(statement_, column), table, name,
                                    nullptr, nullptr, &notNull, nullptr, nullptr) != SQLITE_OK) {
    return false;
  }
  return notNull != 0;
}

Value Statement::column(int column) const {
  if (rewritten_.operation == Operation::CallProcedure) {
    if (nextRow_ == 0 || column < 0 || static_cast<size_t>(column) >= rows_[nextRow_ - 1].size()) return Value();
    return rows_[nextRow_ - 1][static_cast<size_t>(column)];
  }
  if (!statement_ || column < 0 || column >= sqlite3_data_count(statement_)) return Value();
  return valueFromSqlite(sqlite3_column_value(statement_, column));
}

std::optional<Value> Statement::outValue(std::string_view variable) const {
  std::string key = upper(!variable.empty() && variable[0] == ':' ? variable.substr(1) : variable);
  auto found = outValues_.find(key);
  if (found == outValues_.end()) return std::nullopt;
  return found->second;
}

}  // namespace sqlstandin
