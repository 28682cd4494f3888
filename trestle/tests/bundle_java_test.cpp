// The Java set-up of bundles on the real machine: a test bundle with a jar
// of one class (never on the machine's own class path) and a library
// directory, set up once per process on the machine the bridge's tests
// share; the shared class loader, system properties, beans, the library
// search list, and bundles whose load brings Java classes.
#include <gtest/gtest.h>
#include <jni.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/os/KSBundle.h"
#include "keelson/os/KSJavaSetup.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSString.h"
#include "runtime/obrt.h"
#include "trestle/KSJavaVirtualMachine.h"
#include "trestle/tests/TrestleFixture.h"

namespace fs = std::filesystem;

// Keeps the names of the notifications it receives, and the classes a
// did-load notification names.
struct TRBundleJavaObserver : KSObject {
  KS_CLASS_FACE(TRBundleJavaObserver)
  static inline std::vector<std::string>* received = nullptr;
};

namespace {

void received(TRBundleJavaObserver*, SEL, KSNotification* note) {
  std::string entry = note->name()->UTF8String();
  if (KSDictionary* info = note->userInfo())
    entry += " " + std::string(ks::rootFace(info->objectForKey(KSLoadedClasses))->description()->UTF8String());
  TRBundleJavaObserver::received->push_back(entry);
}

}  // namespace

KS_CLASS_DEFINITION(TRBundleJavaObserver, KSObject);
KS_REGISTER_CLASS(TRBundleJavaObserver, {ks::method<received>("received:")});

