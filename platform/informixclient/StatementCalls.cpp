// Statements and cursors by name on the current connection: prepare,
// describe, declare, open, fetch, close, free, execute. What an engine
// statement left behind is reported in the communication area: the rows it
// processed, the serial an INSERT gave, the offset of a syntax error.
#include <cstdlib>
#include <cstring>

#include "platform/informixclient/ClientState.h"
#include "platform/informixclient/ErrorCodes.h"
#include "platform/informixclient/InformixCatalog.h"
#include "platform/informixclient/ValueTransfer.h"
#include "platform/sqlstandin/Control.h"
#include "platform/sqlstandin/SqlToken.h"

using namespace informixclient;

namespace {

using sqlstandin::Statement;
using sqlstandin::Value;

ClientState& state() { return ClientState::instance(); }

// The connection a handle belongs to, which must be the current one.
Connection* connectionFor(const ifx_named* handle) {
  if (!handle) {
    state().status(BadArgument, "no statement or cursor");
    return nullptr;
  }
  Connection* connection = state().connectionOf(handle);
  if (!connection) state().status(state().current() ? UnknownName : NoCurrentConnection, handle->name);
  return connection;
}

Named* slotFor(Connection& connection, const ifx_named* handle) {
  auto found = connection.names.find(handle->name);
  if (found == connection.names.end()) {
    state().status(UnknownName, handle->name);
    return nullptr;
  }
  return &found->second;
}

Prepared* preparedFor(const ifx_named* handle) {
  Connection* connection = connectionFor(handle);
  Named* slot = connection ? slotFor(*connection, handle) : nullptr;
  if (slot && !slot->prepared) state().status(UnknownName, handle->name);
  return slot ? slot->prepared.get() : nullptr;
}

// Frees what holds a name; an open cursor lets go of its statement first.
void release(Connection& connection, const std::string& name) {
  auto found = connection.names.find(name);
  if (found == connection.names.end()) return;
  if (found->second.cursor) {
    if (auto prepared = found->second.cursor->statement.lock();
        prepared && prepared->reader == found->second.cursor.get()) {
      prepared->statement->reset();
      prepared->reader = nullptr;
    }
  }
  connection.names.erase(found);
}

bool bindInput(Statement& statement, const sqlda* input) {
  int given = input ? input->sqld : 0;
  if (given != statement.parameterCount() || (given > 0 && !input->sqlvar)) {
    state().status(WrongValueCount);
    return false;
  }
  for (int i = 0; i < given; ++i) {
    std::string problem;
    Value value;
    if (!valueOfEntry(input->sqlvar[i], &value, &problem)) {
      state().status(ConversionFailed, problem);
      return false;
    }
    sqlstandin::SqlError error;
    if (!statement.bind(i + 1, value, &error)) {
      state().status(error);
      return false;
    }
  }
  return true;
}

// The names a statement's text gives after its first words ("insert into
// T", "create table T"): the object's name without its owner.
std::string objectName(const std::string& text, size_t wordsBefore) {
  sqlstandin::Tokenized tokens = sqlstandin::tokenize(text);
  const auto& list = tokens.tokens;
  size_t at = wordsBefore;
  if (at + 2 < list.size() && list[at + 1].isOperator(".")) at += 2;
  if (at >= list.size()) return {};
  return sqlstandin::unquotedName(list[at]);
}

std::string quoted(const std::string& name) {
  std::string result = "\"";
  for (char c : name) result += c == '"' ? std::string("\"\"") : std::string(1, c);
  return result + "\"";
}

// Runs a statement of the library's own with text parameters; the first
// column of each row is collected.
bool runOwn(Connection& connection, const std::string& sql, const std::vector<Value>& parameters,
            std::vector<Value>* firstColumn, sqlstandin::SqlError* error) {
  std::unique_ptr<Statement> statement = connection.session->prepare(sql, error);
  if (!statement) return false;
  for (size_t i = 0; i < parameters.size(); ++i) {
    if (!statement->bind(static_cast<int>(i + 1), parameters[i], error)) return false;
  }
  Statement::Step step;
  while ((step = statement->step(error)) == Statement::Step::Row) {
    if (firstColumn) firstColumn->push_back(statement->column(0));
  }
  return step == Statement::Step::Done;
}

// A SERIAL column given 0 or NULL gets the next number: one more than the
// column's largest. Answers the serial of the insert's last row.
std::optional<int64_t> numberSerials(Connection& connection, const std::string& table, int64_t lastRowid,
                                     sqlstandin::SqlError* error) {
  std::vector<Value> serialColumns;
  if (!runOwn(connection,
              "select colname from informix.syscolumns c, informix.systables t where lower(t.tabname) = lower(?)"
              " and c.tabid = t.tabid and c.coltype in (6, 262) order by colno",
              {Value(table)}, &serialColumns, error)) {
    return std::nullopt;
  }
  if (serialColumns.empty()) return int64_t{0};
  std::string column = quoted(std::get<std::string>(serialColumns.front()));
  std::string name = quoted(table);
  std::vector<Value> unnumbered;
  if (!runOwn(connection,
              "select rowid from " + name + " where " + column + " is null or " + column + " = 0 order by rowid", {},
              &unnumbered, error)) {
    return std::nullopt;
  }
  for (const Value& rowid : unnumbered) {
    if (!runOwn(connection,
                "update " + name + " set " + column + " = (select coalesce(max(" + column + "), 0) + 1 from " + name +
                    ") where rowid = ?",
                {rowid}, nullptr, error)) {
      return std::nullopt;
    }
  }
  std::vector<Value> serial;
  if (!runOwn(connection, "select " + column + " from " + name + " where rowid = ?", {Value(lastRowid)}, &serial,
              error)) {
    return std::nullopt;
  }
  const auto* number = serial.empty() ? nullptr : std::get_if<int64_t>(&serial.front());
  return number ? *number : 0;
}

// A procedure's text as sysprocbody shows it: pieces of 256 characters
// (not bytes: a piece never ends inside a character), numbered from 1.
// Dropping a procedure leaves pieces of no procedure, which go.
bool recordProcedureBody(Connection& connection, const std::string& name, const std::string& text,
                         sqlstandin::SqlError* error) {
  std::string body = procedureBodyTable;
  if (!runOwn(connection, "delete from " + body + " where procid not in (select rowid from standin_procedures)", {},
              nullptr, error))
    return false;
  if (text.empty()) return true;
  std::vector<Value> id;
  if (!runOwn(connection, "select rowid from standin_procedures where name = ?", {Value(name)}, &id, error)) return false;
  if (id.empty()) return true;
  int64_t seqno = 0;
  for (size_t at = 0; at < text.size();) {
    size_t end = at;
    for (size_t characters = 0; end < text.size() && characters < procedurePieceLength; ++characters) {
      ++end;
      while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    }
    if (!runOwn(connection, "insert into " + body + " (procid, seqno, data) values (?, ?, ?)",
                {id.front(), Value(++seqno), Value(text.substr(at, end - at))}, nullptr, error))
      return false;
    at = end;
  }
  return true;
}

// What a statement leaves once it ran: serials numbered, the owners of
// tables, views and procedures and the texts of procedures recorded, and
// the rows processed and the serial in the area.
int finishRun(Connection& connection, const Prepared& prepared) {
  const Statement& statement = *prepared.statement;
  const std::string& text = statement.text();
  sqlstandin::SqlError error;
  int64_t serial = 0;
  if (prepared.type == StatementInsert && statement.rowsChanged() > 0) {
    std::optional<int64_t> given = numberSerials(connection, objectName(text, 2), statement.lastInsertRowid(), &error);
    if (!given) return state().status(error);
    serial = *given;
  }
  bool temporary = sqlstandin::upper(objectName(text, 1)) == "TEMP";
  bool creates = (prepared.type == StatementCreateTable && !temporary) || prepared.type == StatementCreateView ||
                 prepared.type == StatementCreateProcedure;
  bool drops = prepared.type == StatementDropTable || prepared.type == StatementDropView ||
               prepared.type == StatementDropProcedure;
  if (creates || drops) {
    // Tables and views share one name space, procedures have their own.
    bool procedure = prepared.type == StatementCreateProcedure || prepared.type == StatementDropProcedure;
    std::string name = objectName(text, 2);
    std::string owners = procedure ? procedureOwnersTable : tableOwnersTable;
    std::string key = procedure ? "procedure_name" : "table_name";
    bool recorded =
        runOwn(connection, "delete from " + owners + " where " + key + " = ?", {Value(name)}, nullptr, &error);
    if (recorded && creates) {
      recorded = runOwn(connection, "insert into " + owners + " (" + key + ", owner) values (?, ?)",
                        {Value(name), Value(connection.user)}, nullptr, &error);
    }
    if (!recorded) return state().status(error);
    if (procedure && !recordProcedureBody(connection, name, creates ? text : std::string(), &error))
      return state().status(error);
  }
  bool counts =
      prepared.type == StatementInsert || prepared.type == StatementUpdate || prepared.type == StatementDelete;
  state().status(Ok);
  state().sqlca().sqlerrd[1] = static_cast<int32_t>(serial);
  state().sqlca().sqlerrd[2] = counts ? static_cast<int32_t>(statement.rowsChanged()) : 0;
  return Ok;
}

int runToEnd(Connection& connection, Prepared& prepared, const sqlda* input) {
  prepared.reader = nullptr;
  prepared.statement->reset();
  if (!bindInput(*prepared.statement, input)) return state().sqlca().sqlcode;
  sqlstandin::SqlError error;
  Statement::Step step;
  while ((step = prepared.statement->step(&error)) == Statement::Step::Row) {
  }
  if (step == Statement::Step::Error) {
    prepared.statement->reset();
    return state().status(error);
  }
  int code = finishRun(connection, prepared);
  prepared.statement->reset();
  return code;
}

// The server type and NOT NULL flag of each result column. A column
// without a declared type is typed by its first row's value, when reading
// that row changes nothing.
struct ResultColumn {
  ServerType type;
  std::string name;
};

ServerType typeOfValue(const Value& value) {
  if (const auto* integer = std::get_if<int64_t>(&value)) {
    return *integer >= INT32_MIN && *integer <= INT32_MAX ? ServerType{IFX_INTEGER, 4}
                                                          : ServerType{IFX_DECIMAL, 19 * 256};
  }
  if (std::holds_alternative<double>(value)) return {IFX_FLOAT, 8};
  if (const auto* text = std::get_if<std::string>(&value))
    return text->size() > 255 ? ServerType{IFX_TEXT, 64} : ServerType{IFX_VARCHAR, 255};
  if (std::holds_alternative<sqlstandin::Blob>(value)) return {IFX_BYTE, 64};
  return {IFX_VARCHAR, 255};
}

std::vector<ResultColumn> resultColumns(Prepared& prepared) {
  Statement& statement = *prepared.statement;
  std::vector<ResultColumn> columns;
  bool untyped = false;
  for (int i = 0; i < statement.columnCount(); ++i) {
    std::optional<ServerType> type = serverTypeOf(statement.columnType(i));
    untyped = untyped || !type;
    columns.push_back({type.value_or(ServerType{-1, 0}), statement.columnName(i)});
    if (type && statement.columnNotNull(i)) columns.back().type.code += IFX_NOT_NULL;
  }
  std::vector<Value> first(columns.size());
  if (untyped && prepared.type == StatementSelect && statement.isReadOnly()) {
    sqlstandin::SqlError ignored;
    if (statement.step(&ignored) == Statement::Step::Row) {
      for (size_t i = 0; i < columns.size(); ++i) first[i] = statement.column(static_cast<int>(i));
    }
    statement.reset();
  }
  for (size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].type.code < 0) columns[i].type = typeOfValue(first[i]);
  }
  return columns;
}

