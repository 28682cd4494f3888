// The resource manager over the fixtures: paths and URLs of application
// and framework resources, the direct form of a URL and its data-cache
// entry, the MIME map and the localized strings.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSBundle.h"
#include "keelson/text/KSConstantString.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLApplicationGlobals.h"
#include "velora/server/VLBundle.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLResourceManager.h"
#include "velora/server/VLURLValuedElementData.h"
#include "velora/server/tests/resources_test_support.h"
#include "velora/server/tests/velora_test_support.h"

namespace {

using vltest::languages;
using vltest::S;
using vltest::text;

class VLResourceManagerTest : public ::testing::Test {
 protected:
  vltest::ResourceWorld world;
  VLResourceManager* rm = world.manager();
  void SetUp() override { world.addFixtureFrameworks(); }
  std::string root() const { return world.fixtures.root; }
};

TEST_F(VLResourceManagerTest, FindsPathsAndWebServerURLsPerWrapper) {
  struct Case {
    const char* name;
    const char* framework;
    const char* path;  // below the fixtures; nullptr: not found
    const char* url;
  } cases[] = {
      {"banner.gif", nullptr, "Shop.vla/WebServerResources/banner.gif",
       "/Velora/Apps/Shop.vla/WebServerResources/banner.gif"},
      {"notice.txt", nullptr, "Shop.vla/Resources/English.lproj/notice.txt",
       "/Velora/Apps/Shop.vla/Resources/English.lproj/notice.txt"},
      {"banner.gif", "Extras", "Extras.framework/WebServerResources/banner.gif",
       "/Velora/Frameworks/Extras.framework/WebServerResources/banner.gif"},
      {"banner.gif", "Tools", "Tools.framework/WebServerResources/banner.gif",
       "/Velora/Frameworks/Tools.framework/WebServerResources/banner.gif"},
      {"banner.gif", "Nowhere", nullptr, "/ERROR/NOT_FOUND/framework=Nowhere/filename=banner.gif"},
      {nullptr, "Nowhere", nullptr, "/ERROR/NOT_FOUND/framework=Nowhere/filename=*nil*"},
      {"missing.gif", nullptr, nullptr, "/ERROR/NOT_FOUND/app=Shop/filename=missing.gif"},
      {nullptr, nullptr, nullptr, "/ERROR/NOT_FOUND/app=Shop/filename=*nil*"},
      // A name that climbs out of the wrapper finds nothing, though the file exists.
      {"../Extras.framework/WebServerResources/banner.gif", nullptr, nullptr,
       "/ERROR/NOT_FOUND/app=Shop/filename=../Extras.framework/WebServerResources/banner.gif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name ? c.name : "nil") + " in " + (c.framework ? c.framework : "the application"));
    KSString* name = c.name ? S(c.name) : nil;
    KSString* framework = c.framework ? S(c.framework) : nil;
    KSArray* french = languages({"French", "English"});
    std::string expected = c.path ? root() + "/" + c.path : "(nil)";
    EXPECT_EQ(text(rm->pathForResourceNamed_inFramework_languages(name, framework, french)), expected);
    EXPECT_EQ(text(rm->urlForResourceNamed_inFramework_languages_request(name, framework, french, nil)), c.url);
    // Through the web server, the same form; a second look-up answers the cache.
    VLRequest* forwarded = vltest::resourceRequest("/Velora/Shop.vla/vc/Main", true);
    EXPECT_EQ(text(rm->urlForResourceNamed_inFramework_languages_request(name, framework, french, forwarded)), c.url);
  }
}

TEST_F(VLResourceManagerTest, ADirectRequestGetsADataURLAndOneEntryWithoutData) {
  VLRequest* direct = vltest::resourceRequest("/Velora/Shop.vla/vc/Main", false);
  KSString* path = world.fixtures.path("Extras.framework/WebServerResources/banner.gif");
  std::string url = text(rm->urlForResourceNamed_inFramework_languages_request(S("banner.gif"), S("Extras"), nil, direct));
  std::string query = "/wr?vldata=" + text(path->_asCGIEncodedString());
  ASSERT_GE(url.size(), query.size());
  EXPECT_EQ(url.substr(url.size() - query.size()), query) << url;
  EXPECT_EQ(url.find('\\'), std::string::npos);
  VLURLValuedElementData* entry = rm->_cachedDataForKey(path);
  ASSERT_NE(entry, nil);
  EXPECT_EQ(entry->data(), nil);
  EXPECT_EQ(text(entry->type()), "image/gif");
  EXPECT_FALSE(entry->isTemporary());
  rm->urlForResourceNamed_inFramework_languages_request(S("banner.gif"), S("Extras"), nil, direct);
  EXPECT_EQ(rm->_cachedDataForKey(path), entry);
  // A miss caches nothing and names the framework and file in its key.
  url = text(rm->urlForResourceNamed_inFramework_languages_request(S("gone.gif"), nil, nil, direct));
  EXPECT_NE(url.find("vldata=ERROR_NOT_FOUND_framework_*nil*_filename_gone.gif"), std::string::npos) << url;
  EXPECT_EQ(rm->_cachedDataForKey(S("ERROR_NOT_FOUND_framework_*nil*_filename_gone.gif")), nil);
}

TEST_F(VLResourceManagerTest, MapsExtensionsToMIMETypesInAnyCase) {
  struct Case {
    const char* path;
    const char* type;
  } cases[] = {
      {"/a/b/logo.gif", "image/gif"}, {"/a/b/LOGO.GIF", "image/gif"}, {"Shop.Css", "text/css"},
      {"/a/README", "text/plain"},    {"/a/x.unknown", "text/plain"}, {"/a.b/c", "text/plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(text(rm->_contentTypeForResourcePath(S(c.path))), c.type) << c.path;
}

TEST_F(VLResourceManagerTest, LocalizedStringsTryEachLanguageThenTheNeutralTable) {
  struct Case {
    const char* key;
    const char* table;
    const char* fallback;
    const char* expected;
  } cases[] = {
      {"greeting", "Localizable", "x", "Bonjour"},
      {"farewell", "Localizable", "x", "Goodbye"},  // English only
      {"welcome", "Localizable", "x", "Welcome"},   // the language-neutral table
      {"welcome", nullptr, "x", "Welcome"},         // a nil table reads "Localizable"
      {"nowhere", "Localizable", "x", "x"},
      {"nowhere", "Localizable", nullptr, "(nil)"},
      {"greeting", "Missing", "x", "x"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text(rm->stringForKey_inTableNamed_withDefaultValue_inFramework_languages(
                  S(c.key), c.table ? S(c.table) : nil, c.fallback ? S(c.fallback) : nil, nil,
                  languages({"French", "English"}))),
              c.expected)
        << c.key << " in " << (c.table ? c.table : "nil");
}

TEST_F(VLResourceManagerTest, TheDataCacheKeepsEntriesUntilRemovedOrFlushed) {
  KSData* bytes = KSData::class_()->dataWithBytes_length("abc", 3);
  rm->setData_forKey_mimeType_session(bytes, S("kept"), S("text/plain"), nil);
  rm->setData_forKey_mimeType_session(bytes, nil, S("image/gif"), nil);
  rm->removeDataForKey_session(nil, nil);
  EXPECT_NE(rm->_cachedDataForKey(S("kept")), nil);
  EXPECT_EQ(rm->_urlValuedElementsData->count(), 2u);
  rm->removeDataForKey_session(S("kept"), nil);
  EXPECT_EQ(rm->_cachedDataForKey(S("kept")), nil);
  rm->flushDataCache();
  EXPECT_EQ(rm->_urlValuedElementsData->count(), 0u);
  EXPECT_EQ(vltest::raised([&] { rm->setData_forKey_mimeType_session(nil, nil, S("image/gif"), nil); }),
            "KSGenericException: VLURLValuedElementData: VLURLValuedElementData: No data and no key at initialization.");
  EXPECT_EQ(vltest::raised([&] { rm->setData_forKey_mimeType_session(bytes, S("k"), nil, nil); }),
            "KSGenericException: VLURLValuedElementData: VLURLValuedElementData: no type at initialization.");
}

TEST_F(VLResourceManagerTest, TheApplicationsPathAndBaseURLAreItsWrappers) {
  VLApplication* app = ks::as<VLApplication>(VLApp);
  EXPECT_EQ(text(app->path()), root() + "/Shop.vla");
  EXPECT_EQ(text(app->baseURL()), "/Velora/Apps/Shop.vla");
}

TEST(VLResourceManagerMIME, AMissingOrUnreadableMapRaisesItsText) {
  vltest::ResourceFixtures fixtures;
  fixtures.write("NoMap.framework/Resources/Other.plist", "{}");
  fixtures.write("BadMap.framework/Resources/MIME.plist", "( not, a, dictionary )");
  EXPECT_EQ(vltest::raised([&] { velora::contentTypesOfBundle(KSBundle::class_()->bundleWithPath(fixtures.path("NoMap.framework"))); }),
            "KSInternalInconsistencyException: VLResourceManager: Problem locating MIME.plist needed for serving "
            "resources");
  EXPECT_EQ(vltest::raised([&] { velora::contentTypesOfBundle(KSBundle::class_()->bundleWithPath(fixtures.path("BadMap.framework"))); }),
            "KSInternalInconsistencyException: VLResourceManager: Problem reading MIME mapping file '" +
                fixtures.root + "/BadMap.framework/Resources/MIME.plist'");
}

// Worker threads share the manager, the deployed bundles below it, the
// application's VLBundle and the data cache; every answer must be the one
// a single thread gets.
TEST(VLResourceManagerThreads, ConcurrentLookupsAndDataCacheChangesAgree) {
  vltest::ResourceWorld world;
  world.addFixtureFrameworks();
  VLResourceManager* rm = world.manager();
  VLBundle* bundle = VLResourceManager::class_()->_applicationVLBundle();
  ASSERT_TRUE(ks::as<VLApplication>(VLApp)->adaptorsDispatchRequestsConcurrently());
  std::string root = world.fixtures.root;
  std::atomic<int> wrong{0};
  vltest::onThreads(4, [&](int t) {
    ks::AutoreleasePool pool;
    KSArray* langs = languages({"French", "English"});
    VLRequest* direct = vltest::resourceRequest("/Velora/Shop.vla/vc/Main", false);
    KSData* bytes = KSData::class_()->dataWithBytes_length("x", 1);
    for (int i = 0; i < 40; i++) {
      ks::AutoreleasePool inner;
      const char* framework = (i + t) % 2 ? "Extras" : "Tools";
      std::string path = text(rm->pathForResourceNamed_inFramework_languages(S("banner.gif"), S(framework), langs));
      if (path != root + "/" + framework + ".framework/WebServerResources/banner.gif") wrong++;
      if (text(rm->urlForResourceNamed_inFramework_languages_request(S("notice.txt"), nil, langs, nil)) !=
          "/Velora/Apps/Shop.vla/Resources/English.lproj/notice.txt")
        wrong++;
      rm->urlForResourceNamed_inFramework_languages_request(S("banner.gif"), S(framework), langs, direct);
      if (text(rm->stringForKey_inTableNamed_withDefaultValue_inFramework_languages(S("greeting"), nil, nil, nil, langs)) !=
          "Bonjour")
        wrong++;
      if (text(bundle->pathForResourceNamed_ofType_languages(S("Localizable"), S("strings"), langs)) !=
          root + "/Shop.vla/French.lproj/Localizable.strings")
        wrong++;
      KSString* key = ks::format("key%d-%d", t, i % 3);
      rm->setData_forKey_mimeType_session(bytes, key, S("text/plain"), nil);
      rm->_cachedDataForKey(key);
      rm->_removeDataForKey(key);
    }
  });
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_NE(rm->_cachedDataForKey(world.fixtures.path("Tools.framework/WebServerResources/banner.gif")), nil);
}

}  // namespace
