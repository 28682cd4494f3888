// One editing-context fetch of 100 000 rows of a five-column SQLite table
// into objects, through the ODBC adaptor loaded by its name, against a plain
// ODBC loop over the same table in the same process (execute, bind five C
// buffers, fetch every row). The table lives in a temporary directory made
// once per process and removed at exit; both loops check the row count, so
// a fetch that lost rows reports an error instead of a figure.
#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "ovaccess_sqlite_odbc.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSHashTable.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/model/OVModel.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFetch.h"

namespace {

constexpr long kRows = 100000;

using sqlitebench::diagnostics;
using sqlitebench::S;

const char* kEntities =
    "({name = Item; className = OVGenericRecord; externalName = ITEM;"
    " attributes = ({name = id; columnName = ID; externalType = INTEGER; valueClassName = KSNumber; valueType = i;},"
    "  {name = name; columnName = NAME; externalType = VARCHAR; width = 40; valueClassName = KSString;},"
    "  {name = quantity; columnName = QUANTITY; externalType = INTEGER; valueClassName = KSNumber; valueType = i;},"
    "  {name = price; columnName = PRICE; externalType = DOUBLE; valueClassName = KSNumber; valueType = d;},"
    "  {name = note; columnName = NOTE; externalType = VARCHAR; width = 40; valueClassName = KSString;});"
    " primaryKeyAttributes = (id); classProperties = (name, quantity, price, note);})";

const char* kSelect = "SELECT \"ID\", \"NAME\", \"QUANTITY\", \"PRICE\", \"NOTE\" FROM \"ITEM\"";

// A raw connection to the table's file: it makes and fills the table, and
// the reference loop reads through it.
struct Table : sqlitebench::SQLiteFile {
  Table() : SQLiteFile("fetch-bench") {
    if (!error.empty()) return;
    // One statement makes every row, so the table is ready in a blink.
    run("CREATE TABLE \"ITEM\" (\"ID\" INTEGER PRIMARY KEY, \"NAME\" VARCHAR(40), \"QUANTITY\" INTEGER,"
        " \"PRICE\" DOUBLE, \"NOTE\" VARCHAR(40))") &&
        run("INSERT INTO \"ITEM\" WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 100000)"
            " SELECT x, 'item ' || x, x % 97, x * 0.25, 'note ' || (x % 13) FROM n");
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
  sqlitebench::ModelStack* models = nullptr;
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
    models = new sqlitebench::ModelStack(kEntities, t);
    OVModel* model = models->model;
    coordinator = models->coordinator;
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
