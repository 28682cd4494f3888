// Two costs of components, each against plain C++ doing the same work in
// the same run: entering and leaving a child with five bindings (pulling
// the five values down and pushing them back up through key-value
// associations) against copying the five values both ways through member
// pointers; and making a component instance through its definition, its
// settings file applied, against constructing a C++ object of the same
// five fields and setting them from a std::unordered_map of the settings.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>

#include "bench_ratio.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSString.h"
#include "velora/pages/elements/VLAssociation.h"
#include "velora/pages/elements/VLComponent.h"
#include "velora/pages/elements/VLComponentDefinition.h"
#include "velora/server/VLContext.h"

// Five keys on each side of a binding.
struct VLBenchFive : VLComponent {
  KS_CLASS_FACE(VLBenchFive)
  KSString* a;
  KSString* b;
  KSString* c;
  KSString* d;
  KSString* e;
};

namespace {

VLComponentDefinition* theDefinition = nullptr;

// The definition the application's cache would answer, without an application.
VLComponentDefinition* knownDefinition(VLBenchFive*, SEL) { return theDefinition; }

void fiveDealloc(VLBenchFive* self, SEL cmd) {
  for (KSString* s : {self->a, self->b, self->c, self->d, self->e}) KSRelease(s);
  ks::sendSuper<void>(&VLBenchFive::_obrt_class, self, cmd);
}

}  // namespace

KS_CLASS_DEFINITION(VLBenchFive, VLComponent);
KS_REGISTER_CLASS(VLBenchFive,
                  {ks::method<knownDefinition>("_componentDefinition"), ks::method<fiveDealloc>("dealloc")}, {},
                  {ks::ivar<&VLBenchFive::a>("a"), ks::ivar<&VLBenchFive::b>("b"), ks::ivar<&VLBenchFive::c>("c"),
                   ks::ivar<&VLBenchFive::d>("d"), ks::ivar<&VLBenchFive::e>("e")});

namespace {

const char* const kKeys[] = {"a", "b", "c", "d", "e"};

KSString* S(const char* text) { return KSString::class_()->stringWithCString(text); }

VLBenchFive* newFive() { return VLBenchFive::class_()->alloc()->init(); }

void BM_ChildWithFiveBindingsEnteredAndLeft(benchmark::State& state) {
  ks::AutoreleasePool pool;
  VLBenchFive* parent = newFive();
  VLBenchFive* child = newFive();
  KSMutableArray* keys = KSMutableArray::class_()->array();
  KSMutableArray* associations = KSMutableArray::class_()->array();
  for (const char* key : kKeys) {
    parent->takeValue_forKey(S(key), S(key));
    keys->addObject(S(key));
    associations->addObject(reinterpret_cast<id>(VLAssociation::class_()->associationWithKeyPath(S(key))));
  }
  child->_setParent_associations_keys_template(parent, associations, keys, nil);
  for (auto _ : state) {
    child->_pullValuesDown();
    child->_pushValuesUp();
  }
  if (child->e != parent->e) state.SkipWithError("values did not move");
  KSRelease(child);
  KSRelease(parent);
}
BENCHMARK(BM_ChildWithFiveBindingsEnteredAndLeft);

struct Five {
  const void* a;
  const void* b;
  const void* c;
  const void* d;
  const void* e;
};

void BM_FiveMemberPointersBothWays(benchmark::State& state) {
  static const char* values[] = {"a", "b", "c", "d", "e"};
  Five parent{values[0], values[1], values[2], values[3], values[4]};
  Five child{};
  const void* Five::*members[] = {&Five::a, &Five::b, &Five::c, &Five::d, &Five::e};
  for (auto _ : state) {
    for (auto member : members) child.*member = parent.*member;
    benchmark::DoNotOptimize(child);
    for (auto member : members) parent.*member = child.*member;
    benchmark::DoNotOptimize(parent);
  }
}
BENCHMARK(BM_FiveMemberPointersBothWays);

// A component directory holding the settings of VLBenchFive.
std::string settingsDirectory() {
  std::string dir = (std::filesystem::temp_directory_path() / ("vl-bench-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/VLBenchFive.vlo")
      << "{ \"Velora Release\" = \"Velora 3.5\"; variables = { a = one; b = two; c = three; d = four; e = five; }; }\n";
  return dir;
}

void BM_ComponentMadeThroughItsDefinition(benchmark::State& state) {
  ks::AutoreleasePool pool;
  std::string dir = settingsDirectory();
  theDefinition = VLComponentDefinition::class_()->alloc()->initWithName_path_baseURL_frameworkName(
      S("VLBenchFive"), S(dir.c_str()), S("/bench"), nil);
  VLContext* context = VLContext::class_()->alloc()->init();
  VLBenchFive* last = nullptr;
  for (auto _ : state) {
    ks::AutoreleasePool round;
    last = ks::as<VLBenchFive>(theDefinition->componentInstanceInContext(context));
    benchmark::DoNotOptimize(last);
    if (!last->e) state.SkipWithError("settings not applied");
  }
  KSRelease(context);
  KSRelease(theDefinition);
  theDefinition = nullptr;
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ComponentMadeThroughItsDefinition);

struct FiveStrings {
  std::string a, b, c, d, e;
};

void BM_CxxObjectFromSettingsMap(benchmark::State& state) {
  const std::unordered_map<std::string, std::string> settings = {
      {"a", "one"}, {"b", "two"}, {"c", "three"}, {"d", "four"}, {"e", "five"}};
  const std::unordered_map<std::string, std::string FiveStrings::*> fields = {
      {"a", &FiveStrings::a}, {"b", &FiveStrings::b}, {"c", &FiveStrings::c},
      {"d", &FiveStrings::d}, {"e", &FiveStrings::e}};
  for (auto _ : state) {
    auto* made = new FiveStrings;
    for (const auto& [key, value] : settings) made->*fields.at(key) = value;
    benchmark::DoNotOptimize(made);
    delete made;
  }
}
BENCHMARK(BM_CxxObjectFromSettingsMap);

}  // namespace

TARVO_RATIO("BM_ChildWithFiveBindingsEnteredAndLeft", "BM_FiveMemberPointersBothWays");
TARVO_RATIO("BM_ComponentMadeThroughItsDefinition", "BM_CxxObjectFromSettingsMap");
