// What an editing context pays for the first change of an object in an
// event: objectWillChange: on 1 000 registered generic records of 8
// attributes, each taking its snapshot, against copying the same 8 values
// of each object into a std::unordered_map from std::string. Between
// rounds (outside the timing) the records' snapshots and the change set are
// emptied, so every round's changes are first changes.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "bench_ratio.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVClassDescription.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVGenericRecord.h"
#include "ovcontrol/OVKeyGlobalID.h"

// A description of 8 attributes and no relationships.
struct BenchDescription : OVClassDescription {
  KS_CLASS_FACE(BenchDescription)
};

namespace {

constexpr uint32_t kObjects = 1000;
constexpr uint32_t kAttributes = 8;

const char* const kNames[kAttributes] = {"name", "title", "city", "street", "code", "phone", "mail", "note"};

KSArray* attributes() {
  static KSArray* keys = [] {
    id names[kAttributes];
    for (uint32_t i = 0; i < kAttributes; i++) names[i] = KSString::class_()->stringWithUTF8String(kNames[i]);
    return KSArray::class_()->arrayWithObjects_count(names, kAttributes)->retain();
  }();
  return keys;
}

KSArray* attributeKeys(BenchDescription*, SEL) { return attributes(); }
KSArray* none(BenchDescription*, SEL) { return KSArray::class_()->array(); }
KSString* entityName(BenchDescription*, SEL) { return KSString::class_()->stringWithUTF8String("Bench"); }

struct Fixture {
  OVEditingContext* context;
  std::vector<OVGenericRecord*> objects;
};

Fixture& fixture() {
  static Fixture made = [] {
    ks::AutoreleasePool pool;
    Fixture f;
    OVClassDescription* description = BenchDescription::class_()->new_();
    f.context = OVEditingContext::class_()->alloc()->initWithParentObjectStore(OVObjectStore::class_()->new_());
    KSArray* keys = attributes();
    for (uint32_t i = 0; i < kObjects; i++) {
      OVGenericRecord* record = OVGenericRecord::class_()->alloc()->initWithEditingContext_classDescription_globalID(
          nil, description, nil);
      for (uint32_t k = 0; k < kAttributes; k++)
        record->takeStoredValue_forKey(KSString::class_()->stringWithFormat(ks::str<"value %u of %u">(), k, i),
                                       ks::as<KSString>(keys->objectAtIndex(k)));
      id key = KSNumber::class_()->numberWithInt(static_cast<int>(i));
      f.context->recordObject_globalID(
          record, OVKeyGlobalID::class_()->globalIDWithEntityName_keys_keyCount_zone(ks::str<"Bench">(), &key, 1, nullptr));
      f.objects.push_back(record);
    }
    return f;
  }();
  return made;
}

// Every object's next change is a first change again.
void forgetChanges(Fixture& f) {
  for (OVGenericRecord* object : f.objects) {
    _OVObjectRecord* record = f.context->recordForObject(object);
    KSRelease(record->currentEventSnapshot);
    KSRelease(record->committedSnapshot);
    record->currentEventSnapshot = nullptr;
    record->committedSnapshot = nullptr;
  }
  KSResetHashTable(f.context->_unprocessedChanges);
}

}  // namespace

KS_CLASS_DEFINITION(BenchDescription, OVClassDescription);
KS_REGISTER_CLASS(BenchDescription,
                  {ks::method<attributeKeys>("attributeKeys"), ks::method<none>("toOneRelationshipKeys"),
                   ks::method<none>("toManyRelationshipKeys"), ks::method<entityName>("entityName")});

static void BM_FirstChangeSnapshot(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    ks::AutoreleasePool pool;
    for (OVGenericRecord* object : f.objects) f.context->objectWillChange(object);
    state.PauseTiming();
    forgetChanges(f);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstChangeSnapshot)->Unit(benchmark::kMicrosecond);

static void BM_ValuesIntoUnorderedMap(benchmark::State& state) {
  Fixture& f = fixture();
  std::vector<std::string> names(kNames, kNames + kAttributes);
  KSArray* keys = attributes();
  // The same values, read once from the objects.
  std::vector<id> values;
  for (OVGenericRecord* object : f.objects)
    for (uint32_t k = 0; k < kAttributes; k++)
      values.push_back(object->storedValueForKey(ks::as<KSString>(keys->objectAtIndex(k))));
  for (auto _ : state) {
    for (uint32_t i = 0; i < kObjects; i++) {
      std::unordered_map<std::string, id> copy(kAttributes);
      for (uint32_t k = 0; k < kAttributes; k++) copy.emplace(names[k], values[i * kAttributes + k]);
      benchmark::DoNotOptimize(copy);
    }
  }
}
BENCHMARK(BM_ValuesIntoUnorderedMap)->Unit(benchmark::kMicrosecond);

TARVO_RATIO("BM_FirstChangeSnapshot", "BM_ValuesIntoUnorderedMap");
