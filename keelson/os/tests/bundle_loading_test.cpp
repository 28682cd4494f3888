// Loading bundles' libraries over a tree made once per process (a library
// loads once per process): Executables/libKSBundleTestKit.so beside
// Frameworks/KSBundleTestKit.framework, a loadable bundle with its own
// library, one whose library is not a library and one with none. Also the
// framework directory of a library file, the main bundle, and disabled
// loading (in a child process: it cannot be undone).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/os/KSBundle.h"
#include "keelson/os/KSBundlePrivate.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/tests/os_test_support.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "runtime/obrt.h"

namespace bundle_loading_test {

namespace fs = std::filesystem;

// Keeps the did-load notifications it receives.
struct KSBundleLoadObserver : KSObject {
  KS_CLASS_FACE(KSBundleLoadObserver)
  static inline std::vector<std::pair<id, std::string>>* received = nullptr;
};

namespace {

void loaded(KSBundleLoadObserver*, SEL, KSNotification* note) {
  KSBundleLoadObserver::received->emplace_back(
      note->object(), ks::rootFace(note->userInfo()->objectForKey(KSLoadedClasses))->description()->UTF8String());
}

}  // namespace

KS_CLASS_DEFINITION(KSBundleLoadObserver, KSObject);
KS_REGISTER_CLASS(KSBundleLoadObserver, {ks::method<loaded>("loaded:")});

namespace {

KSString* S(const std::string& text) { return KSString::class_()->stringWithUTF8String(text.c_str()); }

void file(const std::string& path, const std::string& contents = "x") {
  fs::create_directories(fs::path(path).parent_path());
  ostest::writeFile(path, contents);
}

// The tree of this process, made on first use.
const ostest::ScratchDirectory& tree() {
  static ostest::ScratchDirectory* made = [] {
    auto* t = new ostest::ScratchDirectory;
    std::string modules = KS_BUNDLE_TEST_MODULES;
    fs::create_directories(*t / "Executables");
    fs::copy_file(modules + "/libKSBundleTestKit.so", *t / "Executables/libKSBundleTestKit.so");
    file(*t / "Frameworks/KSBundleTestKit.framework/Resources/Info.plist", "{ KSPrincipalClass = NoSuchClass; }");
    file(*t / "Plugin.bundle/Resources/Info.plist",
         "{ KSExecutable = KSBundleTestPlugin; KSPrincipalClass = KSArray; }");
    fs::copy_file(modules + "/libKSBundleTestPlugin.so", *t / "Plugin.bundle/libKSBundleTestPlugin.so");
    fs::create_directories(*t / "Extra.bundle");
    fs::copy_file(modules + "/libKSBundleTestExtra.so", *t / "Extra.bundle/libExtra.so");
    fs::create_directories(*t / "Later.bundle");
    fs::copy_file(modules + "/libKSBundleTestPlugin.so", *t / "Later.bundle/libLater.so");
    file(*t / "Broken.bundle/libBroken.so", "not a library");
    fs::create_directories(*t / "Empty.bundle");
    return t;
  }();
  return *made;
}

KSBundle* bundleAt(const std::string& relative) { return KSBundle::class_()->bundleWithPath(S(tree() / relative)); }

// Counts the posts of one notification name through any center while it lives.
class PostSpy {
 public:
  explicit PostSpy(KSString* name) {
    name_ = name;
    count_ = 0;
    Class cls = KSNotificationCenter::class_()->defaultCenter()->isa;
    original_ = reinterpret_cast<Post>(class_lookupMethod(cls, ks::sel<"postNotificationName:object:userInfo:">()));
    list_ = ks::makeMethodList({ks::method<spy>("postNotificationName:object:userInfo:")});
    class_addMethods(cls, list_);
    cls_ = cls;
  }
  ~PostSpy() {
    class_removeMethods(cls_, list_);
    free(list_);
  }
  int count() const { return count_; }

