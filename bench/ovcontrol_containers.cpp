// The persistence layer's cheap paths against plain C++ references in the
// same run: a shallow copy of an unchanged to-many array (one retain of the
// cached copy) against copying a std::shared_ptr; an announcement with 0, 1
// and 2 observers against one std::unordered_map lookup of the object's
// address; and a key path of depth 3 read through a pre-split path against
// three virtual getters.
#include <benchmark/benchmark.h>

#include <memory>
#include <unordered_map>

#include "bench_ratio.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSConstantString.h"
#include "ovcontrol/OVCheapCopyArray.h"
#include "ovcontrol/OVObserverCenter.h"
#include "ovcontrol/_OVDotPathString.h"

// A link of the key-path chain, read through its variable.
struct BenchLink : KSObject {
  KS_CLASS_FACE(BenchLink)
  id next;
};

// An observer that only counts.
struct BenchObserver : KSObject {
  KS_CLASS_FACE(BenchObserver)
  uint64_t notices;
};

namespace {

void benchObserverWillChange(BenchObserver* self, SEL, id) { self->notices++; }

// ---- Shallow copies.

void BM_SharedPtrCopy(benchmark::State& state) {
  auto shared = std::make_shared<int>(1);
  for (auto _ : state) {
    std::shared_ptr<int> copy = shared;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_SharedPtrCopy);

// A copy is handed out and given back, as a snapshot taken and dropped.
void BM_ShallowCopyUnchanged(benchmark::State& state) {
  ks::AutoreleasePool pool;
  OVCheapCopyMutableArray* list = OVCheapCopyMutableArray::class_()->alloc()->initWithCapacity(4);
  for (int i = 0; i < 4; i++) list->addObject(ks::str<"element">());
  KSArray* held = list->shallowCopy();
  for (auto _ : state) {
    KSArray* copy = list->shallowCopy();
    benchmark::DoNotOptimize(copy);
    copy->release();
  }
  held->release();
  list->release();
}
BENCHMARK(BM_ShallowCopyUnchanged);

// ---- Announcements.

void BM_UnorderedMapLookupOfAddress(benchmark::State& state) {
  std::unordered_map<const void*, void*> observers;
  KSObject* objects[64];
  for (auto& object : objects) {
    object = KSObject::class_()->new_();
    observers[object] = object;
  }
  uint32_t i = 0;
  for (auto _ : state) {
    auto found = observers.find(objects[i++ & 63]);
    benchmark::DoNotOptimize(found);
  }
  for (auto& object : objects) object->release();
}
BENCHMARK(BM_UnorderedMapLookupOfAddress);

// Objects announced in turn, so no announcement repeats the last one.
void BM_WillChange(benchmark::State& state) {
  ks::AutoreleasePool pool;
  KSObject* objects[64];
  BenchObserver* watchers[2] = {BenchObserver::class_()->new_(), BenchObserver::class_()->new_()};
  for (auto& object : objects) {
    object = KSObject::class_()->new_();
    for (int64_t k = 0; k < state.range(0); k++) OVObserverCenter::class_()->addObserver_forObject(watchers[k], object);
  }
  uint32_t i = 0;
  for (auto _ : state) ks::rootFace(objects[i++ & 63])->willChange();
  for (auto& object : objects) {
    for (BenchObserver* watcher : watchers) OVObserverCenter::class_()->removeObserver_forObject(watcher, object);
    object->release();
  }
  for (BenchObserver* watcher : watchers) watcher->release();
  OVObserverCenter::class_()->notifyObserversObjectWillChange(nil);
}
BENCHMARK(BM_WillChange)->Arg(0)->Arg(1)->Arg(2);

// ---- Key paths.

struct VirtualLink {
  virtual ~VirtualLink() = default;
  virtual VirtualLink* next() = 0;
  VirtualLink* to = nullptr;
};
struct LinkA : VirtualLink {
  VirtualLink* next() override { return to; }
};
struct LinkB : VirtualLink {
  VirtualLink* next() override { return to ? to->next() : nullptr; }
};

// A link whose dynamic type the compiler cannot see.
[[gnu::noinline]] VirtualLink* makeLink(VirtualLink* to, int which) {
  VirtualLink* link = which == 1 ? static_cast<VirtualLink*>(new LinkA()) : new LinkB();
  link->to = to;
  return link;
}

void BM_ThreeVirtualGetters(benchmark::State& state) {
  std::unique_ptr<VirtualLink> links[4];
  VirtualLink* to = nullptr;
  for (auto& link : links) {
    link.reset(makeLink(to, 1));
    to = link.get();
  }
  VirtualLink* start = to;
  benchmark::DoNotOptimize(start);
  for (auto _ : state) {
    VirtualLink* end = start->next()->next()->next();
    benchmark::DoNotOptimize(end);
  }
}
BENCHMARK(BM_ThreeVirtualGetters);

void BM_ValueForKeyPathDepth3(benchmark::State& state) {
  ks::AutoreleasePool pool;
  BenchLink* links[4];
  for (auto& link : links) link = BenchLink::class_()->new_();
  for (int i = 0; i < 3; i++) links[i]->next = links[i + 1];
  KSString* path = ks::str<"next.next.next">()->_fastDotPathString()->retain();
  for (auto _ : state) {
    id end = links[0]->valueForKeyPath(path);
    benchmark::DoNotOptimize(end);
  }
  path->release();
  for (auto& link : links) link->release();
}
BENCHMARK(BM_ValueForKeyPathDepth3);

}  // namespace

TARVO_RATIO("BM_ShallowCopyUnchanged", "BM_SharedPtrCopy");
TARVO_RATIO("BM_WillChange/0", "BM_UnorderedMapLookupOfAddress");
TARVO_RATIO("BM_WillChange/1", "BM_UnorderedMapLookupOfAddress");
TARVO_RATIO("BM_WillChange/2", "BM_UnorderedMapLookupOfAddress");
TARVO_RATIO("BM_ValueForKeyPathDepth3", "BM_ThreeVirtualGetters");

KS_CLASS_DEFINITION(BenchLink, KSObject);
KS_REGISTER_CLASS(BenchLink, {}, {}, {ks::ivar<&BenchLink::next>("next")});
KS_CLASS_DEFINITION(BenchObserver, KSObject);
KS_REGISTER_CLASS(BenchObserver, {ks::method<benchObserverWillChange>("objectWillChange:")}, {});