sqlda* newDescriptor(const std::vector<ResultColumn>& columns) {
  size_t size = sizeof(sqlda) + columns.size() * sizeof(ifx_sqlvar);
  for (const ResultColumn& column : columns) size += column.name.size() + 1;
  auto* block = static_cast<char*>(std::calloc(1, size));
  if (!block) return nullptr;
  auto* descriptor = reinterpret_cast<sqlda*>(block);
  descriptor->sqld = static_cast<int16_t>(columns.size());
  descriptor->sqlvar = reinterpret_cast<ifx_sqlvar*>(block + sizeof(sqlda));
  char* names = block + sizeof(sqlda) + columns.size() * sizeof(ifx_sqlvar);
  for (size_t i = 0; i < columns.size(); ++i) {
    ifx_sqlvar& entry = descriptor->sqlvar[i];
    entry.sqltype = static_cast<int16_t>(columns[i].type.code);
    entry.sqllen = static_cast<int16_t>(columns[i].type.length);
    entry.sqlname = names;
    std::memcpy(names, columns[i].name.c_str(), columns[i].name.size() + 1);
    names += columns[i].name.size() + 1;
  }
  return descriptor;
}

}  // namespace

extern "C" ifx_named* _iqlocate_cursor(const char* name) {
  if (state().enter("_iqlocate_cursor")) return nullptr;
  if (!name || !*name) {
    state().status(BadArgument, "a statement or cursor needs a name");
    return nullptr;
  }
  if (!state().current()) {
    state().status(NoCurrentConnection);
    return nullptr;
  }
  return state().handle(name);
}

