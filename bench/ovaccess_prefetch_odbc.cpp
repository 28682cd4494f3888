// Following a to-many relationship for 200 departments of 5 employees
// each on a SQLite file through the ODBC adaptor loaded by name: every
// department's employees touched with a to-many batch size of 20, and
// prefetched in the departments' fetch, each against faulting one
// department at a time (batch size 1) in the same run. Every iteration
// checks that all 1 000 employees arrived and counts the selects sent
// (printed as "selects"), so a road that sent more or lost rows reports an
// error instead of a figure. To-many caching is off: a snapshot kept from
// an earlier iteration would fill the faults without SQL.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_ratio.h"
#include "ovaccess_sqlite_odbc.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/database/adaptor/OVAdaptorContext.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFetch.h"

// Counts the selects of the channels of the adaptor context it is the delegate of.
struct PrefetchBenchSelects : KSObject {
  KS_CLASS_FACE(PrefetchBenchSelects)
};

namespace {

using sqlitebench::S;

constexpr uint32_t kDepartments = 200;
constexpr uint32_t kEmployees = 1000;
long selects = 0;

void countSelect(PrefetchBenchSelects*, SEL, id, KSArray*, id, BOOL, id) { selects++; }

const char* kEntities =
    "({name = Dept; className = OVGenericRecord; externalName = DEPT;"
    " attributes = ({name = id; columnName = ID; externalType = INTEGER; valueClassName = KSNumber; valueType = i;},"
    "  {name = name; columnName = NAME; externalType = VARCHAR; width = 40; valueClassName = KSString;});"
    " relationships = ({name = employees; destination = Emp; isToMany = Y; joinSemantic = OVInnerJoin;"
    "  joins = ({sourceAttribute = id; destinationAttribute = deptID;});});"
    " primaryKeyAttributes = (id); classProperties = (name, employees);},"
    " {name = Emp; className = OVGenericRecord; externalName = EMP;"
    " attributes = ({name = id; columnName = ID; externalType = INTEGER; valueClassName = KSNumber; valueType = i;},"
    "  {name = name; columnName = NAME; externalType = VARCHAR; width = 40; valueClassName = KSString;},"
    "  {name = deptID; columnName = DEPT_ID; externalType = INTEGER; valueClassName = KSNumber; valueType = i;});"
    " relationships = ({name = dept; destination = Dept; isToMany = N; joinSemantic = OVInnerJoin;"
    "  joins = ({sourceAttribute = deptID; destinationAttribute = id;});});"
    " primaryKeyAttributes = (id); classProperties = (name, dept);})";

struct Tables : sqlitebench::SQLiteFile {
  Tables() : SQLiteFile("prefetch-bench") {
    if (!error.empty()) return;
    run("CREATE TABLE \"DEPT\" (\"ID\" INTEGER PRIMARY KEY, \"NAME\" VARCHAR(40))") &&
        run("CREATE TABLE \"EMP\" (\"ID\" INTEGER PRIMARY KEY, \"NAME\" VARCHAR(40), \"DEPT_ID\" INTEGER)") &&
        run("CREATE INDEX \"EMP_DEPT\" ON \"EMP\" (\"DEPT_ID\")") &&
        run("INSERT INTO \"DEPT\" WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 200)"
            " SELECT x, 'department ' || x FROM n") &&
        run("INSERT INTO \"EMP\" WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 1000)"
            " SELECT x, 'employee ' || x, (x - 1) / 5 + 1 FROM n");
  }
};

struct Stack {
  sqlitebench::ModelStack* models = nullptr;
  OVRelationship* employees = nullptr;
  KSArray* employeesPath = nullptr;  // the prefetching key paths, kept for the process
  std::string error;

  Stack() {
    static Tables tables;
    if (!tables.error.empty()) {
      error = tables.error;
      return;
    }
    OVDatabaseContext::class_()->_setUseToManyCaching(NO);
    models = new sqlitebench::ModelStack(kEntities, tables);
    employees = models->model->entityNamed(S("Dept"))->relationshipNamed(S("employees"));
    employeesPath = KSArray::class_()->arrayWithObject(S("employees"));
    ks::rootFace(employeesPath)->retain();
    OVEditingContext* ec = OVEditingContext::class_()->alloc()->initWithParentObjectStore(models->coordinator);
    OVDatabaseContext* dbc =
        OVDatabaseContext::class_()->registeredDatabaseContextForModel_editingContext(models->model, ec);
    dbc->adaptorContext()->setDelegate(PrefetchBenchSelects::class_()->new_());
    ec->release();
  }
};

Stack& stack() {
  static Stack* s = [] {
    ks::AutoreleasePool pool;
    return new Stack;
  }();
  return *s;
}

// One iteration: the departments fetched (with the prefetching key paths
// given) into a fresh editing context, then every department's employees
// counted. Answers false, with error set, when rows or selects are off.
// The editing context clears its objects when it is freed, as it does by
// default: a department's employees and each employee's department hold
// one another, so objects left whole would keep every iteration's rows
// alive and the heap would grow through the run.
bool followOnce(Stack& s, KSArray* hints, long expectedSelects, std::string* error) {
  ks::AutoreleasePool pool;
  OVEditingContext* ec = OVEditingContext::class_()->alloc()->initWithParentObjectStore(s.models->coordinator);
  OVFetchSpecification* fetch =
      OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(S("Dept"), nullptr,
                                                                                                nullptr);
  fetch->setPrefetchingRelationshipKeyPaths(hints);
  selects = 0;
  KSArray* departments = ec->objectsWithFetchSpecification(fetch);
  uint32_t found = 0;
  for (uint32_t i = 0, n = departments->count(); i < n; i++)
    found += ks::as<KSArray>(ks::rootFace(departments->objectAtIndex(i))->storedValueForKey(S("employees")))->count();
  long sent = selects;
  ec->release();
  if (departments->count() != kDepartments || found != kEmployees) {
    *error = "the road missed rows";
    return false;
  }
  if (sent != expectedSelects) {
    *error = "sent " + std::to_string(sent) + " selects, not " + std::to_string(expectedSelects);
    return false;
  }
  return true;
}

void run(benchmark::State& state, uint32_t batchSize, bool prefetch) {
  Stack& s = stack();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  s.employees->setNumberOfToManyFaultsToBatchFetch(batchSize);
  KSArray* hints = prefetch ? s.employeesPath : nullptr;
  long expected = prefetch ? 2 : 1 + (kDepartments + batchSize - 1) / batchSize;
  std::string error;
  for (auto _ : state) {
    if (!followOnce(s, hints, expected, &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  state.counters["selects"] = static_cast<double>(expected);
}

void BM_ToManyFaultsOneAtATime(benchmark::State& state) { run(state, 1, false); }
void BM_ToManyFaultsInBatchesOf20(benchmark::State& state) { run(state, 20, false); }
void BM_PrefetchedInTheFetch(benchmark::State& state) { run(state, 1, true); }

BENCHMARK(BM_ToManyFaultsOneAtATime)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToManyFaultsInBatchesOf20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrefetchedInTheFetch)->Unit(benchmark::kMillisecond);
TARVO_RATIO("BM_ToManyFaultsInBatchesOf20", "BM_ToManyFaultsOneAtATime");
TARVO_RATIO("BM_PrefetchedInTheFetch", "BM_ToManyFaultsOneAtATime");

}  // namespace

KS_CLASS_DEFINITION(PrefetchBenchSelects, KSObject);
KS_REGISTER_CLASS(PrefetchBenchSelects,
                  {ks::method<countSelect>("adaptorChannel:didSelectAttributes:fetchSpecification:lock:entity:")});
