// What the notification center costs: a post to 0, 1, 16 and 17 observers
// (16 is the last snapshot that fits on the stack) against calling as many
// member functions through a vector of std::function; and registering and
// removing observers, across the tables' rebuild thresholds, against a
// std::unordered_multimap keyed by the name's hash.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_ratio.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

struct KSBenchObserver : KSObject {
  KS_CLASS_FACE(KSBenchObserver)
  uint64_t _calls;
};

namespace {

void noted(KSBenchObserver* self, SEL, KSNotification*) { self->_calls++; }

}  // namespace

KS_CLASS_DEFINITION(KSBenchObserver, KSObject);
KS_REGISTER_CLASS(KSBenchObserver, {ks::method<noted>("noted:")}, {},
                  {ks::ivar<&KSBenchObserver::_calls>("_calls")});

namespace {

// The reference's observer: a C++ object whose member function counts calls.
struct PlainObserver {
  uint64_t calls = 0;
  [[gnu::noinline]] void noted(void* notification) {
    benchmark::DoNotOptimize(notification);
    calls++;
  }
};

std::vector<KSBenchObserver*> makeObservers(int n) {
  std::vector<KSBenchObserver*> observers;
  for (int i = 0; i < n; i++) observers.push_back(KSBenchObserver::class_()->alloc()->init());
  return observers;
}

}  // namespace

static void BM_Post(benchmark::State& state) {
  ks::AutoreleasePool pool;
  KSNotificationCenter* center = KSNotificationCenter::class_()->alloc()->init();
  std::vector<KSBenchObserver*> observers = makeObservers(int(state.range(0)));
  for (KSBenchObserver* o : observers)
    center->addObserver_selector_name_object(o, ks::sel<"noted:">(), ks::str<"BenchNotification">(), nil);
  for (auto _ : state) center->postNotificationName_object(ks::str<"BenchNotification">(), nil);
  for (KSBenchObserver* o : observers) {
    center->removeObserver(o);
    o->release();
  }
  center->release();
}
BENCHMARK(BM_Post)->Arg(0)->Arg(1)->Arg(16)->Arg(17);

static void BM_StdFunctionCalls(benchmark::State& state) {
  std::vector<PlainObserver> observers(size_t(state.range(0)));
  std::vector<std::function<void(void*)>> calls;
  for (PlainObserver& o : observers) calls.emplace_back([&o](void* n) { o.noted(n); });
  int notification = 0;
  for (auto _ : state)
    for (auto& call : calls) call(&notification);
  benchmark::DoNotOptimize(observers.data());
}
BENCHMARK(BM_StdFunctionCalls)->Arg(0)->Arg(1)->Arg(16)->Arg(17);

TARVO_RATIO("BM_Post/0", "BM_StdFunctionCalls/0");
TARVO_RATIO("BM_Post/1", "BM_StdFunctionCalls/1");
TARVO_RATIO("BM_Post/16", "BM_StdFunctionCalls/16");
TARVO_RATIO("BM_Post/17", "BM_StdFunctionCalls/17");

// Each round registers 40 observers under 8 names beside 200 standing ones
// and removes them again: 40 deleted markers pass the rebuild threshold of
// 25, so every round rebuilds the tables once.
constexpr int kStanding = 200;
constexpr int kChurn = 40;
constexpr int kNames = 8;

static void BM_RegisterRemoveChurn(benchmark::State& state) {
  ks::AutoreleasePool pool;
  KSNotificationCenter* center = KSNotificationCenter::class_()->alloc()->init();
  std::vector<KSString*> names;
  for (int i = 0; i < kNames; i++)
    names.push_back(KSString::class_()->stringWithCString(("BenchName" + std::to_string(i)).c_str()));
  std::vector<KSBenchObserver*> standing = makeObservers(kStanding), churn = makeObservers(kChurn);
  for (int i = 0; i < kStanding; i++)
    center->addObserver_selector_name_object(standing[i], ks::sel<"noted:">(), names[i % kNames], nil);
  for (auto _ : state) {
    for (int i = 0; i < kChurn; i++)
      center->addObserver_selector_name_object(churn[i], ks::sel<"noted:">(), names[i % kNames], nil);
    for (int i = 0; i < kChurn; i++) center->removeObserver_name_object(churn[i], names[i % kNames], nil);
  }
  for (KSBenchObserver* o : standing) center->removeObserver(o);
  for (auto* list : {&standing, &churn})
    for (KSBenchObserver* o : *list) o->release();
  center->release();
}
BENCHMARK(BM_RegisterRemoveChurn);

struct PlainRegistration {
  void* observer;
  void* name;
};

static void BM_UnorderedMultimapChurn(benchmark::State& state) {
  std::vector<std::string> names;
  for (int i = 0; i < kNames; i++) names.push_back("BenchName" + std::to_string(i));
  std::vector<uint32_t> hashes;
  for (const std::string& n : names) hashes.push_back(uint32_t(std::hash<std::string>()(n)));
  std::vector<PlainObserver> standing(kStanding), churn(kChurn);
  std::unordered_multimap<uint32_t, PlainRegistration> table;
  for (int i = 0; i < kStanding; i++) table.emplace(hashes[i % kNames], PlainRegistration{&standing[i], &names[i % kNames]});
  for (auto _ : state) {
    for (int i = 0; i < kChurn; i++)
      table.emplace(hashes[i % kNames], PlainRegistration{&churn[i], &names[i % kNames]});
    for (int i = 0; i < kChurn; i++) {
      auto [first, last] = table.equal_range(hashes[i % kNames]);
      for (auto it = first; it != last; ++it)
        if (it->second.observer == &churn[i]) {
          table.erase(it);
          break;
        }
    }
  }
  benchmark::DoNotOptimize(table.size());
}
BENCHMARK(BM_UnorderedMultimapChurn);

TARVO_RATIO("BM_RegisterRemoveChurn", "BM_UnorderedMultimapChurn");
