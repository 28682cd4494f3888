// Tests of the registry store of the user defaults: the master key made on
// first open, the text forms of keys and values as stored, missing and
// empty domains, a corrupt value skipped, the conversion of the former
// key, and whole domains replaced in one step while another thread reads.
// Every test keeps its registry in a scratch directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/os/KSDefaultsStore.h"
#include "keelson/os/KSWindowsRegistryManager.h"
#include "keelson/os/tests/os_test_support.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

namespace reg = registry;

class RegistryDefaultsTest : public ::testing::Test {
 protected:
  ostest::ScratchDirectory scratch;
  ostest::ScopedVariable registry{"TARVO_REGISTRY_DIR", scratch.path};
  ks::AutoreleasePool pool;
  id store = nil;

  void SetUp() override {
    store = open();
    ASSERT_NE(store, nullptr);
  }
  void TearDown() override { KSRelease(store); }

  static id open() { return ks::store::open(KSWindowsRegistryManager::class_(), ks::str<KS_USER_DEFAULTS_REGISTRY_PATH>()); }

  // The raw data of a value in a domain's subkey, or "(none)".
  static std::string raw(const std::string& domain, const std::string& name) {
    reg::Key key = nullptr;
    if (reg::openKey(reg::HKEY_CURRENT_USER, std::string(KS_USER_DEFAULTS_REGISTRY_PATH) + "\\" + domain, &key) != 0)
      return "(none)";
    char data[256];
    uint32_t size = sizeof data, type = 0;
    uint32_t status = reg::queryValue(key, name, &type, data, &size);
    reg::closeKey(key);
    return status == 0 ? std::string(data, size) : "(none)";
  }
  static void writeRaw(const std::string& domain, const std::string& name, const std::string& data) {
    reg::Key key = nullptr;
    ASSERT_EQ(reg::createKey(reg::HKEY_CURRENT_USER, std::string(KS_USER_DEFAULTS_REGISTRY_PATH) + "\\" + domain, "",
                             &key),
              0u);
    ASSERT_EQ(reg::setValue(key, name, reg::REG_SZ, data.c_str(), uint32_t(data.size() + 1)), 0u);
    reg::closeKey(key);
  }
  static KSString* s(const char* text) { return KSString::class_()->stringWithUTF8String(text); }
};

TEST_F(RegistryDefaultsTest, TheFirstOpenMakesTheMasterKeyWithClassAndVersion) {
  reg::Key master = nullptr;
  ASSERT_EQ(reg::openKey(reg::HKEY_CURRENT_USER, KS_USER_DEFAULTS_REGISTRY_PATH, &master), 0u);
  reg::KeyInfo info;
  ASSERT_EQ(reg::queryKeyInfo(master, &info), 0u);
  EXPECT_EQ(info.keyClass, "User Defaults");
  char data[8];
  uint32_t size = sizeof data, type = 0;
  ASSERT_EQ(reg::queryValue(master, "Version", &type, data, &size), 0u);
  EXPECT_EQ(type, reg::REG_SZ);
  EXPECT_EQ(std::string(data, size), std::string("1", 2));
  reg::closeKey(master);
  // A second open creates nothing more.
  id again = open();
  EXPECT_NE(again, nullptr);
  EXPECT_EQ(ks::store::allDomains(again)->count(), 0u);
  KSRelease(again);
}

TEST_F(RegistryDefaultsTest, KeysAndValuesAreStoredAsTextFormsAndReadBack) {
  KSDictionary* contents = KSDictionary::class_()->dictionaryWithObjectsAndKeys(
      s("v"), s("a b"), KSArray::class_()->arrayWithObjects(s("x"), s("y z")), s("list"), s("Grüße"), s("ü"));
  ks::store::setDictionary(store, contents, s("Domain"));
  EXPECT_EQ(raw("Domain", "\"a b\""), std::string("v", 2));
  EXPECT_EQ(raw("Domain", "list"), std::string("(x, \"y z\")", 11));
  KSDictionary* back = ks::store::dictionaryForDomain(store, s("Domain"));
  EXPECT_TRUE(back->isEqual(contents));
  EXPECT_TRUE(ks::rootFace(ks::store::objectForKey(store, s("a b"), s("Domain")))->isEqual(s("v")));
  EXPECT_TRUE(ks::rootFace(ks::store::objectForKey(store, s("ü"), s("Domain")))->isEqual(s("Grüße")));
}

