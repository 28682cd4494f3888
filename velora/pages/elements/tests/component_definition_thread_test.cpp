// A definition's observers, registered while worker threads wake
// components of that definition.
#include <gtest/gtest.h>

#include "keelson/objects/KSAutoreleasePool.h"
#include "velora/pages/elements/tests/components_test_support.h"
#include "velora/server/VLContext.h"
#include "velora/server/tests/velora_test_support.h"

namespace {

TEST(VLComponentDefinitionThreads, ObserversRegisterWhileComponentsWake) {
  vltest::ComponentWorld world;
  VLContext* context = world.newContext();
  VLComponentDefinition* definition = world.define("Plain");
  VLComponent* page = world.page("Plain", context);
  vltest::onThreads(3, [&](int index) {
    for (int i = 0; i < 200; i++) {
      ks::AutoreleasePool pool;
      if (index == 0)
        definition->_registerObserver(reinterpret_cast<id>(KSAutorelease(KSObject::class_()->alloc()->init())));
      else
        definition->_awakeObserversForComponent(page);
    }
  });
  VLTestComponentObserver* last = KSAutorelease(VLTestComponentObserver::class_()->alloc()->init());
  last->_label = "last";
  definition->_registerObserver(reinterpret_cast<id>(last));
  vltest::componentLog();
  definition->_awakeObserversForComponent(page);
  EXPECT_EQ(vltest::componentLog(), "last:Plain");
}

}  // namespace
