#include "platform/sqlstandin/SequenceStore.h"

#include <sqlite3.h>

#include "platform/sqlstandin/LockWait.h"

namespace sqlstandin {

namespace {

bool fail(SqlError* error, ErrorKind kind, std::string message) {
  if (error) *error = SqlError{kind, std::move(message), 0};
  return false;
}

}  // namespace

SequenceStore::~SequenceStore() { sqlite3_close_v2(db_); }

bool SequenceStore::open(const std::string& path, int busyMilliseconds, SqlError* error) {
  int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc == SQLITE_OK) sqlite3_busy_timeout(db_, busyMilliseconds);
  if (rc == SQLITE_OK) {
    rc = execWithinLockWait(db_,
                            "PRAGMA journal_mode = WAL;"
                            "CREATE TABLE IF NOT EXISTS sequences (name TEXT PRIMARY KEY COLLATE NOCASE,"
                            " next INTEGER NOT NULL, increment INTEGER NOT NULL)",
                            busyMilliseconds);
  }
  if (rc != SQLITE_OK) return fail(error, ErrorKind::Other, db_ ? sqlite3_errmsg(db_) : "out of memory");
  return true;
}

bool SequenceStore::run(const char* sql, std::string_view name, int64_t a, int64_t b, bool* changed,
                        std::optional<int64_t>* value, SqlError* error) {
  sqlite3_stmt* statement = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_bind_text(statement, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(statement, 2, a);
    sqlite3_bind_int64(statement, 3, b);
    rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW && value) *value = sqlite3_column_int64(statement, 0);
    while (rc == SQLITE_ROW) rc = sqlite3_step(statement);
  }
  sqlite3_finalize(statement);
  if (changed) *changed = sqlite3_changes(db_) > 0;
  if (rc == SQLITE_DONE) return true;
  ErrorKind kind = (rc & 0xff) == SQLITE_CONSTRAINT ? ErrorKind::DuplicateKey
                   : (rc & 0xff) == SQLITE_BUSY     ? ErrorKind::LockBusy
                                                    : ErrorKind::Other;
  return fail(error, kind, sqlite3_errmsg(db_));
}

bool SequenceStore::create(std::string_view name, int64_t start, int64_t increment, SqlError* error) {
  if (increment == 0) return fail(error, ErrorKind::Syntax, "a sequence's increment is not zero");
  bool ok = run("INSERT INTO sequences (name, next, increment) VALUES (?1, ?2, ?3)", name, start, increment, nullptr,
                nullptr, error);
  if (!ok && error && error->kind == ErrorKind::DuplicateKey) error->message = "sequence " + std::string(name) + " exists";
  return ok;
}

bool SequenceStore::drop(std::string_view name, SqlError* error) {
  bool changed = false;
  if (!run("DELETE FROM sequences WHERE name = ?1 AND ?2 = ?3", name, 0, 0, &changed, nullptr, error)) return false;
  return changed || fail(error, ErrorKind::UnknownSequence, "sequence " + std::string(name) + " does not exist");
}

std::optional<int64_t> SequenceStore::next(std::string_view name, SqlError* error) {
  std::optional<int64_t> value;
  // One statement: its own transaction, committed when it ends.
  if (!run("UPDATE sequences SET next = next + increment WHERE name = ?1 AND ?2 = ?3 RETURNING next - increment", name,
           0, 0, nullptr, &value, error)) {
    return std::nullopt;
  }
  if (!value) fail(error, ErrorKind::UnknownSequence, "sequence " + std::string(name) + " does not exist");
  return value;
}

}  // namespace sqlstandin
