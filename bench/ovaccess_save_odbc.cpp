// One editing-context save of 1 000 inserted objects of eight properties,
// each carrying its own key, into a SQLite table through the ODBC adaptor
// loaded by name, against two plain ODBC loops writing the same rows on
// the same file in the same process, each in one transaction committed at
// its end: one that prepares, binds and executes every row as the adaptor
// does, and one that prepares the statement once and executes it per row
// (what reusing the statement would give). Building the objects, reading
// back what was written and deleting the rows are outside the timed part;
// every iteration checks the table's count and sums against the rows, so a
// write that lost or changed a row reports an error instead of a figure.
//
// A second pair saves the same rows as objects that carry no key, so each
// draws its key from the adaptor's key table (a guarded UPDATE from the key
// the channel claimed last, committed by itself; the first key of an
// iteration also reads and seeds the reset row), against a plain ODBC loop
// that claims the same keys with one prepared UPDATE ... WHERE PK = <old>,
// committed per key, then writes the rows as the first pair's prepared-once
// reference does.
// The key table's row starts again from 0 before each iteration.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "ovaccess_sqlite_odbc.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSHashTable.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovcontrol/OVClassDescription.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVGlobalID.h"

namespace {

using sqlitebench::diagnostics;
using sqlitebench::S;

constexpr int kRows = 1000;
constexpr int kColumns = 8;

// The columns of ITEM, which both entities below map.
#define ITEM_ATTRIBUTES \
  " attributes = ({name = id; columnName = ID; externalType = INTEGER; valueClassName = KSNumber; valueType = i;}," \
  "  {name = name; columnName = NAME; externalType = VARCHAR; width = 40; valueClassName = KSString;}," \
  "  {name = quantity; columnName = QUANTITY; externalType = INTEGER; valueClassName = KSNumber; valueType = i;}," \
  "  {name = price; columnName = PRICE; externalType = DOUBLE; valueClassName = KSNumber; valueType = d;}," \
  "  {name = note; columnName = NOTE; externalType = VARCHAR; width = 40; valueClassName = KSString;}," \
  "  {name = category; columnName = CATEGORY; externalType = VARCHAR; width = 20; valueClassName = KSString;}," \
  "  {name = weight; columnName = WEIGHT; externalType = DOUBLE; valueClassName = KSNumber; valueType = d;}," \
  "  {name = stock; columnName = STOCK; externalType = INTEGER; valueClassName = KSNumber; valueType = i;});"

// The key is a class property, so every object brings its own and no key
// is asked of the adaptor.
const char* kEntities =
    "({name = Item; className = OVGenericRecord; externalName = ITEM;"
    ITEM_ATTRIBUTES
    " primaryKeyAttributes = (id);"
    " classProperties = (id, name, quantity, price, note, category, weight, stock);},"
    // The same table, its key drawn from the key table.
    " {name = DrawnItem; className = OVGenericRecord; externalName = ITEM;"
    ITEM_ATTRIBUTES
    " primaryKeyAttributes = (id);"
    " classProperties = (name, quantity, price, note, category, weight, stock);})";

const char* kCreate =
    "CREATE TABLE \"ITEM\" (\"ID\" INTEGER PRIMARY KEY, \"NAME\" VARCHAR(40), \"QUANTITY\" INTEGER,"
    " \"PRICE\" DOUBLE, \"NOTE\" VARCHAR(40), \"CATEGORY\" VARCHAR(20), \"WEIGHT\" DOUBLE, \"STOCK\" INTEGER)";
const char* kInsert =
    "INSERT INTO \"ITEM\" (\"ID\", \"NAME\", \"QUANTITY\", \"PRICE\", \"NOTE\", \"CATEGORY\", \"WEIGHT\", \"STOCK\")"
    " VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
// The key table as the adaptor makes it on SQLite, should the reference run
// first, and the claim the reference repeats per key.
const char* kKeyTable =
    "CREATE TABLE IF NOT EXISTS \"OV_PK_TABLE\" ( \"NAME\" char(40), \"PK\" bigint, PRIMARY KEY ( \"NAME\" ) )";
const char* kKeyRow = "INSERT OR IGNORE INTO \"OV_PK_TABLE\" (\"NAME\", \"PK\") VALUES ('DrawnItem', 0)";
const char* kKeyRestart = "UPDATE \"OV_PK_TABLE\" SET \"PK\" = 0 WHERE \"NAME\" = 'DrawnItem'";
const char* kClaim = "UPDATE \"OV_PK_TABLE\" SET \"PK\" = ? WHERE \"NAME\" = ? AND \"PK\" = ?";
const char* kSums =
    "SELECT COUNT(*), SUM(\"ID\"), SUM(\"QUANTITY\"), SUM(\"STOCK\"), SUM(\"PRICE\"), SUM(\"WEIGHT\"),"
    " SUM(LENGTH(\"NAME\")), SUM(LENGTH(\"NOTE\")), SUM(LENGTH(\"CATEGORY\")) FROM \"ITEM\"";

// One row's values as C buffers, ready to be bound.
struct Row {
  SQLINTEGER id, quantity, stock;
  double price, weight;
  char name[41], note[41], category[21];
  SQLLEN nameLength, noteLength, categoryLength;
};

std::vector<Row> makeRows() {
  std::vector<Row> rows(kRows);
  for (int i = 0; i < kRows; i++) {
    Row& r = rows[i];
    r.id = i + 1;
    r.quantity = i % 97;
    r.stock = 1000 - i;
    r.price = i * 0.25;
    r.weight = 1.5 + (i % 11);
    r.nameLength = std::snprintf(r.name, sizeof r.name, "item %d", i);
    r.noteLength = std::snprintf(r.note, sizeof r.note, "note %d of the bench", i % 13);
    r.categoryLength = std::snprintf(r.category, sizeof r.category, "category %d", i % 7);
  }
  return rows;
}

const std::vector<Row>& rows() {
  static const std::vector<Row> r = makeRows();
  return r;
}

// What a table holding exactly the rows answers to kSums.
struct Sums {
  long count = 0, ids = 0, quantities = 0, stocks = 0, nameLengths = 0, noteLengths = 0, categoryLengths = 0;
  double prices = 0, weights = 0;