 private:
  using Post = void (*)(KSNotificationCenter*, SEL, KSString*, id, KSDictionary*);
  static void spy(KSNotificationCenter* self, SEL cmd, KSString* name, id object, KSDictionary* info) {
    if (name && name->isEqualToString(name_)) count_++;
    original_(self, cmd, name, object, info);  // the implementation the spy stands in front of
  }
  static inline KSString* name_ = nullptr;
  static inline int count_ = 0;
  static inline Post original_ = nullptr;
  Class cls_;
  obrt_method_list* list_;
};

TEST(BundleLoading, AFrameworkLoadsOnceAndAnnouncesItsClasses) {
  ks::AutoreleasePool pool;
  std::vector<std::pair<id, std::string>> received;
  KSBundleLoadObserver::received = &received;
  KSBundleLoadObserver* observer = KSBundleLoadObserver::class_()->new_();
  KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
  center->addObserver_selector_name_object(observer, ks::sel<"loaded:">(), KSBundleDidLoadNotification, nil);

  KSBundle* kit = bundleAt("Frameworks/KSBundleTestKit.framework");
  ASSERT_NE(kit, nullptr);
  EXPECT_EQ(descriptionText(kit->_computeExecutablePath()), tree() / "Executables/libKSBundleTestKit.so");
  EXPECT_TRUE(kit->load());
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].first, kit);
  EXPECT_EQ(received[0].second, "(KSBundleTestKitGadget, KSBundleTestKitWidget)");

  // A name of no class: the last class loaded is principal and names itself.
  Class gadget = obrt_lookUpClass("KSBundleTestKitGadget");
  Class widget = obrt_lookUpClass("KSBundleTestKitWidget");
  ASSERT_NE(gadget, nullptr);
  EXPECT_EQ(kit->principalClass(), gadget);
  EXPECT_EQ(descriptionText(kit->infoDictionary()->objectForKey(S("KSPrincipalClass"))), "KSBundleTestKitGadget");
  EXPECT_EQ(KSBundle::class_()->bundleForClass(widget), kit);
  EXPECT_EQ(kit->classNamed(S("KSBundleTestKitWidget")), widget);
  EXPECT_EQ(kit->classNamed(S("KSArray")), nullptr);
  EXPECT_TRUE(KSBundle::class_()->allFrameworks()->containsObjectIdenticalTo(kit));
  EXPECT_EQ(descriptionText(kit->description()), "KSBundle <" + tree() / "Frameworks/KSBundleTestKit.framework> (loaded)");

  EXPECT_TRUE(kit->load());  // once loaded, YES without loading again
  EXPECT_EQ(received.size(), 1u);
  center->removeObserver(observer);
  observer->release();
  KSBundleLoadObserver::received = nullptr;
}

TEST(BundleLoading, ABundleLoadsItsNamedLibraryAndPostsNothingUnobserved) {
  ks::AutoreleasePool pool;
  PostSpy spy(KSBundleDidLoadNotification);
  KSBundle* plugin = bundleAt("Plugin.bundle");
  ASSERT_NE(plugin, nullptr);
  EXPECT_TRUE(plugin->load());
  EXPECT_EQ(spy.count(), 0);
  // A principal class named by the information dictionary wins when it exists.
  EXPECT_EQ(plugin->principalClass(), KSArray::class_());
  Class thing = obrt_lookUpClass("KSBundleTestPluginThing");
  ASSERT_NE(thing, nullptr);
  EXPECT_EQ(KSBundle::class_()->bundleForClass(thing), plugin);
  EXPECT_TRUE(KSBundle::class_()->allBundles()->containsObjectIdenticalTo(plugin));
}

TEST(BundleLoading, AFailedLoadIsNotTriedAgain) {
  ks::AutoreleasePool pool;
  LogCapture log;
  KSBundle* broken = bundleAt("Broken.bundle");
  EXPECT_FALSE(broken->load());
  EXPECT_EQ(log.count("-[KSBundle load]: Error loading code " + tree() / "Broken.bundle/libBroken.so for bundle " +
                      tree() / "Broken.bundle"),
            1u);
  EXPECT_FALSE(broken->load());
  EXPECT_EQ(log.captured.size(), 1u);

  KSBundle* empty = bundleAt("Empty.bundle");
  EXPECT_EQ(empty->principalClass(), nullptr);
  EXPECT_FALSE(empty->load());
  EXPECT_EQ(log.count("-[KSBundle load]: Cannot find executable code for bundle '" + tree() / "Empty.bundle'"), 1u);
  EXPECT_EQ(log.captured.size(), 2u);
}

// Threads that load one bundle at once: it loads once, every thread sees
// it loaded with its principal class, and one notification is posted.
TEST(BundleLoadingThreads, ConcurrentLoadsLoadOnce) {
  ks::AutoreleasePool pool;
  std::vector<std::pair<id, std::string>> received;
  KSBundleLoadObserver::received = &received;
  KSBundleLoadObserver* observer = KSBundleLoadObserver::class_()->new_();
  KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
  KSBundle* extra = bundleAt("Extra.bundle");
  ASSERT_NE(extra, nullptr);
  center->addObserver_selector_name_object(observer, ks::sel<"loaded:">(), KSBundleDidLoadNotification, extra);
  std::atomic<int> wrong{0};
  onThreads(4, [&](int i) {
    ks::AutoreleasePool threadPool;
    if (i % 2 ? !extra->load() : !extra->principalClass()) wrong++;
    if (extra->principalClass() != obrt_lookUpClass("KSBundleTestExtraPiece")) wrong++;
  });
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(received.size(), 1u);
  center->removeObserver(observer);
  observer->release();
  KSBundleLoadObserver::received = nullptr;
}

