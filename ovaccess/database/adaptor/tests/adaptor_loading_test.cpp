// Adaptors found by name: the version aliases, "None", a class linked into
// the program, the TestOVAdaptor module loaded from a library root, the
// information file of this platform before the common one, the three
// loading failures (each forgetting the name so a mended framework loads on
// the next call), the messages of adaptorWithModel: and allocWithZone:, and
// the listing of installed adaptors.
#include <unistd.h>

#include <vector>

#include "adaptor_loading_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSBundle.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVModel.h"

namespace adaptor_loading_test {

namespace fs = std::filesystem;
using adaptortest::adaptorInfo;
using adaptortest::LibraryRoot;
using adaptortest::S;

namespace {

std::string className(Class cls) { return cls ? class_getName(cls) : "nil"; }

class AdaptorLoading : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
  LibraryRoot root;
};

}  // namespace

TEST_F(AdaptorLoading, NamesFindTheirAdaptorClasses) {
  // Each framework names the linked class; no library is loaded.
  LibraryRoot::writeInfo(root.frameworks() / "LinkedOVAdaptor.framework", "Info-linux.plist",
                         adaptorInfo("AdaptorTestLinked"));
  // Without this platform's file the common one is read; with both, this platform's.
  LibraryRoot::writeInfo(root.frameworks() / "CommonOVAdaptor.framework", "Info.plist",
                         adaptorInfo("AdaptorTestLinked"));
  LibraryRoot::writeInfo(root.frameworks() / "BothOVAdaptor.framework", "Info.plist", adaptorInfo("OVNoneAdaptor"));
  LibraryRoot::writeInfo(root.frameworks() / "BothOVAdaptor.framework", "Info-linux.plist",
                         adaptorInfo("AdaptorTestLinked"));
  struct Case {
    const char* name;
    const char* className;
  } cases[] = {
      {"Linked", "AdaptorTestLinked"},
      {"Common", "AdaptorTestLinked"},
      {"Both", "AdaptorTestLinked"},
      {"None", "OVNoneAdaptor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OVAdaptor* adaptor = nullptr;
    Raised raised = raisedBy([&] { adaptor = OVAdaptor::class_()->adaptorWithName(S(c.name)); });
    ASSERT_EQ(raised.reason, "");
    EXPECT_EQ(className(adaptor->isa), c.className);
    EXPECT_EQ(text(adaptor->name()), c.name);
  }
}

TEST_F(AdaptorLoading, NoneNeedsNoLibraryDirectoryAtAll) {
  // The root holds nothing, not even Frameworks.
  OVAdaptor* adaptor = OVAdaptor::class_()->adaptorWithName(S("None"));
  EXPECT_EQ(className(adaptor->isa), "OVNoneAdaptor");
  EXPECT_EQ(OVAdaptor::class_()->pathForAdaptorNamed(S("None")), nullptr);
}

TEST_F(AdaptorLoading, TheTestModuleLoadsByNameFromAFrameworkOfTheInstallationRoot) {
  const adaptortest::LoadedModule& module = adaptortest::loadedModule();
  ASSERT_EQ(module.raised, "");
  EXPECT_FALSE(module.knownBefore) << "the test program must not link the module";
  EXPECT_EQ(className(module.cls), "TestOVAdaptor");
  KSBundle* bundle = KSBundle::class_()->bundleForClass(module.cls);
  EXPECT_EQ(fs::path(text(bundle->bundlePath())), fs::canonical(module.framework));
  // A framework with only the common information file names the loaded class.
  LibraryRoot::writeInfo(root.frameworks() / "PlainOVAdaptor.framework", "Info.plist", adaptorInfo("TestOVAdaptor"));
  EXPECT_EQ(className(OVAdaptor::class_()->adaptorWithName(S("Plain"))->isa), "TestOVAdaptor");
}

namespace {

// One loading failure: a framework reached through a link that is first
// pointed at a broken directory, then at a mended one.
struct Failure {
  const char* title;
  const char* brokenInfo;  // nullptr: no information file at all
  bool removeAfterInfoRead;
  const char* reason;
};

const char* const noClassName =
    "classForAdaptorNamed:: Unable to get the name of the class to instantiate an adaptor with the name @. The "
    "possible cause for this error are: you don't have the adaptor installed on your system, you are on Ostrum and "
    "have not linked the adaptor into your application, or the info dictionary for this adaptor is corrupted.\n";
const char* const noBundle =
    "classForAdaptorNamed:: Unable to find the bundle for the adaptor named @. The possible cause for this error "
    "are: you don't have the adaptor installed on your system, you are on Ostrum and have not linked the adaptor into "
    "your application, or the info dictionnary for this adaptor is corrupted.\n";
const char* const notInBundle =
    "classForAdaptorNamed:: Unable to load the bundle for the adaptor named @. The possible cause for this error "
    "are: the adaptor executable cannot be dynamicly linked into your application, you are on Ostrum and have not "
    "linked the adaptor into your application, or the adaptor executable is not present on your host.\n";

}  // namespace

TEST_F(AdaptorLoading, EachFailureRaisesItsMessageAndForgetsTheName) {
  const Failure failures[] = {
      {"no class name", "{OVAdaptorMajorVersion = 2;}", false, noClassName},
      {"no information file", nullptr, false, noClassName},
      {"framework gone after its information was read", "{OVAdaptorClassName = AdaptorTestAbsent;}", true, noBundle},
      {"class not in the bundle", "{OVAdaptorClassName = AdaptorTestAbsent;}", false, notInBundle},
  };
  int n = 0;
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.title);
    ks::AutoreleasePool inner;
    fs::path broken = root.path() / ("broken" + std::to_string(n));
    fs::path mended = root.path() / ("mended" + std::to_string(n));
    fs::create_directories(broken / "Resources");
    if (f.brokenInfo) LibraryRoot::writeInfo(broken, "Info-linux.plist", f.brokenInfo);
    LibraryRoot::writeInfo(mended, "Info-linux.plist", adaptorInfo("AdaptorTestLinked"));
    // A name of its own, so the row starts with nothing cached.
    KSString* name = S("Broken" + std::to_string(n));
    std::string reason = f.reason;
    reason.replace(reason.find('@'), 1, text(name));
    fs::path link = root.frameworks() / (text(name) + "OVAdaptor.framework");
    fs::create_directories(root.frameworks());
    fs::remove(link);
    fs::create_directory_symlink(broken, link);
    if (f.removeAfterInfoRead) {
      ASSERT_EQ(text(OVAdaptor::class_()->classNameForAdaptorNamed(name)), "AdaptorTestAbsent");
      // The bundle made for it goes; the information stays cached.
      OVAdaptor::class_()->dictionaryForAdaptorNamed(name)->removeObjectForKey(S("bundle"));
      fs::remove(link);
    }
    Raised raised = raisedBy([&] { OVAdaptor::class_()->adaptorWithName(name); });
    EXPECT_EQ(raised.name, "KSInvalidArgumentException");
    EXPECT_EQ(raised.reason, reason);
    EXPECT_EQ(OVAdaptor::class_()->dictionaryForAdaptorNamed(name)->count(), 0u);
    // The same path now leads to a mended framework, read on the next call.
    fs::remove(link);
    fs::create_directory_symlink(mended, link);
    OVAdaptor* adaptor = nullptr;
    raised = raisedBy([&] { adaptor = OVAdaptor::class_()->adaptorWithName(name); });
    EXPECT_EQ(raised.reason, "");
    EXPECT_EQ(className(adaptor ? adaptor->isa : nullptr), "AdaptorTestLinked");
    n++;
  }
}