namespace {

KSString* S(const std::string& text) { return KSString::class_()->stringWithUTF8String(text.c_str()); }
std::string text(id object) { return object ? ks::rootFace(object)->description()->UTF8String() : "(nil)"; }
KSArray* A(std::initializer_list<const char*> items) {
  KSMutableArray* array = KSMutableArray::class_()->array();
  for (const char* item : items) array->addObject(S(item));
  return array;
}

void writeFile(const fs::path& path, const std::string& contents) {
  fs::create_directories(path.parent_path());
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs(contents.c_str(), f);
  fclose(f);
}

// Observes names with the default center while it lives.
struct Observing {
  std::vector<std::string> names;
  TRBundleJavaObserver* observer = TRBundleJavaObserver::class_()->new_();
  Observing(std::initializer_list<KSString*> watched, id object = nil) {
    TRBundleJavaObserver::received = &names;
    for (KSString* name : watched)
      KSNotificationCenter::class_()->defaultCenter()->addObserver_selector_name_object(
          observer, ks::sel<"received:">(), name, object);
  }
  ~Observing() {
    KSNotificationCenter::class_()->defaultCenter()->removeObserver(observer);
    observer->release();
    TRBundleJavaObserver::received = nullptr;
  }
};

std::string javaProperty(JNIEnv* env, const char* key) {
  jclass system = env->FindClass("java/lang/System");
  jmethodID get = env->GetStaticMethodID(system, "getProperty", "(Ljava/lang/String;)Ljava/lang/String;");
  jstring name = env->NewStringUTF(key);
  auto value = static_cast<jstring>(env->CallStaticObjectMethod(system, get, name));
  EXPECT_FALSE(env->ExceptionCheck());
  std::string answer = "(null)";
  if (value) {
    const char* chars = env->GetStringUTFChars(value, nullptr);
    answer = chars;
    env->ReleaseStringUTFChars(value, chars);
  }
  env->DeleteLocalRef(name);
  env->DeleteLocalRef(system);
  return answer;
}

// KSRuntime's library search list, from Java.
std::vector<std::string> librarySearchPaths(JNIEnv* env) {
  jclass runtime = env->FindClass("brisen/amberlin/keelson/KSRuntime");
  jmethodID list = env->GetStaticMethodID(runtime, "librarySearchPaths", "()[Ljava/lang/String;");
  auto paths = static_cast<jobjectArray>(env->CallStaticObjectMethod(runtime, list));
  EXPECT_FALSE(env->ExceptionCheck());
  std::vector<std::string> answer;
  for (jsize i = 0; paths && i < env->GetArrayLength(paths); i++) {
    auto each = static_cast<jstring>(env->GetObjectArrayElement(paths, i));
    if (env->ExceptionCheck()) break;
    const char* chars = env->GetStringUTFChars(each, nullptr);
    answer.push_back(chars);
    env->ReleaseStringUTFChars(each, chars);
    env->DeleteLocalRef(each);
  }
  env->DeleteLocalRef(paths);
  env->DeleteLocalRef(runtime);
  return answer;
}

bool listed(const std::vector<std::string>& list, const std::string& entry) {
  for (const std::string& each : list)
    if (each == entry) return true;
  return false;
}

// A bundle directory under root with info and, when given, a jar in its
// Java root.
KSBundle* makeBundle(const fs::path& root, const std::string& name, const std::string& info,
                     const char* jar = nullptr, const char* jarName = nullptr) {
  fs::path dir = root / name;
  writeFile(dir / "Resources/Info.plist", info);
  if (jar) {
    fs::create_directories(dir / "Resources/Java");
    fs::copy_file(jar, dir / "Resources/Java" / jarName);
  }
  return KSBundle::class_()->bundleWithPath(S(dir));
}

// The process's set-up, made once: the bundle, what the set-up posted and
// answered, and the toolkit property before it.
struct World {
  fs::path root;
  KSBundle* bundle = nullptr;
  std::string libraryDirectory;
  std::vector<std::string> posted;
  id machine = nullptr;
  std::string toolkitBefore;
};

const World& world(JNIEnv* env) {
  static World* made = [env] {
    auto* w = new World;
    char pattern[] = "/tmp/trestle_bundle_XXXXXX";
    w->root = mkdtemp(pattern);
    ks::AutoreleasePool pool;
    fs::create_directories(w->root / "Greeter.bundle/Resources/Java");
    fs::create_directories(w->root / "Greeter.bundle/Resources/natives");
    w->bundle = makeBundle(w->root, "Greeter.bundle",
                           "{ KSJavaPath = (greeter.jar); KSJavaLibraryPath = (natives); KSJavaNeeded = YES; }",
                           TRESTLE_BUNDLE_GREETER_JAR, "greeter.jar");
    w->bundle->retain();
    w->libraryDirectory = std::string(w->bundle->bundlePath()->UTF8String()) + "/Resources/natives";
    w->toolkitBefore = javaProperty(env, "awt.toolkit");
    Observing notes({KSJavaWillSetupVirtualMachineNotification, KSJavaWillCreateVirtualMachineNotification,
                     KSJavaDidCreateVirtualMachineNotification, KSJavaDidSetupVirtualMachineNotification});
    w->machine = KSJavaBundleSetup(w->bundle, nil);
    w->posted = notes.names;
    return w;
  }();
  return *made;
}

class BundleJava : public trestletest::BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    if (!HasFatalFailure()) world(env);
  }
};

TEST_F(BundleJava, SetUpPostsTheFourNotificationsOnTheRunningMachine) {
  const World& w = world(env);
  EXPECT_EQ(w.posted, (std::vector<std::string>{
                          "KSJavaWillSetupVirtualMachineNotification", "KSJavaWillCreateVirtualMachineNotification",
                          "KSJavaDidCreateVirtualMachineNotification", "KSJavaDidSetupVirtualMachineNotification"}));
  ASSERT_NE(w.machine, nil);
  EXPECT_EQ(w.machine, _KSJavaVM);
  EXPECT_EQ(w.machine, trestletest::machine());  // one machine per process
  EXPECT_NE(_KSJavaCL, nil);
  // Left as the machine has it: no toolkit class of ours stands for it.
  EXPECT_EQ(javaProperty(env, "awt.toolkit"), w.toolkitBefore);

  // A second bundle with the machine running gets it, and nothing is posted.
  Observing notes({KSJavaWillSetupVirtualMachineNotification, KSJavaDidSetupVirtualMachineNotification});
  KSBundle* second = makeBundle(w.root, "Second.bundle", "{ KSJavaPath = (); KSJavaNeeded = YES; }");
  EXPECT_EQ(KSJavaBundleSetup(second, nil), w.machine);
  EXPECT_TRUE(notes.names.empty());
}

