// Worker threads asking for scripted classes at once: the first asks for a
// name make its class while the others wait on the lock, so every thread
// ends with the one class per name and the misses stay misses.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSString.h"
#include "velora/pages/elements/VLScriptedClass.h"
#include "velora/server/tests/resources_test_support.h"
#include "velora/server/tests/velora_test_support.h"

namespace {

using ks::sel;
using vltest::S;
using vltest::text;

TEST(VLScriptedClassThreads, ThreadsAskingAtOnceShareOneClassPerName) {
  vltest::ResourceWorld world;
  world.addFixtureFrameworks();
  constexpr int kNames = 6;
  auto name = [](int i) { return "VLSCThreaded" + std::to_string(i); };
  for (int i = 0; i < kNames; i += 2)  // odd names have no script
    world.fixtures.write("Shop.vla/Resources/" + name(i) + ".vls",
                         "- version\n{\n    return \"v" + std::to_string(i) + "\";\n}\n");
  std::atomic<Class> first[kNames] = {};
  std::atomic<int> wrong{0};
  vltest::onThreads(4, [&](int index) {
    for (int round = 0; round < 30; round++) {
      ks::AutoreleasePool pool;
      int i = (index + round) % kNames;
      Class found = (round & 1) ? VLScriptedClass::class_()->_scriptedClassWithName_superclassName(
                                      S(name(i).c_str()), S("KSObject"))
                                : VLScriptedClass::class_()->_scriptedClassWithName_superclassName_inFramework(
                                      S(name(i).c_str()), S("KSObject"), nullptr);
      if (i & 1) {
        if (found) wrong++;
        continue;
      }
      Class expected = nullptr;
      if (!first[i].compare_exchange_strong(expected, found) && expected != found) wrong++;
      id instance = KSAutorelease(ks::send<id>(ks::send<id>(found, sel<"alloc">()), sel<"init">()));
      if (text(ks::send<KSString*>(instance, sel<"version">())) != "v" + std::to_string(i)) wrong++;
    }
  });
  EXPECT_EQ(wrong.load(), 0);
  for (int i = 0; i < kNames; i += 2) EXPECT_NE(first[i].load(), nullptr) << name(i);
}

}  // namespace
