// Tests of the user defaults: the command line as a table, domain
// precedence in the standard search list, the change/rebuild/notification
// table, freezing, typed lookups, the raises, the in-memory fallback, the
// language domain, and a value written by one process and read by
// another. Each test keeps its registry in a scratch directory and sets
// its own command line before the first instance is made.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSLanguageContext.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/files/tests/files_fixtures.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/os/KSDefaultsStore.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/KSProcessInfo.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/os/KSWindowsRegistryManager.h"
#include "keelson/os/tests/os_test_support.h"
#include "keelson/os/tests/own_process.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace user_defaults_test {

// Counts the did-change notifications it receives.
struct KSDefaultsTestObserver : KSObject {
  KS_CLASS_FACE(KSDefaultsTestObserver)
  int _count;
};

namespace {

void changed(KSDefaultsTestObserver* self, SEL, id) { self->_count++; }

}  // namespace

KS_CLASS_DEFINITION(KSDefaultsTestObserver, KSObject);
KS_REGISTER_CLASS(KSDefaultsTestObserver, {ks::method<changed>("changed:")}, {},
                  {ks::ivar<&KSDefaultsTestObserver::_count>("_count")});

namespace {

KSString* s(const char* text) { return KSString::class_()->stringWithUTF8String(text); }
id plist(const char* text) { return s(text)->propertyList(); }

KSArray* arguments(std::initializer_list<const char*> items) {
  KSMutableArray* array = KSMutableArray::class_()->array();
  for (const char* item : items) array->addObject(s(item));
  return array;
}

// Whether body raises KSInvalidArgumentException.
bool raisesInvalidArgument(const std::function<void()>& body) {
  bool raised = false;
  KS_DURING
    body();
  KS_HANDLER
    raised = localException->name()->isEqualToString(KSInvalidArgumentException);
  KS_ENDHANDLER
  return raised;
}

class UserDefaultsTest : public ::testing::Test {
 protected:
  ostest::ScratchDirectory scratch;
  ostest::ScopedVariable registry{"TARVO_REGISTRY_DIR", scratch.path};
  ks::AutoreleasePool pool;

  void SetUp() override {
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    setenv("LANG", "C", 1);
    KSProcessInfo::class_()->processInfo()->setProcessName(s("DefaultsTest"));
    KSProcessInfo::class_()->processInfo()->setArguments(arguments({"prog", "-Arg", "fromArgs"}));
  }
  void TearDown() override { KSUserDefaults::class_()->resetStandardUserDefaults(); }

