// Logon, the connection's set-up, transactions and the write lock, and the
// statements the session carries out itself.
#include "platform/sqlstandin/Session.h"

#include <sqlite3.h>

#include <algorithm>
#include <climits>

#include "platform/sqlstandin/CatalogViews.h"
#include "platform/sqlstandin/Control.h"
#include "platform/sqlstandin/DialectFunctions.h"
#include "platform/sqlstandin/LockWait.h"
#include "platform/sqlstandin/Statement.h"

namespace sqlstandin {

namespace {

bool fail(SqlError* error, ErrorKind kind, std::string message, uint32_t offset = 0) {
  if (error) *error = SqlError{kind, std::move(message), offset};
  return false;
}

struct CatalogCall {
  const Session* session;
  std::function<Value(const Session&, const std::vector<Value>&)> body;
};

void catalogFunction(sqlite3_context* context, int count, sqlite3_value** values) {
  const auto* call = static_cast<const CatalogCall*>(sqlite3_user_data(context));
  std::vector<Value> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(valueFromSqlite(values[i]));
  Value result = call->body(*call->session, arguments);
  if (const auto* integer = std::get_if<int64_t>(&result)) {
    sqlite3_result_int64(context, *integer);
  } else if (const auto* real = std::get_if<double>(&result)) {
    sqlite3_result_double(context, *real);
  } else if (const auto* text = std::get_if<std::string>(&result)) {
    sqlite3_result_text64(context, text->data(), text->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  } else if (const auto* blob = std::get_if<Blob>(&result)) {
    sqlite3_result_blob64(context, blob->bytes.data(), blob->bytes.size(), SQLITE_TRANSIENT);
  } else {
    sqlite3_result_null(context);
  }
}

// "LOCK MODE TO WAIT" without seconds waits as good as forever.
constexpr int waitForever = 24 * 3600 * 1000;

}  // namespace

std::unique_ptr<Session> Session::open(const SessionOptions& options, SqlError* error) {
  std::unique_ptr<Session> session(new Session());
  std::optional<Server> server = Server::open(options.server, error);
  if (!server) return nullptr;
  session->server_ = *server;
  session->dialect_ = options.dialect;
  if (options.user.empty()) {
    if (server->setting("trusted_logon") != "yes") return fail(error, ErrorKind::Logon, "logon refused"), nullptr;
  } else if (!server->logonMatches(options.user, options.password)) {
    // One answer for an unknown user and a wrong password: it tells nothing of which.
    return fail(error, ErrorKind::Logon, "logon refused"), nullptr;
  }
  session->user_ = options.user;
  std::string wait = server->setting("lock_wait_ms", "5000");
  session->lockWait_ = std::clamp(std::atoi(wait.c_str()), 0, waitForever);
  std::string database = options.database;
  if (database.empty() && options.dialect == Dialect::Oracle) database = server->setting("database");
  if (database.empty() && options.dialect == Dialect::Oracle) return fail(error, ErrorKind::Logon, "no database"), nullptr;
  if (!session->openDatabase(database, error)) return nullptr;
  return session;
}

Session::~Session() {
  if (writing_) endSqliteTransaction(false, nullptr);
  closeDatabase();
}

void Session::closeDatabase() {
  sequences_.reset();
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

bool Session::alwaysInTransaction() const {
  return dialect_ == Dialect::Oracle || (!database_.empty() && kind_ == DatabaseKind::Ansi);
}

bool Session::openDatabase(const std::string& database, SqlError* error) {
  if (!database.empty() && !server_.hasDatabase(database)) {
    return fail(error, ErrorKind::Logon, "unknown database " + database);
  }
  closeDatabase();
  // Without a database (an Informix logon to the server) the connection is
  // only there for the server statements; SQL is refused.
  std::string path = database.empty() ? ":memory:" : server_.databasePath(database);
  int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_busy_timeout(db_, lockWait_);
  if (rc == SQLITE_OK) rc = registerDialectFunctions(db_, dialect_);
  if (rc == SQLITE_OK) {
    rc = sqlite3_create_function_v2(db_, "standin_nextval", 1, SQLITE_UTF8, this, nextvalFunction, nullptr, nullptr, nullptr);
  }
  for (const CatalogFunction& function : catalogFunctions(dialect_)) {
    if (rc != SQLITE_OK) break;
    rc = sqlite3_create_function_v2(db_, function.name.c_str(), function.argumentCount, SQLITE_UTF8,
                                    new CatalogCall{this, function.body}, catalogFunction, nullptr, nullptr,
                                    [](void* call) { delete static_cast<CatalogCall*>(call); });
  }
  for (const CatalogView& view : catalogViews(dialect_)) {
    if (rc != SQLITE_OK || database.empty()) break;
    std::string quoted = "\"";
    for (char c : view.name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    std::string sql = "CREATE TEMP VIEW " + quoted + "\" AS " + view.select;
    rc = execWithinLockWait(db_, sql, lockWait_);
  }
  if (rc != SQLITE_OK) {
    std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    closeDatabase();
    return fail(error, ErrorKind::Other, message);
  }
  kind_ = DatabaseKind::Unlogged;
  if (!database.empty()) {
    sqlite3_stmt* version = nullptr;
    sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, &version, nullptr);
    if (sqlite3_step(version) == SQLITE_ROW) kind_ = static_cast<DatabaseKind>(sqlite3_column_int(version, 0));
    sqlite3_finalize(version);
    sequences_ = std::make_unique<SequenceStore>();
    if (!sequences_->open(server_.sequencePath(database), lockWait_, error)) {
      closeDatabase();
      return false;
    }
  }
  database_ = database;
  transactionOpen_ = alwaysInTransaction();
  writing_ = false;
  return true;
}

std::string Session::transactionState() const {
  if (writing_) return "writing";
  return transactionOpen_ ? "open" : "none";
}

std::string Session::recordedSetting(const std::string& word) const {
  auto found = recorded_.find(word);
  return found == recorded_.end() ? std::string() : found->second;
}

std::unique_ptr<Statement> Session::prepare(std::string_view text, SqlError* error) {
  Control& control = Control::instance();
  control.countParsed();
  RewriteContext context;
  context.dialect = dialect_;
  std::vector<CatalogView> views = catalogViews(dialect_);
  context.isCatalogView = [&views](std::string_view name) {
    return std::any_of(views.begin(), views.end(), [&](const CatalogView& view) { return upper(view.name) == upper(name); });
  };
  RewriteResult result = rewrite(text, context);
  const Rewritten* rewritten = std::get_if<Rewritten>(&result);
  control.log({maskedText(text), rewritten ? maskedText(rewritten->sql) : std::string(), isolation_, transactionState()});
  if (!rewritten) {
    if (error) *error = std::get<SqlError>(result);
    return nullptr;
  }
  std::unique_ptr<Statement> statement(new Statement(*this, std::string(text), *rewritten));
  bool needsDatabase = rewritten->operation != Operation::CreateDatabase && rewritten->operation != Operation::DropDatabase &&
                       rewritten->operation != Operation::CreateUser && rewritten->operation != Operation::DropUser &&
                       rewritten->operation != Operation::Grant && rewritten->operation != Operation::Set;
  if (needsDatabase && database_.empty()) {
    fail(error, ErrorKind::Logon, "no database is open");
    return nullptr;
  }
  if (!rewritten->sql.empty()) {
    control.countPrepared();
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db_, rewritten->sql.c_str(), static_cast<int>(rewritten->sql.size()),
                                &statement->statement_, &tail);
    if (rc != SQLITE_OK) {
      if (error) *error = errorFromSqlite(rc, *rewritten, text);
      return nullptr;
    }
    // SQLite prepares the first statement only; what follows must not be
    // dropped unseen.
    std::string_view rest(tail, static_cast<size_t>(rewritten->sql.data() + rewritten->sql.size() - tail));
    if (rest.find_first_not_of(" \t\r\n") != std::string_view::npos) {
      uint32_t at = rewritten->map.original(static_cast<uint32_t>(tail - rewritten->sql.data()));
      fail(error, ErrorKind::Syntax, "syntax error: one statement at a time", at);
      return nullptr;
    }
  }
  if (rewritten->operation == Operation::CallProcedure) {
    SqlError described;
    statement->procedure_ = describeProcedure(rewritten->words.front(), &described);
    if (!statement->procedure_) {
      described.offset = rewritten->nameOffset;
      if (error) *error = described;
      return nullptr;
    }
  }
  return statement;
}

bool Session::execute(std::string_view text, SqlError* error) {
  std::unique_ptr<Statement> statement = prepare(text, error);
  if (!statement) return false;
  Statement::Step step;
  while ((step = statement->step(error)) == Statement::Step::Row) {
  }
  return step == Statement::Step::Done;
}

std::optional<NativeProcedure> Session::describeProcedure(std::string_view name, SqlError* error) {
  sqlite3_stmt* lookup = nullptr;
  std::optional<std::string> text;
  if (sqlite3_prepare_v2(db_, "SELECT text FROM standin_procedures WHERE name = ?1", -1, &lookup, nullptr) == SQLITE_OK) {
    sqlite3_bind_text(lookup, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(lookup) == SQLITE_ROW) text = reinterpret_cast<const char*>(sqlite3_column_text(lookup, 0));
  }
  sqlite3_finalize(lookup);
  if (!text) return fail(error, ErrorKind::UnknownProcedure, "procedure " + std::string(name) + " does not exist"), std::nullopt;
  std::optional<NativeProcedure> native = findNativeProcedure(name);
  if (native) native = nativeImplementing(*native, *text);
  if (!native) {
    fail(error, ErrorKind::UnknownProcedure, "procedure " + std::string(name) + " has a text no native implements");
    return std::nullopt;
  }
  return native;
}

bool Session::beginImmediate(int waitMilliseconds, SqlError* error) {
  sqlite3_busy_timeout(db_, waitMilliseconds);
  int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  sqlite3_busy_timeout(db_, lockWait_);
  if (rc == SQLITE_OK) return true;
  if ((rc & 0xff) == SQLITE_BUSY) return fail(error, ErrorKind::LockBusy, "the write lock is held by another session");
  return fail(error, ErrorKind::Other, sqlite3_errmsg(db_));
}

bool Session::prepareToWrite(bool forUpdate, bool noWait, SqlError* error) {
  if (writing_) return true;
  int wait = noWait ? 0 : lockWait_;
  if (!transactionOpen_) {
    // A statement on its own takes and lets go of the lock in its own
    // transaction; a FOR UPDATE there has no transaction to hold the lock
    // for, so it is only checked to be free.
    if (!forUpdate) return true;
    return beginImmediate(wait, error) && endSqliteTransaction(true, error);
  }
  if (!beginImmediate(wait, error)) return false;
  writing_ = true;
  return true;
}

bool Session::endSqliteTransaction(bool commit, SqlError* error) {
  int rc = sqlite3_exec(db_, commit ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    ErrorKind kind = (rc & 0xff) == SQLITE_BUSY ? ErrorKind::LockBusy : ErrorKind::Other;
    return fail(error, kind, sqlite3_errmsg(db_));
  }
  if (commit) {
    Control::instance().countCommit();
  } else {
    Control::instance().countRollback();
  }
  return true;
}

bool Session::begin(SqlError* error) {
  if (database_.empty()) return fail(error, ErrorKind::Logon, "no database is open");
  if (dialect_ == Dialect::Informix && kind_ == DatabaseKind::Unlogged) {
    return fail(error, ErrorKind::Transaction, "the database has no log: no transaction can begin");
  }
  if (transactionOpen_) return fail(error, ErrorKind::Transaction, "a transaction is already open");
  transactionOpen_ = true;
  return true;
}

bool Session::commit(SqlError* error) { return endTransaction(true, error); }

bool Session::rollback(SqlError* error) { return endTransaction(false, error); }

bool Session::endTransaction(bool commit, SqlError* error) {
  if (!transactionOpen_) return fail(error, ErrorKind::Transaction, "no transaction is open");
  // Nothing written: nothing to end in SQLite.
  if (writing_ && !endSqliteTransaction(commit, error)) return false;
  writing_ = false;
  transactionOpen_ = alwaysInTransaction();
  return true;
}

bool Session::runInternal(const std::string& sql, const std::vector<std::string>& arguments, SqlError* error) {
  sqlite3_stmt* statement = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr);
  for (size_t i = 0; rc == SQLITE_OK && i < arguments.size(); ++i) {
    sqlite3_bind_text(statement, static_cast<int>(i + 1), arguments[i].data(), static_cast<int>(arguments[i].size()),
                      SQLITE_TRANSIENT);
  }
  if (rc == SQLITE_OK) {
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    }
  }
  sqlite3_finalize(statement);
  if (rc == SQLITE_DONE || rc == SQLITE_OK) return true;
  ErrorKind kind = (rc & 0xff) == SQLITE_CONSTRAINT ? ErrorKind::DuplicateKey
                   : (rc & 0xff) == SQLITE_BUSY     ? ErrorKind::LockBusy
                                                    : ErrorKind::Other;
  return fail(error, kind, sqlite3_errmsg(db_));
}