extern "C" int _iqnprep(ifx_named* handle, const char* text) {
  if (std::optional<int> fault = state().enter("_iqnprep")) return *fault;
  Connection* connection = connectionFor(handle);
  if (!connection) return state().sqlca().sqlcode;
  if (!text) return state().status(BadArgument, "no statement text");
  release(*connection, handle->name);
  sqlstandin::SqlError error;
  std::unique_ptr<Statement> statement = connection->session->prepare(text, &error);
  if (!statement) return state().status(error);
  auto prepared = std::make_shared<Prepared>();
  prepared->type = statementTypeOf(text, statement->rewritten());
  prepared->statement = std::move(statement);
  connection->names[handle->name].prepared = std::move(prepared);
  return state().status(Ok);
}

extern "C" int _iqdescribe(ifx_named* handle, sqlda** out) {
  if (std::optional<int> fault = state().enter("_iqdescribe")) return *fault;
  if (!out) return state().status(BadArgument, "no place for the descriptor");
  *out = nullptr;
  Prepared* prepared = preparedFor(handle);
  if (!prepared) return state().sqlca().sqlcode;
  // A cursor reading the statement would lose its place to the first-row look.
  if (prepared->reader) return state().status(BadArgument, "the statement is being read by a cursor");
  *out = newDescriptor(resultColumns(*prepared));
  if (!*out) return state().status(ServerError, "out of memory");
  return state().status(prepared->type);
}

