// What worker threads share of components: a definition's observers,
// registered while components of that definition wake, and the
// application's definition cache, which templates read as they are parsed.
#include <gtest/gtest.h>

#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSHeldLock.h"
#include "velora/pages/elements/tests/components_test_support.h"
#include "velora/pages/templates/VLHTMLTemplateParser.h"
#include "velora/server/VLApplicationPrivate.h"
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

// Each parse asks for the definition under a language of its own, so every
// look-up adds to the cache while the others read it; one thread asks as
// pages do, under the application's lock.
TEST(VLComponentDefinitionThreads, TemplatesFindDefinitionsWhilePagesDo) {
  vltest::ComponentWorld world;
  VLComponentDefinition* plain = world.define("Plain");
  VLApplication* app = world.app();
  vltest::onThreads(3, [&](int index) {
    for (int i = 0; i < 40; i++) {
      ks::AutoreleasePool pool;
      std::string language = "L" + std::to_string(index) + "-" + std::to_string(i);
      KSArray* languages = KSArray::class_()->arrayWithObject(reinterpret_cast<id>(vltest::S(language.c_str())));
      if (index == 0) {
        ks::HeldLock held(velora::applicationLock(app));
        EXPECT_EQ(app->_componentDefinitionWithName_languages(vltest::S("Plain"), languages),
                  reinterpret_cast<id>(plain));
      } else {
        id root = VLTemplateParser::class_()->templateWithHTMLString_declarationString_languages(
            vltest::S("<velorid name=P/>"), vltest::S("P : Plain { };"), languages);
        EXPECT_NE(root, nil);
      }
    }
  });
}

}  // namespace