TEST_F(RegistryDefaultsTest, MissingAndEmptyDomains) {
  LogCapture log;
  // Setting into a domain without a subkey writes nothing and logs nothing.
  ks::store::setObject(store, s("v"), s("k"), s("Missing"));
  EXPECT_FALSE(ks::store::domainExists(store, s("Missing")));
  EXPECT_EQ(ks::store::dictionaryForDomain(store, s("Missing")), nullptr);
  EXPECT_EQ(ks::store::objectForKey(store, s("k"), s("Missing")), nullptr);
  // An empty dictionary leaves an empty subkey, which reads back empty.
  ks::store::setDictionary(store, KSDictionary::class_()->dictionary(), s("Empty"));
  KSDictionary* empty = ks::store::dictionaryForDomain(store, s("Empty"));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->count(), 0u);
  // A replaced domain keeps only the new entries.
  ks::store::setDictionary(store, KSDictionary::class_()->dictionaryWithObjectsAndKeys(s("1"), s("old")), s("Empty"));
  ks::store::setDictionary(store, KSDictionary::class_()->dictionaryWithObjectsAndKeys(s("2"), s("new")), s("Empty"));
  EXPECT_TRUE(ks::store::dictionaryForDomain(store, s("Empty"))
                  ->isEqual(KSDictionary::class_()->dictionaryWithObjectsAndKeys(s("2"), s("new"))));
  ks::store::removeDomain(store, s("Empty"));
  ks::store::removeDomain(store, s("Empty"));
  EXPECT_EQ(ks::store::allDomains(store)->count(), 0u);
  // An empty name never reaches the master key's own values.
  ks::store::setDictionary(store, KSDictionary::class_()->dictionary(), s(""));
  EXPECT_EQ(raw("", "Version"), "(none)");
  EXPECT_EQ(log.captured.size(), 0u);
}

TEST_F(RegistryDefaultsTest, ACorruptValueIsSkippedWithOneLogLine) {
  writeRaw("Domain", "good", "(a, b)");
  writeRaw("Domain", "bad", "(a,");
  LogCapture log;
  KSDictionary* read = ks::store::dictionaryForDomain(store, s("Domain"));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->count(), 1u);
  EXPECT_NE(read->objectForKey(s("good")), nullptr);
  EXPECT_EQ(ks::store::objectForKey(store, s("bad"), s("Domain")), nullptr);
  EXPECT_EQ(log.count("cannot parse default <bad>"), 2u);  // one line for each read
  EXPECT_EQ(log.captured.size(), 2u);
}

TEST(RegistryDefaultsConversion, WithoutAFormerKeyItIsMadeEmptyAndTheConversionLogged) {
  ostest::ScratchDirectory scratch;
  ostest::ScopedVariable registry("TARVO_REGISTRY_DIR", scratch.path);
  ks::AutoreleasePool pool;
  LogCapture log;
  __KSConvertOldDefaults = 1;
  id store = ks::store::open(KSWindowsRegistryManager::class_(), ks::str<KS_USER_DEFAULTS_REGISTRY_PATH>());
  __KSConvertOldDefaults = 0;
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(log.count("Converting Software\\Tarvo\\UserDefaults to Software\\Brisen\\UserDefaults"), 1u);
  reg::Key former = nullptr;
  EXPECT_EQ(reg::openKey(reg::HKEY_CURRENT_USER, "Software\\Tarvo\\UserDefaults", &former), 0u);
  reg::closeKey(former);
  EXPECT_EQ(ks::store::allDomains(store)->count(), 0u);
  KSRelease(store);
}

TEST(RegistryDefaultsConversion, FormerDomainsMoveAcross) {
  ostest::ScratchDirectory scratch;
  ostest::ScopedVariable registry("TARVO_REGISTRY_DIR", scratch.path);
  ks::AutoreleasePool pool;
  id former = ks::store::open(KSWindowsRegistryManager::class_(), ks::str<"Software\\Tarvo\\UserDefaults">());
  KSString* domain = ks::str<"Old">();
  KSDictionary* contents = KSDictionary::class_()->dictionaryWithObjectsAndKeys(ks::str<"v">(), ks::str<"k">());
  ks::store::setDictionary(former, contents, domain);
  LogCapture log;
  __KSConvertOldDefaults = 1;
  id store = ks::store::open(KSWindowsRegistryManager::class_(), ks::str<KS_USER_DEFAULTS_REGISTRY_PATH>());
  __KSConvertOldDefaults = 0;
  EXPECT_TRUE(ks::store::dictionaryForDomain(store, domain)->isEqual(contents));
  EXPECT_FALSE(ks::store::domainExists(former, domain));
  KSRelease(store);
  KSRelease(former);
}

// A reader never finds a domain missing or emptied while it is replaced:
// the values are swapped in one change, never deleted and written again.
TEST_F(RegistryDefaultsTest, ConcurrentReadersSeeWholeDomainsThreads) {
  KSString* domain = s("Swapped");
  ks::store::setDictionary(store, KSDictionary::class_()->dictionaryWithObjectsAndKeys(s("0"), s("a"), s("0"), s("b")),
                           domain);
  std::atomic<int> torn{0};
  onThreads(
      2,
      [&](int role) {
        ks::AutoreleasePool threadPool;
        id own = open();
        for (int i = 0; i < 150; i++) {
          ks::AutoreleasePool each;
          if (role == 0) {
            KSString* v = KSString::class_()->stringWithFormat(ks::str<"%d">(), i % 7);
            ks::store::setDictionary(own, KSDictionary::class_()->dictionaryWithObjectsAndKeys(v, s("a"), v, s("b")),
                                     domain);
          } else {
            KSDictionary* read = ks::store::dictionaryForDomain(own, domain);
            if (!read || read->count() != 2) torn++;
          }
          sched_yield();
        }
        KSRelease(own);
      });
  EXPECT_EQ(torn.load(), 0);
}

}  // namespace
