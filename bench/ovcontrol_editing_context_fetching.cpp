// An editing context's fetch against plain C++ in the same run: 10 000
// objects of 8 attributes fetched through the default coordinator from an
// in-memory cooperating store (routing, registration in the context,
// initialization through the context from the store's rows) against making
// the same objects from the same rows and an unordered map from key to
// object by hand.
#include <benchmark/benchmark.h>

#include <unordered_map>

#include "bench_ratio.h"
#include "ovcontrol_bench_records.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVClassDescription.h"
#include "ovcontrol/OVCooperatingObjectStore.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVGenericRecord.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "ovcontrol/OVObjectStoreCoordinator.h"

// Eight attributes, nothing else.
struct FetchBenchDescription : OVClassDescription {
  KS_CLASS_FACE(FetchBenchDescription)
};

// Owns every global ID and fetch specification; keeps one row per object.
struct FetchBenchStore : OVCooperatingObjectStore {
  KS_CLASS_FACE(FetchBenchStore)
  KSMutableArray* gids;       // owned, in key order
  KSMutableDictionary* rows;  // owned: global ID -> values
  FetchBenchDescription* description;  // owned
};

namespace {

constexpr uint32_t kObjects = 10000;
using benchrecords::kProperties;

KSArray* benchKeys() { return benchrecords::keys(); }
KSString* entityName(FetchBenchDescription*, SEL) { return ks::format("Bench"); }

BOOL owns(FetchBenchStore*, SEL, id) { return YES; }

void fill(id object, KSDictionary* row) {
  KSArray* keys = benchKeys();
  for (uint32_t k = 0; k < kProperties; k++) {
    auto* key = ks::as<KSString>(keys->objectAtIndex(k));
    ks::rootFace(object)->takeStoredValue_forKey(row->objectForKey(key), key);
  }
}

void initializeObject(FetchBenchStore* self, SEL, id object, OVGlobalID* gid, OVEditingContext*) {
  fill(object, ks::as<KSDictionary>(self->rows->objectForKey(gid)));
}

KSArray* fetch(FetchBenchStore* self, SEL, id, OVEditingContext* context) {
  KSMutableArray* found = KSMutableArray::class_()->arrayWithCapacity(kObjects);
  for (uint32_t i = 0, n = self->gids->count(); i < n; i++) {
    auto* gid = ks::as<OVGlobalID>(self->gids->objectAtIndex(i));
    if (id registered = context->objectForGlobalID(gid)) {
      found->addObject(registered);
      continue;
    }
    OVGenericRecord* object =
        OVGenericRecord::class_()->alloc()->initWithEditingContext_classDescription_globalID(nil, self->description,
                                                                                           gid);
    context->recordObject_globalID(object, gid);
    found->addObject(object);
    object->release();
    context->initializeObject_withGlobalID_editingContext(object, gid, context);
  }
  return found;
}

FetchBenchStore* newStore() {
  FetchBenchStore* store = FetchBenchStore::class_()->alloc()->init();
  store->description = FetchBenchDescription::class_()->alloc()->init();
  store->gids = KSMutableArray::class_()->alloc()->init();
  store->rows = KSMutableDictionary::class_()->alloc()->init();
  KSArray* keys = benchKeys();
  for (uint32_t i = 0; i < kObjects; i++) {
    id key[] = {KSNumber::class_()->numberWithInt(int(i))};
    OVGlobalID* gid =
        OVKeyGlobalID::class_()->globalIDWithEntityName_keys_keyCount_zone(ks::format("Bench"), key, 1, nullptr);
    KSMutableDictionary* row = KSMutableDictionary::class_()->dictionary();
    for (uint32_t k = 0; k < kProperties; k++)
      row->setObject_forKey(KSNumber::class_()->numberWithInt(int(i * kProperties + k)), keys->objectAtIndex(k));
    store->gids->addObject(gid);
    store->rows->setObject_forKey(row, gid);
  }
  return store;
}

void freeStore(FetchBenchStore* store) {
  store->gids->release();
  store->rows->release();
  store->description->release();
  store->release();
}

void BM_ObjectsAndMapByHand(benchmark::State& state) {
  ks::AutoreleasePool pool;
  FetchBenchStore* store = newStore();
  for (auto _ : state) {
    std::unordered_map<uint32_t, id> byKey;
    byKey.reserve(kObjects);
    for (uint32_t i = 0; i < kObjects; i++) {
      auto* gid = ks::as<OVGlobalID>(store->gids->objectAtIndex(i));
      OVGenericRecord* object =
          OVGenericRecord::class_()->alloc()->initWithEditingContext_classDescription_globalID(
              nil, store->description, gid);
      fill(object, ks::as<KSDictionary>(store->rows->objectForKey(gid)));
      byKey.emplace(i, object);
    }
    benchmark::DoNotOptimize(byKey);
    state.PauseTiming();
    for (auto& entry : byKey) KSRelease(entry.second);
    state.ResumeTiming();
  }
  freeStore(store);
}
BENCHMARK(BM_ObjectsAndMapByHand)->Unit(benchmark::kMillisecond);

void BM_FetchThroughDefaultCoordinator(benchmark::State& state) {
  ks::AutoreleasePool pool;
  FetchBenchStore* store = newStore();
  OVObjectStoreCoordinator* coordinator = OVObjectStoreCoordinator::class_()->defaultCoordinator();
  coordinator->addCooperatingObjectStore(store);
  OVFetchSpecification* spec =
      OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(ks::format("Bench"),
                                                                                               nullptr, nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    auto* inner = new ks::AutoreleasePool;
    OVEditingContext* context = OVEditingContext::class_()->alloc()->init();
    context->setInvalidatesObjectsWhenFreed(NO);
    state.ResumeTiming();
    KSArray* found = context->objectsWithFetchSpecification(spec);
    benchmark::DoNotOptimize(found);
    state.PauseTiming();
    if (found->count() != kObjects) state.SkipWithError("the fetch missed objects");
    context->release();
    delete inner;
    state.ResumeTiming();
  }
  coordinator->removeCooperatingObjectStore(store);
  freeStore(store);
}
BENCHMARK(BM_FetchThroughDefaultCoordinator)->Unit(benchmark::kMillisecond);
TARVO_RATIO("BM_FetchThroughDefaultCoordinator", "BM_ObjectsAndMapByHand");

}  // namespace

KS_CLASS_DEFINITION(FetchBenchDescription, OVClassDescription);
KS_REGISTER_CLASS(FetchBenchDescription,
                  {ks::method<benchrecords::attributeKeys<FetchBenchDescription>>("attributeKeys"),
                   ks::method<benchrecords::noKeys<FetchBenchDescription>>("toOneRelationshipKeys"),
                   ks::method<benchrecords::noKeys<FetchBenchDescription>>("toManyRelationshipKeys"), ks::method<entityName>("entityName")});
KS_CLASS_DEFINITION(FetchBenchStore, OVCooperatingObjectStore);
KS_REGISTER_CLASS(FetchBenchStore, {ks::method<owns>("ownsGlobalID:"), ks::method<owns>("ownsObject:"),
                                    ks::method<owns>("handlesFetchSpecification:"),
                                    ks::method<initializeObject>("initializeObject:withGlobalID:editingContext:"),
                                    ks::method<fetch>("objectsWithFetchSpecification:editingContext:")});
