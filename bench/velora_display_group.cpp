// Two costs of the web display group, each against its reference in the
// same run. Fetching 10 000 rows of a five-column SQLite table through a
// group and its database data source (the ODBC adaptor loaded by name),
// against the editing context fetching the same fetch specification: both into
// a fresh editing context, only the fetch timed, and both check the count.
// And displayedObjects of a 25-object batch out of 100 000 displayed
// objects, against copying the same 25 pointers into a std::vector with a
// retain each (and releasing them); both read the same middle batch, in
// autorelease pools drained every 256 reads.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_ratio.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "ovaccess/database/access/OVDatabaseDataSource.h"
#include "ovaccess_sqlite_odbc.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFetch.h"
#include "velora/pages/displaygroup/VLDisplayGroup.h"

namespace {

constexpr uint32_t kRows = 10000;

using sqlitebench::S;

const char* kEntities =
    "({name = Item; className = OVGenericRecord; externalName = ITEM;"
    " attributes = ({name = id; columnName = ID; externalType = INTEGER; valueClassName = KSNumber; valueType = i;},"
    "  {name = name; columnName = NAME; externalType = VARCHAR; width = 40; valueClassName = KSString;},"
    "  {name = quantity; columnName = QUANTITY; externalType = INTEGER; valueClassName = KSNumber; valueType = i;},"
    "  {name = price; columnName = PRICE; externalType = DOUBLE; valueClassName = KSNumber; valueType = d;},"
    "  {name = note; columnName = NOTE; externalType = VARCHAR; width = 40; valueClassName = KSString;});"
    " primaryKeyAttributes = (id); classProperties = (name, quantity, price, note);})";

struct Table : sqlitebench::SQLiteFile {
  Table() : SQLiteFile("display-group-bench") {
    if (!error.empty()) return;
    run("CREATE TABLE \"ITEM\" (\"ID\" INTEGER PRIMARY KEY, \"NAME\" VARCHAR(40), \"QUANTITY\" INTEGER,"
        " \"PRICE\" DOUBLE, \"NOTE\" VARCHAR(40))") &&
        run("INSERT INTO \"ITEM\" WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 10000)"
            " SELECT x, 'item ' || x, x % 97, x * 0.25, 'note ' || (x % 13) FROM n");
  }
};

// The model stack, made once; a first fetch connects.
struct Stack {
  Table table;
  sqlitebench::ModelStack* models = nullptr;
  OVFetchSpecification* fetch = nullptr;
  std::string error;

  Stack() {
    if (!table.error.empty()) {
      error = table.error;
      return;
    }
    models = new sqlitebench::ModelStack(kEntities, table);
    fetch = OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(S("Item"), nullptr,
                                                                                                   nullptr);
    ks::rootFace(fetch)->retain();
    OVEditingContext* ec = newContext();
    if (ec->objectsWithFetchSpecification(fetch)->count() != kRows) error = "the first fetch missed rows";
    ec->release();
  }

  OVEditingContext* newContext() {
    OVEditingContext* ec = OVEditingContext::class_()->alloc()->initWithParentObjectStore(models->coordinator);
    ec->setInvalidatesObjectsWhenFreed(NO);
    return ec;
  }
};

Stack& stack() {
  static Stack* s = [] {
    ks::AutoreleasePool pool;
    return new Stack;
  }();
  return *s;
}

void BM_EditingContextFetch(benchmark::State& state) {
  Stack& s = stack();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto* pool = new ks::AutoreleasePool;
    OVEditingContext* ec = s.newContext();
    state.ResumeTiming();
    KSArray* found = ec->objectsWithFetchSpecification(s.fetch);
    benchmark::DoNotOptimize(found);
    state.PauseTiming();
    bool whole = found->count() == kRows;
    ec->release();
    delete pool;
    state.ResumeTiming();
    if (!whole) {
      state.SkipWithError("the fetch missed objects");
      break;
    }
  }
}
BENCHMARK(BM_EditingContextFetch)->Unit(benchmark::kMillisecond);

