// A save as a server with many sessions makes it: one context saves 10
// inserted records into a store that then tells every context over it of
// the change, while N other contexts, one per live session, hold none of
// the records. Each figure is the save with N live contexts against the
// same save with one (both in this run); the goal is a ratio that does not
// grow with N beyond the cost of telling each context once.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench_ratio.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVClassDescription.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVGenericRecord.h"
#include "ovcontrol/OVGlobalID.h"
#include "ovcontrol/OVObjectStore.h"
#include "ovcontrol_bench_records.h"

// Eight attributes, nothing else.
struct LiveBenchDescription : OVClassDescription {
  KS_CLASS_FACE(LiveBenchDescription)
};

// Keeps nothing; after a save it tells the contexts over it which global
// IDs were inserted, as a shared store does.
struct LiveBenchStore : OVObjectStore {
  KS_CLASS_FACE(LiveBenchStore)
};

namespace {

constexpr uint32_t kRecords = 10;
using benchrecords::kProperties;

void storeSave(LiveBenchStore* self, SEL, OVEditingContext* context) {
  KSArray* inserted = context->insertedObjects();
  KSMutableArray* gids = KSMutableArray::class_()->array();
  for (uint32_t i = 0, n = inserted->count(); i < n; i++)
    gids->addObject(context->globalIDForObject(inserted->objectAtIndex(i)));
  KSNotificationCenter::class_()->defaultCenter()->postNotificationName_object_userInfo(
      OVObjectsChangedInStoreNotification, self,
      KSDictionary::class_()->dictionaryWithObject_forKey(gids, OVInsertedKey));
}

OVGenericRecord* newRecord(LiveBenchDescription* description) {
  OVGenericRecord* record =
      OVGenericRecord::class_()->alloc()->initWithEditingContext_classDescription_globalID(nil, description, nil);
  KSArray* keys = benchrecords::keys();
  for (uint32_t k = 0; k < kProperties; k++)
    record->takeStoredValue_forKey(KSNumber::class_()->numberWithInt(int(k)), ks::as<KSString>(keys->objectAtIndex(k)));
  return record;
}

// state.range(0): the live contexts besides the saving one.
void BM_SaveWithLiveContexts(benchmark::State& state) {
  ks::AutoreleasePool pool;
  LiveBenchDescription* description = LiveBenchDescription::class_()->alloc()->init();
  LiveBenchStore* store = LiveBenchStore::class_()->alloc()->init();
  std::vector<OVEditingContext*> live;
  for (int64_t i = 0; i < state.range(0); i++)
    live.push_back(OVEditingContext::class_()->alloc()->initWithParentObjectStore(store));
  for (auto _ : state) {
    state.PauseTiming();
    ks::AutoreleasePool inner;
    OVEditingContext* context = OVEditingContext::class_()->alloc()->initWithParentObjectStore(store);
    context->setInvalidatesObjectsWhenFreed(NO);
    for (uint32_t i = 0; i < kRecords; i++) {
      OVGenericRecord* record = newRecord(description);
      context->insertObject(record);
      record->release();
    }
    state.ResumeTiming();
    context->saveChanges();
    state.PauseTiming();
    context->release();
    state.ResumeTiming();
  }
  for (OVEditingContext* context : live) context->release();
  store->release();
  description->release();
}
BENCHMARK(BM_SaveWithLiveContexts)->Arg(1)->Arg(64)->Arg(1000)->Arg(4000);
TARVO_RATIO("BM_SaveWithLiveContexts/64", "BM_SaveWithLiveContexts/1");
TARVO_RATIO("BM_SaveWithLiveContexts/1000", "BM_SaveWithLiveContexts/1");
TARVO_RATIO("BM_SaveWithLiveContexts/4000", "BM_SaveWithLiveContexts/1");

}  // namespace

KS_CLASS_DEFINITION(LiveBenchDescription, OVClassDescription);
KS_REGISTER_CLASS(LiveBenchDescription,
                  {ks::method<benchrecords::attributeKeys<LiveBenchDescription>>("attributeKeys"),
                   ks::method<benchrecords::noKeys<LiveBenchDescription>>("toOneRelationshipKeys"),
                   ks::method<benchrecords::noKeys<LiveBenchDescription>>("toManyRelationshipKeys")});
KS_CLASS_DEFINITION(LiveBenchStore, OVObjectStore);
KS_REGISTER_CLASS(LiveBenchStore, {ks::method<storeSave>("saveChangesInEditingContext:")});
