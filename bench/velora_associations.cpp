// Reading the three-key path customer.address.city through a key-value
// association on a compiled component (classes whose instance variables
// key-value coding reaches), against the same three look-ups by name in
// std::unordered_map objects standing for the three objects, in the same
// run.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>

#include "bench_ratio.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSObject.h"
#include "keelson/text/KSString.h"
#include "velora/pages/elements/VLAssociation.h"

struct VLBenchAddress : KSObject {
  KS_CLASS_FACE(VLBenchAddress)
  KSString* city;
};
struct VLBenchCustomer : KSObject {
  KS_CLASS_FACE(VLBenchCustomer)
  VLBenchAddress* address;
};
struct VLBenchPage : KSObject {
  KS_CLASS_FACE(VLBenchPage)
  VLBenchCustomer* customer;
};

KS_CLASS_DEFINITION(VLBenchAddress, KSObject);
KS_REGISTER_CLASS(VLBenchAddress, {}, {}, {ks::ivar<&VLBenchAddress::city>("city")});
KS_CLASS_DEFINITION(VLBenchCustomer, KSObject);
KS_REGISTER_CLASS(VLBenchCustomer, {}, {}, {ks::ivar<&VLBenchCustomer::address>("address")});
KS_CLASS_DEFINITION(VLBenchPage, KSObject);
KS_REGISTER_CLASS(VLBenchPage, {}, {}, {ks::ivar<&VLBenchPage::customer>("customer")});

namespace {

void BM_KeyValueAssociationThreeKeys(benchmark::State& state) {
  ks::AutoreleasePool pool;
  VLBenchAddress* address = VLBenchAddress::class_()->alloc()->init();
  address->city = KSString::class_()->alloc()->initWithCString("Utrecht");
  VLBenchCustomer* customer = VLBenchCustomer::class_()->alloc()->init();
  customer->address = address;
  VLBenchPage* page = VLBenchPage::class_()->alloc()->init();
  page->customer = customer;
  VLAssociation* association =
      VLAssociation::class_()->associationWithKeyPath(KSString::class_()->stringWithCString("customer.address.city"));
  for (auto _ : state) {
    id city = association->valueInComponent(page);
    benchmark::DoNotOptimize(city);
  }
  if (association->valueInComponent(page) != static_cast<id>(address->city)) state.SkipWithError("wrong value");
  KSRelease(address->city);
  KSRelease(address);
  KSRelease(customer);
  KSRelease(page);
}
BENCHMARK(BM_KeyValueAssociationThreeKeys);

// Each object a map from field name to value; the keys are made once, as
// the association's path is.
struct Node {
  std::unordered_map<std::string, const void*> fields;
};

void BM_UnorderedMapThreeKeys(benchmark::State& state) {
  std::string cityName = "Utrecht";
  Node address, customer, page;
  address.fields["city"] = &cityName;
  customer.fields["address"] = &address;
  page.fields["customer"] = &customer;
  const std::string keys[] = {"customer", "address", "city"};
  for (auto _ : state) {
    const Node* node = &page;
    const void* value = nullptr;
    for (const std::string& key : keys) {
      value = node->fields.find(key)->second;
      node = static_cast<const Node*>(value);
    }
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_UnorderedMapThreeKeys);

}  // namespace

TARVO_RATIO("BM_KeyValueAssociationThreeKeys", "BM_UnorderedMapThreeKeys");
