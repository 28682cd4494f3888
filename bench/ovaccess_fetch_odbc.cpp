// One editing-context fetch of 100 000 rows of a five-column SQLite table
// into objects, through the ODBC adaptor loaded by its name, against a plain
// ODBC loop over the same table in the same process (execute, bind five C
// buffers, fetch every row). The table lives in a temporary directory made
// once per process and removed at exit; both loops check the row count, so
// a fetch that lost rows reports an error instead of a figure.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "adaptors/odbc/ODBCPlatform.h"
#include "bench_ratio.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSHashTable.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVModelGroup.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVObjectStoreCoordinator.h"

namespace {

constexpr long kRows = 100000;

KSString* S(const char* s) { return KSString::class_()->stringWithUTF8String(s); }

// The driver is named as the build tree's odbcinst.ini names it (ODBCSYSINI).
const char* kDriver = "SQLite3";

const char* kEntities =
    "({name = Item; className = OVGenericRecord; externalName = ITEM;"
    " attributes = ({name = id; columnName = ID; externalType = INTEGER; valueClassName = KSNumber; valueType = i;},"
    "  {name = name; columnName = NAME; externalType = VARCHAR; width = 40; valueClassName = KSString;},"
    "  {name = quantity; columnName = QUANTITY; externalType = INTEGER; valueClassName = KSNumber; valueType = i;},"
    "  {name = price; columnName = PRICE; externalType = DOUBLE; valueClassName = KSNumber; valueType = d;},"
    "  {name = note; columnName = NOTE; externalType = VARCHAR; width = 40; valueClassName = KSString;});"
    " primaryKeyAttributes = (id); classProperties = (name, quantity, price, note);})";

const char* kSelect = "SELECT \"ID\", \"NAME\", \"QUANTITY\", \"PRICE\", \"NOTE\" FROM \"ITEM\"";

std::string diagnostics(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt) {
  SQLCHAR state[6] = {0}, message[512] = {0};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  SQLError(env, dbc, stmt, state, &native, message, sizeof message, &length);
  return std::string(reinterpret_cast<char*>(state)) + " " + reinterpret_cast<char*>(message);
}

// A raw connection to the table's file: it makes and fills the table, and
// the reference loop reads through it.
struct Table {
  std::string directory, file, connectionString, error;
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;

  Table() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fetch-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) {
      error = "cannot make a temporary directory";
      return;
    }
    directory = pattern;
    file = directory + "/rows.db";
    connectionString = std::string("DRIVER={") + kDriver + "};Database=" + file + ";Timeout=5000";
    SQLAllocEnv(&env);
    SQLAllocConnect(env, &dbc);
    SQLSMALLINT outLength = 0;
    SQLRETURN rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(connectionString.data()), SQL_NTS,
                                    nullptr, 0, &outLength, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
      error = "cannot connect (is ODBCSYSINI the build tree's odbc directory?): " + diagnostics(env, dbc, nullptr);
      return;
    }
    // One statement makes every row, so the table is ready in a blink.
    const char* statements[] = {
        "CREATE TABLE \"ITEM\" (\"ID\" INTEGER PRIMARY KEY, \"NAME\" VARCHAR(40), \"QUANTITY\" INTEGER,"
        " \"PRICE\" DOUBLE, \"NOTE\" VARCHAR(40))",
        "INSERT INTO \"ITEM\" WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 100000)"
        " SELECT x, 'item ' || x, x % 97, x * 0.25, 'note ' || (x % 13) FROM n",
    };
    for (const char* sql : statements) {
      SQLHSTMT stmt = nullptr;
      SQLAllocStmt(dbc, &stmt);
      if (!SQL_SUCCEEDED(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS)))
        error = "cannot make the table: " + diagnostics(env, dbc, stmt);
      SQLFreeStmt(stmt, SQL_DROP);
      if (!error.empty()) return;
    }
  }

  ~Table() {
    if (dbc) {
      SQLDisconnect(dbc);
      SQLFreeConnect(dbc);
    }
    if (env) SQLFreeEnv(env);
    if (!file.empty()) std::remove(file.c_str());
    if (!directory.empty()) rmdir(directory.c_str());
  }
};

Table& table() {
  static Table t;
  return t;
}

