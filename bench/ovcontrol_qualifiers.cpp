// What qualifiers cost next to the compiled code they stand for: like
// matching of 10 000-character strings with typical patterns (a few stars
// and question marks, no brackets) against the C library's fnmatch on the
// same pairs; and filteredArrayUsingQualifier: with "salary > 1000 and name
// like 'S*'" over 100 000 objects against std::copy_if with a lambda that
// reads the same two values through virtual getters
// (the name's test compiled as a prefix check).
#include <benchmark/benchmark.h>
#include <fnmatch.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSObject.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVAndQualifier.h"
#include "ovcontrol/OVKeyValueQualifier.h"

struct BenchEmployee : KSObject {
  KS_CLASS_FACE(BenchEmployee)
  id name;    // read by the variable binding of "name"
  id salary;  // read by the variable binding of "salary"
};

namespace {
void employeeDealloc(BenchEmployee* self, SEL cmd) {
  KSRelease(self->name);
  KSRelease(self->salary);
  ks::sendSuper<void>(&BenchEmployee::_obrt_class, self, cmd);
}
}  // namespace

KS_CLASS_DEFINITION(BenchEmployee, KSObject);
KS_REGISTER_CLASS(BenchEmployee, {ks::method<employeeDealloc>("dealloc")}, {},
                  {ks::ivar<&BenchEmployee::name>("name"), ks::ivar<&BenchEmployee::salary>("salary")});

namespace {

constexpr uint32_t kLength = 10000;
constexpr uint32_t kObjects = 100000;

struct Pair {
  std::string string;
  std::string pattern;
};

// Strings of letters with a few known words; patterns that match some and
// miss others, as a search field would give.
const std::vector<Pair>& pairs() {
  static const std::vector<Pair> made = [] {
    std::mt19937 random(41);
    std::vector<Pair> out;
    const char* patterns[] = {"*needle*", "a*needle?x*", "*e?d*le*z", "*?*?*haystack", "b*", "*needle*end"};
    for (const char* pattern : patterns) {
      std::string s(kLength, 'a');
      for (char& c : s) c = static_cast<char>('a' + random() % 26);
      s.replace(kLength / 2, 6, "needle");
      s.replace(kLength - 3, 3, "end");
      out.push_back({s, pattern});
    }
    return out;
  }();
  return made;
}

void BM_LikeFnmatch(benchmark::State& state) {
  for (auto _ : state) {
    for (const Pair& p : pairs()) benchmark::DoNotOptimize(fnmatch(p.pattern.c_str(), p.string.c_str(), 0));
  }
}
BENCHMARK(BM_LikeFnmatch);

void BM_LikeMatchesPattern(benchmark::State& state) {
  ks::AutoreleasePool pool;
  std::vector<std::pair<KSString*, KSString*>> objects;
  for (const Pair& p : pairs()) {
    objects.push_back({KSRetain(KSString::class_()->stringWithUTF8String(p.string.c_str())),
                       KSRetain(KSString::class_()->stringWithUTF8String(p.pattern.c_str()))});
  }
  for (auto _ : state) {
    for (auto& [string, pattern] : objects) benchmark::DoNotOptimize(string->matchesPattern(pattern));
  }
  for (auto& [string, pattern] : objects) {
    KSRelease(string);
    KSRelease(pattern);
  }
}
BENCHMARK(BM_LikeMatchesPattern);
TARVO_RATIO("BM_LikeMatchesPattern", "BM_LikeFnmatch");

struct VirtualEmployee {
  virtual ~VirtualEmployee() = default;
  virtual const std::string& name() const = 0;
  virtual int salary() const = 0;
};
struct Clerk : VirtualEmployee {
  std::string name_;
  int salary_;
  Clerk(std::string n, int s) : name_(std::move(n)), salary_(s) {}
  const std::string& name() const override { return name_; }
  int salary() const override { return salary_; }
};
struct Manager : Clerk {
  using Clerk::Clerk;
  int salary() const override { return salary_ + 1; }
};

std::string nameOf(uint32_t i) {
  static const char* names[] = {"Smith", "Jones", "Sims", "Brown", "Stone", "Abel", "Short", "Young"};
  return names[i % 8] + std::to_string(i);
}
int salaryOf(uint32_t i) { return static_cast<int>((i * 7919u) % 3000u); }

void BM_FilterCopyIf(benchmark::State& state) {
  std::vector<std::unique_ptr<VirtualEmployee>> all;
  for (uint32_t i = 0; i < kObjects; i++) {
    if (i % 5 == 0) {
      all.push_back(std::make_unique<Manager>(nameOf(i), salaryOf(i)));
    } else {
      all.push_back(std::make_unique<Clerk>(nameOf(i), salaryOf(i)));
    }
  }
  std::vector<VirtualEmployee*> pointers;
  for (auto& e : all) pointers.push_back(e.get());
  for (auto _ : state) {
    std::vector<VirtualEmployee*> kept;
    std::copy_if(pointers.begin(), pointers.end(), std::back_inserter(kept), [](const VirtualEmployee* e) {
      return e->salary() > 1000 && e->name().starts_with("S");
    });
    benchmark::DoNotOptimize(kept.data());
  }
}
BENCHMARK(BM_FilterCopyIf)->Unit(benchmark::kMillisecond);

void BM_FilterQualifier(benchmark::State& state) {
  ks::AutoreleasePool pool;
  KSMutableArray* all = KSMutableArray::class_()->alloc()->initWithCapacity(kObjects);
  for (uint32_t i = 0; i < kObjects; i++) {
    BenchEmployee* e = BenchEmployee::class_()->new_();
    e->name = KSRetain(KSString::class_()->stringWithUTF8String(nameOf(i).c_str()));
    e->salary = KSRetain(KSNumber::class_()->numberWithInt(salaryOf(i)));
    all->addObject(e);
    e->release();
  }
  KSString* salary = KSString::class_()->stringWithUTF8String("salary");
  KSString* name = KSString::class_()->stringWithUTF8String("name");
  OVQualifier* q = OVAndQualifier::class_()->alloc()->initWithQualifiers(
      OVKeyValueQualifier::class_()->alloc()->initWithKey_operatorSelector_value(
          salary, ks::sel<"isGreaterThan:">(), KSNumber::class_()->numberWithDouble(1000))->autorelease(),
      OVKeyValueQualifier::class_()->alloc()->initWithKey_operatorSelector_value(
          name, ks::sel<"isLike:">(), KSString::class_()->stringWithUTF8String("S*"))->autorelease());
  for (auto _ : state) {
    ks::AutoreleasePool inner;
    benchmark::DoNotOptimize(all->filteredArrayUsingQualifier(q));
  }
  q->release();
  all->release();
}
BENCHMARK(BM_FilterQualifier)->Unit(benchmark::kMillisecond);
TARVO_RATIO("BM_FilterQualifier", "BM_FilterCopyIf");

}  // namespace
