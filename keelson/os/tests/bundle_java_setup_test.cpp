// The Java set-up of bundles without the bridge: the class path a bundle's
// keys and the user defaults give, over a test bundle in a scratch
// directory; which information needs a machine; the set-up without the
// machine framework; and, with a stand-in machine class answered through
// the class-name hook, the class path the slow set-up starts the machine
// with.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/os/KSBundle.h"
#include "keelson/os/KSJavaSetup.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/os/tests/os_test_support.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace bundle_java_setup_test {

namespace fs = std::filesystem;

// Keeps the names of the set-up notifications it receives.
struct KSJavaSetupObserver : KSObject {
  KS_CLASS_FACE(KSJavaSetupObserver)
  static inline std::vector<std::string>* received = nullptr;
};

// Stands for the machine class: answers its own entry as the default class
// path and keeps the class path it was made with.
struct KSJavaSetupStandInMachine : KSObject {
  KS_CLASS_FACE(KSJavaSetupStandInMachine)
  static inline std::string* classPath = nullptr;
};

namespace {

void received(KSJavaSetupObserver*, SEL, KSNotification* note) {
  KSJavaSetupObserver::received->push_back(note->name()->UTF8String());
}

KSString* standInDefaultClassPath(Class, SEL) { return ks::str<"/vm/own.jar">(); }

id standInInit(KSJavaSetupStandInMachine* self, SEL, KSString* classPath) {
  *KSJavaSetupStandInMachine::classPath = classPath ? classPath->UTF8String() : "(nil)";
  return self;
}

}  // namespace

KS_CLASS_DEFINITION(KSJavaSetupObserver, KSObject);
KS_REGISTER_CLASS(KSJavaSetupObserver, {ks::method<received>("received:")});
KS_CLASS_DEFINITION(KSJavaSetupStandInMachine, KSObject);
KS_REGISTER_CLASS(KSJavaSetupStandInMachine, {ks::method<standInInit>("initWithClassPath:")},
                  {ks::method<standInDefaultClassPath>("defaultClassPath")});

namespace {

KSString* S(const std::string& text) { return KSString::class_()->stringWithUTF8String(text.c_str()); }
id plist(const std::string& text) { return S(text)->propertyList(); }

std::string joined(KSArray* entries) {
  return entries ? entries->componentsJoinedByString(S("|"))->UTF8String() : "(nil)";
}

std::string replaced(std::string pattern, const std::string& from, const std::string& to) {
  for (size_t at = pattern.find(from); at != std::string::npos; at = pattern.find(from, at + to.size()))
    pattern.replace(at, from.size(), to);
  return pattern;
}

// User defaults for the Java keys while it lives, in the argument domain.
struct JavaDefaults {
  KSUserDefaults* defaults = KSUserDefaults::class_()->standardUserDefaults();
  KSDictionary* saved = nullptr;
  explicit JavaDefaults(const std::string& domain) {
    saved = defaults->volatileDomainForName(KSArgumentDomain);
    if (saved) saved->retain();
    KSMutableDictionary* merged = saved ? saved->mutableCopy() : KSMutableDictionary::class_()->alloc()->init();
    merged->addEntriesFromDictionary(ks::as<KSDictionary>(plist(domain)));
    defaults->setVolatileDomain_forName(merged, KSArgumentDomain);
    merged->release();
  }
  ~JavaDefaults() {
    if (saved) {
      defaults->setVolatileDomain_forName(saved, KSArgumentDomain);
      saved->release();
    } else {
      defaults->removeVolatileDomainForName(KSArgumentDomain);
    }
  }
};

class BundleJavaSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(bundleDir / "Resources");
    ostest::writeFile(bundleDir / "Resources/Info.plist", "{ KSJavaPath = (a.jar); }");
    bundle = KSBundle::class_()->bundleWithPath(S(bundleDir));
    ASSERT_NE(bundle, nullptr);
    B = bundle->bundlePath()->UTF8String();
  }

  ostest::ScratchDirectory scratch;
  fs::path bundleDir = fs::path(scratch.path) / "Java.bundle";
  ks::AutoreleasePool pool;
  KSBundle* bundle = nullptr;
  std::string B;
};

