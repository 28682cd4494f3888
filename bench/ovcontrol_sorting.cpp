// Sorting 100 000 objects by two keys in memory, last name then first name,
// both ascending: sortedArrayUsingKeyOrderArray: (each value read once by
// key-value coding and cached) against std::stable_sort of C++ objects
// holding the same names, with a comparator reading them through virtual
// getters on every comparison.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVSortOrdering.h"

// A person whose names key-value coding reads through its getters.
struct BenchPerson : KSObject {
  KS_CLASS_FACE(BenchPerson)
  KSString* last;
  KSString* first;
};

namespace {

id benchLastName(BenchPerson* self, SEL) { return self->last; }
id benchFirstName(BenchPerson* self, SEL) { return self->first; }
void benchDealloc(BenchPerson* self, SEL) {
  self->last->release();
  self->first->release();
  ks::sendSuper<void>(&BenchPerson::_obrt_class, self, ks::sel<"dealloc">());
}

}  // namespace

KS_CLASS_DEFINITION(BenchPerson, KSObject);
KS_REGISTER_CLASS(BenchPerson, {ks::method<benchLastName>("lastName"), ks::method<benchFirstName>("firstName"),
                                ks::method<benchDealloc>("dealloc")});

namespace {

constexpr int kPeople = 100000;

// The names of person i: about 2 000 last names, 100 first names, shuffled.
struct Names {
  std::vector<std::string> last, first;
  Names() {
    std::mt19937 random(134);
    for (int i = 0; i < kPeople; i++) {
      char buffer[32];
      snprintf(buffer, sizeof buffer, "Name%04u", unsigned(random() % 2000));
      last.push_back(buffer);
      snprintf(buffer, sizeof buffer, "First%03u", unsigned(random() % 100));
      first.push_back(buffer);
    }
  }
};
const Names& names() {
  static Names shared;
  return shared;
}

struct CppPerson {
  virtual ~CppPerson() = default;
  virtual const std::string& lastName() const = 0;
  virtual const std::string& firstName() const = 0;
};
struct CppPersonImpl final : CppPerson {
  std::string last, first;
  CppPersonImpl(std::string l, std::string f) : last(std::move(l)), first(std::move(f)) {}
  const std::string& lastName() const override { return last; }
  const std::string& firstName() const override { return first; }
};

void BM_StableSortVirtualGetters(benchmark::State& state) {
  std::vector<std::unique_ptr<CppPerson>> people;
  for (int i = 0; i < kPeople; i++)
    people.push_back(std::make_unique<CppPersonImpl>(names().last[i], names().first[i]));
  std::vector<CppPerson*> input;
  for (auto& p : people) input.push_back(p.get());
  for (auto _ : state) {
    std::vector<CppPerson*> sorted = input;
    std::stable_sort(sorted.begin(), sorted.end(), [](const CppPerson* a, const CppPerson* b) {
      int order = a->lastName().compare(b->lastName());
      if (order != 0) return order < 0;
      return a->firstName().compare(b->firstName()) < 0;
    });
    benchmark::DoNotOptimize(sorted.data());
  }
}
BENCHMARK(BM_StableSortVirtualGetters)->Unit(benchmark::kMillisecond);

void BM_SortedArrayUsingKeyOrderArray(benchmark::State& state) {
  ks::AutoreleasePool outer;
  KSMutableArray* people = KSMutableArray::class_()->alloc()->initWithCapacity(kPeople);
  for (int i = 0; i < kPeople; i++) {
    BenchPerson* p = BenchPerson::class_()->alloc()->init();
    p->last = KSString::class_()->alloc()->initWithUTF8String(names().last[i].c_str());
    p->first = KSString::class_()->alloc()->initWithUTF8String(names().first[i].c_str());
    people->addObject(p);
    p->release();
  }
  KSArray* orderings = KSArray::class_()->arrayWithObjects(
      OVSortOrdering::class_()->sortOrderingWithKey_selector(KSString::class_()->stringWithUTF8String("lastName"),
                                                             sel_registerName("compareAscending:")),
      OVSortOrdering::class_()->sortOrderingWithKey_selector(KSString::class_()->stringWithUTF8String("firstName"),
                                                             sel_registerName("compareAscending:")));
  for (auto _ : state) {
    ks::AutoreleasePool pool;
    KSArray* sorted = people->sortedArrayUsingKeyOrderArray(orderings);
    benchmark::DoNotOptimize(sorted);
  }
  people->release();
}
BENCHMARK(BM_SortedArrayUsingKeyOrderArray)->Unit(benchmark::kMillisecond);

}  // namespace

TARVO_RATIO("BM_SortedArrayUsingKeyOrderArray", "BM_StableSortVirtualGetters");
