// A global ID from a fetched row by a two-key entity, against making the
// same global ID from key values already in a C array. The row is a
// known-key dictionary, the form the access layer fetches rows in; the
// ratio is what finding the key names and reading their values costs.
#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVEntity.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "ovcontrol/_OVMutableKnownKeyDictionary.h"

namespace {

KSString* S(const char* s) { return KSString::class_()->stringWithUTF8String(s); }

// Autoreleased global IDs pile up; both loops drain every this many.
constexpr int kDrainEvery = 1024;

struct TwoKeyRows {
  OVEntity* entity;
  KSDictionary* row;
  id keys[2];
  TwoKeyRows() {
    ks::AutoreleasePool pool;
    KSDictionary* plist = ks::as<KSDictionary>(
        S("{name = OrderLine; attributes = ({name = orderID; columnName = ORDER_ID;}, "
          "{name = lineNo; columnName = LINE_NO;}, {name = quantity; columnName = QUANTITY;}); "
          "primaryKeyAttributes = (orderID, lineNo); classProperties = (quantity);}")
            ->propertyList());
    entity = OVEntity::class_()->alloc()->initWithPropertyList_owner(plist, nil);
    keys[0] = ks::rootFace(KSNumber::class_()->numberWithInt(1042))->retain();
    keys[1] = ks::rootFace(KSNumber::class_()->numberWithInt(3))->retain();
    KSArray* names = KSArray::class_()->arrayWithObjects(S("lineNo"), S("orderID"), S("quantity"));
    _OVMKKDInitializer* set = _OVMutableKnownKeyDictionary::class_()->initializerFromKeyArray(names);
    id values[] = {keys[1], keys[0], KSNumber::class_()->numberWithInt(7)};
    row = _OVMutableKnownKeyDictionary::class_()->newWithInitializer_objects_zone(set, values, nullptr);
    ks::rootFace(set)->release();
    entity->primaryKeyAttributeNames();  // the name cache, built once as in a running server
  }
};

const TwoKeyRows& rows() {
  static const TwoKeyRows r;
  return r;
}

void BM_EntityGlobalIDForRow(benchmark::State& state) {
  const TwoKeyRows& r = rows();
  int n = 0;
  ks::AutoreleasePool* pool = new ks::AutoreleasePool;
  for (auto _ : state) {
    benchmark::DoNotOptimize(r.entity->globalIDForRow(r.row));
    if (++n % kDrainEvery == 0) {
      delete pool;
      pool = new ks::AutoreleasePool;
    }
  }
  delete pool;
}

void BM_KeyGlobalIDFromKeyArray(benchmark::State& state) {
  const TwoKeyRows& r = rows();
  KSString* name = r.entity->name();
  int n = 0;
  ks::AutoreleasePool* pool = new ks::AutoreleasePool;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        OVKeyGlobalID::class_()->globalIDWithEntityName_keys_keyCount_zone(name, r.keys, 2, KSDefaultMallocZone()));
    if (++n % kDrainEvery == 0) {
      delete pool;
      pool = new ks::AutoreleasePool;
    }
  }
  delete pool;
}

}  // namespace

BENCHMARK(BM_EntityGlobalIDForRow);
BENCHMARK(BM_KeyGlobalIDFromKeyArray);
TARVO_RATIO("BM_EntityGlobalIDForRow", "BM_KeyGlobalIDFromKeyArray");
