// Making a fetched column value: newValueForBytes:length:encoding: of a
// string attribute against making the same string with
// initWithBytes:length:encoding: directly. The ratio is what the attribute
// adds per column value: its kept class, the encoding check and one send.
#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"

namespace {

constexpr char kColumn[] = "Customer name of ordinary length";
constexpr uint32_t kLength = sizeof kColumn - 1;

OVAttribute* stringAttribute() {
  static OVAttribute* attribute = [] {
    ks::AutoreleasePool pool;
    KSString* form = KSString::class_()->stringWithUTF8String(
        "{name = Customer; attributes = ({name = name; columnName = NAME; valueClassName = KSString; "
        "externalType = varchar; width = 80;}); primaryKeyAttributes = (name);}");
    OVEntity* entity = OVEntity::class_()->alloc()->initWithPropertyList_owner(ks::as<KSDictionary>(form->propertyList()), nil);
    return entity->attributeNamed(KSString::class_()->stringWithUTF8String("name"));
  }();
  return attribute;
}

void BM_AttributeNewValueForBytesInEncoding(benchmark::State& state) {
  OVAttribute* attribute = stringAttribute();
  for (auto _ : state) {
    id value = attribute->newValueForBytes_length_encoding(kColumn, kLength, KSUTF8StringEncoding);
    benchmark::DoNotOptimize(value);
    ks::rootFace(value)->release();
  }
}

void BM_StringInitWithBytesInEncoding(benchmark::State& state) {
  for (auto _ : state) {
    KSString* value = KSString::class_()->alloc()->initWithBytes_length_encoding(kColumn, kLength, KSUTF8StringEncoding);
    benchmark::DoNotOptimize(value);
    value->release();
  }
}

}  // namespace

BENCHMARK(BM_AttributeNewValueForBytesInEncoding);
BENCHMARK(BM_StringInitWithBytesInEncoding);
TARVO_RATIO("BM_AttributeNewValueForBytesInEncoding", "BM_StringInitWithBytesInEncoding");