extern "C" int _iqcddcl(ifx_named* cursor, ifx_named* statement) {
  if (std::optional<int> fault = state().enter("_iqcddcl")) return *fault;
  Prepared* prepared = preparedFor(statement);
  Connection* connection = prepared ? connectionFor(cursor) : nullptr;
  if (!connection) return state().sqlca().sqlcode;
  if (cursor->name == statement->name) return state().status(BadArgument, "a cursor needs a name of its own");
  std::shared_ptr<Prepared> shared = connection->names[statement->name].prepared;
  release(*connection, cursor->name);
  connection->names[cursor->name].cursor = std::make_unique<Cursor>();
  connection->names[cursor->name].cursor->statement = shared;
  return state().status(Ok);
}

namespace {

Cursor* cursorFor(const ifx_named* handle, std::shared_ptr<Prepared>* prepared) {
  Connection* connection = connectionFor(handle);
  Named* slot = connection ? slotFor(*connection, handle) : nullptr;
  if (!slot) return nullptr;
  if (!slot->cursor) {
    state().status(UnknownName, handle->name);
    return nullptr;
  }
  *prepared = slot->cursor->statement.lock();
  if (!*prepared) {
    state().status(StatementFreed, handle->name);
    return nullptr;
  }
  return slot->cursor.get();
}

}  // namespace

extern "C" int _iqdcopen(ifx_named* handle, sqlda* input) {
  if (std::optional<int> fault = state().enter("_iqdcopen")) return *fault;
  std::shared_ptr<Prepared> prepared;
  Cursor* cursor = cursorFor(handle, &prepared);
  if (!cursor) return state().sqlca().sqlcode;
  Statement& statement = *prepared->statement;
  statement.reset();
  prepared->reader = nullptr;
  *cursor = Cursor{cursor->statement};
  if (!bindInput(statement, input)) return state().sqlca().sqlcode;
  // The first step runs the statement, so that its errors are the open's.
  sqlstandin::SqlError error;
  Statement::Step step = statement.step(&error);
  if (step == Statement::Step::Error) {
    statement.reset();
    return state().status(error);
  }
  cursor->open = true;
  cursor->rowPending = step == Statement::Step::Row;
  cursor->exhausted = step == Statement::Step::Done;
  prepared->reader = cursor;
  return state().status(Ok);
}