void BM_DisplayGroupFetch(benchmark::State& state) {
  Stack& s = stack();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto* pool = new ks::AutoreleasePool;
    OVEditingContext* ec = s.newContext();
    OVDatabaseDataSource* source = OVDatabaseDataSource::class_()->alloc()->initWithEditingContext_entityName(ec, S("Item"));
    VLDisplayGroup* group = VLDisplayGroup::class_()->alloc()->init();
    group->setDataSource(source);
    group->setNumberOfObjectsPerBatch(10);
    state.ResumeTiming();
    group->fetch();
    benchmark::DoNotOptimize(group->displayedObjects());
    state.PauseTiming();
    bool whole = group->allObjects()->count() == kRows && group->displayedObjects()->count() == 10;
    group->release();
    source->release();
    ec->release();
    delete pool;
    state.ResumeTiming();
    if (!whole) {
      state.SkipWithError("the group missed objects");
      break;
    }
  }
}
BENCHMARK(BM_DisplayGroupFetch)->Unit(benchmark::kMillisecond);
TARVO_RATIO("BM_DisplayGroupFetch", "BM_EditingContextFetch");

// ---- One batch of 25 out of 100 000

constexpr uint32_t kDisplayed = 100000, kBatch = 25, kShown = 2000;  // batch 2000 shows 49 976 to 50 000

// The same objects in the group and, for the reference, in a C++ vector.
struct Batches {
  KSMutableArray* objects = nullptr;
  std::vector<id> pointers;
  VLDisplayGroup* group = nullptr;

  Batches() {
    ks::AutoreleasePool pool;
    objects = KSMutableArray::class_()->alloc()->initWithCapacity(kDisplayed);
    for (uint32_t i = 0; i < kDisplayed; i++) objects->addObject(KSNumber::class_()->numberWithUnsignedInt(i));
    for (uint32_t i = 0; i < kDisplayed; i++) pointers.push_back(objects->objectAtIndex(i));
    group = VLDisplayGroup::class_()->alloc()->init();
    group->setObjectArray(objects);
    group->setNumberOfObjectsPerBatch(kBatch);
    group->setCurrentBatchIndex(kShown);
  }
};

Batches& batches() {
  static Batches* b = new Batches;
  return *b;
}

void BM_DisplayedObjectsOfOneBatch(benchmark::State& state) {
  Batches& b = batches();
  if (b.group->indexOfFirstDisplayedObject() != (kShown - 1) * kBatch + 1) {
    state.SkipWithError("the group shows another batch");
    return;
  }
  auto* pool = new ks::AutoreleasePool;
  uint32_t reads = 0;
  for (auto _ : state) {
    KSArray* shown = b.group->displayedObjects();
    benchmark::DoNotOptimize(shown);
    if (++reads % 256 == 0) {
      delete pool;
      pool = new ks::AutoreleasePool;
    }
  }
  KSArray* shown = b.group->displayedObjects();
  bool same = shown->count() == kBatch && shown->objectAtIndex(0) == b.objects->objectAtIndex((kShown - 1) * kBatch);
  delete pool;
  if (!same) state.SkipWithError("the batch holds other objects");
}
BENCHMARK(BM_DisplayedObjectsOfOneBatch);

void BM_CopyBatchIntoVector(benchmark::State& state) {
  Batches& b = batches();
  auto* pool = new ks::AutoreleasePool;
  uint32_t reads = 0, start = (kShown - 1) * kBatch;
  for (auto _ : state) {
    std::vector<id> shown;
    shown.reserve(kBatch);
    for (uint32_t i = 0; i < kBatch; i++) shown.push_back(KSRetain(b.pointers[start + i]));
    benchmark::DoNotOptimize(shown.data());
    for (id object : shown) KSRelease(object);
    if (++reads % 256 == 0) {
      delete pool;
      pool = new ks::AutoreleasePool;
    }
  }
  delete pool;
}
BENCHMARK(BM_CopyBatchIntoVector);
TARVO_RATIO("BM_DisplayedObjectsOfOneBatch", "BM_CopyBatchIntoVector");

}  // namespace
