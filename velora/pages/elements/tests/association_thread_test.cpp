// What threads share of an association: the road it keeps for the last
// class it met, rewritten while other threads read it, when components of
// two classes take turns.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSString.h"
#include "velora/pages/elements/VLAssociation.h"
#include "velora/pages/elements/VLComponent.h"
#include "velora/server/tests/velora_test_support.h"

struct VLThreadPathComponent : VLComponent {
  KS_CLASS_FACE(VLThreadPathComponent)
  id item;
};
struct VLThreadOwnPathComponent : VLThreadPathComponent {
  KS_CLASS_FACE(VLThreadOwnPathComponent)
};

namespace {

using vltest::S;
using vltest::text;

void threadPathDealloc(VLThreadPathComponent* self, SEL cmd) {
  KSRelease(self->item);
  ks::sendSuper<void>(&VLThreadPathComponent::_obrt_class, self, cmd);
}
id ownThreadPath(VLThreadOwnPathComponent*, SEL, KSString*) { return S("own"); }

using vltest::made;

TEST(VLAssociationThreads, AKeptRoadServesComponentsOfTwoClassesByTurns) {
  ks::AutoreleasePool pool;
  VLAssociation* item = VLAssociation::class_()->associationWithKeyPath(S("item"));
  VLAssociation* name = VLAssociation::class_()->associationWithKeyPath(S("item.name"));
  std::atomic<int> wrong{0};
  vltest::onThreads(4, [&](int index) {
    ks::AutoreleasePool threadPool;
    VLThreadPathComponent* components[] = {made<VLThreadPathComponent>(), made<VLThreadOwnPathComponent>()};
    KSString* names[] = {S(("row " + std::to_string(index)).c_str()), S("other")};
    KSMutableDictionary* rows[2];
    for (int r = 0; r < 2; r++) {
      rows[r] = KSMutableDictionary::class_()->dictionaryWithCapacity(1);
      rows[r]->setObject_forKey(names[r], S("name"));
    }
    for (int i = 0; i < 400; i++) {
      ks::AutoreleasePool turn;
      VLThreadPathComponent* c = components[(index + i) % 2];
      bool own = (index + i) % 2 == 1;
      KSMutableDictionary* row = rows[i % 2];
      item->setValue_inComponent(row, c);
      if (c->item != static_cast<id>(row)) wrong++;
      std::string expected = own ? "own" : text(names[i % 2]);
      if (text(ks::as<KSString>(name->valueInComponent(c))) != expected) wrong++;
    }
    for (VLThreadPathComponent* c : components) item->setValue_inComponent(nil, c);
  });
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace

KS_CLASS_DEFINITION(VLThreadPathComponent, VLComponent);
KS_REGISTER_CLASS(VLThreadPathComponent, {ks::method<threadPathDealloc>("dealloc")}, {},
                  {ks::ivar<&VLThreadPathComponent::item>("item")});
KS_CLASS_DEFINITION(VLThreadOwnPathComponent, VLThreadPathComponent);
KS_REGISTER_CLASS(VLThreadOwnPathComponent, {ks::method<ownThreadPath>("valueForKeyPath:")}, {});
