// What the access layer's SQLite benchmarks over ODBC share: a database
// file in a temporary directory made for the process and removed with it,
// a raw connection to it through the driver manager (the references run on
// it), and the model, model group and coordinator through which the
// benchmarked road reaches the same file with the adaptor loaded by name.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "adaptors/odbc/ODBCPlatform.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVModelGroup.h"
#include "ovcontrol/OVObjectStoreCoordinator.h"

namespace sqlitebench {

inline KSString* S(const char* s) { return KSString::class_()->stringWithUTF8String(s); }

// The driver is named as the build tree's odbcinst.ini names it (ODBCSYSINI).
inline const char* kDriver = "SQLite3";

inline std::string diagnostics(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt) {
  SQLCHAR state[6] = {0}, message[512] = {0};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  SQLError(env, dbc, stmt, state, &native, message, sizeof message, &length);
  return std::string(reinterpret_cast<char*>(state)) + " " + reinterpret_cast<char*>(message);
}

// The file and a raw connection to it; error is empty when both are there.
struct SQLiteFile {
  std::string directory, file, connectionString, error;
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;

  explicit SQLiteFile(const char* stem) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + stem + "-XXXXXX";
    if (!mkdtemp(pattern.data())) {
      error = "cannot make a temporary directory";
      return;
    }
    directory = pattern;
    file = directory + "/rows.db";
    // The journal docs/odbc.md recommends.
    connectionString =
        std::string("DRIVER={") + kDriver + "};Database=" + file + ";Timeout=5000;JournalMode=WAL;SyncPragma=NORMAL";
    SQLAllocEnv(&env);
    SQLAllocConnect(env, &dbc);
    SQLSMALLINT outLength = 0;
    SQLRETURN rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(connectionString.data()), SQL_NTS,
                                    nullptr, 0, &outLength, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc))
      error = "cannot connect (is ODBCSYSINI the build tree's odbc directory?): " + diagnostics(env, dbc, nullptr);
  }
  SQLiteFile(const SQLiteFile&) = delete;
  SQLiteFile& operator=(const SQLiteFile&) = delete;

  // Runs sql on the raw connection; false, with error set, when it fails.
  bool run(const char* sql) {
    SQLHSTMT stmt = nullptr;
    SQLAllocStmt(dbc, &stmt);
    bool done = SQL_SUCCEEDED(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS));
    if (!done) error = std::string(sql) + ": " + diagnostics(env, dbc, stmt);
    SQLFreeStmt(stmt, SQL_DROP);
    return done;
  }

  ~SQLiteFile() {
    if (dbc) {
      SQLDisconnect(dbc);
      SQLFreeConnect(dbc);
    }
    if (env) SQLFreeEnv(env);
    // The models' own connections stay open to the end of the process, so
    // the write-ahead log and its index are still there: they go too, or
    // the directory stays behind after every run.
    if (!file.empty())
      for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::remove((file + suffix).c_str());
    if (!directory.empty()) rmdir(directory.c_str());
  }
};

// A model named "Bench" of the entities in property-list text, connected
// to file through the adaptor named "ODBC", in a group of its own, with a
// coordinator over that group. Both are kept for the process.
struct ModelStack {
  OVModel* model = nullptr;
  OVModelGroup* group = nullptr;
  OVObjectStoreCoordinator* coordinator = nullptr;

  ModelStack(const char* entities, const SQLiteFile& file) {
    KSMutableDictionary* plist = KSMutableDictionary::class_()->alloc()->init();
    plist->setObject_forKey(S("Bench"), S("name"));
    plist->setObject_forKey(S("ODBC"), S("adaptorName"));
    plist->setObject_forKey(S(entities)->propertyList(), S("entities"));
    KSMutableDictionary* connection = KSMutableDictionary::class_()->dictionary();
    connection->setObject_forKey(S(file.connectionString.c_str()), S("connectionString"));
    connection->setObject_forKey(S("UTF-8"), S("databaseEncoding"));
    plist->setObject_forKey(connection, S("connectionDictionary"));
    model = OVModel::class_()->alloc()->initWithPropertyList_owner(plist, nil);
    plist->release();
    model->setName(S("Bench"));
    group = OVModelGroup::class_()->new_();
    group->addModel(model);
    model->release();
    coordinator = OVObjectStoreCoordinator::class_()->new_();
    coordinator->setModelGroup(group);
  }
};

}  // namespace sqlitebench
