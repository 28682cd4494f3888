// Threads racing to the lazy builds of one entity: each build happens once,
// under the lazy-loading lock, and every thread sees the same result.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVEntity.h"
#include "ovcontrol/tests/run_threads.h"

namespace entity_thread_test {

TEST(OVEntityThreads, RacingThreadsBuildPropertiesAndKeyListsOnce) {
  ks::AutoreleasePool pool;
  KSDictionary* plist = ks::as<KSDictionary>(
      KSString::class_()
          ->stringWithUTF8String("{name = Item; attributes = ({name = c;}, {name = a;}, {name = b;});"
                                 " relationships = ({name = r;}); classProperties = (a, r, b);"
                                 " primaryKeyAttributes = (a);}")
          ->propertyList());
  for (int round = 0; round < 20; ++round) {
    OVEntity* e = OVEntity::class_()->alloc()->initWithPropertyList_owner(plist, nil);
    constexpr int kThreads = 4;
    std::vector<KSArray*> attributes(kThreads), classProperties(kThreads), names(kThreads);
    runOnThreads(kThreads, [&](int i) {
      e->retain();
      attributes[i] = e->attributes();
      classProperties[i] = e->classProperties();
      names[i] = e->classPropertyNames();
      e->primaryKeyAttributes();
      e->release();
    });
    for (int i = 1; i < kThreads; ++i) {
      EXPECT_EQ(attributes[i], attributes[0]);
      EXPECT_EQ(classProperties[i], classProperties[0]);
      EXPECT_EQ(names[i], names[0]);
    }
    ASSERT_EQ(attributes[0]->count(), 3u);
    EXPECT_EQ(classProperties[0]->count(), 3u);
    EXPECT_EQ(e->retainCount(), 1u);
    EXPECT_EQ(e->_flags.attributesIsLazy, 0u);
    EXPECT_EQ(e->_flags.classPropertiesIsLazy, 0u);
    e->release();
  }
}

}  // namespace entity_thread_test
