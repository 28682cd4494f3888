#include "platform/sqlstandin/Server.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/sqlstandin/PasswordHash.h"

namespace sqlstandin {

namespace fs = std::filesystem;

namespace {

bool fail(SqlError* error, ErrorKind kind, std::string message) {
  if (error) *error = SqlError{kind, std::move(message), 0};
  return false;
}

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Holds the server's lock file for the life of one change.
class ServerLock {
 public:
  explicit ServerLock(const std::string& directory) : fd_(::open((directory + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~ServerLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  ServerLock(const ServerLock&) = delete;
  ServerLock& operator=(const ServerLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_;
};

bool replaceFile(const std::string& path, const std::string& contents) {
  std::string aside = path + ".new";
  {
    std::ofstream out(aside, std::ios::binary | std::ios::trunc);
    out << contents;
    out.flush();
    if (!out) return false;
  }
  fs::permissions(aside, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  return std::rename(aside.c_str(), path.c_str()) == 0;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  std::string part;
  while (std::getline(stream, part, separator)) parts.push_back(part);
  return parts;
}

std::string rootDirectory() {
  const char* root = std::getenv(Server::rootVariable);
  return root ? root : "";
}

}  // namespace

bool Server::isPlainName(std::string_view name) {
  if (name.empty() || name.size() > 128) return false;
  return std::all_of(name.begin(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

bool Server::create(std::string_view name, const std::map<std::string, std::string>& settings, SqlError* error) {
  std::string root = rootDirectory();
  if (root.empty()) return fail(error, ErrorKind::Logon, std::string(rootVariable) + " is not set");
  if (!isPlainName(name)) return fail(error, ErrorKind::Logon, "invalid server name");
  std::string directory = root + "/" + std::string(name);
  std::error_code failure;
  if (!fs::create_directories(directory + "/databases", failure)) {
    return fail(error, ErrorKind::Logon, "server " + std::string(name) + " exists or cannot be made");
  }
  std::string text;
  for (const auto& [key, value] : settings) {
    if (key.find_first_of("=\n") != std::string::npos || value.find('\n') != std::string::npos) {
      return fail(error, ErrorKind::Other, "invalid setting " + key);
    }
    text += key + "=" + value + "\n";
  }
  ServerLock lock(directory);
  if (!replaceFile(directory + "/settings", text) || !replaceFile(directory + "/users", "")) {
    return fail(error, ErrorKind::Other, "cannot write the server's files");
  }
  return true;
}

std::optional<Server> Server::open(std::string_view name, SqlError* error) {
  std::string root = rootDirectory();
  std::string directory = root + "/" + std::string(name);
  if (root.empty() || !isPlainName(name) || !fs::is_regular_file(directory + "/settings")) {
    fail(error, ErrorKind::Logon, root.empty() ? std::string(rootVariable) + " is not set" : "unknown server " + std::string(name));
    return std::nullopt;
  }
  Server server;
  server.name_ = name;
  server.directory_ = directory;
  return server;
}

std::map<std::string, std::string> Server::settings() const {
  std::map<std::string, std::string> result;
  for (const std::string& line : split(readFile(directory_ + "/settings"), '\n')) {
    size_t equals = line.find('=');
    if (equals != std::string::npos) result[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return result;
}

std::string Server::setting(const std::string& key, const std::string& fallback) const {
  auto all = settings();
  auto found = all.find(key);
  return found == all.end() ? fallback : found->second;
}

std::vector<Server::User> Server::readUsers() const {
  std::vector<User> users;
  for (const std::string& line : split(readFile(directory_ + "/users"), '\n')) {
    std::vector<std::string> fields = split(line, ':');
    if (fields.size() < 2) continue;
    User user{fields[0], fields[1], {}};
    if (fields.size() > 2) user.grants = split(fields[2], ',');
    users.push_back(user);
  }
  return users;
}

bool Server::writeUsers(const std::vector<User>& users, SqlError* error) const {
  std::string text;
  for (const User& user : users) {
    text += user.name + ":" + user.hash + ":";
    for (size_t i = 0; i < user.grants.size(); ++i) {
      if (i > 0) text += ',';
      text += user.grants[i];
    }
    text += "\n";
  }
  return replaceFile(directory_ + "/users", text) || fail(error, ErrorKind::Other, "cannot write the users file");
}

bool Server::addUser(std::string_view user, std::string_view password, SqlError* error) const {
  if (!isPlainName(user)) return fail(error, ErrorKind::Syntax, "invalid user name");
  std::string hash = hashPassword(password);
  if (hash.empty()) return fail(error, ErrorKind::Other, "cannot hash the password");
  ServerLock lock(directory_);
  std::vector<User> users = readUsers();
  for (const User& existing : users) {
    if (sameName(existing.name, user)) return fail(error, ErrorKind::Other, "user " + std::string(user) + " exists");
  }
  users.push_back({std::string(user), hash, {}});
  return writeUsers(users, error);
}

bool Server::dropUser(std::string_view user, SqlError* error) const {
  ServerLock lock(directory_);
  std::vector<User> users = readUsers();
  auto found = std::find_if(users.begin(), users.end(), [&](const User& u) { return sameName(u.name, user); });
  if (found == users.end()) return fail(error, ErrorKind::Other, "unknown user " + std::string(user));
  users.erase(found);
  return writeUsers(users, error);
}

bool Server::grant(const std::vector<std::string>& privileges, const std::vector<std::string>& grantees, SqlError* error) const {
  ServerLock lock(directory_);
  std::vector<User> users = readUsers();
  for (const std::string& grantee : grantees) {
    auto found = std::find_if(users.begin(), users.end(), [&](const User& u) { return sameName(u.name, grantee); });
    if (found == users.end()) {
      // Informix grants to names the system knows; here they need no logon.
      if (!isPlainName(grantee)) return fail(error, ErrorKind::Syntax, "invalid user name");
      users.push_back({grantee, "", {}});
      found = users.end() - 1;
    }
    for (const std::string& privilege : privileges) {
      if (std::find(found->grants.begin(), found->grants.end(), privilege) == found->grants.end()) {
        found->grants.push_back(privilege);
      }
    }
  }
  return writeUsers(users, error);
}

std::vector<std::string> Server::grants(std::string_view user) const {
  for (const User& existing : readUsers()) {
    if (sameName(existing.name, user)) return existing.grants;
  }
  return {};
}

bool Server::hasUser(std::string_view user) const {
  auto users = readUsers();
  return std::any_of(users.begin(), users.end(), [&](const User& u) { return sameName(u.name, user); });
}

bool Server::logonMatches(std::string_view user, std::string_view password) const {
  for (const User& existing : readUsers()) {
    if (sameName(existing.name, user)) return passwordMatches(password, existing.hash);
  }
  return false;
}

std::string Server::databasePath(std::string_view database) const {
  return directory_ + "/databases/" + std::string(database) + ".db";
}

std::string Server::sequencePath(std::string_view database) const {
  return directory_ + "/databases/" + std::string(database) + ".seq";
}

bool Server::hasDatabase(std::string_view database) const {
  return isPlainName(database) && fs::is_regular_file(databasePath(database));
}

bool Server::createDatabase(std::string_view database, DatabaseKind kind, SqlError* error) const {
  if (!isPlainName(database)) return fail(error, ErrorKind::Syntax, "invalid database name");
  ServerLock lock(directory_);
  if (hasDatabase(database)) return fail(error, ErrorKind::Other, "database " + std::string(database) + " exists");
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(databasePath(database).c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // The records the catalogs read besides SQLite's own schema.
  std::string setup =
      "PRAGMA journal_mode = WAL;"
      "PRAGMA user_version = " + std::to_string(static_cast<int>(kind)) + ";"
      "CREATE TABLE standin_constraints (name TEXT PRIMARY KEY COLLATE NOCASE, table_name TEXT COLLATE NOCASE,"
      " kind TEXT, referenced_table TEXT COLLATE NOCASE, referenced_name TEXT COLLATE NOCASE);"
      "CREATE TABLE standin_constraint_columns (constraint_name TEXT COLLATE NOCASE, column_name TEXT,"
      " position INTEGER, referenced_column TEXT);"
      "CREATE TABLE standin_procedures (name TEXT PRIMARY KEY COLLATE NOCASE, text TEXT, bound INTEGER);"
      "CREATE TABLE standin_table_owners (table_name TEXT PRIMARY KEY COLLATE NOCASE, owner TEXT);"
      "CREATE TABLE standin_procedure_owners (procedure_name TEXT PRIMARY KEY COLLATE NOCASE, owner TEXT);"
      "CREATE TABLE standin_procedure_body (procid INTEGER, seqno INTEGER, data TEXT);";
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, setup.c_str(), nullptr, nullptr, nullptr);
  std::string message = db ? sqlite3_errmsg(db) : "out of memory";
  sqlite3_close(db);
  if (rc != SQLITE_OK) {
    fs::remove(databasePath(database));
    return fail(error, ErrorKind::Other, message);
  }
  return true;
}

bool Server::dropDatabase(std::string_view database, SqlError* error) const {
  ServerLock lock(directory_);
  if (!hasDatabase(database)) return fail(error, ErrorKind::Logon, "unknown database " + std::string(database));
  for (const std::string& path : {databasePath(database), sequencePath(database)}) {
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path + suffix);
  }
  return true;
}

}  // namespace sqlstandin