  bool operator==(const Sums& o) const {
    return count == o.count && ids == o.ids && quantities == o.quantities && stocks == o.stocks &&
           nameLengths == o.nameLengths && noteLengths == o.noteLengths && categoryLengths == o.categoryLengths &&
           std::fabs(prices - o.prices) < 1e-6 && std::fabs(weights - o.weights) < 1e-6;
  }
};

Sums expectedSums() {
  Sums s;
  for (const Row& r : rows()) {
    s.count++;
    s.ids += r.id;
    s.quantities += r.quantity;
    s.stocks += r.stock;
    s.prices += r.price;
    s.weights += r.weight;
    s.nameLengths += r.nameLength;
    s.noteLengths += r.noteLength;
    s.categoryLengths += r.categoryLength;
  }
  return s;
}

// The file, its table and a raw connection that commits by hand, as the
// adaptor's does; every statement it runs outside the references is
// committed at once, so it never holds a lock the adaptor waits for.
struct Table : sqlitebench::SQLiteFile {
  Table() : SQLiteFile("save-bench") {
    if (!error.empty()) return;
    if (!SQL_SUCCEEDED(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, SQLPOINTER(SQL_AUTOCOMMIT_OFF), 0))) {
      error = "cannot turn automatic commit off: " + diagnostics(env, dbc, nullptr);
      return;
    }
    runAndCommit(kCreate);
  }

  bool commit() {
    if (SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT))) return true;
    error = "commit: " + diagnostics(env, dbc, nullptr);
    return false;
  }

  bool runAndCommit(const char* sql) { return run(sql) && commit(); }

  // Empty when the table holds exactly the rows, else what differs.
  std::string check() {
    SQLHSTMT stmt = nullptr;
    SQLAllocStmt(dbc, &stmt);
    Sums found;
    bool read = SQL_SUCCEEDED(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(kSums)), SQL_NTS)) &&
                SQL_SUCCEEDED(SQLFetch(stmt));
    std::string problem = read ? "" : "cannot read the table back: " + diagnostics(env, dbc, stmt);
    if (read) {
      long* longs[] = {&found.count, &found.ids, &found.quantities, &found.stocks};
      for (int c = 0; c < 4; c++) SQLGetData(stmt, SQLUSMALLINT(c + 1), SQL_C_SBIGINT, longs[c], 0, nullptr);
      SQLGetData(stmt, 5, SQL_C_DOUBLE, &found.prices, 0, nullptr);
      SQLGetData(stmt, 6, SQL_C_DOUBLE, &found.weights, 0, nullptr);
      long* lengths[] = {&found.nameLengths, &found.noteLengths, &found.categoryLengths};
      for (int c = 0; c < 3; c++) SQLGetData(stmt, SQLUSMALLINT(c + 7), SQL_C_SBIGINT, lengths[c], 0, nullptr);
    }
    SQLFreeStmt(stmt, SQL_DROP);
    if (!commit()) return error;
    if (read && !(found == expectedSums()))
      problem = "the table holds " + std::to_string(found.count) + " rows that differ from the rows written";
    return problem;
  }

  // Checks what the timed part wrote and empties the table for the next
  // iteration; empty when both went well.
  std::string checkAndEmpty() {
    std::string problem = check();
    if (!runAndCommit("DELETE FROM \"ITEM\"") && problem.empty()) problem = error;
    return problem;
  }
};