TEST_F(BundleJavaSetup, ClassPathFromKeysAndUserDefaults) {
  struct Case {
    const char* what;
    const char* info;
    const char* defaults;  // the argument domain's Java keys
    bool withBundle;
    const char* system;  // "B" stands for the bundle path
    const char* user;
  };
  const Case cases[] = {
      {"entries below the default root", "{KSJavaPath = (classes, lib/x.zip);}", "{}", true,
       "B/Resources/Java/classes|B/Resources/Java/lib/x.zip", "(nil)"},
      {"an empty root uses the entries as given", "{KSJavaPath = (classes, lib/x.zip); KSJavaRoot = \"\";}", "{}",
       true, "classes|lib/x.zip", "(nil)"},
      {"an empty path is the root itself", "{KSJavaPath = ();}", "{}", true, "B/Resources/Java/.", "(nil)"},
      {"a relative root below the bundle", "{KSJavaPath = (a); KSJavaRoot = Classes;}", "{}", true, "B/Classes/a",
       "(nil)"},
      {"absolute entries kept", "{KSJavaPath = (/abs/x.jar, a);}", "{}", true, "/abs/x.jar|B/Resources/Java/a",
       "(nil)"},
      {"a user default path goes first", "{KSJavaPath = (a);}", "{KSJavaPath = (extra);}", true,
       "B/Resources/Java/extra|B/Resources/Java/a", "(nil)"},
      {"a user default root replaces the bundle's", "{KSJavaPath = (a); KSJavaRoot = Other;}",
       "{KSJavaRoot = /opt/java;}", true, "/opt/java/a", "(nil)"},
      {"user entries, default first", "{KSJavaPath = (a); KSJavaUserPath = (/u/own.jar);}",
       "{KSJavaUserPath = (/u/default.jar);}", true, "B/Resources/Java/a", "/u/default.jar|/u/own.jar"},
      {"a user default missing from the info is added", "{KSJavaPath = (a);}", "{KSJavaUserPath = (/u/d.jar);}",
       true, "B/Resources/Java/a", "/u/d.jar"},
      {"a user default of the wrong class is ignored", "{KSJavaPath = (a);}",
       "{KSJavaPath = extra; KSJavaRoot = (x);}", true, "B/Resources/Java/a", "(nil)"},
      {"an entry that is no string is left out", "{KSJavaPath = (a, (b), c);}", "{}", true,
       "B/Resources/Java/a|B/Resources/Java/c", "(nil)"},
      {"no bundle: the root below KSJavaBundlePath", "{KSJavaPath = (a); KSJavaBundlePath = /base;}", "{}", false,
       "/base/Resources/Java/a", "(nil)"},
      {"no bundle and no base: below the current directory", "{KSJavaPath = (a);}", "{}", false,
       "./Resources/Java/a", "(nil)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JavaDefaults defaults(c.defaults);
    auto* info = ks::as<KSDictionary>(plist(c.info));
    KSDictionary* definitive = KSJavaDefinitiveSetupDictionary(info, YES);
    KSBundle* owner = c.withBundle ? bundle : nullptr;
    EXPECT_EQ(joined(_KSJavaPathCompsForBundle(owner, definitive, YES)), replaced(c.system, "B", B));
    EXPECT_EQ(joined(_KSJavaPathCompsForBundle(owner, definitive, NO)), c.user);
  }
}

TEST_F(BundleJavaSetup, DefinitiveDictionaryAddsMissingKeysOnlyWhenAsked) {
  auto* info = ks::as<KSDictionary>(plist("{KSJavaPath = (a);}"));
  {
    JavaDefaults none("{}");
    EXPECT_EQ(KSJavaDefinitiveSetupDictionary(info, YES), info);  // no default applies: the info itself
  }
  JavaDefaults defaults("{KSJavaUserPath = (/u.jar); KSJavaOwnVirtualMachine = YES;}");
  KSDictionary* without = KSJavaDefinitiveSetupDictionary(info, NO);
  EXPECT_EQ(descriptionText(without->objectForKey(KSJavaUserPath)), "(nil)");
  EXPECT_EQ(descriptionText(without->objectForKey(KSJavaPath)), "(a)");
  KSDictionary* with = KSJavaDefinitiveSetupDictionary(info, YES);
  EXPECT_EQ(descriptionText(with->objectForKey(KSJavaUserPath)), "(/u.jar)");
  EXPECT_EQ(descriptionText(with->objectForKey(KSJavaOwnVirtualMachine)), "YES");
  EXPECT_EQ(descriptionText(info->objectForKey(KSJavaUserPath)), "(nil)");  // the info is not changed
}

TEST_F(BundleJavaSetup, WhichInformationNeedsAMachine) {
  struct Case {
    const char* info;
    BOOL needs;
    BOOL provides;
  };
  const Case cases[] = {
      {"{KSJavaNeeded = yes;}", YES, NO},
      {"{KSJavaNeeded = NO; KSJavaAware = YES;}", NO, NO},
      {"{KSJavaAware = Yes;}", YES, NO},
      {"{KSJavaNeeded = (YES); KSJavaAware = YES;}", YES, NO},  // not a string: the aware key decides
      {"{KSJavaNeeded = YESS;}", NO, NO},
      {"{KSJavaPath = (a);}", NO, YES},
      {"{KSJavaPath = a;}", NO, NO},
      {"{}", NO, NO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.info);
    auto* info = ks::as<KSDictionary>(plist(c.info));
    EXPECT_EQ(KSJavaNeedsVirtualMachine(info), c.needs);
    EXPECT_EQ(KSJavaProvidesClasses(info), c.provides);
    // No machine runs here: only a need loads classes.
    EXPECT_EQ(KSJavaNeedsToLoadClasses(info), c.needs);
  }
  EXPECT_FALSE(KSJavaNeedsVirtualMachine(nullptr));
  EXPECT_EQ(descriptionText(_KSJavaBundleClassPath(bundle, KSJavaPath)), "(nil)");  // the bundle needs no machine
  fs::create_directories(bundleDir.parent_path() / "Needs.bundle/Resources");
  ostest::writeFile(bundleDir.parent_path() / "Needs.bundle/Resources/Info.plist",
                    "{ KSJavaPath = (a.jar); KSJavaLibraryPath = (natives); KSJavaNeeded = YES; }");
  KSBundle* needs = KSBundle::class_()->bundleWithPath(S(bundleDir.parent_path() / "Needs.bundle"));
  ASSERT_NE(needs, nullptr);
  EXPECT_EQ(joined(ks::as<KSArray>(_KSJavaBundleClassPath(needs, KSJavaPath))),
            std::string(needs->bundlePath()->UTF8String()) + "/Resources/Java/a.jar");
  EXPECT_EQ(descriptionText(_KSJavaBundleClassPath(needs, KSJavaLibraryPath)), "(natives)");  // raw
}

// Observes the four set-up notifications while it lives.
struct SetupNotifications {
  std::vector<std::string> names;
  KSJavaSetupObserver* observer = KSJavaSetupObserver::class_()->new_();
  SetupNotifications() {
    KSJavaSetupObserver::received = &names;
    for (KSString* name : {KSJavaWillSetupVirtualMachineNotification, KSJavaWillCreateVirtualMachineNotification,
                           KSJavaDidCreateVirtualMachineNotification, KSJavaDidSetupVirtualMachineNotification})
      KSNotificationCenter::class_()->defaultCenter()->addObserver_selector_name_object(
          observer, ks::sel<"received:">(), name, nil);
  }
  ~SetupNotifications() {
    KSNotificationCenter::class_()->defaultCenter()->removeObserver(observer);
    observer->release();
    KSJavaSetupObserver::received = nullptr;
  }
};

TEST_F(BundleJavaSetup, WithoutTheMachineFramework) {
  LogCapture log;
  SetupNotifications notes;
  EXPECT_EQ(KSJavaSetupVirtualMachine(), nil);
  EXPECT_EQ(notes.names, std::vector<std::string>{"KSJavaWillSetupVirtualMachineNotification"});
  EXPECT_EQ(_KSJavaVM, nil);
  // Everything over the machine answers nil, and says what it missed.
  id machine = bundle;
  EXPECT_EQ(KSJavaClassesForBundle(bundle, YES, &machine), nil);
  EXPECT_EQ(machine, nil);
  EXPECT_EQ(KSJavaClassLoaderForPath(KSArray::class_()->arrayWithObject(S("/x")), YES), nil);
  EXPECT_EQ(log.count("KSJavaClassLoaderForPath: cannot locate class brisen.misc.BundleClassLoader"), 1u);
  EXPECT_EQ(KSJavaResourceLocatorForPath(KSArray::class_()->array()), nil);
  EXPECT_EQ(log.count("KSJavaResourceLocatorForPath: cannot locate class brisen.util.PathResourceLocator"), 1u);
  EXPECT_EQ(descriptionText(KSJavaGetSystemPropertyOrUseDefault(S("user.dir"), S("fallback"))), "fallback");
  EXPECT_EQ(KSJavaObjectNamedInPath(S("some.Bean"), nil), nil);
  KSJavaBundleCleanup(bundle, nil);
  EXPECT_EQ(log.count("KSJavaBundleCleanup: cannot locate class brisen.amberlin.keelson.KSRuntime, library search "
                      "path not cleaned up"),
            1u);
  EXPECT_EQ(_KSJavaCL, nil);
}

// Answers the stand-in for the machine class's name while it lives.
struct StandInMachine {
  static Class hook(KSString* name) {
    return name && name->isEqualToString(ks::str<"KSJavaVirtualMachine">()) ? KSJavaSetupStandInMachine::class_()
                                                                             : nullptr;
  }
  Class (*saved)(KSString*) = _KSAltClassNameFromString;
  std::string classPath;
  StandInMachine() {
    _KSAltClassNameFromString = hook;
    KSJavaSetupStandInMachine::classPath = &classPath;
  }
  ~StandInMachine() {
    _KSAltClassNameFromString = saved;
    KSJavaSetupStandInMachine::classPath = nullptr;
    KSRelease(_KSJavaVM);
    _KSJavaVM = nil;
    KSBundle::class_()->_setUsesFastJavaBundleSetup(YES);
  }
};

TEST_F(BundleJavaSetup, SlowSetupStartsTheMachineWithoutTheBundlesEntries) {
  EXPECT_EQ(KSBundle::class_()->_usesFastJavaBundleSetup(), 1);  // the default
  KSBundle::class_()->_setUsesFastJavaBundleSetup(NO);
  EXPECT_EQ(KSBundle::class_()->_usesFastJavaBundleSetup(), 0);
  LogCapture log;
  StandInMachine standIn;
  SetupNotifications notes;
  auto* info = ks::as<KSDictionary>(
      plist("{KSJavaPath = (a.jar); KSJavaUserPath = (/u/user.jar); KSJavaClasses = (some.Cls);}"));
  id machine = nullptr;
  // The machine is made; the bundle's entries do not exist, so no
  // classes come.
  EXPECT_EQ(KSJavaSpecifiedClassesForBundle(bundle, info, nullptr, YES, &machine), nil);
  ASSERT_NE(machine, nil);
  EXPECT_EQ(machine, _KSJavaVM);
  EXPECT_EQ(standIn.classPath, B + "/Resources/Java/.;/vm/own.jar");
  EXPECT_EQ(notes.names, (std::vector<std::string>{
                             "KSJavaWillSetupVirtualMachineNotification", "KSJavaWillCreateVirtualMachineNotification",
                             "KSJavaDidCreateVirtualMachineNotification", "KSJavaDidSetupVirtualMachineNotification"}));
  // A second set-up answers the machine at once.
  notes.names.clear();
  EXPECT_EQ(KSJavaBundleSetup(bundle, info), machine);
  EXPECT_TRUE(notes.names.empty());
  KSBundle::class_()->_setUsesFastJavaBundleSetup(YES);
  EXPECT_EQ(KSBundle::class_()->_usesFastJavaBundleSetup(), 1);
}

TEST_F(BundleJavaSetup, FastSetupPutsTheBundlesEntriesOnTheClassPath) {
  LogCapture log;
  StandInMachine standIn;
  JavaDefaults defaults("{}");
  auto* info = ks::as<KSDictionary>(plist("{KSJavaPath = (a.jar); KSJavaUserPath = (/u/user.jar);}"));
  id machine = KSJavaBundleSetup(bundle, info);
  ASSERT_NE(machine, nil);
  // The bundle's own, the machine's, its user entries; then every Java
  // bundle's: the bundles the earlier tests made (bundles live for the
  // process), this one last, from its information file.
  const std::string own = B + "/Resources/Java/a.jar;/vm/own.jar;/u/user.jar;";
  EXPECT_EQ(standIn.classPath.substr(0, own.size()), own);
  const std::string last = ";" + B + "/Resources/Java/a.jar";
  ASSERT_GT(standIn.classPath.size(), own.size() + last.size());
  EXPECT_EQ(standIn.classPath.substr(standIn.classPath.size() - last.size()), last);
  EXPECT_EQ(log.count("KSJavaBundleSetup: cannot locate class brisen.amberlin.keelson.KSRuntime, library search "
                      "path not set up"),
            1u);
}

}  // namespace

}  // namespace bundle_java_setup_test
