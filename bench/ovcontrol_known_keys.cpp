// What global IDs and known-key dictionaries cost next to the standard
// containers: one million key global IDs (an entity and one integer)
// inserted into a mutable dictionary and looked up by equal IDs, against
// an unordered map keyed by a pair of string and 64-bit integer; and 10 000
// rows of 8 values built through an array mapping, against filling an
// unordered map from string to pointer with the same pairs per row.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bench_ratio.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "ovcontrol/_OVMKKDArrayMapping.h"
#include "ovcontrol/_OVMutableKnownKeyDictionary.h"

namespace {

constexpr uint32_t kIDs = 1000000;
constexpr uint32_t kRows = 10000;
constexpr uint32_t kColumns = 8;

// Two equal but distinct IDs per row number: one to insert, one to look up.
std::vector<OVKeyGlobalID*> makeIDs() {
  ks::AutoreleasePool pool;
  std::vector<OVKeyGlobalID*> ids;
  ids.reserve(2 * kIDs);
  KSString* entity = ks::str<"Movie">();
  for (uint32_t copy = 0; copy < 2; copy++)
    for (uint32_t i = 0; i < kIDs; i++) {
      id key = KSNumber::class_()->numberWithLongLong(i);
      ids.push_back(OVKeyGlobalID::class_()->globalIDWithEntityName_keys_keyCount_zone(entity, &key, 1, nullptr)->retain());
    }
  return ids;
}

const std::vector<OVKeyGlobalID*>& ids() {
  static const std::vector<OVKeyGlobalID*> made = makeIDs();
  return made;
}

struct PairHash {
  size_t operator()(const std::pair<std::string, int64_t>& key) const {
    return std::hash<std::string>()(key.first) ^ std::hash<int64_t>()(key.second);
  }
};

}  // namespace

static void BM_GlobalIDDictionary(benchmark::State& state) {
  const std::vector<OVKeyGlobalID*>& all = ids();
  id value = ks::str<"row">();
  for (auto _ : state) {
    KSMutableDictionary* d = KSMutableDictionary::class_()->alloc()->initWithCapacity(kIDs);
    for (uint32_t i = 0; i < kIDs; i++) d->setObject_forKey(value, all[i]);
    for (uint32_t i = 0; i < kIDs; i++) benchmark::DoNotOptimize(d->objectForKey(all[kIDs + i]));
    d->release();
  }
}
BENCHMARK(BM_GlobalIDDictionary)->Unit(benchmark::kMillisecond);

static void BM_PairUnorderedMap(benchmark::State& state) {
  std::vector<std::pair<std::string, int64_t>> keys, probes;
  for (uint32_t i = 0; i < kIDs; i++) keys.emplace_back("Movie", i);
  probes = keys;
  int value = 1;
  for (auto _ : state) {
    std::unordered_map<std::pair<std::string, int64_t>, int*, PairHash> map(kIDs);
    for (uint32_t i = 0; i < kIDs; i++) map.emplace(keys[i], &value);
    for (uint32_t i = 0; i < kIDs; i++) benchmark::DoNotOptimize(map.find(probes[i]));
  }
}
BENCHMARK(BM_PairUnorderedMap)->Unit(benchmark::kMillisecond);

static void BM_RowsThroughArrayMapping(benchmark::State& state) {
  ks::AutoreleasePool pool;
  id keys[kColumns], values[kColumns];
  for (uint32_t c = 0; c < kColumns; c++) {
    keys[c] = KSString::class_()->stringWithFormat(ks::str<"column%u">(), c);
    values[c] = KSNumber::class_()->numberWithInt(static_cast<int>(c));
  }
  KSArray* keyArray = KSArray::class_()->arrayWithObjects_count(keys, kColumns);
  _OVMKKDInitializer* set = _OVMutableKnownKeyDictionary::class_()->initializerFromKeyArray(keyArray);
  _OVMKKDArrayMapping* mapping = set->arrayMappingForKeys(keyArray);
  std::vector<_OVMutableKnownKeyDictionary*> rows(kRows);
  for (auto _ : state) {
    for (uint32_t r = 0; r < kRows; r++)
      rows[r] = _OVMutableKnownKeyDictionary::class_()->newDictionaryWithObjects_arrayMapping_zone(values, mapping,
                                                                                                   nullptr);
    for (uint32_t r = 0; r < kRows; r++) rows[r]->release();
  }
  set->release();
}
BENCHMARK(BM_RowsThroughArrayMapping)->Unit(benchmark::kMicrosecond);

static void BM_RowsUnorderedMap(benchmark::State& state) {
  std::string keys[kColumns];
  int values[kColumns];
  for (uint32_t c = 0; c < kColumns; c++) keys[c] = "column" + std::to_string(c);
  std::vector<std::unordered_map<std::string, void*>> rows(kRows);
  for (auto _ : state) {
    for (uint32_t r = 0; r < kRows; r++)
      for (uint32_t c = 0; c < kColumns; c++) rows[r].emplace(keys[c], &values[c]);
    for (uint32_t r = 0; r < kRows; r++) std::unordered_map<std::string, void*>().swap(rows[r]);
  }
}
BENCHMARK(BM_RowsUnorderedMap)->Unit(benchmark::kMicrosecond);

TARVO_RATIO("BM_GlobalIDDictionary", "BM_PairUnorderedMap");
TARVO_RATIO("BM_RowsThroughArrayMapping", "BM_RowsUnorderedMap");