void BM_RawODBCFetchLoop(benchmark::State& state) {
  Table& t = table();
  if (!t.error.empty()) {
    state.SkipWithError(t.error.c_str());
    return;
  }
  for (auto _ : state) {
    SQLHSTMT stmt = nullptr;
    SQLAllocStmt(t.dbc, &stmt);
    if (!SQL_SUCCEEDED(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(kSelect)), SQL_NTS))) {
      state.SkipWithError(diagnostics(t.env, t.dbc, stmt).c_str());
      SQLFreeStmt(stmt, SQL_DROP);
      break;
    }
    SQLINTEGER idValue = 0, quantity = 0;
    double price = 0;
    char name[64], note[64];
    SQLLEN lengths[5];
    SQLBindCol(stmt, 1, SQL_C_LONG, &idValue, 0, &lengths[0]);
    SQLBindCol(stmt, 2, SQL_C_CHAR, name, sizeof name, &lengths[1]);
    SQLBindCol(stmt, 3, SQL_C_LONG, &quantity, 0, &lengths[2]);
    SQLBindCol(stmt, 4, SQL_C_DOUBLE, &price, 0, &lengths[3]);
    SQLBindCol(stmt, 5, SQL_C_CHAR, note, sizeof note, &lengths[4]);
    long rows = 0;
    double sum = 0;
    while (SQLFetch(stmt) == SQL_SUCCESS) {
      rows++;
      sum += idValue + quantity + price + double(lengths[1] + lengths[4]) + name[0] + note[0];
    }
    benchmark::DoNotOptimize(sum);
    SQLFreeStmt(stmt, SQL_DROP);
    if (rows != kRows) {
      state.SkipWithError("the raw loop missed rows");
      break;
    }
  }
}
BENCHMARK(BM_RawODBCFetchLoop)->Unit(benchmark::kMillisecond);

// The model, its coordinator and its database context, made once; each
// iteration fetches into a fresh editing context, so every object is new.
struct Stack {
  OVModelGroup* group = nullptr;
  OVObjectStoreCoordinator* coordinator = nullptr;
  OVFetchSpecification* fetch = nullptr;
  OVDatabase* database = nullptr;
  std::string error;

  Stack() {
    Table& t = table();
    if (!t.error.empty()) {
      error = t.error;
      return;
    }
    KSMutableDictionary* plist = KSMutableDictionary::class_()->alloc()->init();
    plist->setObject_forKey(S("Bench"), S("name"));
    plist->setObject_forKey(S("ODBC"), S("adaptorName"));
    plist->setObject_forKey(S(kEntities)->propertyList(), S("entities"));
    KSMutableDictionary* connection = KSMutableDictionary::class_()->dictionary();
    connection->setObject_forKey(S(t.connectionString.c_str()), S("connectionString"));
    connection->setObject_forKey(S("UTF-8"), S("databaseEncoding"));
    plist->setObject_forKey(connection, S("connectionDictionary"));
    OVModel* model = OVModel::class_()->alloc()->initWithPropertyList_owner(plist, nil);
    plist->release();
    model->setName(S("Bench"));
    group = OVModelGroup::class_()->new_();
    group->addModel(model);
    model->release();
    coordinator = OVObjectStoreCoordinator::class_()->new_();
    coordinator->setModelGroup(group);
    fetch = OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(S("Item"), nullptr,
                                                                                                   nullptr);
    ks::rootFace(fetch)->retain();
    // A first fetch connects and checks what the objects hold.
    OVEditingContext* ec = OVEditingContext::class_()->alloc()->initWithParentObjectStore(coordinator);
    KSArray* found = ec->objectsWithFetchSpecification(fetch);
    database = OVDatabaseContext::class_()->registeredDatabaseContextForModel_editingContext(model, ec)->database();
    if (found->count() != kRows) {
      error = "the first fetch found " + std::to_string(found->count()) + " objects";
    } else {
      id price = ks::rootFace(found->objectAtIndex(0))->valueForKey(S("price"));
      if (!price || !ks::rootFace(price)->isKindOfClass(KSNumber::class_()))
        error = "the objects hold no price number";
    }
    ec->release();
  }

  uint32_t snapshots() { return KSCountHashTable(database->_snapshots); }
};

Stack& stack() {
  static Stack* s = [] {
    ks::AutoreleasePool pool;
    return new Stack;
  }();
  return *s;
}

void BM_EditingContextFetchThroughODBC(benchmark::State& state) {
  Stack& s = stack();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto* pool = new ks::AutoreleasePool;
    OVEditingContext* ec = OVEditingContext::class_()->alloc()->initWithParentObjectStore(s.coordinator);
    ec->setInvalidatesObjectsWhenFreed(NO);
    state.ResumeTiming();
    KSArray* found = ec->objectsWithFetchSpecification(s.fetch);
    benchmark::DoNotOptimize(found);
    state.PauseTiming();
    bool whole = found->count() == kRows;
    ec->release();
    delete pool;
    // Snapshots left behind would make the next fetch a different one.
    bool released = s.snapshots() == 0;
    state.ResumeTiming();
    if (!whole || !released) {
      state.SkipWithError(!whole ? "the fetch missed objects" : "snapshots outlived their editing context");
      break;
    }
  }
}
BENCHMARK(BM_EditingContextFetchThroughODBC)->Unit(benchmark::kMillisecond);
TARVO_RATIO("BM_EditingContextFetchThroughODBC", "BM_RawODBCFetchLoop");

}  // namespace