Table& table() {
  static Table t;
  return t;
}

bool bindRow(SQLHSTMT stmt, const Row& r) {
  struct Parameter {
    SQLSMALLINT cType, sqlType;
    SQLULEN size;
    const void* value;
    SQLLEN bufferLength;
    const SQLLEN* length;
  };
  const Parameter parameters[kColumns] = {
      {SQL_C_LONG, SQL_INTEGER, 0, &r.id, 0, nullptr},
      {SQL_C_CHAR, SQL_VARCHAR, 40, r.name, SQLLEN(sizeof r.name), &r.nameLength},
      {SQL_C_LONG, SQL_INTEGER, 0, &r.quantity, 0, nullptr},
      {SQL_C_DOUBLE, SQL_DOUBLE, 0, &r.price, 0, nullptr},
      {SQL_C_CHAR, SQL_VARCHAR, 40, r.note, SQLLEN(sizeof r.note), &r.noteLength},
      {SQL_C_CHAR, SQL_VARCHAR, 20, r.category, SQLLEN(sizeof r.category), &r.categoryLength},
      {SQL_C_DOUBLE, SQL_DOUBLE, 0, &r.weight, 0, nullptr},
      {SQL_C_LONG, SQL_INTEGER, 0, &r.stock, 0, nullptr},
  };
  for (int c = 0; c < kColumns; c++) {
    const Parameter& p = parameters[c];
    if (!SQL_SUCCEEDED(SQLBindParameter(stmt, SQLUSMALLINT(c + 1), SQL_PARAM_INPUT, p.cType, p.sqlType, p.size, 0,
                                        const_cast<void*>(p.value), p.bufferLength, const_cast<SQLLEN*>(p.length))))
      return false;
  }
  return true;
}

bool prepare(SQLHSTMT stmt) {
  return SQL_SUCCEEDED(SQLPrepare(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(kInsert)), SQL_NTS));
}

// Writes every row through stmt in one transaction and commits it; the
// statement is prepared for each row unless preparedOnce. Empty, or the
// failure.
std::string insertRows(Table& t, SQLHSTMT stmt, bool preparedOnce) {
  if (preparedOnce && !prepare(stmt)) return "SQLPrepare: " + diagnostics(t.env, t.dbc, stmt);
  for (const Row& r : rows()) {
    if (!preparedOnce && !prepare(stmt)) return "SQLPrepare: " + diagnostics(t.env, t.dbc, stmt);
    if (!bindRow(stmt, r)) return "SQLBindParameter: " + diagnostics(t.env, t.dbc, stmt);
    if (!SQL_SUCCEEDED(SQLExecute(stmt))) return "SQLExecute: " + diagnostics(t.env, t.dbc, stmt);
  }
  return t.commit() ? "" : t.error;
}

void rawInserts(benchmark::State& state, bool preparedOnce) {
  Table& t = table();
  if (!t.error.empty()) {
    state.SkipWithError(t.error.c_str());
    return;
  }
  for (auto _ : state) {
    SQLHSTMT stmt = nullptr;
    SQLAllocStmt(t.dbc, &stmt);
    std::string problem = insertRows(t, stmt, preparedOnce);
    SQLFreeStmt(stmt, SQL_DROP);
    state.PauseTiming();
    if (!problem.empty()) SQLEndTran(SQL_HANDLE_DBC, t.dbc, SQL_ROLLBACK);
    if (problem.empty()) problem = t.checkAndEmpty();
    state.ResumeTiming();
    if (!problem.empty()) {
      state.SkipWithError(problem.c_str());
      break;
    }
  }
}

