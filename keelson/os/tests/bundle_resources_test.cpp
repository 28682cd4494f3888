// Bundles over a tree made for each test: one object per directory, the
// information dictionary, the resource search (plain before localized, the
// user's language order, style variants), the refused names, strings
// tables with the localization switches, and the base library's bundle
// with the formatters' table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sched.h>

#include <atomic>
#include <climits>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/os/KSBundle.h"
#include "keelson/os/KSBundlePrivate.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/os/tests/os_test_support.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSDateFormatter.h"
#include "keelson/text/KSString.h"

namespace bundle_resources_test {

namespace {

namespace fs = std::filesystem;

KSString* S(const std::string& text) { return KSString::class_()->stringWithUTF8String(text.c_str()); }
std::string path(KSString* s) { return s ? s->UTF8String() : "(nil)"; }

// Sets defaults in the argument domain (strongest) while it lives.
class ArgumentDefaults {
 public:
  ArgumentDefaults() {
    KSUserDefaults* defaults = KSUserDefaults::class_()->standardUserDefaults();
    saved_ = KSRetain(defaults->volatileDomainForName(KSArgumentDomain));
  }
  ~ArgumentDefaults() {
    KSUserDefaults::class_()->standardUserDefaults()->setVolatileDomain_forName(saved_, KSArgumentDomain);
    KSRelease(saved_);
    _KSBundleRereadLocalizationSwitches();
  }
  void set(const char* key, id value) {
    KSUserDefaults* defaults = KSUserDefaults::class_()->standardUserDefaults();
    KSMutableDictionary* domain = defaults->volatileDomainForName(KSArgumentDomain)->mutableCopy()->autorelease();
    domain->setObject_forKey(value, S(key));
    defaults->setVolatileDomain_forName(domain, KSArgumentDomain);
    _KSBundleRereadLocalizationSwitches();
  }
  void languages(std::vector<std::string> names) {
    KSMutableArray* list = KSMutableArray::class_()->array();
    for (const std::string& name : names) list->addObject(S(name));
    set("KSLanguages", list);
  }

 private:
  KSDictionary* saved_;
};

// Kit.framework with Resources, two language directories, strings tables
// and style variants; Bare.bundle without Resources; Plain.bundle with only
// Info.plist.
class BundleResources : public ::testing::Test {
 protected:
  ostest::ScratchDirectory tree;
  ks::AutoreleasePool pool;
  ArgumentDefaults defaults;

  void file(const std::string& relative, const std::string& contents = "x") {
    fs::create_directories(fs::path(tree / relative).parent_path());
    ostest::writeFile(tree / relative, contents);
  }
  std::string kit() { return tree / "Kit.framework"; }
  std::string res() { return tree / "Kit.framework/Resources"; }
  KSBundle* kitBundle() { return KSBundle::class_()->bundleWithPath(S(kit())); }