TEST(BundleLoading, DisabledLoadingLogsAndRefuses) {
  const std::string later = tree() / "Later.bundle";  // loaded by no other test
  EXPECT_EXIT(
      {
        ks::AutoreleasePool pool;
        KSBundleDisableCodeLoading();
        LogCapture log;
        bool refused = !KSBundle::class_()->bundleWithPath(S(later))->load();
        bool logged = log.count("-[KSBundle load]: Dynamic loading of code is disabled") == 1;
        _exit(refused && logged ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(BundleFrameworks, ALibraryMapsToFrameworksThenPrivateFrameworksThenItsDirectory) {
  ks::AutoreleasePool pool;
  ostest::ScratchDirectory x;
  file(x / "Executables/libKeelson.so");
  file(x / "Executables/plain.so");
  KSString* library = S(x / "Executables/libKeelson.so");
  EXPECT_EQ(_KSFrameworkPathFromLibraryPath(library), nullptr);
  EXPECT_EQ(descriptionText(ks::bundle::bundleDirectoryForLibrary((x / "Executables/libKeelson.so").c_str())),
            x / "Executables");
  fs::create_directories(x / "PrivateFrameworks/Keelson.framework");
  EXPECT_EQ(descriptionText(_KSFrameworkPathFromLibraryPath(library)), x / "PrivateFrameworks/Keelson.framework");
  fs::create_directories(x / "Frameworks/Keelson.framework");
  EXPECT_EQ(descriptionText(_KSFrameworkPathFromLibraryPath(library)), x / "Frameworks/Keelson.framework");
  fs::create_directories(x / "Frameworks/plain.framework");  // F is the file name without "lib" and ".so"
  EXPECT_NE(_KSFrameworkPathFromLibraryPath(S(x / "Executables/plain.so")), nullptr);
}

TEST(BundleFrameworks, MainBundleAndStaticFrameworks) {
  ks::AutoreleasePool pool;
  KSBundle* main = KSBundle::class_()->mainBundle();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(descriptionText(main->bundlePath()), fs::canonical("/proc/self/exe").parent_path().string());
  EXPECT_EQ(KSBundle::class_()->bundleForClass(nullptr), main);
  EXPECT_EQ(ks::bundle::kind(main), ks::bundle::mainBundleKind);
  EXPECT_TRUE(main->load());  // the program's own code is loaded

  KSBundle* keelson = KSBundle::class_()->bundleForClass(KSArray::class_());
  EXPECT_EQ(keelson, _KSKeelsonBundle());
  EXPECT_EQ(ks::bundle::kind(keelson), ks::bundle::staticFrameworkKind);
  EXPECT_TRUE(KSBundle::class_()->allFrameworks()->containsObjectIdenticalTo(keelson));
  EXPECT_TRUE(KSBundle::class_()->allBundles()->containsObjectIdenticalTo(main));
  EXPECT_FALSE(KSBundle::class_()->allBundles()->containsObjectIdenticalTo(keelson));

  // A framework never becomes the main bundle; a plain bundle does (in a
  // child process, since the main bundle stays changed).
  ostest::ScratchDirectory t;
  fs::create_directories(t / "Other.framework");
  fs::create_directories(t / "Other.app");
  _KSSetMainBundle(KSBundle::class_()->bundleWithPath(S(t / "Other.framework")));
  EXPECT_EQ(KSBundle::class_()->mainBundle(), main);
  const std::string app = t / "Other.app";
  EXPECT_EXIT(
      {
        ks::AutoreleasePool inner;
        KSBundle* other = KSBundle::class_()->bundleWithPath(S(app));
        _KSSetMainBundle(other);
        bool moved = KSBundle::class_()->mainBundle() == other && ks::bundle::kind(main) == ks::bundle::plainBundleKind &&
                     KSBundle::class_()->allBundles()->containsObjectIdenticalTo(main) &&
                     KSBundle::class_()->allBundles()->objectAtIndex(0) == other;
        _exit(moved ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace

}  // namespace bundle_loading_test
