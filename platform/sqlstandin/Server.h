// A server of the stand-ins: a directory under the root that the
// environment variable TARVO_SQLSTANDIN_ROOT names, holding
//   settings          "key=value" lines: what the server reports of itself
//                     (engine kind, version, ...) and its lock wait;
//   users             "name:hash:grants" lines, the hash a crypt(3) "$6$" one;
//   databases/N.db    one SQLite file per database, in WAL mode, its kind in
//                     SQLite's user_version;
//   databases/N.seq   the database's sequences, a file of their own.
// Server, database and user names become file names and fields, so they
// are kept to letters, digits and "_". Every change of a file replaces it
// whole (written aside, then renamed) under the server's lock file, so a
// reader never sees half a file.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sqlstandin/SqlError.h"

namespace sqlstandin {

enum class DatabaseKind {
  Unlogged = 1,  // no transactions: BEGIN is refused
  Logged = 2,    // each statement on its own until BEGIN
  Ansi = 3,      // always in a transaction
};

class Server {
 public:
  static constexpr const char* rootVariable = "TARVO_SQLSTANDIN_ROOT";

  // Makes a new server with these settings; fails when it exists.
  static bool create(std::string_view name, const std::map<std::string, std::string>& settings, SqlError* error);
  static std::optional<Server> open(std::string_view name, SqlError* error);

  const std::string& name() const { return name_; }
  const std::string& directory() const { return directory_; }

  std::map<std::string, std::string> settings() const;
  std::string setting(const std::string& key, const std::string& fallback = {}) const;

  bool addUser(std::string_view user, std::string_view password, SqlError* error) const;
  bool dropUser(std::string_view user, SqlError* error) const;
  bool grant(const std::vector<std::string>& privileges, const std::vector<std::string>& users, SqlError* error) const;
  std::vector<std::string> grants(std::string_view user) const;
  bool hasUser(std::string_view user) const;
  bool logonMatches(std::string_view user, std::string_view password) const;

  bool createDatabase(std::string_view database, DatabaseKind kind, SqlError* error) const;
  bool dropDatabase(std::string_view database, SqlError* error) const;
  bool hasDatabase(std::string_view database) const;
  std::string databasePath(std::string_view database) const;
  std::string sequencePath(std::string_view database) const;

  // Whether a name may be a server's, database's or user's.
  static bool isPlainName(std::string_view name);

 private:
  struct User {
    std::string name;
    std::string hash;
    std::vector<std::string> grants;
  };
  std::vector<User> readUsers() const;
  bool writeUsers(const std::vector<User>& users, SqlError* error) const;

  std::string name_;
  std::string directory_;
};

}  // namespace sqlstandin
