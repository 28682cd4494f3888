// Routing by the object store coordinator against plain C++ in the same
// run: faultForGlobalID:editingContext: sent to a coordinator of three
// cooperating stores (one entity each), which finds the owner by asking the
// stores from the last added and forwards the request to it, whose answer
// is a dictionary lookup by global ID; against a std::unordered_map lookup
// of the key.
#include <benchmark/benchmark.h>

#include <unordered_map>
#include <vector>

#include "bench_ratio.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVCooperatingObjectStore.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "ovcontrol/OVObjectStoreCoordinator.h"

// Owns the key global IDs of one entity and answers their objects.
struct BenchCooperatingStore : OVCooperatingObjectStore {
  KS_CLASS_FACE(BenchCooperatingStore)
  KSString* entity;             // retained
  KSMutableDictionary* objects;  // owned: global ID -> object
};

namespace {

constexpr int kObjectsPerEntity = 1000;
const char* const kEntities[] = {"A", "B", "C"};

BOOL ownsGlobalID(BenchCooperatingStore* self, SEL, OVGlobalID* gid) {
  return ks::as<OVKeyGlobalID>(gid)->entityName()->isEqualToString(self->entity);
}

id fault(BenchCooperatingStore* self, SEL, OVGlobalID* gid, OVEditingContext*) {
  return self->objects->objectForKey(gid);
}

void BM_UnorderedMapLookup(benchmark::State& state) {
  ks::AutoreleasePool pool;
  std::unordered_map<int, id> objects;
  std::vector<int> keys;
  for (int i = 0; i < 3 * kObjectsPerEntity; i++) {
    objects.emplace(i, KSNumber::class_()->numberWithInt(i));
    keys.push_back(i);
  }
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(objects.find(keys[next])->second);
    if (++next == keys.size()) next = 0;
  }
}
BENCHMARK(BM_UnorderedMapLookup);

// The global IDs interleave the three entities, so each store is found in turn.
void BM_CoordinatorRoutesFault(benchmark::State& state) {
  ks::AutoreleasePool pool;
  OVObjectStoreCoordinator* coordinator = OVObjectStoreCoordinator::class_()->new_();
  std::vector<OVGlobalID*> gids;
  std::vector<BenchCooperatingStore*> stores;
  for (const char* name : kEntities) {
    BenchCooperatingStore* store = BenchCooperatingStore::class_()->new_();
    store->entity = KSString::class_()->stringWithUTF8String(name)->retain();
    store->objects = KSMutableDictionary::class_()->alloc()->init();
    coordinator->addCooperatingObjectStore(store);
    stores.push_back(store);
  }
  for (int i = 0; i < kObjectsPerEntity; i++) {
    for (BenchCooperatingStore* store : stores) {
      id key = KSNumber::class_()->numberWithInt(i);
      OVGlobalID* gid = OVKeyGlobalID::class_()->globalIDWithEntityName_keys_keyCount_zone(store->entity, &key, 1,
                                                                                          nullptr);
      store->objects->setObject_forKey(key, gid);
      gids.push_back(gid);
    }
  }
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(coordinator->faultForGlobalID_editingContext(gids[next], nullptr));
    if (++next == gids.size()) next = 0;
  }
  coordinator->release();
  for (BenchCooperatingStore* store : stores) {
    store->entity->release();
    store->objects->release();
    store->release();
  }
}
BENCHMARK(BM_CoordinatorRoutesFault);
TARVO_RATIO("BM_CoordinatorRoutesFault", "BM_UnorderedMapLookup");

}  // namespace

KS_CLASS_DEFINITION(BenchCooperatingStore, OVCooperatingObjectStore);
KS_REGISTER_CLASS(BenchCooperatingStore, {ks::method<ownsGlobalID>("ownsGlobalID:"),
                                          ks::method<fault>("faultForGlobalID:editingContext:")});
