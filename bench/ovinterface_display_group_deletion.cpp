// A change notice of an editing context deleting 10 of the 100 000 objects
// a desktop display group shows (one selected), against erasing the same 10
// pointers from two std::vectors (all and displayed) with a
// std::unordered_set look-up: the group adds the notice's dispatch, its
// selection found again and the redisplay mark. Each run starts from all
// 100 000 again, put back while the clock is stopped, and checks the count
// it left.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "bench_ratio.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSConstantString.h"
#include "ovcontrol/OVArrayDataSource.h"
#include "ovcontrol/OVDelayedObserverQueue.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVObjectStore.h"
#include "ovinterface/OVDisplayGroup.h"

namespace {

constexpr uint32_t kObjects = 100000;
constexpr uint32_t kDeleted = 10;

struct Objects {
  KSArray* all = nullptr;
  KSArray* deleted = nullptr;  // 10 spread over the array
  Objects() {
    ks::AutoreleasePool pool;
    KSMutableArray* list = KSMutableArray::class_()->alloc()->initWithCapacity(kObjects);
    KSMutableArray* gone = KSMutableArray::class_()->alloc()->initWithCapacity(kDeleted);
    for (uint32_t i = 0; i < kObjects; i++) {
      KSMutableDictionary* row = KSMutableDictionary::class_()->dictionary();
      row->setObject_forKey(KSNumber::class_()->numberWithUnsignedInt(i), ks::str<"id">());
      list->addObject(row);
      if (i % (kObjects / kDeleted) == kObjects / kDeleted / 2) gone->addObject(row);
    }
    all = list;
    deleted = gone;
  }
};

Objects& objects() {
  static Objects* o = new Objects;
  return *o;
}

void BM_ErasePointersFromVectors(benchmark::State& state) {
  Objects& o = objects();
  std::vector<id> source(kObjects);
  for (uint32_t i = 0; i < kObjects; i++) source[i] = o.all->objectAtIndex(i);
  std::vector<id> all, displayed;
  for (auto _ : state) {
    state.PauseTiming();
    all = source;
    displayed = source;
    state.ResumeTiming();
    std::unordered_set<id> gone;
    for (uint32_t i = 0; i < kDeleted; i++) gone.insert(o.deleted->objectAtIndex(i));
    auto isGone = [&](id object) { return gone.count(object) != 0; };
    all.erase(std::remove_if(all.begin(), all.end(), isGone), all.end());
    displayed.erase(std::remove_if(displayed.begin(), displayed.end(), isGone), displayed.end());
    benchmark::DoNotOptimize(all.data());
    benchmark::DoNotOptimize(displayed.data());
    if (all.size() != kObjects - kDeleted || displayed.size() != kObjects - kDeleted) {
      state.SkipWithError("the vectors kept another count");
      break;
    }
  }
}
BENCHMARK(BM_ErasePointersFromVectors)->Unit(benchmark::kMicrosecond);

void BM_ChangeNoticeDeletingTen(benchmark::State& state) {
  Objects& o = objects();
  ks::AutoreleasePool setUp;
  OVEditingContext* ec = OVEditingContext::class_()->alloc()->init();
  OVArrayDataSource* source = OVArrayDataSource::class_()->alloc()->initWithClassDescription_editingContext(nil, ec);
  source->setArray(o.all);
  OVDisplayGroup* group = OVDisplayGroup::class_()->alloc()->init();
  group->setDataSource(source);
  KSDictionary* info = KSDictionary::class_()->dictionaryWithObject_forKey(o.deleted, ks::str<"deleted">());
  KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
  OVDelayedObserverQueue* queue = OVDelayedObserverQueue::class_()->defaultObserverQueue();
  for (auto _ : state) {
    state.PauseTiming();
    group->setObjectArray(o.all);
    queue->notifyObserversUpToPriority(6);
    state.ResumeTiming();
    ks::AutoreleasePool pool;
    center->postNotificationName_object_userInfo(OVObjectsChangedInEditingContextNotification, ec, info);
    if (group->displayedObjects()->count() != kObjects - kDeleted || group->selectionIndexes()->count() != 1) {
      state.SkipWithError("the group shows another count");
      break;
    }
  }
  queue->notifyObserversUpToPriority(6);
  group->setDataSource(nil);
  group->release();
  source->release();
  ec->release();
}
BENCHMARK(BM_ChangeNoticeDeletingTen)->Unit(benchmark::kMicrosecond);

TARVO_RATIO("BM_ChangeNoticeDeletingTen", "BM_ErasePointersFromVectors");

}  // namespace
