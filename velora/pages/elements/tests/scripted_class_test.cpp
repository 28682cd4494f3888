// VLScriptedClass over the resource fixtures: scripts found by name in the
// application and in frameworks, misses remembered, caching on and off, a
// script that does not parse, and names that would leave the resources.
// Each test names scripts of its own: the tables live as long as the
// process.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/pages/elements/VLScriptedClass.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/os/KSProcessInfo.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLResourceManager.h"
#include "velora/server/tests/resources_test_support.h"
#include "velora/server/tests/velora_test_support.h"

namespace {

using ks::sel;
using vltest::S;
using vltest::text;

class VLScriptedClassTest : public ::testing::Test {
 protected:
  vltest::ResourceWorld world;
  void SetUp() override { world.addFixtureFrameworks(); }
  void TearDown() override { VLApplication::class_()->setCachingEnabled(YES); }

  // A script whose method version answers text.
  void script(const std::string& relative, const std::string& text) {
    world.fixtures.write(relative, "- version\n{\n    return \"" + text + "\";\n}\n");
  }
  Class inFramework(const char* name, const char* framework = nullptr) {
    return VLScriptedClass::class_()->_scriptedClassWithName_superclassName_inFramework(
        S(name), S("KSObject"), framework ? S(framework) : nullptr);
  }
  Class inProjects(const char* name) {
    return VLScriptedClass::class_()->_scriptedClassWithName_superclassName(S(name), S("KSObject"));
  }
};

// What an instance of the class answers to version.
std::string version(Class cls) {
  if (!cls) return "(no class)";
  id instance = KSAutorelease(ks::send<id>(ks::send<id>(cls, sel<"alloc">()), sel<"init">()));
  return text(ks::send<KSString*>(instance, sel<"version">()));
}

TEST_F(VLScriptedClassTest, ScriptsAreFoundInTheApplicationAndItsFrameworks) {
  script("Shop.vla/Resources/VLSCAppScript.vls", "application");
  script("Extras.framework/WebServerResources/VLSCGadget.vls", "extras");
  script("Tools.framework/WebServerResources/VLSCGadget.vls", "tools");
  script("Tools.framework/WebServerResources/VLSCToolOnly.vls", "tools only");
  struct Case {
    const char* name;
    const char* framework;  // "*": through the project bundles
    const char* answer;
  } cases[] = {
      {"VLSCAppScript", nullptr, "application"}, {"VLSCAppScript", "*", "application"},
      {"VLSCGadget", "Extras", "extras"},        {"VLSCGadget", "Tools", "tools"},
      {"VLSCToolOnly", "*", "tools only"},       {"VLSCToolOnly", nullptr, "(no class)"},
      {"VLSCNoScript", nullptr, "(no class)"},   {"VLSCNoScript", "*", "(no class)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " in " + (c.framework ? c.framework : "the application"));
    bool projects = c.framework && std::string(c.framework) == "*";
    Class found = projects ? inProjects(c.name) : inFramework(c.name, c.framework);
    EXPECT_EQ(version(found), c.answer);
    if (found) {
      EXPECT_STREQ(class_getName(found), c.name);
    }
  }
}

TEST_F(VLScriptedClassTest, AMissIsRememberedAndTheDefaultMainIsNotUsedOutsideTheDefaultApplication) {
  EXPECT_EQ(inFramework("VLSCLater"), nullptr);
  EXPECT_EQ(inProjects("VLSCLaterToo"), nullptr);
  script("Shop.vla/Resources/VLSCLater.vls", "later");
  script("Shop.vla/Resources/VLSCLaterToo.vls", "later");
  EXPECT_EQ(inFramework("VLSCLater"), nullptr);
  EXPECT_EQ(inProjects("VLSCLaterToo"), nullptr);
  // This program is no default application: "Main" finds only its own script.
  script("Extras.framework/WebServerResources/_PGWDefaultMain.vls", "default main");
  world.manager()->_frameworkProjectBundles->setObject_forKey(
      world.manager()->_frameworkProjectBundles->objectForKey(S("Extras")), S("Pagewright"));
  EXPECT_EQ(inFramework("Main"), nullptr);
}

// A program whose path names the default application falls back to the
// default main script of the framework registered as "Pagewright" when no
// framework has "Main" of its own, and only for "Main".
TEST_F(VLScriptedClassTest, TheDefaultApplicationFallsBackToTheDefaultMain) {
  KSProcessInfo* info = KSProcessInfo::class_()->processInfo();
  KSArray* saved = KSRetain(info->arguments());
  info->setArguments(KSArray::class_()->arrayWithObject(S("/opt/Apps/VLDefaultApp.vla/VLDefaultApp")));
  script("Extras.framework/WebServerResources/_PGWDefaultMain.vls", "default main");
  script("Extras.framework/WebServerResources/Main.vls", "extras main");
  world.manager()->_frameworkProjectBundles->setObject_forKey(
      world.manager()->_frameworkProjectBundles->objectForKey(S("Extras")), S("Pagewright"));
  std::string withoutMain = version(inFramework("Main", "Tools"));
  std::string withMain = version(inFramework("Main", "Extras"));
  std::string otherName = version(inFramework("VLSCNotMain", "Tools"));
  info->setArguments(saved);
  KSRelease(saved);
  EXPECT_EQ(withoutMain, "default main");
  EXPECT_EQ(withMain, "extras main");
  EXPECT_EQ(otherName, "(no class)");
}

TEST_F(VLScriptedClassTest, CachingOffMakesTheClassAgainOnlyWhenTheFileChanged) {
  auto meta = VLApplication::class_();
  std::string file = "Shop.vla/Resources/VLSCEdited.vls";
  script(file, "one");
  Class first = inFramework("VLSCEdited");
  ASSERT_EQ(version(first), "one");
  // Caching on: an edited script keeps its first class and methods.
  script(file, "two");
  world.fixtures.touch(file, 10);
  EXPECT_EQ(inFramework("VLSCEdited"), first);
  EXPECT_EQ(version(first), "one");
  meta->setCachingEnabled(NO);
  struct Step {
    const char* text;
    int forward;  // seconds the file's time moves; 0 keeps the time it had
    const char* answer;
  } steps[] = {
      {"three", 20, "three"},  // never read with caching off: counts as changed
      {"four", 0, "three"},    // new text, same time: not read again
      {"five", 30, "five"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.text);
    std::filesystem::path path = std::string(text(world.fixtures.path(file)));
    auto time = std::filesystem::last_write_time(path);
    script(file, s.text);
    std::filesystem::last_write_time(path, time + std::chrono::seconds(s.forward));
    EXPECT_EQ(inFramework("VLSCEdited"), first);
    EXPECT_EQ(version(first), s.answer);
  }
}

TEST_F(VLScriptedClassTest, AScriptThatDoesNotParseLeavesNoEntry) {
  world.fixtures.write("Shop.vla/Resources/VLSCBroken.vls", "- version\n{\n    return [;\n}\n");
  EXPECT_NE(vltest::raised([&] { inFramework("VLSCBroken"); }), "");
  EXPECT_NE(vltest::raised([&] { inFramework("VLSCBroken"); }), "");
  script("Shop.vla/Resources/VLSCBroken.vls", "mended");
  EXPECT_EQ(version(inFramework("VLSCBroken")), "mended");
}

TEST_F(VLScriptedClassTest, NamesThatWouldLeaveTheResourcesFindNothing) {
  script("Shop.vla/VLSCHidden.vls", "hidden");
  script("Shop.vla/Resources/Sub/VLSCNested.vls", "nested");
  for (const char* name : {"../VLSCHidden", "../Shop.vla/VLSCHidden", "Sub/VLSCNested", "..", "Sub/../VLSCHidden", ""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(inFramework(name), nullptr);
    EXPECT_EQ(inProjects(name), nullptr);
  }
  // The plain name still finds the script afterwards.
  EXPECT_EQ(version(inFramework("VLSCHidden")), "hidden");
}

}  // namespace
