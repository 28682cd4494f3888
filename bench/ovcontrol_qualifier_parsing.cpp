// What reading a qualifier from text costs next to building the same tree
// through the qualifier classes directly: "name like 'Sm?th' and salary >
// 1000", an and-qualifier of two key-value qualifiers, both ways.
#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVAndQualifier.h"
#include "ovcontrol/OVKeyComparisonQualifier.h"
#include "ovcontrol/OVKeyValueQualifier.h"
#include "ovcontrol/OVNotQualifier.h"
#include "ovcontrol/OVQualifier.h"

static void BM_QualifierFromClasses(benchmark::State& state) {
  for (auto _ : state) {
    ks::AutoreleasePool pool;
    OVQualifier* name = OVKeyValueQualifier::class_()
                            ->alloc()
                            ->initWithKey_operatorSelector_value(ks::str<"name">(), ks::sel<"isLike:">(),
                                                                 ks::str<"Sm?th">())
                            ->autorelease();
    OVQualifier* salary = OVKeyValueQualifier::class_()
                              ->alloc()
                              ->initWithKey_operatorSelector_value(ks::str<"salary">(), ks::sel<"isGreaterThan:">(),
                                                                   KSNumber::class_()->numberWithDouble(1000))
                              ->autorelease();
    OVQualifier* both = OVAndQualifier::class_()
                            ->alloc()
                            ->initWithQualifierArray(KSArray::class_()->arrayWithObjects(name, salary))
                            ->autorelease();
    benchmark::DoNotOptimize(both);
  }
}
BENCHMARK(BM_QualifierFromClasses);

static void BM_QualifierFromText(benchmark::State& state) {
  KSString* format = ks::str<"name like 'Sm?th' and salary > 1000">();
  for (auto _ : state) {
    ks::AutoreleasePool pool;
    benchmark::DoNotOptimize(OVQualifier::class_()->qualifierWithQualifierFormat(format));
  }
}
BENCHMARK(BM_QualifierFromText);

TARVO_RATIO("BM_QualifierFromText", "BM_QualifierFromClasses");
