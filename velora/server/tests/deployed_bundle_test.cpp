// Deployed and project bundles over the fixtures: names of wrappers, the
// order of the places searched, remembered misses, and the projects of the
// search path with their warnings and subprojects.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/files/KSFileManager.h"
#include "keelson/text/KSConstantString.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLDeployedBundle.h"
#include "velora/server/tests/resources_test_support.h"
#include "velora/server/tests/velora_test_support.h"

namespace {

using vltest::languages;
using vltest::S;
using vltest::text;

class VLDeployedBundleTest : public ::testing::Test {
 protected:
  vltest::ResourceFixtures fixtures;
  VLDeployedBundle* bundle(const std::string& relative) {
    return VLDeployedBundle::class_()->bundleWithPath(fixtures.path(relative));
  }
};

TEST_F(VLDeployedBundleTest, NamesItsWrapperAndKind) {
  fixtures.write("SharedFrameworkApp.vla/x", "");
  struct Case {
    const char* wrapper;
    const char* projectName;
    bool framework;
  } cases[] = {
      {"Extras.framework", "Extras", true}, {"Shop.vla", "Shop", false}, {"SharedFrameworkApp.vla", "SharedFrameworkApp", true}};
  for (const Case& c : cases) {
    VLDeployedBundle* b = bundle(c.wrapper);
    EXPECT_EQ(text(b->projectName()), c.projectName);
    EXPECT_EQ(text(b->wrapperName()), c.wrapper);
    EXPECT_EQ(b->isFramework(), c.framework) << c.wrapper;
  }
  EXPECT_EQ(bundle("Shop.vla"), VLProjectBundle::class_()->bundleWithPath(fixtures.path("Shop.vla")));
}

TEST_F(VLDeployedBundleTest, SearchesItsPlacesInOrderAndRemembersMisses) {
  VLDeployedBundle* shop = bundle("Shop.vla");
  struct Case {
    const char* name;
    std::vector<const char*> languages;  // {"-"}: the one-language look-up with nil
    bool oneLanguage;
    const char* relative;
  } cases[] = {
      {"banner.gif", {"French", "English"}, false, "WebServerResources/banner.gif"},
      {"notice.txt", {"French", "English"}, false, "Resources/English.lproj/notice.txt"},
      {"notice.txt", {"French"}, false, "Resources/notice.txt"},
      {"notice.txt", {"English"}, true, "Resources/English.lproj/notice.txt"},
      {"notice.txt", {}, true, "Resources/notice.txt"},
      {"Localizable.strings", {"French"}, true, "French.lproj/Localizable.strings"},
      {"notice.txt", {"French"}, true, "(nil)"},
      {"../Tools.framework/WebServerResources/banner.gif", {}, false, "(nil)"},
  };
  for (const Case& c : cases) {
    KSString* found;
    if (c.oneLanguage) {
      found = shop->relativePathForResourceNamed_forLanguage(S(c.name), c.languages.empty() ? nil : S(c.languages[0]));
    } else {
      KSMutableArray* langs = KSMutableArray::class_()->array();
      for (const char* l : c.languages) langs->addObject(S(l));
      found = shop->relativePathForResourceNamed_forLanguages(S(c.name), langs);
    }
    EXPECT_EQ(text(found), c.relative) << c.name << (c.oneLanguage ? " (one language)" : "");
  }
  EXPECT_EQ(shop->relativePathForResourceNamed_forLanguages(S("late.txt"), nil), nil);
  fixtures.write("Shop.vla/WebServerResources/late.txt", "late");
  EXPECT_EQ(shop->relativePathForResourceNamed_forLanguages(S("late.txt"), nil), nil);
  EXPECT_EQ(text(bundle("Shop.vla")->relativePathForResourceNamed_forLanguages(S("Shop.css"), nil)),
            "WebServerResources/Shop.css");
}

class VLProjectBundleTest : public ::testing::Test {
 protected:
  // The project list is made once, when the application's resource
  // bundle is looked for, so the search path and the capture come first.
  struct SearchPath {
    explicit SearchPath(const vltest::ResourceFixtures& fixtures) {
      VLApplication::class_()->setDebuggingEnabled(YES);
      VLApplication::class_()->setProjectSearchPath(KSArray::class_()->arrayWithObject(fixtures.path("projects")));
    }
  };
  vltest::ResourceFixtures fixtures;
  vltest::LogCapture log;
  SearchPath searchPath{fixtures};
  vltest::EngineWorld world{"Shop"};
  bool logged(const std::string& line) {
    return std::any_of(log.captured.begin(), log.captured.end(),
                       [&](const std::string& l) { return l.find(line) != std::string::npos; });
  }
};

TEST_F(VLProjectBundleTest, ListsTheProjectsOfTheSearchPathWithWarnings) {
  // The first "Shop" application in listing order is kept.
  KSArray* entries = KSFileManager::class_()->defaultManager()->directoryContentsAtPath(fixtures.path("projects"));
  std::string first, second;
  for (uint32_t i = 0; i < entries->count(); i++) {
    std::string entry = text(ks::as<KSString>(entries->objectAtIndex(i)));
    if (entry != "Shop" && entry != "ShopCopy") continue;
    (first.empty() ? first : second) = fixtures.root + "/projects/" + entry;
  }
  KSArray* lists = velora::allProjects();
  ASSERT_EQ(lists->count(), 1u);
  EXPECT_EQ(ks::as<KSArray>(lists->objectAtIndex(0))->count(), 2u);
  VLProjectBundle* app = VLProjectBundle::class_()->projectBundleForProjectNamed_isFramework(S("Shop"), NO);
  VLProjectBundle* kit = VLProjectBundle::class_()->projectBundleForProjectNamed_isFramework(S("Shop"), YES);
  ASSERT_NE(app, nil);
  ASSERT_NE(kit, nil);
  EXPECT_EQ(text(app->projectPath()), first);
  EXPECT_EQ(text(kit->projectPath()), fixtures.root + "/projects/ShopKit");
  EXPECT_EQ(VLProjectBundle::class_()->projectBundleForProjectNamed_isFramework(S("shop"), NO), nil);
  EXPECT_TRUE(logged("** Warning: More than one project with the name \"Shop\".  Using " + first + " rather than " + second));
  EXPECT_TRUE(logged("** Warning: Unable to locate PROJECTNAME for \"" + fixtures.root + "/projects/Unnamed/FY.project\""));
  EXPECT_TRUE(logged("** Warning: Unable to create project bundle for path \"" + fixtures.root + "/projects/Unnamed\""));
  // The installed wrapper of the same name and kind is replaced by its project.
  EXPECT_EQ(VLDeployedBundle::class_()->bundleWithPath(fixtures.path("Shop.vla"))->projectBundle(), app);
}

TEST_F(VLProjectBundleTest, SearchesTheProjectRootThenItsSubprojects) {
  VLProjectBundle* shop = VLProjectBundle::class_()->bundleWithPath(fixtures.path("projects/Shop"));
  ASSERT_NE(shop, nil);
  EXPECT_EQ(text(shop->relativePathForResourceNamed_forLanguages(S("root.txt"), nil)), "root.txt");
  EXPECT_EQ(text(shop->relativePathForResourceNamed_forLanguages(S("piece.txt"), languages({"English"}))),
            "Parts/piece.txt");
  EXPECT_EQ(text(shop->relativePathForResourceNamed_forLanguage(S("piece.txt"), nil)), "Parts/piece.txt");
  EXPECT_EQ(shop->relativePathForResourceNamed_forLanguages(S("none.txt"), nil), nil);
  EXPECT_EQ(shop->subprojects()->count(), 1u);
  fixtures.write("projects/Broken/FY.project", "{ PROJECTNAME = Broken; FILESTABLE = { SUBPROJECTS = (Gone); }; }");
  VLProjectBundle* broken = VLProjectBundle::class_()->bundleWithPath(fixtures.path("projects/Broken"));
  EXPECT_EQ(vltest::raised([&] { broken->relativePathForResourceNamed_forLanguages(S("none.txt"), nil); }),
            "KSGenericException: Unable to locate subproject at " + fixtures.root + "/projects/Broken/Gone");
}

}  // namespace