TEST_F(BundleJava, BundleClassesLoadThroughTheSharedLoaderAsRuntimeClasses) {
  const World& w = world(env);
  // Not on the machine's own class path.
  EXPECT_EQ(env->FindClass("bundletest/Greeter"), nullptr);
  env->ExceptionClear();

  id machine = nullptr;
  KSArray* classes = KSJavaClassesForBundle(w.bundle, YES, &machine);
  EXPECT_EQ(machine, w.machine);
  ASSERT_NE(classes, nil);
  ASSERT_EQ(classes->count(), 1u);
  Class greeter = ks::objectAsClass(classes->objectAtIndex(0));
  EXPECT_STREQ(class_getName(greeter), "bundletest/Greeter");
  id object = ks::send<id>(ks::send<id>(ks::classAsObject(greeter), ks::sel<"alloc">()), ks::sel<"init">());
  ASSERT_NE(object, nil);
  EXPECT_EQ(text(ks::send<KSString*>(object, ks::sel<"greeting">())), "hello from the bundle");
  KSRelease(object);

  // By name too: the machine's findClass: and the class-name hook ask the
  // shared loader.
  EXPECT_TRUE(ks::send<BOOL>(w.machine, ks::sel<"findClass:">(), S("bundletest.Greeter")));
  EXPECT_EQ(KSClassFromString(S("bundletest.Greeter")), greeter);
  EXPECT_FALSE(ks::send<BOOL>(w.machine, ks::sel<"findClass:">(), S("bundletest.Nobody")));

  // Named classes through a private loader over entries used as given:
  // the misses left out, in order.
  KSArray* named = KSJavaClassesFromPath(A({TRESTLE_BUNDLE_GREETER_JAR}),
                                         A({"bundletest.Nobody", "bundletest.Greeter"}), NO, nullptr);
  ASSERT_NE(named, nil);
  ASSERT_EQ(named->count(), 1u);
  EXPECT_STREQ(class_getName(ks::objectAsClass(named->objectAtIndex(0))), "bundletest/Greeter");
}

TEST_F(BundleJava, SharedLoaderPutsNewEntriesInFront) {
  world(env);
  id locator = ks::send<id>(_KSJavaCL, ks::sel<"getResourceLocator">());
  std::string before = text(ks::send<KSString*>(locator, ks::sel<"getPath">()));
  EXPECT_EQ(KSJavaClassLoaderForPath(A({"/nowhere/a", "/nowhere/b"}), YES), _KSJavaCL);
  EXPECT_EQ(KSJavaClassLoaderForPath(A({"/nowhere/b", "/nowhere/c"}), YES), _KSJavaCL);
  EXPECT_EQ(text(ks::send<KSString*>(locator, ks::sel<"getPath">())),
            "/nowhere/c;/nowhere/a;/nowhere/b;" + before);
  // A private loader is another one, over its own path alone.
  id own = KSJavaClassLoaderForPath(A({"/nowhere/d"}), NO);
  ASSERT_NE(own, nil);
  EXPECT_NE(own, _KSJavaCL);
  EXPECT_EQ(text(ks::send<KSString*>(ks::send<id>(own, ks::sel<"getResourceLocator">()), ks::sel<"getPath">())),
            "/nowhere/d");
  // Every class of a loader's own locator.
  id greeterLoader = KSJavaClassLoaderForPath(A({TRESTLE_BUNDLE_GREETER_JAR}), NO);
  KSArray* all = KSJavaClassesFromClassLoader(greeterLoader);
  ASSERT_NE(all, nil);
  ASSERT_EQ(all->count(), 1u);
  EXPECT_STREQ(class_getName(ks::objectAsClass(all->objectAtIndex(0))), "bundletest/Greeter");
  EXPECT_EQ(KSJavaClassesFromClassLoader(S("not a loader")), nil);
}