bool Session::tableExists(const std::string& table) {
  sqlite3_stmt* lookup = nullptr;
  bool found = false;
  if (sqlite3_prepare_v2(db_, "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?1 COLLATE NOCASE", -1,
                         &lookup, nullptr) == SQLITE_OK) {
    sqlite3_bind_text(lookup, 1, table.data(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
    found = sqlite3_step(lookup) == SQLITE_ROW;
  }
  sqlite3_finalize(lookup);
  return found;
}

bool Session::recordConstraint(const ConstraintRecord& given, uint32_t offset, SqlError* error) {
  ConstraintRecord record = given;
  for (const std::string& table : {record.table, record.referencedTable}) {
    if (!table.empty() && !tableExists(table)) return fail(error, ErrorKind::MissingTable, "no such table: " + table, offset);
  }
  if (!prepareToWrite(false, false, error)) return false;
  if (record.name.empty()) {
    sqlite3_stmt* counting = nullptr;
    int64_t made = 0;
    if (sqlite3_prepare_v2(db_, "SELECT count(*) FROM standin_constraints WHERE table_name = ?1 AND kind = 'R'", -1,
                           &counting, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(counting, 1, record.table.data(), static_cast<int>(record.table.size()), SQLITE_TRANSIENT);
      if (sqlite3_step(counting) == SQLITE_ROW) made = sqlite3_column_int64(counting, 0);
    }
    sqlite3_finalize(counting);
    record.name = record.table + "_fk" + std::to_string(made + 1);
  }
  if (!runInternal("INSERT INTO standin_constraints (name, table_name, kind, referenced_table, referenced_name)"
                   " VALUES (?1, ?2, ?3, NULLIF(?4, ''), (SELECT name FROM standin_constraints"
                   " WHERE table_name = NULLIF(?4, '') AND kind = 'P'))",
                   {record.name, record.table, std::string(1, record.kind), record.referencedTable}, error)) {
    if (error && error->kind == ErrorKind::DuplicateKey) error->message = "constraint " + record.name + " exists";
    if (error) error->offset = offset;
    return false;
  }
  for (size_t i = 0; i < record.columns.size(); ++i) {
    std::string referenced = i < record.referencedColumns.size() ? record.referencedColumns[i] : std::string();
    if (!runInternal("INSERT INTO standin_constraint_columns (constraint_name, column_name, position, referenced_column)"
                     " VALUES (?1, ?2, ?3, NULLIF(?4, ''))",
                     {record.name, record.columns[i], std::to_string(i + 1), referenced}, error)) {
      return false;
    }
  }
  return true;
}

bool Session::forgetConstraints(const std::string& table, SqlError* error) {
  return runInternal("DELETE FROM standin_constraint_columns WHERE constraint_name IN (SELECT name FROM"
                     " standin_constraints WHERE table_name = ?1 OR referenced_table = ?1)",
                     {table}, error) &&
         runInternal("DELETE FROM standin_constraints WHERE table_name = ?1 OR referenced_table = ?1", {table}, error);
}

bool Session::runOperation(const Rewritten& rewritten, SqlError* error) {
  const std::vector<std::string>& words = rewritten.words;
  auto at = [&](bool ok) {
    if (!ok && error && error->offset == 0) error->offset = rewritten.nameOffset;
    return ok;
  };
  switch (rewritten.operation) {
    case Operation::Begin:
      return begin(error);
    case Operation::Commit:
      return commit(error);
    case Operation::Rollback:
      return rollback(error);
    case Operation::Set:
      if (words[0] == "ISOLATION") {
        isolation_ = words[1];
      } else if (words[0] == "LOCK") {
        int seconds = std::atoi(words[1].c_str());
        lockWait_ = seconds < 0 ? waitForever : std::min(seconds, waitForever / 1000) * 1000;
        sqlite3_busy_timeout(db_, lockWait_);
      } else {
        std::string value;
        for (size_t i = 1; i < words.size(); ++i) {
          if (i > 1) value += ' ';
          value += words[i];
        }
        recorded_[words[0]] = value;
      }
      return true;
    case Operation::CreateDatabase: {
      if (transactionOpen_ && !alwaysInTransaction()) return fail(error, ErrorKind::Transaction, "a transaction is open");
      bool logged = std::find(words.begin(), words.end(), "LOG") != words.end();
      bool ansi = std::find(words.begin(), words.end(), "ANSI") != words.end();
      DatabaseKind kind = ansi ? DatabaseKind::Ansi : (logged ? DatabaseKind::Logged : DatabaseKind::Unlogged);
      if (!at(server_.createDatabase(words[0], kind, error))) return false;
      if (writing_) endSqliteTransaction(false, nullptr);
      // The new database becomes the session's, as on the server.
      return at(openDatabase(words[0], error));
    }
    case Operation::DropDatabase:
      if (words[0] == database_) return fail(error, ErrorKind::Other, "the database is open", rewritten.nameOffset);
      return at(server_.dropDatabase(words[0], error));
    case Operation::CreateUser:
      return at(server_.addUser(words[0], words[1], error));
    case Operation::DropUser:
      return at(server_.dropUser(words[0], error));
    case Operation::Grant: {
      auto to = std::find(words.begin(), words.end(), "to");
      return server_.grant(std::vector<std::string>(words.begin(), to), std::vector<std::string>(to + 1, words.end()), error);
    }
    case Operation::CreateSequence:
      return at(sequences_->create(words[0], std::stoll(words[1]), std::stoll(words[2]), error));
    case Operation::DropSequence:
      return at(sequences_->drop(words[0], error));
    case Operation::CreateProcedure: {
      std::optional<NativeProcedure> native = findNativeProcedure(words[0]);
      bool bound = native && nativeImplementing(*native, rewritten.procedureText);
      if (!prepareToWrite(false, false, error)) return false;
      if (!runInternal("INSERT INTO standin_procedures (name, text, bound) VALUES (?1, ?2, ?3)",
                       {words[0], rewritten.procedureText, bound ? "1" : "0"}, error)) {
        if (error && error->kind == ErrorKind::DuplicateKey) error->message = "procedure " + words[0] + " exists";
        return at(false);
      }
      return true;
    }
    case Operation::DropProcedure: {
      if (!prepareToWrite(false, false, error)) return false;
      if (!runInternal("DELETE FROM standin_procedures WHERE name = ?1", {words[0]}, error)) return at(false);
      if (sqlite3_changes(db_) == 0) {
        return fail(error, ErrorKind::UnknownProcedure, "procedure " + words[0] + " does not exist", rewritten.nameOffset);
      }
      return true;
    }
    case Operation::Sql:
    case Operation::CallProcedure:
      break;
  }
  return true;
}

void Session::nextvalFunction(sqlite3_context* context, int, sqlite3_value** values) {
  auto* session = static_cast<Session*>(sqlite3_user_data(context));
  const unsigned char* name = sqlite3_value_text(values[0]);
  SqlError error;
  std::optional<int64_t> value =
      session->sequences_ && name ? session->sequences_->next(reinterpret_cast<const char*>(name), &error) : std::nullopt;
  if (value) {
    sqlite3_result_int64(context, *value);
    return;
  }
  session->pendingError_ = error;
  sqlite3_result_error(context, error.message.c_str(), -1);
}

SqlError Session::errorFromSqlite(int rc, const Rewritten& rewritten, std::string_view text) {
  if (pendingError_) {
    SqlError error = *pendingError_;
    pendingError_.reset();
    for (const NameAt& sequence : rewritten.sequences) {
      if (error.message.find(sequence.name) != std::string::npos) error.offset = sequence.offset;
    }
    return error;
  }
  std::string message = sqlite3_errmsg(db_);
  int extended = sqlite3_extended_errcode(db_);
  SqlError error{ErrorKind::Other, message, 0};
  std::string missing;
  if (extended == SQLITE_CONSTRAINT_UNIQUE || extended == SQLITE_CONSTRAINT_PRIMARYKEY) {
    error.kind = ErrorKind::DuplicateKey;
  } else if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) {
    error.kind = ErrorKind::LockBusy;
  } else if (message.rfind("no such table: ", 0) == 0) {
    error.kind = ErrorKind::MissingTable;
    missing = message.substr(15);
  } else if (message.rfind("no such column: ", 0) == 0) {
    error.kind = ErrorKind::MissingColumn;
    missing = message.substr(16);
  } else if (message.find("syntax error") != std::string::npos || message.find("incomplete input") != std::string::npos) {
    error.kind = ErrorKind::Syntax;
  }
  int offset = sqlite3_error_offset(db_);
  if (offset >= 0) {
    error.offset = rewritten.map.original(static_cast<uint32_t>(offset));
  } else if (!missing.empty()) {
    // SQLite gives no offset for a missing name: the token that names it.
    std::string last = upper(missing.substr(missing.rfind('.') == std::string::npos ? 0 : missing.rfind('.') + 1));
    Tokenized tokens = tokenize(text);
    for (const Token& token : tokens.tokens) {
      if ((token.kind == TokenKind::Name || token.kind == TokenKind::QuotedName) && upper(unquotedName(token)) == last) {
        error.offset = token.offset;
        break;
      }
    }
  } else if (error.kind == ErrorKind::Syntax) {
    error.offset = static_cast<uint32_t>(text.size());
  }
  return error;
}

}  // namespace sqlstandin