TEST_F(AdaptorLoading, ANameThatClimbsOutOfTheFrameworksFindsNothing) {
  // Reachable as Frameworks/../ElsewhereOVAdaptor.framework.
  fs::create_directories(root.frameworks());
  LibraryRoot::writeInfo(root.path() / "ElsewhereOVAdaptor.framework", "Info-linux.plist",
                         adaptorInfo("AdaptorTestLinked"));
  Raised raised = raisedBy([] { OVAdaptor::class_()->adaptorWithName(S("../Elsewhere")); });
  EXPECT_EQ(raised.name, "KSInvalidArgumentException");
  EXPECT_EQ(raised.reason.rfind("classForAdaptorNamed:: Unable to get the name of the class to instantiate an "
                                "adaptor with the name ../Elsewhere.",
                                0),
            0u)
      << raised.reason;
  EXPECT_EQ(OVAdaptor::class_()->pathForAdaptorNamed(S("../Elsewhere")), nullptr);
}

TEST_F(AdaptorLoading, MakingAdaptorsRefusesWithItsMessages) {
  LibraryRoot::writeInfo(root.frameworks() / "RefusingOVAdaptor.framework", "Info-linux.plist",
                         adaptorInfo("AdaptorTestRefusing"));
  auto modelNamed = [](const char* adaptorName) {
    OVModel* model = OVModel::class_()->alloc()->init()->autorelease();
    model->setName(S("Payroll"));
    if (adaptorName) model->setAdaptorName(S(adaptorName));
    return model;
  };
  struct Case {
    const char* title;
    std::function<void()> make;
    const char* reason;
  } cases[] = {
      {"model without an adaptor name", [&] { OVAdaptor::class_()->adaptorWithModel(modelNamed(nullptr)); },
       "adaptorWithModel:: No adaptor name specified in the model file named Payroll\n"},
      {"model with an empty adaptor name", [&] { OVAdaptor::class_()->adaptorWithModel(modelNamed("")); },
       "adaptorWithModel:: No adaptor name specified in the model file named Payroll\n"},
      {"adaptor that makes nothing", [&] { OVAdaptor::class_()->adaptorWithModel(modelNamed("Refusing")); },
       "adaptorWithModel:: Unable to load the Refusing adaptor"},
      {"alloc of the abstract class", [] { OVAdaptor::class_()->alloc(); },
       "*** -allocWithZone:: Use +adaptorWithName: or +adaptorWithModel: to create an adaptor."},
      {"allocWithZone: of the abstract class", [] { OVAdaptor::class_()->allocWithZone(nullptr); },
       "*** -allocWithZone:: Use +adaptorWithName: or +adaptorWithModel: to create an adaptor."},
      {"nil name", [] { OVAdaptor::class_()->classForAdaptorNamed(nullptr); },
       "*** -classForAdaptorNamed:: name argument cannot be nil"},
      {"nil name to the cache", [] { OVAdaptor::class_()->dictionaryForAdaptorNamed(nullptr); },
       "*** -dictionaryForAdaptorNamed:: name argument cannot be nil"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    Raised raised = raisedBy(c.make);
    EXPECT_EQ(raised.name, "KSInvalidArgumentException");
    EXPECT_EQ(raised.reason, c.reason);
  }
  // A subclass is made as usual, and gets the model's connection dictionary.
  OVModel* model = modelNamed("None");
  model->setConnectionDictionary(KSDictionary::class_()->dictionaryWithObject_forKey(S("db1"), S("path")));
  OVAdaptor* adaptor = OVAdaptor::class_()->adaptorWithModel(model);
  EXPECT_EQ(describe(adaptor->connectionDictionary()), describe(model->connectionDictionary()));
  EXPECT_TRUE(adaptor->canServiceModel(model));
  OVModel* elsewhere = modelNamed("None");
  elsewhere->setConnectionDictionary(KSDictionary::class_()->dictionaryWithObject_forKey(S("db2"), S("path")));
  EXPECT_FALSE(adaptor->canServiceModel(elsewhere));
  EXPECT_EQ(className(AdaptorTestLinked::class_()->alloc()->initWithName(S("x"))->autorelease()->isa),
            "AdaptorTestLinked");
}

TEST_F(AdaptorLoading, InstalledAdaptorsAreListedOnceByInterfaceVersion) {
  fs::path local = root.path() / "Local" / "Library" / "Frameworks";
  LibraryRoot::writeInfo(local / "TwiceOVAdaptor.framework", "Info-linux.plist", adaptorInfo("A"));
  LibraryRoot::writeInfo(root.frameworks() / "TwiceOVAdaptor.framework", "Info-linux.plist", adaptorInfo("A"));
  LibraryRoot::writeInfo(root.frameworks() / "OnceOVAdaptor.framework", "Info.plist", adaptorInfo("A"));
  LibraryRoot::writeInfo(root.frameworks() / "Bare.framework", "Info-linux.plist", adaptorInfo("A"));
  LibraryRoot::writeInfo(root.frameworks() / "UnversionedOVAdaptor.framework", "Info-linux.plist",
                         "{OVAdaptorClassName = A;}");
  LibraryRoot::writeInfo(root.frameworks() / "NextOVAdaptor.framework", "Info-linux.plist",
                         "{OVAdaptorClassName = A; OVAdaptorMajorVersion = 3;}");
  LibraryRoot::writeInfo(root.frameworks() / "TwiceOVAdaptor.bundle", "Info-linux.plist", adaptorInfo("A"));
  fs::create_directories(root.frameworks() / "EmptyOVAdaptor.framework");
  KSArray* names = OVAdaptor::class_()->availableAdaptorNames();
  std::vector<std::string> listed;
  for (uint32_t i = 0; i < names->count(); i++) listed.push_back(text(ks::as<KSString>(names->objectAtIndex(i))));
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"Bare", "Once", "Twice"}));
  // Version 3 is asked for by its number.
  EXPECT_EQ(describe(OVAdaptor::class_()->_availableNamesForMajorVersion(3)), describe(KSArray::class_()->arrayWithObject(S("Next"))));
}

}  // namespace adaptor_loading_test