TEST_F(BundleJava, SystemPropertiesAndBeans) {
  world(env);
  KSJavaSetSystemProperty(S("tarvo.bundle.test"), S("set"));
  EXPECT_EQ(text(KSJavaGetSystemProperty(S("tarvo.bundle.test"))), "set");
  EXPECT_EQ(javaProperty(env, "tarvo.bundle.test"), "set");
  EXPECT_EQ(text(KSJavaGetSystemPropertyOrUseDefault(S("tarvo.bundle.missing"), S("fallback"))), "fallback");
  EXPECT_EQ(KSJavaGetSystemProperty(S("tarvo.bundle.missing")), nil);

  id bean = KSJavaObjectNamedInPath(S("bundletest.Greeter"), A({TRESTLE_BUNDLE_GREETER_JAR}));
  ASSERT_NE(bean, nil);
  EXPECT_EQ(text(ks::send<KSString*>(bean, ks::sel<"greeting">())), "hello from the bundle");
  LogCapture log;
  EXPECT_EQ(KSJavaObjectNamedInPath(S("bundletest.NoBean"), nil), nil);  // Java's error is logged, not pending
  EXPECT_EQ(log.count("KSJavaObjectNamedInPath: "), 1u);
}

TEST_F(BundleJava, LibraryDirectoryOnTheRuntimeListUntilUnload) {
  const World& w = world(env);
  EXPECT_TRUE(listed(librarySearchPaths(env), w.libraryDirectory));
  EXPECT_FALSE(w.bundle->unload());  // library code stays; the Java directories go
  EXPECT_FALSE(listed(librarySearchPaths(env), w.libraryDirectory));
}

TEST_F(BundleJava, LoadOfABundleDeclaringItsJar) {
  const World& w = world(env);
  KSBundle* bundle = makeBundle(w.root, "Loaded.bundle", "{ KSJavaPath = (loaded.jar); }",
                                TRESTLE_BUNDLE_LOADED_JAR, "loaded.jar");
  ASSERT_NE(bundle, nil);
  Observing notes({KSBundleDidLoadNotification}, bundle);
  EXPECT_TRUE(bundle->load());
  EXPECT_EQ(notes.names, std::vector<std::string>{"KSBundleDidLoadNotification (bundleload/Loaded)"});
  Class principal = bundle->principalClass();
  ASSERT_NE(principal, nil);
  EXPECT_STREQ(class_getName(principal), "bundleload/Loaded");
  EXPECT_EQ(text(bundle->infoDictionary()->objectForKey(S("KSPrincipalClass"))), "bundleload/Loaded");
  EXPECT_EQ(KSBundle::class_()->bundleForClass(principal), bundle);
  id object = ks::send<id>(ks::send<id>(ks::classAsObject(principal), ks::sel<"alloc">()), ks::sel<"init">());
  ASSERT_NE(object, nil);
  EXPECT_EQ(ks::send<int>(object, ks::sel<"answer">()), 42);
  KSRelease(object);
  EXPECT_TRUE(bundle->load());  // once loaded, loaded
}