// Claims keys 1 to kRows as the key table's row moves up, one prepared
// UPDATE per key, each committed; empty, or the failure.
std::string claimKeys(Table& t, SQLHSTMT stmt) {
  if (!SQL_SUCCEEDED(SQLPrepare(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(kClaim)), SQL_NTS)))
    return "SQLPrepare: " + diagnostics(t.env, t.dbc, stmt);
  SQLBIGINT key = 0, old = 0;
  char name[] = "DrawnItem";
  SQLLEN nameLength = SQLLEN(sizeof name - 1);
  if (!SQL_SUCCEEDED(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &key, 0, nullptr)) ||
      !SQL_SUCCEEDED(SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 40, 0, name, sizeof name,
                                      &nameLength)) ||
      !SQL_SUCCEEDED(SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &old, 0, nullptr)))
    return "SQLBindParameter: " + diagnostics(t.env, t.dbc, stmt);
  for (int i = 0; i < kRows; i++) {
    old = i;
    key = i + 1;
    if (!SQL_SUCCEEDED(SQLExecute(stmt))) return "SQLExecute: " + diagnostics(t.env, t.dbc, stmt);
    SQLLEN changed = 0;
    SQLRowCount(stmt, &changed);
    if (changed != 1) return "a claim changed " + std::to_string(changed) + " rows";
    if (!t.commit()) return t.error;
  }
  SQLFreeStmt(stmt, SQL_RESET_PARAMS);
  return "";
}

void BM_RawODBCInsertsPreparedPerRow(benchmark::State& state) { rawInserts(state, false); }
BENCHMARK(BM_RawODBCInsertsPreparedPerRow)->Unit(benchmark::kMillisecond);

void BM_RawODBCInsertsPreparedOnce(benchmark::State& state) { rawInserts(state, true); }
BENCHMARK(BM_RawODBCInsertsPreparedOnce)->Unit(benchmark::kMillisecond);

void BM_RawODBCKeyClaimsThenInserts(benchmark::State& state) {
  Table& t = table();
  if (t.error.empty() && !(t.runAndCommit(kKeyTable) && t.runAndCommit(kKeyRow))) {
    state.SkipWithError(t.error.c_str());
    return;
  }
  if (!t.error.empty()) {
    state.SkipWithError(t.error.c_str());
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    std::string problem = t.runAndCommit(kKeyRestart) ? "" : t.error;
    state.ResumeTiming();
    SQLHSTMT stmt = nullptr;
    SQLAllocStmt(t.dbc, &stmt);
    if (problem.empty()) problem = claimKeys(t, stmt);
    if (problem.empty()) problem = insertRows(t, stmt, true);
    SQLFreeStmt(stmt, SQL_DROP);
    state.PauseTiming();
    if (!problem.empty()) SQLEndTran(SQL_HANDLE_DBC, t.dbc, SQL_ROLLBACK);
    if (problem.empty()) problem = t.checkAndEmpty();
    state.ResumeTiming();
    if (!problem.empty()) {
      state.SkipWithError(problem.c_str());
      break;
    }
  }
}

// The model and its coordinator, made once, and each row's values as the
// objects hold them (made once too, so both sides start from values in
// memory). Each iteration inserts fresh objects into a fresh editing
// context, so every save writes new rows.
struct Stack {
  sqlitebench::ModelStack* models = nullptr;
  OVEntity* entity = nullptr;
  KSArray* keys = nullptr;
  OVEntity* drawn = nullptr;  // DrawnItem: the same rows, keys from the key table
  std::vector<std::vector<id>> values;
  OVDatabase* database = nullptr;
  std::string error;

  Stack() {
    Table& t = table();
    if (!t.error.empty()) {
      error = t.error;
      return;
    }
    models = new sqlitebench::ModelStack(kEntities, t);
    entity = models->model->entityNamed(S("Item"));
    drawn = models->model->entityNamed(S("DrawnItem"));
    keys = ks::as<KSArray>(S("(id, name, quantity, price, note, category, weight, stock)")->propertyList());
    ks::rootFace(keys)->retain();
    for (const Row& r : rows()) {
      auto* numbers = KSNumber::class_();
      values.push_back({
          numbers->alloc()->initWithInt(r.id),
          S(r.name)->retain(),
          numbers->alloc()->initWithInt(r.quantity),
          numbers->alloc()->initWithDouble(r.price),
          S(r.note)->retain(),
          S(r.category)->retain(),
          numbers->alloc()->initWithDouble(r.weight),
          numbers->alloc()->initWithInt(r.stock),
      });
    }
    // A first save connects, so the timed ones do not; the key table and
    // its row are there before the first key is drawn.
    error = saveOnce(nullptr);
    if (error.empty() && !(t.runAndCommit(kKeyTable) && t.runAndCommit(kKeyRow))) error = t.error;
    if (error.empty()) error = saveOnce(nullptr, true);
  }

