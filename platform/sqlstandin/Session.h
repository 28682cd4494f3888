// A session: one logon to a server, one SQLite connection to one of its
// databases with the dialect's functions, collations and catalog views,
// and the transaction the dialect and the database's kind call for:
//   - Informix, database without a log: every statement on its own, BEGIN refused;
//   - Informix, database with a log: every statement on its own until BEGIN;
//   - Informix ANSI database, and every Oracle logon: always in a transaction.
// SQLite's own transaction starts (BEGIN IMMEDIATE, which takes the
// database's write lock) with the first statement that writes or locks;
// the queries before it run on their own. A deferred SQLite transaction
// would keep the first query's snapshot, and its first write after another
// session's commit would then fail at once, whatever the busy timeout.
// The write lock is held until the transaction ends; other sessions' writes
// wait for it as long as the lock mode says, and FOR UPDATE NOWAIT is
// refused at once while another session holds it.
// A session is used by one thread at a time; statements it prepared must be
// destroyed before it.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/sqlstandin/Procedures.h"
#include "platform/sqlstandin/Rewrite.h"
#include "platform/sqlstandin/SequenceStore.h"
#include "platform/sqlstandin/Server.h"
#include "platform/sqlstandin/SqlError.h"

struct sqlite3;
struct sqlite3_context;
struct sqlite3_value;

namespace sqlstandin {

class Statement;

struct SessionOptions {
  Dialect dialect = Dialect::Informix;
  std::string server;
  std::string database;  // may be empty for Informix: a logon to the server alone
  std::string user;      // empty: a trusted logon, when the server's settings allow it
  std::string password;
};

class Session {
 public:
  // Logs on; answers null with the reason when the server, the database or
  // the logon is refused.
  static std::unique_ptr<Session> open(const SessionOptions& options, SqlError* error);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Dialect dialect() const { return dialect_; }
  const Server& server() const { return server_; }
  const std::string& database() const { return database_; }
  // The user who logged on; empty for a trusted logon.
  const std::string& user() const { return user_; }
  DatabaseKind databaseKind() const { return kind_; }

  // Rewrites and prepares one statement; null with the error (its offset in
  // `text`) when it is refused.
  std::unique_ptr<Statement> prepare(std::string_view text, SqlError* error);
  // Prepares and runs a statement to its end, its rows unread.
  bool execute(std::string_view text, SqlError* error);

  bool begin(SqlError* error);
  bool commit(SqlError* error);
  bool rollback(SqlError* error);
  bool inTransaction() const { return transactionOpen_; }
  bool holdsWriteLock() const { return writing_; }

  const std::string& isolation() const { return isolation_; }
  int lockWaitMilliseconds() const { return lockWait_; }
  // What the other SET statements recorded, by their first word.
  std::string recordedSetting(const std::string& word) const;

  // The declaration of a stored procedure whose text a native implements;
  // an error for an unknown procedure or one no native implements.
  std::optional<NativeProcedure> describeProcedure(std::string_view name, SqlError* error);

 private:
  friend class Statement;
  Session() = default;

  bool openDatabase(const std::string& database, SqlError* error);
  void closeDatabase();
  bool alwaysInTransaction() const;
  bool prepareToWrite(bool forUpdate, bool noWait, SqlError* error);
  bool beginImmediate(int waitMilliseconds, SqlError* error);
  bool endTransaction(bool commit, SqlError* error);
  bool endSqliteTransaction(bool commit, SqlError* error);
  bool runOperation(const Rewritten& rewritten, SqlError* error);
  bool runInternal(const std::string& sql, const std::vector<std::string>& arguments, SqlError* error);
  bool recordConstraint(const ConstraintRecord& record, uint32_t offset, SqlError* error);
  bool forgetConstraints(const std::string& table, SqlError* error);
  bool tableExists(const std::string& table);
  SqlError errorFromSqlite(int rc, const Rewritten& rewritten, std::string_view text);
  std::string transactionState() const;
  static void nextvalFunction(sqlite3_context* context, int count, sqlite3_value** values);

  Dialect dialect_ = Dialect::Informix;
  Server server_;
  std::string user_;
  std::string database_;
  DatabaseKind kind_ = DatabaseKind::Unlogged;
  sqlite3* db_ = nullptr;
  std::unique_ptr<SequenceStore> sequences_;
  bool transactionOpen_ = false;
  bool writing_ = false;
  std::string isolation_;
  int lockWait_ = 5000;
  std::map<std::string, std::string> recorded_;
  std::optional<SqlError> pendingError_;  // set by a function SQLite called
};

}  // namespace sqlstandin
