// Tests of language files: inheritance through "KSParentContext" (a loop
// stops), the serialized twin preferred, the cache, names that are never
// paths, and the system context read from ".systemLanguage". Each test
// points TARVO_ROOT at a scratch tree of its own, with an empty cache.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSLanguageContext.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSSerializer.h"
#include "keelson/os/tests/os_test_support.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

class LanguageFilesTest : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
  std::string root, languages;
  std::filesystem::path startDirectory = std::filesystem::current_path();
  std::optional<ostest::ScopedVariable> rootVariable, registryVariable;
  KSLanguageContext* savedSystemContext = nullptr;

  void SetUp() override {
    char pattern[] = "/tmp/ks_languages_XXXXXX";
    root = mkdtemp(pattern);
    languages = root + "/Frameworks/Keelson.framework/Resources/Languages";
    std::filesystem::create_directories(languages);
    // The contexts read so far came from another tree: the test reads its
    // own, the system context too, and leaves none of them behind.
    savedSystemContext = KSRetain(KSLanguageContext::class_()->systemLanguageContext());
    KSLanguageContext::class_()->setSystemLanguageContext(nil);
    forgetReadContexts();
    rootVariable.emplace("TARVO_ROOT", root);
    registryVariable.emplace("TARVO_REGISTRY_DIR", root + "/Registry");
  }
  void TearDown() override {
    forgetReadContexts();
    KSLanguageContext::class_()->setSystemLanguageContext(savedSystemContext);
    KSRelease(savedSystemContext);
    registryVariable.reset();
    rootVariable.reset();
    std::filesystem::current_path(startDirectory);
    std::filesystem::remove_all(root);
  }

  static void forgetReadContexts() {
    ks::send<KSMutableDictionary*>(KSLanguageContext::class_(), ks::sel<"_langList">())->removeAllObjects();
  }

  void write(const std::string& name, const std::string& text, const std::string& directory = "") {
    std::ofstream(directory.empty() ? languages + "/" + name : directory + "/" + name) << text;
  }
  static KSLanguageContext* context(const char* name) {
    return KSLanguageContext::class_()->languageContextWithName(KSString::class_()->stringWithUTF8String(name));
  }
  static std::string value(KSLanguageContext* context, const char* key) {
    auto* text = ks::as<KSString>(context->objectForKey(KSString::class_()->stringWithUTF8String(key)));
    return text ? text->UTF8String() : "(nil)";
  }
};

TEST_F(LanguageFilesTest, AChildOverridesItsParentAndALoopStops) {
  write("Base", "{ KSLanguageName = Base; A = base; B = base; }");
  write("Child", "{ KSLanguageName = Child; KSParentContext = Base; B = child; }");
  write("Ping", "{ KSLanguageName = Ping; KSParentContext = Pong; P = ping; }");
  write("Pong", "{ KSLanguageName = Pong; KSParentContext = Ping; P = pong; Q = pong; }");
  KSLanguageContext* child = context("Child");
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(value(child, "A"), "base");
  EXPECT_EQ(value(child, "B"), "child");
  EXPECT_EQ(value(child, "KSLanguageName"), "Child");
  // Ping -> Pong -> Ping ends at the repeated name.
  KSLanguageContext* ping = context("Ping");
  ASSERT_NE(ping, nullptr);
  EXPECT_EQ(value(ping, "P"), "ping");
  EXPECT_EQ(value(ping, "Q"), "pong");
}

TEST_F(LanguageFilesTest, TheSerializedTwinWinsAndContextsAreCachedByName) {
  write("Twin", "{ KSLanguageName = Twin; Form = text; }");
  KSDictionary* serialized = KSDictionary::class_()->dictionaryWithObjectsAndKeys(
      ks::str<"Twin">(), ks::str<"KSLanguageName">(), ks::str<"serialized">(), ks::str<"Form">());
  KSMutableData* bytes = KSSerializer::class_()->serializePropertyList(serialized);
  std::ofstream(languages + "/Twin.splist", std::ios::binary)
      .write(static_cast<const char*>(bytes->bytes()), bytes->length());
  KSLanguageContext* twin = context("Twin");
  EXPECT_EQ(value(twin, "Form"), "serialized");
  EXPECT_EQ(context("Twin"), twin);

  // English is built in and never listed; an unknown name leaves the cache alone.
  EXPECT_EQ(context("Nowhere"), nullptr);
  KSArray* names = KSLanguageContext::class_()->availableLanguageContextNames();
  EXPECT_TRUE(context("English") != nullptr && !names->containsObject(ks::str<"English">()));
  EXPECT_TRUE(names->isEqual(KSArray::class_()->arrayWithObjects(ks::str<"Twin">())));
  KSMutableArray* installed = KSLanguageContext::class_()->allTheLanguageContextNamesInstalledOnTheSystem();
  EXPECT_TRUE(installed->isEqual(KSArray::class_()->arrayWithObjects(ks::str<"Twin">())));
}

TEST_F(LanguageFilesTest, ANameIsNeverAPath) {
  // A file outside the directory, reachable as a relative or absolute path.
  write("Outside", "{ KSLanguageName = Outside; }", root);
  write("Inside", "{ KSLanguageName = Inside; KSParentContext = \"../../../../../Outside\"; I = in; }");
  ASSERT_EQ(chdir(root.c_str()), 0);
  for (std::string name : {std::string("Outside"), root + "/Outside", std::string("../../../../../Outside"),
                           std::string("sub/Inside"), std::string("")})
    EXPECT_EQ(context(name.c_str()), nullptr) << name;
  KSLanguageContext* inside = context("Inside");
  ASSERT_NE(inside, nullptr);
  EXPECT_EQ(value(inside, "I"), "in");
  EXPECT_EQ(inside->count(), 3u);  // the refused parent added nothing
}

TEST_F(LanguageFilesTest, TheSystemContextComesFromItsFileElseEnglish) {
  write(".systemLanguage", "{ KSLanguageName = Plain; KSDecimalSeparator = \",\"; }");
  KSLanguageContext* system = KSLanguageContext::class_()->systemLanguageContext();
  EXPECT_EQ(value(system, "KSDecimalSeparator"), ",");
  // The default context is the first of the user's "KSLanguages" that has
  // one: English, which the defaults always list.
  EXPECT_EQ(KSLanguageContext::class_()->defaultLanguageContext(), context("English"));
  KSLanguageContext::class_()->setSystemLanguageContext(context("English"));
  EXPECT_EQ(KSLanguageContext::class_()->systemLanguageContext(), context("English"));
}

}  // namespace