TEST_F(BundleJava, BadInputIsLoggedAndTheSetUpGoesOn) {
  const World& w = world(env);
  LogCapture log;
  // A declared jar that is missing: the bundle's Java code does not load
  // (said unless the fast set-up is on, so it is off here).
  KSBundle::class_()->_setUsesFastJavaBundleSetup(NO);
  KSBundle* missing = makeBundle(w.root, "Missing.bundle", "{ KSJavaPath = (missing.jar); }");
  ASSERT_NE(missing, nil);
  fs::create_directories(w.root / "Missing.bundle/Resources/Java");
  EXPECT_FALSE(missing->load());
  KSBundle::class_()->_setUsesFastJavaBundleSetup(YES);
  std::string path = missing->bundlePath()->UTF8String();
  EXPECT_EQ(log.count("class path entry " + path + "/Resources/Java/missing.jar does not exist"), 1u);
  EXPECT_EQ(log.count("Error loading Java code for bundle " + path), 1u);
  EXPECT_FALSE(missing->load());  // not tried again

  // A class no entry holds: nil for it, the bundle's classes still come.
  KSBundle* named = makeBundle(w.root, "Named.bundle", "{ KSJavaPath = (greeter.jar); KSJavaClasses = (no.Such); }",
                               TRESTLE_BUNDLE_GREETER_JAR, "greeter.jar");
  KSArray* classes = KSJavaClassesForBundle(named, YES, nullptr);
  ASSERT_NE(classes, nil);
  EXPECT_EQ(classes->count(), 1u);
  EXPECT_EQ(log.count("no class path entry holds class no.Such"), 1u);
}

class BundleJavaThreads : public BundleJava {};

// The bridge reads the shared loader without the bundle lock while bundle
// code grows its path under it.
TEST_F(BundleJavaThreads, ThreadsFindBundleClassesWhileTheSharedPathGrows) {
  const World& w = world(env);
  KSArray* classes = KSJavaClassesForBundle(w.bundle, YES, nullptr);
  ASSERT_NE(classes, nil);
  ASSERT_EQ(classes->count(), 1u);
  Class greeter = ks::objectAsClass(classes->objectAtIndex(0));
  auto* vm = static_cast<KSJavaVirtualMachine*>(w.machine);
  constexpr int rounds = 40;
  std::atomic<int> wrong{0};
  onThreads(
      4,
      [&](int) {
        ks::AutoreleasePool pool;
        if (!vm->attachCurrentThread()) {
          ++wrong;
          return;
        }
        for (int round = 0; round < rounds; ++round) {
          ks::AutoreleasePool inner;
          if (KSClassFromString(S("bundletest.Greeter")) != greeter) ++wrong;
          if (!vm->findClass(S("bundletest.Greeter"))) ++wrong;
        }
        vm->detachCurrentThread();
      },
      [&] {
        for (int round = 0; round < rounds; ++round) {
          ks::AutoreleasePool inner;
          if (KSJavaClassLoaderForPath(A({("/nowhere/thread" + std::to_string(round)).c_str()}), YES) != _KSJavaCL)
            ++wrong;
        }
      });
  EXPECT_EQ(wrong.load(), 0);
}

// Its own process under CTest: the first Java bundle loaded sets the machine
// up (the fast set-up) and still gets its classes.
class BundleJavaFirstLoad : public trestletest::BridgeTest {};

TEST_F(BundleJavaFirstLoad, TheBundleWhoseLoadSetsTheMachineUpGetsItsClasses) {
  char pattern[] = "/tmp/trestle_first_XXXXXX";
  fs::path root = mkdtemp(pattern);
  KSBundle* bundle = makeBundle(root, "First.bundle", "{ KSJavaPath = (loaded.jar); KSJavaNeeded = YES; }",
                                TRESTLE_BUNDLE_LOADED_JAR, "loaded.jar");
  ASSERT_NE(bundle, nil);
  EXPECT_EQ(KSBundle::class_()->_usesFastJavaBundleSetup(), 1);
  EXPECT_TRUE(bundle->load());
  EXPECT_NE(_KSJavaVM, nil);
  Class principal = bundle->principalClass();
  ASSERT_NE(principal, nil);
  EXPECT_STREQ(class_getName(principal), "bundleload/Loaded");
  EXPECT_EQ(KSBundle::class_()->bundleForClass(principal), bundle);
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

}  // namespace