  static KSUserDefaults* standard() { return KSUserDefaults::class_()->standardUserDefaults(); }
};

TEST(UserDefaultsCommandLine, ArgumentsSplitIntoDefaultsAndOthers) {
  ks::AutoreleasePool pool;
  struct Case {
    std::vector<const char*> line;
    const char* pairs;   // the argument list as property-list text
    const char* others;
  } cases[] = {
      {{"prog", "-Port", "8080", "-Flag"}, "(Port, 8080)", "(prog, \"-Flag\")"},
      {{"prog", "-A", "-B", "x"}, "(B, x)", "(prog, \"-A\")"},
      {{"prog", "-L", "(a, b)"}, "(L, (a, b))", "(prog)"},
      {{"prog", "-E", ""}, "(E, \"\")", "(prog)"},
      {{"prog", "-E", " \t\n"}, "(E, \"\")", "(prog)"},
      {{"prog", "file", "-K", "v"}, "(K, v)", "(prog, file)"},
      {{"prog", "-K", "a", "-K", "b"}, "(K, a, K, b)", "(prog)"},
      {{"prog", "-D", " {k = v;}", "last"}, "(D, {k = v;})", "(prog, last)"},
  };
  for (const Case& c : cases) {
    KSMutableArray* line = KSMutableArray::class_()->array();
    for (const char* item : c.line) line->addObject(s(item));
    KSMutableArray* pairs = KSMutableArray::class_()->array();
    KSMutableArray* others = KSMutableArray::class_()->array();
    ks::defaults::parseArguments(line, pairs, others);
    EXPECT_TRUE(pairs->isEqual(plist(c.pairs))) << c.pairs << " got " << descriptionText(pairs);
    EXPECT_TRUE(others->isEqual(plist(c.others))) << c.others << " got " << descriptionText(others);
  }
  // A value that opens a property list and does not parse raises.
  bool raised = false;
  KS_DURING
    ks::defaults::parseArguments(arguments({"prog", "-K", "(a,"}), KSMutableArray::class_()->array(),
                                 KSMutableArray::class_()->array());
  KS_HANDLER
    raised = true;
  KS_ENDHANDLER
  EXPECT_TRUE(raised);
}

TEST_F(UserDefaultsTest, TheArgumentDomainKeepsTheLastOfAKeyGivenTwice) {
  if (ostest::ranInOwnProcess()) return;
  KSProcessInfo::class_()->processInfo()->setArguments(arguments({"prog", "-K", "a", "file", "-K", "b", "-N", "7"}));
  EXPECT_EQ(KSUserDefaults::class_()->nonUserDefaultsArguments(), nullptr);
  EXPECT_EQ(descriptionText(standard()->objectForKey(s("K"))), "b");
  EXPECT_EQ(standard()->integerForKey(s("N")), 7);
  EXPECT_TRUE(KSUserDefaults::class_()->nonUserDefaultsArguments()->isEqual(plist("(prog, file)")));
}

TEST_F(UserDefaultsTest, TheStandardSearchListOrdersTheDomains) {
  if (ostest::ranInOwnProcess()) return;
  KSUserDefaults* defaults = standard();
  EXPECT_TRUE(defaults->searchList()->isEqual(
      plist("(KSArgumentDomain, DefaultsTest, KSGlobalDomain, English, KSRegistrationDomain)")));
  defaults->setPersistentDomain_forName(ks::as<KSDictionary>(plist("{K = global; G = global; Arg = global;}")),
                                        KSGlobalDomain);
  defaults->setPersistentDomain_forName(ks::as<KSDictionary>(plist("{K = app;}")), s("DefaultsTest"));
  defaults->registerDefaults(ks::as<KSDictionary>(plist("{K = reg; R = reg; KSDecimalSeparator = reg;}")));
  struct Case {
    const char* key;
    const char* value;
  } cases[] = {{"K", "app"},       {"G", "global"},  {"Arg", "fromArgs"}, {"R", "reg"},
               {"KSDecimalSeparator", "."},  // the language domain comes before registration
               {"KSInterfaceStyle", "windows"}, {"KSLanguageDomainName", "English"}, {"Nowhere", "(nil)"}};
  for (const Case& c : cases) EXPECT_EQ(descriptionText(defaults->objectForKey(s(c.key))), c.value) << c.key;
  // The frozen dictionary agrees with the lookups.
  KSDictionary* frozen = defaults->dictionaryRepresentation();
  for (const Case& c : cases) EXPECT_EQ(descriptionText(frozen->objectForKey(s(c.key))), c.value) << c.key;
  defaults->setSearchList(KSArray::class_()->array());
  EXPECT_EQ(defaults->objectForKey(s("K")), nullptr);
}

TEST_F(UserDefaultsTest, ChangesRebuildAndNotifyOnlyForSearchedDomains) {
  KSUserDefaults* defaults = standard();
  defaults->setPersistentDomain_forName(ks::as<KSDictionary>(plist("{OnlyGlobal = g;}")), KSGlobalDomain);
  defaults->setPersistentDomain_forName(ks::as<KSDictionary>(plist("{}")), s("Unsearched"));
  auto* observer = KSDefaultsTestObserver::class_()->alloc()->init();
  KSNotificationCenter::class_()->defaultCenter()->addObserver_selector_name_object(
      observer, ks::sel<"changed:">(), KSUserDefaultsDidChangeNotification, defaults);
  struct Case {
    const char* what;
    std::function<void()> change;
    bool notifies;
    const char* key;       // looked up afterwards
    const char* expected;
  } cases[] = {
      {"set in the application domain", [&] { defaults->setObject_forKey(s("1"), s("A")); }, true, "A", "1"},
      {"typed store", [&] { defaults->setBool_forKey(YES, s("B")); }, true, "B", "YES"},
      {"remove a key only the global domain has", [&] { defaults->removeObjectForKey(s("OnlyGlobal")); }, true,
       "OnlyGlobal", "g"},
      {"remove a key only registration has", [&] { defaults->removeObjectForKey(s("KSInterfaceStyle")); }, false,
       "KSInterfaceStyle", "windows"},
      {"remove an unknown key", [&] { defaults->removeObjectForKey(s("Unknown")); }, false, "Unknown", "(nil)"},
      {"set in an unsearched domain", [&] { defaults->setObject_forKey_inDomain(s("u"), s("U"), s("Unsearched")); },
       false, "U", "(nil)"},
      {"set in the global domain", [&] { defaults->setObject_forKey_inDomain(s("g2"), s("G2"), KSGlobalDomain); },
       true, "G2", "g2"},
      {"register defaults", [&] { defaults->registerDefaults(ks::as<KSDictionary>(plist("{Reg = r;}"))); }, true,
       "Reg", "r"},
      {"register nothing", [&] { defaults->registerDefaults(ks::as<KSDictionary>(plist("{}"))); }, false, "Reg", "r"},
      {"volatile domain off the list", [&] { defaults->setVolatileDomain_forName(ks::as<KSDictionary>(plist("{V = v;}")), s("Off")); },
       false, "V", "(nil)"},
      {"remove a missing volatile domain", [&] { defaults->removeVolatileDomainForName(s("Missing")); }, false, "V",
       "(nil)"},
      {"replace the argument domain", [&] { defaults->setVolatileDomain_forName(ks::as<KSDictionary>(plist("{V = v;}")), KSArgumentDomain); },
       true, "V", "v"},
      {"remove the argument domain", [&] { defaults->removeVolatileDomainForName(KSArgumentDomain); }, true, "V",
       "(nil)"},
      {"remove the global domain", [&] { defaults->removePersistentDomainForName(KSGlobalDomain); }, true, "G2",
       "(nil)"},
      {"remove a missing persistent domain", [&] { defaults->removePersistentDomainForName(s("Missing")); }, false,
       "G2", "(nil)"},
      {"set the search list", [&] { defaults->setSearchList(ks::as<KSArray>(plist("(Unsearched)"))); }, false, "U", "u"},
      {"synchronize", [&] { defaults->synchronize(); }, false, "U", "u"},
  };
  for (const Case& c : cases) {
    observer->_count = 0;
    c.change();
    EXPECT_EQ(observer->_count, c.notifies ? 1 : 0) << c.what;
    EXPECT_EQ(descriptionText(defaults->objectForKey(s(c.key))), c.expected) << c.what;
  }
  // An instance without a search list removes nothing.
  KSUserDefaults* bare = KSUserDefaults::class_()->alloc()->init();
  bare->removeObjectForKey(s("A"));
  EXPECT_EQ(descriptionText(bare->objectForKey_inDomain(s("A"), s("DefaultsTest"))), "1");
  bare->release();
  KSNotificationCenter::class_()->defaultCenter()->removeObserver(observer);
  observer->release();
}

TEST_F(UserDefaultsTest, RegisteringAfterFreezingKeepsTheFrozenValues) {
  KSUserDefaults* defaults = standard();
  defaults->registerDefaults(ks::as<KSDictionary>(plist("{Old = 1;}")));
  KSDictionary* frozen = defaults->dictionaryRepresentation();
  EXPECT_EQ(descriptionText(frozen->objectForKey(s("Old"))), "1");
  defaults->registerDefaults(ks::as<KSDictionary>(plist("{Old = 2; New = 3;}")));
  EXPECT_EQ(descriptionText(defaults->objectForKey(s("Old"))), "1");
  EXPECT_EQ(descriptionText(defaults->objectForKey(s("New"))), "3");
  EXPECT_EQ(defaults->dictionaryRepresentation(), frozen);
}

TEST_F(UserDefaultsTest, TypedLookupsReadStringsOnly) {
  KSUserDefaults* defaults = standard();
  defaults->registerDefaults(ks::as<KSDictionary>(
      plist("{yes = yes; Y = Y; twelve = 12; no = no; zero = 0; array = (1); strings = (a, b); real = 2.5;"
            " data = <0102>; dict = {a = b;};}")));
  struct BoolCase {
    const char* key;
    BOOL expected;
  } bools[] = {{"yes", YES}, {"Y", YES}, {"twelve", YES}, {"no", NO}, {"zero", NO}, {"array", NO}, {"missing", NO}};
  for (const BoolCase& c : bools) EXPECT_EQ(defaults->boolForKey(s(c.key)), c.expected) << c.key;
  EXPECT_EQ(defaults->stringArrayForKey(s("twelve")), nullptr);
  EXPECT_NE(defaults->stringArrayForKey(s("strings")), nullptr);
  defaults->registerDefaults(
      KSDictionary::class_()->dictionaryWithObjectsAndKeys(KSArray::class_()->arrayWithObjects(s("a"), plist("(b)")),
                                                           s("mixed")));
  EXPECT_EQ(defaults->stringArrayForKey(s("mixed")), nullptr);
  EXPECT_EQ(defaults->integerForKey(s("twelve")), 12);
  EXPECT_EQ(defaults->integerForKey(s("array")), 0);
  EXPECT_DOUBLE_EQ(defaults->doubleForKey(s("real")), 2.5);
  EXPECT_FLOAT_EQ(defaults->floatForKey(s("real")), 2.5f);
  EXPECT_NE(defaults->dataForKey(s("data")), nullptr);
  EXPECT_NE(defaults->dictionaryForKey(s("dict")), nullptr);
  EXPECT_EQ(defaults->arrayForKey(s("dict")), nullptr);
  defaults->setInteger_forKey(-4, s("i"));
  defaults->setDouble_forKey(0.1, s("d"));
  defaults->setFloat_forKey(1.5f, s("f"));
  EXPECT_EQ(descriptionText(defaults->objectForKey(s("i"))), "-4");
  EXPECT_EQ(descriptionText(defaults->objectForKey(s("d"))), "0.1");
  EXPECT_EQ(descriptionText(defaults->objectForKey(s("f"))), "1.500000");
  // 64-bit values are written with every digit and read back.
  defaults->setLong_forKey(9007199254740993L, s("l"));
  EXPECT_EQ(descriptionText(defaults->objectForKey(s("l"))), "9007199254740993");
  defaults->setLong_forKey(-1234567890123456L, s("l"));
  EXPECT_EQ(defaults->longForKey(s("l")), -1234567890123456L);
  EXPECT_EQ(defaults->longForKey(s("array")), 0);
}

TEST_F(UserDefaultsTest, RaisesLeaveEverythingAsItWas) {
  if (ostest::ranInOwnProcess()) return;
  KSUserDefaults* defaults = standard();
  KSMutableDictionary* bad = KSMutableDictionary::class_()->dictionary();
  bad->setObject_forKey(KSProcessInfo::class_()->processInfo(), s("k"));
  EXPECT_TRUE(raisesInvalidArgument([&] { defaults->setObject_forKey(bad, s("Bad")); }));
  EXPECT_EQ(defaults->objectForKey(s("Bad")), nullptr);
  EXPECT_TRUE(raisesInvalidArgument([&] { defaults->objectForKey_inDomain(s("k"), nullptr); }));
  EXPECT_TRUE(raisesInvalidArgument([&] { defaults->setObject_forKey_inDomain(s("v"), s("k"), s("")); }));
  EXPECT_TRUE(raisesInvalidArgument([&] { defaults->removeObjectForKey_inDomain(s("k"), s("")); }));
  EXPECT_TRUE(raisesInvalidArgument(
      [&] { defaults->setVolatileDomain_forName(KSDictionary::class_()->dictionary(), KSGlobalDomain); }));
  EXPECT_TRUE(raisesInvalidArgument(
      [&] { defaults->setPersistentDomain_forName(KSDictionary::class_()->dictionary(), KSArgumentDomain); }));
  EXPECT_EQ(descriptionText(defaults->objectForKey(s("Arg"))), "fromArgs");
  // The lock was given up: another change still works.
  defaults->setObject_forKey(s("v"), s("After"));
  EXPECT_EQ(descriptionText(defaults->objectForKey(s("After"))), "v");
}

TEST_F(UserDefaultsTest, WithoutARegistryTheSharedInstanceWorksInMemory) {
  std::string blocked = scratch / "file";
  ostest::writeFile(blocked, "not a directory");
  setenv("TARVO_REGISTRY_DIR", blocked.c_str(), 1);
  LogCapture log;
  KSUserDefaults* defaults = standard();
  ASSERT_NE(defaults, nullptr);
  defaults->setObject_forKey(s("kept"), s("K"));
  EXPECT_EQ(descriptionText(defaults->objectForKey(s("K"))), "kept");
  EXPECT_EQ(log.count("*** Permanent defaults set in the standard user defaults instance will not be saved"), 1u);
  EXPECT_EQ(KSUserDefaults::class_()->alloc()->init(), nullptr);
  EXPECT_EQ(log.count("*** Permanent defaults"), 1u);
}

TEST_F(UserDefaultsTest, APersistentDomainNamedLikeTheLanguageSurvives) {
  {
    id store = ks::store::open(KSWindowsRegistryManager::class_(), ks::str<KS_USER_DEFAULTS_REGISTRY_PATH>());
    ks::store::setDictionary(store, ks::as<KSDictionary>(plist("{Saved = yes;}")), s("English"));
    KSRelease(store);
  }
  KSUserDefaults* defaults = standard();
  EXPECT_TRUE(defaults->persistentDomainNames()->containsObject(s("English")));
  EXPECT_EQ(descriptionText(defaults->persistentDomainForName(s("English"))->objectForKey(s("Saved"))), "yes");
  // The merge takes the volatile language domain in its place.
  EXPECT_EQ(defaults->objectForKey(s("Saved")), nullptr);
  EXPECT_EQ(descriptionText(defaults->objectForKey(KSDecimalSeparator)), ".");
}

TEST_F(UserDefaultsTest, ALocaleLanguageWithoutAFileFallsBackToEnglish) {
  setenv("LC_ALL", "fr_FR.UTF-8", 1);
  LogCapture log;
  KSUserDefaults* defaults = standard();
  EXPECT_TRUE(defaults->arrayForKey(s("KSLanguages"))->isEqual(plist("(French, English)")));
  EXPECT_EQ(descriptionText(defaults->objectForKey(s("KSLanguageDomainName"))), "English");
  EXPECT_EQ(log.count("no language file for French"), 1u);
  EXPECT_EQ(log.captured.size(), 1u);
}

// Threads racing to make the shared instance get one; lookups, stores and
// registrations from several threads leave every value whole.
TEST_F(UserDefaultsTest, ConcurrentUseOfTheSharedInstanceThreads) {
  if (ostest::ranInOwnProcess()) return;
  std::atomic<KSUserDefaults*> seen[4] = {};
  onThreads(4, [&](int i) {
    ks::AutoreleasePool threadPool;
    KSUserDefaults* defaults = standard();
    seen[i] = defaults;
    KSString* own = KSString::class_()->stringWithFormat(ks::str<"T%d">(), i);
    for (int round = 0; round < 20; round++) {
      ks::AutoreleasePool each;
      KSString* value = KSString::class_()->stringWithFormat(ks::str<"%d">(), round);
      if (i % 2)
        defaults->setObject_forKey(value, own);
      else
        defaults->registerDefaults(KSDictionary::class_()->dictionaryWithObjectsAndKeys(value, own));
      if (!ks::rootFace(defaults->objectForKey(own))->isEqual(value)) ADD_FAILURE() << "thread " << i << " lost " << round;
      EXPECT_EQ(descriptionText(defaults->objectForKey(s("Arg"))), "fromArgs");
      sched_yield();
    }
  });
  for (auto& one : seen) EXPECT_EQ(one.load(), standard());
}

// The child half of the next test: run by the test program again, it reads
// what its parent wrote.
TEST_F(UserDefaultsTest, ChildReadsWhatItsParentWrote) {
  const char* registry = getenv("KS_DEFAULTS_CHILD");
  if (!registry) GTEST_SKIP() << "run by ValuesLastAcrossProcesses";
  setenv("TARVO_REGISTRY_DIR", registry, 1);
  EXPECT_EQ(descriptionText(standard()->objectForKey(s("Shared"))), "(\"from parent\", 2)");
  EXPECT_EQ(descriptionText(standard()->stringForKey(s("Arg"))), "fromArgs");
}

TEST_F(UserDefaultsTest, ValuesLastAcrossProcesses) {
  standard()->setObject_forKey(plist("(\"from parent\", 2)"), s("Shared"));
  ostest::ChildRun run =
      ostest::runTestInChild("UserDefaultsTest.ChildReadsWhatItsParentWrote", {"KS_DEFAULTS_CHILD=" + scratch.path});
  EXPECT_TRUE(run.passed()) << run.failure();
}

}  // namespace

namespace {

TEST(UserDefaultsDirectory, ThePrivateDirectoryIsMadeOnlyWhenAsked) {
  ks::AutoreleasePool pool;
  ostest::ScratchDirectory home;
  filetest::ScopedHome homeVariable(home.path);
  std::string expected = home / ".Corliss";
  KSString* path = KSCorlissDirectoryForUser(nil, NO);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(std::string(path->UTF8String()), expected);
  struct stat info;
  EXPECT_NE(stat(expected.c_str(), &info), 0);
  EXPECT_TRUE(KSCorlissDirectoryForUser(nil, YES)->isEqualToString(path));
  ASSERT_EQ(stat(expected.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0755u);
}

}  // namespace

}  // namespace user_defaults_test