extern "C" int _iqcftch(ifx_named* handle, sqlda* output) {
  if (std::optional<int> fault = state().enter("_iqcftch")) return *fault;
  std::shared_ptr<Prepared> prepared;
  Cursor* cursor = cursorFor(handle, &prepared);
  if (!cursor) return state().sqlca().sqlcode;
  if (!cursor->open || prepared->reader != cursor) return state().status(CursorNotOpen, handle->name);
  if (!output || (output->sqld > 0 && !output->sqlvar))
    return state().status(BadArgument, "no descriptor to fetch into");
  Statement& statement = *prepared->statement;
  sqlstandin::Control& control = sqlstandin::Control::instance();
  if (!cursor->rowPending && !cursor->exhausted) {
    sqlstandin::SqlError error;
    Statement::Step step = statement.step(&error);
    if (step == Statement::Step::Error) return state().status(error);
    cursor->exhausted = step == Statement::Step::Done;
  }
  cursor->rowPending = false;
  if (cursor->exhausted) {
    control.countFetch(0);
    state().status(NoMoreRows);
    state().sqlca().sqlerrd[2] = cursor->rows;
    return NoMoreRows;
  }
  int count = std::min<int>(output->sqld, statement.columnCount());
  for (int i = 0; i < count; ++i) {
    std::string problem;
    if (!fetchInto(statement.column(i), serverTypeOf(statement.columnType(i)), output->sqlvar[i], &problem)) {
      return state().status(ConversionFailed, problem);
    }
  }
  control.countFetch(1);
  ++cursor->rows;
  state().status(Ok);
  state().sqlca().sqlerrd[2] = cursor->rows;
  return Ok;
}

extern "C" int _iqclose(ifx_named* handle) {
  if (std::optional<int> fault = state().enter("_iqclose")) return *fault;
  Connection* connection = connectionFor(handle);
  Named* slot = connection ? slotFor(*connection, handle) : nullptr;
  if (!slot) return state().sqlca().sqlcode;
  if (!slot->cursor) return state().status(UnknownName, handle->name);
  if (auto prepared = slot->cursor->statement.lock(); prepared && prepared->reader == slot->cursor.get()) {
    prepared->statement->reset();
    prepared->reader = nullptr;
  }
  int32_t rows = slot->cursor->rows;
  *slot->cursor = Cursor{slot->cursor->statement};
  state().status(Ok);
  state().sqlca().sqlerrd[2] = rows;
  return Ok;
}

extern "C" int _iqfree(ifx_named* handle) {
  if (std::optional<int> fault = state().enter("_iqfree")) return *fault;
  Connection* connection = connectionFor(handle);
  if (!connection || !slotFor(*connection, handle)) return state().sqlca().sqlcode;
  release(*connection, handle->name);
  return state().status(Ok);
}

extern "C" int _iqexecute(ifx_named* handle, sqlda* input) {
  if (std::optional<int> fault = state().enter("_iqexecute")) return *fault;
  Prepared* prepared = preparedFor(handle);
  if (!prepared) return state().sqlca().sqlcode;
  return runToEnd(*state().connectionOf(handle), *prepared, input);
}

extern "C" int _iqeximm(const char* text) {
  if (std::optional<int> fault = state().enter("_iqeximm")) return *fault;
  Connection* connection = state().current();
  if (!connection) return state().status(NoCurrentConnection);
  if (!text) return state().status(BadArgument, "no statement text");
  sqlstandin::SqlError error;
  Prepared prepared;
  prepared.statement = connection->session->prepare(text, &error);
  if (!prepared.statement) return state().status(error);
  prepared.type = statementTypeOf(text, prepared.statement->rewritten());
  return runToEnd(*connection, prepared, nullptr);
}
