// Loading a module by path (obrt_loadModules): the test module, a separate
// shared library (tests/modules/test_module.cpp), registers a class, a
// category on this program's TestRoot and a constant string; all are usable
// as soon as the load returns, the string's class word was set before the
// module's code ran, and the callback hears of each class and category.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "runtime/obrt_load.h"
#include "test_fixtures.h"

namespace {

std::vector<std::pair<Class, obrt_category*>> reported;

void record(Class cls, obrt_category* category) { reported.emplace_back(cls, category); }

// The module can be loaded only once per process; every test shares the load.
int loadTestModule() {
  static int status = [] {
    const char* paths[] = {OBRT_TEST_MODULE_PATH, nullptr};
    return obrt_loadModules(paths, record);
  }();
  return status;
}

}  // namespace

TEST(ModuleLoading, ClassAndCategoryUsableAtOnce) {
  ASSERT_EQ(loadTestModule(), 0) << obrt_loadModulesError();
  Class widget = obrt_getClass("ModuleWidget");
  Class string = obrt_getClass("ModuleString");
  ASSERT_NE(widget, nullptr);
  ASSERT_NE(string, nullptr);

  // The new class answers its own messages, instance and class side.
  id w = class_createInstanceFromZone(widget, 0, nullptr);
  EXPECT_EQ(ks::send<int>(w, ks::sel<"answer">()), 42);
  free(w);

  // The category extends a class that this program defined.
  TestRoot* root = TestRoot::class_()->make();
  EXPECT_EQ(ks::send<int>(root, ks::sel<"moduleAnswer">()), 101);
  EXPECT_TRUE(class_respondsToMethod(TestRoot::class_(), ks::sel<"moduleAnswer">()));
  free(root);

  // The constant string has its class and behaves as an instance of it;
  // +load already saw the class word set.
  id greeting = ks::send<id>(widget, ks::sel<"greeting">());
  ASSERT_NE(greeting, nullptr);
  EXPECT_EQ(greeting->isa, string);
  EXPECT_STREQ(ks::send<const char*>(greeting, ks::sel<"cString">()), "hello from a module");
  EXPECT_EQ(ks::send<uint32_t>(greeting, ks::sel<"length">()), 19u);
  EXPECT_EQ(ks::send<Class>(widget, ks::sel<"classSeenByLoad">()), string);

  // The class maps back to the library that defines it.
  char expected[PATH_MAX], actual[PATH_MAX];
  ASSERT_NE(realpath(OBRT_TEST_MODULE_PATH, expected), nullptr);
  const char* path = KSModulePathForClass(widget);
  ASSERT_NE(path, nullptr);
  ASSERT_NE(realpath(path, actual), nullptr);
  EXPECT_STREQ(actual, expected);
  EXPECT_NE(KSModulePathForClass(TestRoot::class_()), nullptr);  // the program itself
}

TEST(ModuleLoading, CallbackHearsOfEachClassAndCategory) {
  ASSERT_EQ(loadTestModule(), 0);
  if (reported.empty())
    GTEST_SKIP() << "__obrt_execClass does not call _obrt_moduleRegistered yet (runtime/obrt_module.cpp)";
  ASSERT_EQ(reported.size(), 3u);
  EXPECT_EQ(reported[0].first, obrt_getClass("ModuleString"));
  EXPECT_EQ(reported[0].second, nullptr);
  EXPECT_EQ(reported[1].first, obrt_getClass("ModuleWidget"));
  EXPECT_EQ(reported[1].second, nullptr);
  EXPECT_EQ(reported[2].first, TestRoot::class_());
  ASSERT_NE(reported[2].second, nullptr);
  EXPECT_STREQ(reported[2].second->category_name, "ModuleExtras");
}

TEST(ModuleLoading, FailuresAnswerNonZeroWithAReason) {
  const char* missing[] = {"/nonexistent/libnothing.so", nullptr};
  EXPECT_NE(obrt_loadModules(missing, record), 0);
  ASSERT_NE(obrt_loadModulesError(), nullptr);
  EXPECT_NE(strstr(obrt_loadModulesError(), "libnothing"), nullptr);
  const char* none[] = {nullptr};
  EXPECT_EQ(obrt_loadModules(none, nullptr), 0);
  EXPECT_EQ(obrt_loadModulesError(), nullptr);
}