  void SetUp() override {
    file("Kit.framework/Resources/Info-linux.plist", "{ Name = linux; }");
    file("Kit.framework/Resources/Info.plist", "{ Name = plain; }");
    file("Kit.framework/Top.txt");
    file("Kit.framework/Resources/Plain.txt");
    file("Kit.framework/Resources/English.lproj/Plain.txt");
    file("Kit.framework/Resources/English.lproj/Both.txt");
    file("Kit.framework/Resources/French.lproj/Both.txt");
    file("Kit.framework/Resources/English.lproj/OnlyEnglish.txt");
    file("Kit.framework/Resources/Card.nib");
    file("Kit.framework/Resources/Card-windows.nib");
    file("Kit.framework/Resources/Panel.nib");
    file("Kit.framework/Resources/Panel-linux.nib");
    file("Kit.framework/Resources/Lone-windows.nib");
    file("Kit.framework/Resources/Deep/Inner.txt");
    file("Kit.framework/Resources/Defaults.plist", "{ Port = 8080; }");
    file("Kit.framework/Resources/English.lproj/Localizable.strings", "\"Hello\" = \"Hello there\";");
    file("Kit.framework/Resources/French.lproj/Localizable.strings", "\"Hello\" = \"Bonjour\";");
    file("Kit.framework/Resources/Messages.strings", "\"Quit\" = \"Leave\";");
    file("Kit.framework/Resources/Broken.strings", "\"Quit\" = ");
    file("Bare.bundle/Info.plist", "{ Name = bare; }");
    file("Bare.bundle/Thing.txt");
    file("Plain.bundle/Resources/Info.plist", "{ Name = plain; }");
    defaults.languages({"French", "English"});
  }
};

TEST_F(BundleResources, OneObjectPerDirectoryHoweverReached) {
  KSBundle* direct = kitBundle();
  ASSERT_NE(direct, nullptr);
  std::string relative = fs::relative(kit(), fs::current_path());
  fs::create_directory_symlink(kit(), tree / "Link.framework");
  EXPECT_EQ(KSBundle::class_()->bundleWithPath(S(relative)), direct);
  EXPECT_EQ(KSBundle::class_()->bundleWithPath(S(tree / "Link.framework")), direct);
  EXPECT_EQ(KSBundle::class_()->bundleWithPath(S(kit() + "/../Kit.framework/")), direct);
  EXPECT_EQ(KSBundle::class_()->bundleWithPath(S(tree / "Missing.bundle")), nullptr);
  EXPECT_EQ(KSBundle::class_()->bundleWithPath(S(res() + "/Plain.txt")), nullptr);  // a file
  EXPECT_EQ(KSBundle::class_()->bundleWithPath(S(tree.path + std::string(PATH_MAX, 'x'))), nullptr);
  EXPECT_EQ(path(direct->bundlePath()), kit());
  EXPECT_EQ(descriptionText(direct->description()), "KSBundle <" + kit() + "> (not yet loaded)");
}

TEST_F(BundleResources, InformationDictionary) {
  KSBundle* kitBundle = this->kitBundle();
  EXPECT_EQ(descriptionText(kitBundle->infoDictionary()->objectForKey(S("Name"))), "linux");  // Info-linux.plist wins
  EXPECT_EQ(path(kitBundle->resourcePath()), res());
  std::set<std::string> languages;
  for (uint32_t i = 0; i < kitBundle->bundleLanguages()->count(); i++)
    languages.insert(descriptionText(kitBundle->bundleLanguages()->objectAtIndex(i)));
  EXPECT_EQ(languages, (std::set<std::string>{"English", "French"}));
  EXPECT_EQ(descriptionText(kitBundle->defaultsDictionary()->objectForKey(S("Port"))), "8080");

  KSBundle* plain = KSBundle::class_()->bundleWithPath(S(tree / "Plain.bundle"));
  EXPECT_EQ(descriptionText(plain->infoDictionary()->objectForKey(S("Name"))), "plain");
  EXPECT_EQ(plain->defaultsDictionary()->count(), 0u);

  // Without Resources no information file is read and R is the resource directory.
  KSBundle* bare = KSBundle::class_()->bundleWithPath(S(tree / "Bare.bundle"));
  EXPECT_EQ(bare->infoDictionary()->objectForKey(S("Name")), nullptr);
  EXPECT_EQ(path(bare->resourcePath()), tree / "Bare.bundle");
  EXPECT_EQ(bare->bundleLanguages()->count(), 0u);
  EXPECT_EQ(path(bare->pathForResource_ofType(S("Thing"), S("txt"))), tree / "Bare.bundle/Thing.txt");
}

// Each case: name, type, subdirectory, language (empty: the user's), the
// path found relative to the tree ("" for nothing).
struct ResourceCase {
  const char* name;
  const char* type;
  const char* subdirectory;
  const char* language;
  const char* found;
};

void checkCases(KSBundle* bundle, const std::vector<ResourceCase>& cases, const std::string& root) {
  for (const ResourceCase& c : cases) {
    KSString* found = bundle->pathForResource_ofType_inDirectory_forLanguage(
        c.name ? S(c.name) : nullptr, c.type ? S(c.type) : nullptr, c.subdirectory ? S(c.subdirectory) : nullptr,
        c.language ? S(c.language) : nullptr);
    std::string expected = c.found[0] ? root + "/" + c.found : "(nil)";
    EXPECT_EQ(path(found), expected) << (c.name ? c.name : "nil") << "." << (c.type ? c.type : "") << " in "
                                     << (c.subdirectory ? c.subdirectory : "") << " for "
                                     << (c.language ? c.language : "");
  }
}

TEST_F(BundleResources, SearchOrderAndVariants) {
  const std::string r = "Kit.framework/Resources/";
  checkCases(kitBundle(),
             {
                 {"Plain", "txt", nullptr, nullptr, "Kit.framework/Resources/Plain.txt"},  // plain before localized
                 {"Both", "txt", nullptr, nullptr, "Kit.framework/Resources/French.lproj/Both.txt"},
                 {"OnlyEnglish", "txt", nullptr, nullptr, "Kit.framework/Resources/English.lproj/OnlyEnglish.txt"},
                 {"Both", "txt", nullptr, "English", "Kit.framework/Resources/English.lproj/Both.txt"},
                 {"OnlyEnglish", "txt", nullptr, "French", ""},
                 {"Plain.txt", nullptr, nullptr, nullptr, "Kit.framework/Resources/Plain.txt"},
                 {"Plain", "", nullptr, nullptr, ""},  // an empty type is no type: "Plain" does not exist
                 {"Missing", "txt", nullptr, nullptr, ""},
                 {nullptr, "txt", nullptr, nullptr, ""},
                 {"Inner", "txt", "Deep", nullptr, "Kit.framework/Resources/Deep/Inner.txt"},
                 // Interface style "windows": N-windows.T, else N-linux.T, only beside N.T.
                 {"Card", "nib", nullptr, nullptr, "Kit.framework/Resources/Card-windows.nib"},
                 {"Panel", "nib", nullptr, nullptr, "Kit.framework/Resources/Panel-linux.nib"},
                 {"Lone", "nib", nullptr, nullptr, ""},
             },
             tree.path);
  (void)r;

  defaults.set("KSInterfaceStyle", S("linux"));
  EXPECT_EQ(path(kitBundle()->pathForResource_ofType(S("Panel"), S("nib"))), res() + "/Panel-linux.nib");
  EXPECT_EQ(path(kitBundle()->pathForResource_ofType(S("Card"), S("nib"))), res() + "/Card.nib");

  // Without language directories in the bundle, all the user's languages
  // count; the class-side search makes no bundle.
  EXPECT_EQ(path(KSBundle::class_()->pathForResource_ofType_inDirectory(S("Both"), S("txt"), S(kit()))),
            res() + "/French.lproj/Both.txt");
  EXPECT_EQ(KSBundle::class_()->pathForResource_ofType_inDirectory(S("Both"), S("txt"), S(tree / "None")), nullptr);
}

TEST_F(BundleResources, RefusedNamesFindNothing) {
  // A file outside the bundle that each refused form would reach.
  file("Secret.txt");
  file("Kit.framework/Resources/English.lproj/Secret.txt");
  checkCases(kitBundle(),
             {
                 {"../../Secret", "txt", nullptr, nullptr, ""},
                 {"../Resources/Plain", "txt", nullptr, nullptr, ""},
                 {"English.lproj/Secret", "txt", nullptr, nullptr, ""},
                 {"..", nullptr, nullptr, nullptr, ""},
                 {".", nullptr, nullptr, nullptr, ""},
                 {"Plain", "txt/..", nullptr, nullptr, ""},
                 {"Plain", "..", nullptr, nullptr, ""},
                 {"Secret", "txt", "../..", nullptr, ""},
                 {"Secret", "txt", "Deep/../..", nullptr, ""},
                 {"Secret", "txt", tree.path.c_str(), nullptr, ""},
                 {"Secret", "txt", nullptr, "../../..", ""},
                 {"Secret", "txt", nullptr, "..", ""},
                 {std::string(PATH_MAX, 'n').c_str(), "txt", nullptr, nullptr, ""},
                 // One "../" stays inside the bundle: from Resources to R, from Deep to Resources.
                 {"../Top", "txt", nullptr, nullptr, "Kit.framework/Resources/../Top.txt"},
                 {"../Plain", "txt", "Deep", nullptr, "Kit.framework/Resources/Deep/../Plain.txt"},
             },
             tree.path);
  KSString* nul = KSString::class_()->stringWithCString_length("Plain\0x", 7);
  EXPECT_EQ(kitBundle()->pathForResource_ofType(nul, S("txt")), nullptr);

  // Without Resources, "../" would leave the bundle directory.
  file("Outside.txt");
  KSBundle* bare = KSBundle::class_()->bundleWithPath(S(tree / "Bare.bundle"));
  EXPECT_EQ(bare->pathForResource_ofType(S("../Outside"), S("txt")), nullptr);
  EXPECT_EQ(KSBundle::class_()->pathForResource_ofType_inDirectory(S("../Outside"), S("txt"), S(tree / "Bare.bundle")),
            nullptr);
  EXPECT_EQ(kitBundle()->pathsForResourcesOfType_inDirectory(nullptr, S("../..")) ->count(), 0u);
}

TEST_F(BundleResources, EveryResourceOfNilType) {
  std::set<std::string> found, expected;
  KSArray* all = kitBundle()->pathsForResourcesOfType_inDirectory(nullptr, nullptr);
  for (uint32_t i = 0; i < all->count(); i++) found.insert(descriptionText(all->objectAtIndex(i)));
  for (const char* dir : {"", "/English.lproj", "/French.lproj"})
    for (const auto& entry : fs::directory_iterator(res() + dir)) expected.insert(entry.path().string());
  EXPECT_EQ(found, expected);

  KSArray* nibs = kitBundle()->pathsForResourcesOfType_inDirectory(S("nib"), nullptr);
  EXPECT_EQ(nibs->count(), 5u);
  KSArray* french = kitBundle()->pathsForResourcesOfType_inDirectory_forLanguage(S("txt"), nullptr, S("French"));
  EXPECT_EQ(french->count(), 2u) << descriptionText(french);  // Plain.txt, French.lproj/Both.txt
}

TEST_F(BundleResources, LocalizedStrings) {
  KSBundle* b = kitBundle();
  struct Case {
    const char* key;
    const char* value;
    const char* table;
    const char* expected;
  } cases[] = {
      {nullptr, nullptr, nullptr, ""},
      {nullptr, "v", nullptr, "v"},
      {"Hello", nullptr, nullptr, "Bonjour"},  // French first
      {"Hello", "v", "", "Bonjour"},
      {"Missing", "", nullptr, "Missing"},
      {"Missing", nullptr, nullptr, "Missing"},
      {"Missing", "Fallback", nullptr, "Fallback"},
      {"Quit", "", "Messages", "Leave"},
      {"Quit", "", "Broken", "Quit"},  // a syntax error reads as an empty table
      {"Quit", "", "NoSuchTable", "Quit"},
  };
  LogCapture log;
  for (const Case& c : cases)
    EXPECT_EQ(descriptionText(b->localizedStringForKey_value_table(c.key ? S(c.key) : nullptr, c.value ? S(c.value) : nullptr,
                                                        c.table ? S(c.table) : nullptr)),
              c.expected)
        << (c.key ? c.key : "nil");
  EXPECT_EQ(log.count("Syntax error in strings file"), 1u);  // each table is read once
  b->localizedStringForKey_value_table(S("Quit"), nullptr, S("Broken"));
  EXPECT_EQ(log.count("Syntax error in strings file"), 1u);
  b->invalidateResourceCache();
  b->localizedStringForKey_value_table(S("Quit"), nullptr, S("Broken"));
  EXPECT_EQ(log.count("Syntax error in strings file"), 2u);
  EXPECT_FALSE(_KSIsLocalizedString(b->localizedStringForKey_value_table(S("Hello"), nullptr, nullptr)));
}

TEST_F(BundleResources, ShowNonLocalizedStringsMarksAndLogs) {
  KSBundle* b = kitBundle();
  defaults.set("KSShowNonLocalizedStrings", S("YES"));
  LogCapture log;
  KSString* missing = b->localizedStringForKey_value_table(S("Missing key"), S(""), S("Messages"));
  EXPECT_EQ(descriptionText(missing), "MISSING KEY");
  EXPECT_TRUE(_KSIsLocalizedString(missing));
  ASSERT_EQ(log.captured.size(), 1u);
  EXPECT_NE(log.captured[0].find(": Localizable string \"Missing key\" not found in strings table \"Messages\"."),
            std::string::npos)
      << log.captured[0];
  KSString* found = b->localizedStringForKey_value_table(S("Quit"), nullptr, S("Messages"));
  EXPECT_EQ(descriptionText(found), "Leave");
  EXPECT_TRUE(_KSIsLocalizedString(found));
  KSString* fallback = b->localizedStringForKey_value_table(S("Missing"), S("Given"), S("Messages"));
  EXPECT_EQ(descriptionText(fallback), "Given");  // not the key: no line, no upper case
  EXPECT_EQ(log.captured.size(), 1u);
  EXPECT_EQ(_KSLocalizedString(found), found);  // marked once
}

TEST_F(BundleResources, InlineCountOverflowsAndComesBack) {
  KSBundle* b = kitBundle();
  uint32_t base = b->retainCount();
  for (int i = 0; i < 300; i++) b->retain();
  EXPECT_EQ(b->retainCount(), base + 300);
  EXPECT_NE(b->_flags & ks::bundle::extraCountBit, 0u);
  for (int i = 0; i < 300; i++) b->release();
  EXPECT_EQ(b->retainCount(), base);
  EXPECT_EQ(b->_flags & ks::bundle::extraCountBit, 0u);
}

// Threads that find the same bundle at once, read its tables for the first
// time and count references on it.
class BundleThreads : public BundleResources {};

TEST_F(BundleThreads, ConcurrentUsersShareOneBundleAndItsTables) {
  std::string kitPath = kit();
  std::vector<KSBundle*> seen(4, nullptr);
  std::atomic<int> wrong{0};
  onThreads(4, [&](int i) {
    ks::AutoreleasePool threadPool;
    KSBundle* b = KSBundle::class_()->bundleWithPath(S(kitPath));
    seen[size_t(i)] = b;
    for (int n = 0; n < 200; n++) {
      b->retain();
      if (descriptionText(b->localizedStringForKey_value_table(S("Hello"), nullptr, nullptr)) != "Bonjour") wrong++;
      if (!b->pathForResource_ofType(S("Card"), S("nib"))) wrong++;
      b->release();
      sched_yield();
    }
  });
  EXPECT_EQ(wrong.load(), 0);
  for (KSBundle* b : seen) EXPECT_EQ(b, seen[0]);
  EXPECT_EQ(kitBundle(), seen[0]);
}

TEST(KeelsonBundle, IsTheFrameworkBesideTheLibraryAndServesTheFormatters) {
  ks::AutoreleasePool pool;
  KSBundle* keelson = _KSKeelsonBundle();
  ASSERT_NE(keelson, nullptr);
  const char* root = getenv("TARVO_ROOT");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(path(keelson->bundlePath()), fs::canonical(std::string(root) + "/Frameworks/Keelson.framework").string());
  EXPECT_EQ(_KSKeelsonBundle(), keelson);
  EXPECT_EQ(descriptionText(keelson->localizedStringForKey_value_table(S("Invalid number"), S(""), S("Formatter"))),
            "Invalid number");

  // The date formatter's failure text comes through that table: with the
  // switches on it arrives marked.
  ArgumentDefaults defaults;
  defaults.set("KSShowNonLocalizableStrings", S("YES"));
  KSDateFormatter* formatter =
      KSDateFormatter::class_()->alloc()->initWithDateFormat_allowNaturalLanguage(S("%Y-%m-%d"), NO)->autorelease();
  id value = nullptr;
  KSString* error = nullptr;
  EXPECT_FALSE(formatter->getObjectValue_forString_errorDescription(&value, S("not a date"), &error));
  EXPECT_EQ(descriptionText(error), "Invalid date string");
  EXPECT_TRUE(_KSIsLocalizedString(error));
}

}  // namespace

}  // namespace bundle_resources_test
