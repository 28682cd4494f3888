// One keystroke in a pick-text field over a display group of 100 000
// dictionaries bound to two keys, against filteredArrayUsingQualifier:
// with the same OR of two "contains, any case" qualifiers on the same
// array: the association adds only the qualifier's making and the group's
// copy of the result and reselection. Both check the count they made, in
// an autorelease pool of their own per run.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_ratio.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVAndQualifier.h"
#include "ovcontrol/OVDelayedObserverQueue.h"
#include "ovcontrol/OVKeyValueQualifier.h"
#include "ovinterface/OVDisplayGroup.h"
#include "ovinterface/OVPickTextAssociation.h"

// The field typed into: it answers the two letters typed so far.
struct BenchPickField : KSObject {
  KS_CLASS_FACE(BenchPickField)
};

namespace {

KSString* typed(BenchPickField*, SEL) { return ks::str<"ab">(); }

}  // namespace

KS_CLASS_DEFINITION(BenchPickField, KSObject);
KS_REGISTER_CLASS(BenchPickField, {ks::method<typed>("stringValue")});

namespace {

constexpr uint32_t kObjects = 100000;

struct Objects {
  KSArray* all = nullptr;
  OVQualifier* either = nullptr;
  uint32_t kept = 0;  // how many have "ab" in a name or a city, any case
  Objects() {
    ks::AutoreleasePool pool;
    KSMutableArray* list = KSMutableArray::class_()->alloc()->initWithCapacity(kObjects);
    const char* letters = "abcdefghijklmnopqrstuvwxyzAB";
    for (uint32_t i = 0; i < kObjects; i++) {
      std::string name = {letters[i % 28], letters[(i / 28) % 28], letters[(i / 784) % 28], 'x'};
      std::string city = {'c', letters[(i * 7) % 28], letters[(i * 13) % 27]};
      KSMutableDictionary* row = KSMutableDictionary::class_()->dictionary();
      row->setObject_forKey(KSString::class_()->stringWithUTF8String(name.c_str()), ks::str<"name">());
      row->setObject_forKey(KSString::class_()->stringWithUTF8String(city.c_str()), ks::str<"city">());
      list->addObject(row);
      auto has = [](std::string s) {
        for (char& c : s) c = char(tolower(c));
        return s.find("ab") != std::string::npos;
      };
      if (has(name) || has(city)) kept++;
    }
    all = list;
    SEL like = ks::sel<"isCaseInsensitiveLike:">();
    KSArray* parts = KSArray::class_()->arrayWithObjects(
        OVKeyValueQualifier::class_()->alloc()->initWithKey_operatorSelector_value(ks::str<"city">(), like,
                                                                                ks::str<"*ab*">())->autorelease(),
        OVKeyValueQualifier::class_()->alloc()->initWithKey_operatorSelector_value(ks::str<"name">(), like,
                                                                                ks::str<"*ab*">())->autorelease());
    either = OVOrQualifier::class_()->alloc()->initWithQualifierArray(parts);
  }
};

Objects& objects() {
  static Objects* o = new Objects;
  return *o;
}

void BM_FilterWithTheOrQualifier(benchmark::State& state) {
  Objects& o = objects();
  for (auto _ : state) {
    ks::AutoreleasePool pool;
    KSArray* shown = o.all->filteredArrayUsingQualifier(o.either);
    if (shown->count() != o.kept) {
      state.SkipWithError("the filter kept another count");
      break;
    }
  }
}
BENCHMARK(BM_FilterWithTheOrQualifier)->Unit(benchmark::kMillisecond);

void BM_PickTextKeystroke(benchmark::State& state) {
  Objects& o = objects();
  ks::AutoreleasePool setUp;
  OVDisplayGroup* group = OVDisplayGroup::class_()->alloc()->init();
  group->setObjectArray(o.all);
  BenchPickField* field = BenchPickField::class_()->alloc()->init();
  auto* pick = ks::as<OVPickTextAssociation>(OVPickTextAssociation::class_()->alloc()->initWithObject(field));
  pick->bindAspect_displayGroup_key(ks::str<"matchKey1">(), group, ks::str<"name">());
  pick->bindAspect_displayGroup_key(ks::str<"matchKey2">(), group, ks::str<"city">());
  pick->establishConnection();
  for (auto _ : state) {
    ks::AutoreleasePool pool;
    pick->controlTextDidChange(nil);
    if (group->displayedObjects()->count() != o.kept || group->selectionIndexes()->count() != 1) {
      state.SkipWithError("the group shows another count");
      break;
    }
  }
  pick->breakConnection();
  pick->release();
  OVDelayedObserverQueue::class_()->defaultObserverQueue()->notifyObserversUpToPriority(6);
  field->release();
  group->release();
}
BENCHMARK(BM_PickTextKeystroke)->Unit(benchmark::kMillisecond);

TARVO_RATIO("BM_PickTextKeystroke", "BM_FilterWithTheOrQualifier");

}  // namespace
