// updateDisplayedObjects of a desktop display group over 100 000 objects
// with a qualifier and two sort orderings, against calling
// filteredArrayUsingQualifier: and sortedArrayUsingKeyOrderArray: on the
// same array with the same qualifier and orderings: the group adds only its
// copy of the result and the reselection of the one selected object. Both
// check the count they made, in an autorelease pool of their own per run.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_ratio.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVDelayedObserverQueue.h"
#include "ovcontrol/OVQualifier.h"
#include "ovcontrol/OVSortOrdering.h"
#include "ovinterface/OVDisplayGroup.h"

namespace {

constexpr uint32_t kObjects = 100000;

struct Objects {
  KSArray* all = nullptr;
  OVQualifier* qualifier = nullptr;
  KSArray* orderings = nullptr;
  uint32_t kept = 0;  // how many the qualifier keeps
  Objects() {
    ks::AutoreleasePool pool;
    KSMutableArray* list = KSMutableArray::class_()->alloc()->initWithCapacity(kObjects);
    for (uint32_t i = 0; i < kObjects; i++) {
      KSMutableDictionary* row = KSMutableDictionary::class_()->dictionary();
      row->setObject_forKey(KSNumber::class_()->numberWithInt(static_cast<int>((i * 7919u) % 1000u)), ks::str<"age">());
      row->setObject_forKey(KSString::class_()->stringWithUTF8String(("name " + std::to_string(i % 503)).c_str()),
                            ks::str<"name">());
      list->addObject(row);
      if ((i * 7919u) % 1000u >= 100) kept++;
    }
    all = list;
    qualifier = OVQualifier::class_()->qualifierWithQualifierFormat(ks::str<"age >= 100">())->retain();
    OVSortOrdering* byAge =
        OVSortOrdering::class_()->sortOrderingWithKey_selector(ks::str<"age">(), ks::sel<"compareAscending:">());
    OVSortOrdering* byName =
        OVSortOrdering::class_()->sortOrderingWithKey_selector(ks::str<"name">(), ks::sel<"compareDescending:">());
    orderings = KSArray::class_()->arrayWithObjects(byAge, byName)->retain();
  }
};

Objects& objects() {
  static Objects* o = new Objects;
  return *o;
}

void BM_FilterAndSort(benchmark::State& state) {
  Objects& o = objects();
  for (auto _ : state) {
    ks::AutoreleasePool pool;
    KSArray* shown = o.all->filteredArrayUsingQualifier(o.qualifier)->sortedArrayUsingKeyOrderArray(o.orderings);
    if (shown->count() != o.kept) {
      state.SkipWithError("the filter kept another count");
      break;
    }
  }
}
BENCHMARK(BM_FilterAndSort)->Unit(benchmark::kMillisecond);

void BM_UpdateDisplayedObjects(benchmark::State& state) {
  Objects& o = objects();
  ks::AutoreleasePool setUp;
  OVDisplayGroup* group = OVDisplayGroup::class_()->alloc()->init();
  group->setQualifier(o.qualifier);
  group->setSortOrderings(o.orderings);
  group->setObjectArray(o.all);
  for (auto _ : state) {
    ks::AutoreleasePool pool;
    group->updateDisplayedObjects();
    if (group->displayedObjects()->count() != o.kept || group->selectionIndexes()->count() != 1) {
      state.SkipWithError("the group shows another count");
      break;
    }
  }
  OVDelayedObserverQueue::class_()->defaultObserverQueue()->notifyObserversUpToPriority(6);
  group->release();
}
BENCHMARK(BM_UpdateDisplayedObjects)->Unit(benchmark::kMillisecond);

TARVO_RATIO("BM_UpdateDisplayedObjects", "BM_FilterAndSort");

}  // namespace
