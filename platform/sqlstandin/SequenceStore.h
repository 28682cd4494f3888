// The sequences of one database, in a file and on a connection of their
// own. A sequence belongs to no transaction: drawing a value commits at
// once in this store, so it neither begins nor joins the session's
// transaction, survives its rollback, and is drawn while another session
// holds the database's write lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/sqlstandin/SqlError.h"

struct sqlite3;

namespace sqlstandin {

class SequenceStore {
 public:
  SequenceStore() = default;
  ~SequenceStore();
  SequenceStore(const SequenceStore&) = delete;
  SequenceStore& operator=(const SequenceStore&) = delete;

  bool open(const std::string& path, int busyMilliseconds, SqlError* error);
  bool create(std::string_view name, int64_t start, int64_t increment, SqlError* error);
  bool drop(std::string_view name, SqlError* error);
  // The next value; nullopt with UnknownSequence when there is no such sequence.
  std::optional<int64_t> next(std::string_view name, SqlError* error);

 private:
  bool run(const char* sql, std::string_view name, int64_t a, int64_t b, bool* changed, std::optional<int64_t>* value,
           SqlError* error);
  sqlite3* db_ = nullptr;
};

}  // namespace sqlstandin
