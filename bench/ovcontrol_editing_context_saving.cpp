// An editing context's save and its change tracking against plain C++ in
// the same run: saving 1 000 inserted records of 8 properties into an
// in-memory store (processing, validation, the store keeping each record's
// values by global ID, the bookkeeping and notification after the save)
// against building the three change lists by hand, one unordered map from
// property name to value per object; and the first change of a record in an
// event (the context takes its snapshot) against copying the same 8 values
// into an unordered map.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "bench_ratio.h"
#include "ovcontrol_bench_records.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSUndoManager.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVClassDescription.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVGenericRecord.h"
#include "ovcontrol/OVGlobalID.h"
#include "ovcontrol/OVObjectStore.h"

// Eight attributes, nothing else.
struct BenchDescription : OVClassDescription {
  KS_CLASS_FACE(BenchDescription)
};

// Keeps each saved record's values by its global ID, as an in-memory store does.
struct BenchStore : OVObjectStore {
  KS_CLASS_FACE(BenchStore)
  KSMutableDictionary* rows;  // owned
};

namespace {

constexpr uint32_t kRecords = 1000;
using benchrecords::kProperties;

KSArray* benchKeys() { return benchrecords::keys(); }

void keepRows(BenchStore* self, SEL, OVEditingContext* context, KSArray* objects) {
  for (uint32_t i = 0, n = objects->count(); i < n; i++) {
    KSObject* object = ks::rootFace(objects->objectAtIndex(i));
    self->rows->setObject_forKey(object->snapshot(), context->globalIDForObject(object));
  }
}

void storeSave(BenchStore* self, SEL, OVEditingContext* context) {
  keepRows(self, nullptr, context, context->insertedObjects());
  keepRows(self, nullptr, context, context->updatedObjects());
  KSArray* deleted = context->deletedObjects();
  for (uint32_t i = 0, n = deleted->count(); i < n; i++)
    self->rows->removeObjectForKey(context->globalIDForObject(deleted->objectAtIndex(i)));
}

// The values every record holds: 8 distinct objects.
std::vector<id>& benchValues() {
  static std::vector<id> values = [] {
    std::vector<id> v;
    for (uint32_t i = 0; i < kProperties; i++) v.push_back(KSNumber::class_()->alloc()->initWithInt(int(i) * 7));
    return v;
  }();
  return values;
}

OVGenericRecord* newRecord(BenchDescription* description) {
  OVGenericRecord* record =
      OVGenericRecord::class_()->alloc()->initWithEditingContext_classDescription_globalID(nil, description, nil);
  KSArray* keys = benchKeys();
  for (uint32_t k = 0; k < kProperties; k++)
    record->takeStoredValue_forKey(benchValues()[k], ks::as<KSString>(keys->objectAtIndex(k)));
  return record;
}

// ---- Saving.

using Row = std::unordered_map<std::string, id>;

void BM_ChangeListsByHand(benchmark::State& state) {
  std::vector<std::string> names;
  for (uint32_t k = 0; k < kProperties; k++) names.push_back("p" + std::to_string(k));
  for (auto _ : state) {
    std::vector<Row> inserted, updated, deleted;
    inserted.reserve(kRecords);
    for (uint32_t i = 0; i < kRecords; i++) {
      Row row;
      for (uint32_t k = 0; k < kProperties; k++) row.emplace(names[k], benchValues()[k]);
      inserted.push_back(std::move(row));
    }
    benchmark::DoNotOptimize(inserted.data());
    benchmark::DoNotOptimize(updated.data());
    benchmark::DoNotOptimize(deleted.data());
  }
}
BENCHMARK(BM_ChangeListsByHand);

void BM_SaveInsertedRecords(benchmark::State& state) {
  ks::AutoreleasePool pool;
  BenchDescription* description = BenchDescription::class_()->alloc()->init();
  BenchStore* store = BenchStore::class_()->alloc()->init();
  store->rows = KSMutableDictionary::class_()->alloc()->init();
  std::vector<OVGenericRecord*> records;
  for (uint32_t i = 0; i < kRecords; i++) records.push_back(newRecord(description));
  for (auto _ : state) {
    state.PauseTiming();
    ks::AutoreleasePool inner;
    OVEditingContext* context = OVEditingContext::class_()->alloc()->initWithParentObjectStore(store);
    context->setInvalidatesObjectsWhenFreed(NO);
    for (OVGenericRecord* record : records) context->insertObject(record);
    state.ResumeTiming();
    context->saveChanges();
    state.PauseTiming();
    context->release();
    store->rows->removeAllObjects();
    state.ResumeTiming();
  }
  for (OVGenericRecord* record : records) record->release();
  store->rows->release();
  store->release();
  description->release();
}
BENCHMARK(BM_SaveInsertedRecords);
TARVO_RATIO("BM_SaveInsertedRecords", "BM_ChangeListsByHand");

// ---- The first change in an event.

void BM_CopyValuesIntoMap(benchmark::State& state) {
  std::vector<std::string> names;
  for (uint32_t k = 0; k < kProperties; k++) names.push_back("p" + std::to_string(k));
  for (auto _ : state) {
    Row row;
    for (uint32_t k = 0; k < kProperties; k++) row.emplace(names[k], benchValues()[k]);
    benchmark::DoNotOptimize(row);
  }
}
BENCHMARK(BM_CopyValuesIntoMap);

// Each record changes once per event; every kRecords changes the event ends
// (outside the timing), so every measured change is a first one.
void BM_FirstChangeInEvent(benchmark::State& state) {
  ks::AutoreleasePool pool;
  BenchDescription* description = BenchDescription::class_()->alloc()->init();
  BenchStore* store = BenchStore::class_()->alloc()->init();
  store->rows = KSMutableDictionary::class_()->alloc()->init();
  OVEditingContext* context = OVEditingContext::class_()->alloc()->initWithParentObjectStore(store);
  context->setInvalidatesObjectsWhenFreed(NO);
  std::vector<OVGenericRecord*> records;
  for (uint32_t i = 0; i < kRecords; i++) {
    records.push_back(newRecord(description));
    context->insertObject(records.back());
  }
  context->saveChanges();
  uint32_t next = 0;
  for (auto _ : state) {
    records[next]->willChange();
    if (++next == kRecords) {
      state.PauseTiming();
      context->processRecentChanges();
      context->undoManager()->removeAllActions();
      next = 0;
      state.ResumeTiming();
    }
  }
  context->release();
  for (OVGenericRecord* record : records) record->release();
  store->rows->release();
  store->release();
  description->release();
}
BENCHMARK(BM_FirstChangeInEvent);
TARVO_RATIO("BM_FirstChangeInEvent", "BM_CopyValuesIntoMap");

}  // namespace

KS_CLASS_DEFINITION(BenchDescription, OVClassDescription);
KS_REGISTER_CLASS(BenchDescription,
                  {ks::method<benchrecords::attributeKeys<BenchDescription>>("attributeKeys"),
                   ks::method<benchrecords::noKeys<BenchDescription>>("toOneRelationshipKeys"),
                   ks::method<benchrecords::noKeys<BenchDescription>>("toManyRelationshipKeys")});
KS_CLASS_DEFINITION(BenchStore, OVObjectStore);
KS_REGISTER_CLASS(BenchStore, {ks::method<storeSave>("saveChangesInEditingContext:")});