  // The objects of the rows; drawing keys, they carry no key of their own.
  OVEditingContext* contextWithInsertedObjects(bool drawKeys) {
    OVEditingContext* ec = OVEditingContext::class_()->alloc()->initWithParentObjectStore(models->coordinator);
    ec->setInvalidatesObjectsWhenFreed(NO);
    OVClassDescription* description = (drawKeys ? drawn : entity)->classDescriptionForInstances();
    for (const std::vector<id>& row : values) {
      KSObject* object = ks::rootFace(description->createInstanceWithEditingContext_globalID_zone(ec, nil, nullptr));
      for (int c = drawKeys ? 1 : 0; c < kColumns; c++)
        object->takeValue_forKey(row[c], ks::as<KSString>(keys->objectAtIndex(c)));
      ec->insertObject(object);
    }
    return ec;
  }

  // One save of fresh objects, checked and undone; only the save itself is
  // timed when state is given. Empty, or what went wrong. Drawing keys, the
  // key table's row starts from 0 again, so the keys are those of the rows.
  std::string saveOnce(benchmark::State* state, bool drawKeys = false) {
    if (state) state->PauseTiming();
    std::string problem;
    if (drawKeys && !table().runAndCommit(kKeyRestart)) problem = table().error;
    {
      ks::AutoreleasePool pool;
      OVEditingContext* ec = contextWithInsertedObjects(drawKeys);
      if (state) state->ResumeTiming();
      KS_DURING
        ec->saveChanges();
      KS_HANDLER
        problem = std::string("the save raised: ") + localException->reason()->UTF8String();
      KS_ENDHANDLER
      if (state) state->PauseTiming();
      if (problem.empty()) problem = keyed(ec);
      if (!database)
        database =
            OVDatabaseContext::class_()->registeredDatabaseContextForModel_editingContext(models->model, ec)->database();
      ec->release();
    }
    std::string written = table().checkAndEmpty();
    if (problem.empty()) problem = written;
    // Snapshots left behind would make the next save a different one.
    if (problem.empty() && KSCountHashTable(database->_snapshots) != 0)
      problem = "snapshots outlived their editing context";
    if (state) state->ResumeTiming();
    return problem;
  }

  // Empty when every inserted object has left its temporary global ID.
  static std::string keyed(OVEditingContext* ec) {
    KSArray* objects = ec->registeredObjects();
    if (objects->count() != uint32_t(kRows)) return "the editing context lost objects";
    for (uint32_t i = 0; i < objects->count(); i++)
      if (ec->globalIDForObject(objects->objectAtIndex(i))->isTemporary())
        return "a saved object kept its temporary global ID";
    return "";
  }
};

Stack& stack() {
  static Stack* s = [] {
    ks::AutoreleasePool pool;
    return new Stack;
  }();
  return *s;
}

void BM_EditingContextSaveThroughODBC(benchmark::State& state) {
  Stack& s = stack();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  for (auto _ : state) {
    std::string problem = s.saveOnce(&state);
    if (!problem.empty()) {
      state.SkipWithError(problem.c_str());
      break;
    }
  }
}
BENCHMARK(BM_EditingContextSaveThroughODBC)->Unit(benchmark::kMillisecond);
TARVO_RATIO("BM_EditingContextSaveThroughODBC", "BM_RawODBCInsertsPreparedPerRow");
TARVO_RATIO("BM_EditingContextSaveThroughODBC", "BM_RawODBCInsertsPreparedOnce");

void BM_EditingContextSaveDrawingKeys(benchmark::State& state) {
  Stack& s = stack();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  for (auto _ : state) {
    std::string problem = s.saveOnce(&state, true);
    if (!problem.empty()) {
      state.SkipWithError(problem.c_str());
      break;
    }
  }
}
BENCHMARK(BM_EditingContextSaveDrawingKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawODBCKeyClaimsThenInserts)->Unit(benchmark::kMillisecond);
TARVO_RATIO("BM_EditingContextSaveDrawingKeys", "BM_RawODBCKeyClaimsThenInserts");

}  // namespace
