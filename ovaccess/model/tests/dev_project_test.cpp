// Development projects over trees each test writes in its scratch
// directory: strings-file reading and deep mutable copies, finding and
// re-reading projects, the file lists, the make-variable prefixes, framework
// bundles, local framework projects (built once per process, so each case
// runs in a child of its own) and the model groups of project trees.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSMutableSet.h"
#include "keelson/files/KSUserDirectories.h"
#include "keelson/os/KSBundle.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSString.h"
#include "model_fixtures.h"
#include "ovaccess/model/OVDevProject.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVModelGroup.h"
#include "ovcontrol/tests/run_threads.h"

namespace dev_project_test {

namespace fs = std::filesystem;
using modeltest::S;

namespace {

std::string path(KSString* s) { return s ? text(s) : std::string("<nil>"); }

std::vector<std::string> texts(KSArray* array) {
  std::vector<std::string> all;
  for (uint32_t i = 0; array && i < array->count(); i++) all.push_back(text(ks::as<KSString>(array->objectAtIndex(i))));
  return all;
}

std::vector<std::string> projectDirs(KSArray* projects) {
  std::vector<std::string> all;
  for (uint32_t i = 0; i < projects->count(); i++)
    all.push_back(text(ks::as<OVDevProject>(projects->objectAtIndex(i))->projectDirectory()));
  return all;
}

std::vector<std::string> bundlePaths(KSArray* bundles) {
  std::vector<std::string> all;
  for (uint32_t i = 0; i < bundles->count(); i++) all.push_back(text(ks::as<KSBundle>(bundles->objectAtIndex(i))->bundlePath()));
  return all;
}

std::vector<std::string> sortedModelNames(OVModelGroup* group) {
  std::vector<std::string> names = texts(group->modelNames());
  std::sort(names.begin(), names.end());
  return names;
}

void writeProject(const fs::path& dir, const std::string& contents) {
  fs::create_directories(dir);
  modeltest::writeText(dir / "FY.project", contents);
}

void writeModel(const fs::path& dir, const std::string& name, const std::string& entity) {
  fs::path model = dir / (name + ".ovmodeld");
  fs::create_directories(model);
  modeltest::writeText(model / (entity + ".plist"), "{className = OVGenericRecord; name = " + entity + "; }");
  modeltest::writeText(model / "index.ovmodeld",
                       "{OVModelVersion = 2.1; entities = ({className = OVGenericRecord; name = " + entity + "; }); }");
}

// A framework laid out as a built bundle, with model directories among its resources.
void writeFramework(const fs::path& at, std::initializer_list<std::pair<const char*, const char*>> models = {}) {
  fs::create_directories(at / "Resources");
  modeltest::writeText(at / "Resources" / "Info.plist", "{ }");
  for (auto& m : models) writeModel(at / "Resources", m.first, m.second);
}

// Sets TARVO_ROOT for the test's life, so the library directories lie in the scratch tree.
struct RootAt {
  std::string old;
  bool had;
  explicit RootAt(const fs::path& root) {
    const char* now = getenv("TARVO_ROOT");
    had = now != nullptr;
    if (had) old = now;
    setenv("TARVO_ROOT", root.c_str(), 1);
  }
  ~RootAt() {
    if (had)
      setenv("TARVO_ROOT", old.c_str(), 1);
    else
      unsetenv("TARVO_ROOT");
  }
};

class DevProject : public modeltest::ModelTest {
 protected:
  OVDevProject* find(const fs::path& at) { return OVDevProject::class_()->devProjectForDirectory(S(at.string())); }
};

// ---- Strings files and property-list copies.

TEST_F(DevProject, StringsFilesReadAsDictionariesOrNil) {
  struct Case {
    const char* contents;  // nullptr: no file
    const char* key;       // expected key, nullptr: nil answer
    const char* value;
  } cases[] = {
      {"{ PROJECTNAME = Shop; }", "PROJECTNAME", "Shop"},
      {"\"PROJECTNAME\" = \"Shop\";\nLANGUAGE = English;\n", "LANGUAGE", "English"},
      {"{ PROJECTNAME = ", nullptr, nullptr},   // a parse error
      {"( Shop, Tools )", nullptr, nullptr},     // not a dictionary
      {"\"unterminated = x;", nullptr, nullptr},  // a strings-format parse error
      {nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    fs::path file = dir / "file.strings";
    fs::remove(file);
    if (c.contents) modeltest::writeText(file, c.contents);
    KSDictionary* read = ov::dictionaryWithContentsOfStringsFile(S(file.string()));
    if (!c.key) {
      EXPECT_EQ(read, nullptr) << (c.contents ? c.contents : "no file");
      continue;
    }
    ASSERT_NE(read, nullptr) << c.contents;
    EXPECT_EQ(path(ks::as<KSString>(read->objectForKey(S(c.key)))), c.value) << c.contents;
  }
}

TEST_F(DevProject, MutablePropertyListCopiesCollectionsAtEveryDepthAndSharesLeaves) {
  KSDictionary* plist = ks::as<KSDictionary>(S("{ a = ( { b = ( x ); } ); c = leaf; }")->propertyList());
  KSMutableDictionary* copy = ks::as<KSMutableDictionary>(ov::mutablePropertyList(plist));
  KSMutableArray* a = ks::as<KSMutableArray>(copy->objectForKey(S("a")));
  KSMutableDictionary* inner = ks::as<KSMutableDictionary>(a->objectAtIndex(0));
  KSMutableArray* b = ks::as<KSMutableArray>(inner->objectForKey(S("b")));
  for (id collection : {id(copy), id(a), id(inner), id(b)})
    EXPECT_TRUE(ks::rootFace(collection)->isKindOfClass(KSMutableDictionary::class_()) ||
                ks::rootFace(collection)->isKindOfClass(KSMutableArray::class_()));
  // Mutating the copy leaves the original alone; leaves are the same objects.
  b->addObject(S("y"));
  KSArray* originalB = ks::as<KSArray>(
      ks::as<KSDictionary>(ks::as<KSArray>(plist->objectForKey(S("a")))->objectAtIndex(0))->objectForKey(S("b")));
  EXPECT_EQ(originalB->count(), 1u);
  EXPECT_EQ(copy->objectForKey(S("c")), plist->objectForKey(S("c")));

  KSString* x = S("x");
  KSArray* holding = KSArray::class_()->arrayWithObject(x);
  EXPECT_TRUE(ov::containsIdenticalObject(holding, x));
  EXPECT_FALSE(ov::containsIdenticalObject(holding, S("x")));  // equal, not identical
}

// ---- Finding projects.

TEST_F(DevProject, ProjectsAreFoundOrRefused) {
  writeProject(dir / "Shop", "{ PROJECTNAME = Shop; LANGUAGE = English; }");
  fs::create_directories(dir / "Shop" / "English.lproj");
  writeProject(dir / "Strings", "PROJECTNAME = Strings;\nPROJECTTYPE = Application;\n");
  writeProject(dir / "Whole", "{ PROJECTNAME = Whole; PROJECTTYPE = Aggregate; }");
  writeProject(dir / "Broken", "{ PROJECTNAME = ");
  writeProject(dir / "List", "( a, b )");
  fs::create_directories(dir / "Empty");
  struct Case {
    fs::path asked;
    const char* project;  // expected project directory below dir, nullptr: nil
  } cases[] = {
      {dir / "Shop", "Shop"},
      {dir / "Shop" / "English.lproj", "Shop"},
      {dir / "Shop" / "." / "English.lproj" / "", "Shop"},
      {dir / "Strings", "Strings"},
      {dir / "Whole", nullptr},
      {dir / "Broken", nullptr},
      {dir / "List", nullptr},
      {dir / "Empty", nullptr},
      {dir / "Missing", nullptr},
  };
  for (const Case& c : cases) {
    OVDevProject* project = find(c.asked);
    if (!c.project) {
      EXPECT_EQ(project, nullptr) << c.asked;
      continue;
    }
    ASSERT_NE(project, nullptr) << c.asked;
    EXPECT_EQ(path(project->projectDirectory()), (dir / c.project).string()) << c.asked;
    EXPECT_TRUE(OVDevProject::class_()->devProjectIsLoadedForDirectory(S(c.asked.string()))) << c.asked;
  }
  EXPECT_EQ(find(dir / "Shop"), find(dir / "Shop" / "English.lproj"));
  EXPECT_EQ(path(find(dir / "Shop")->languageDirectory()), (dir / "Shop" / "English.lproj").string());
  EXPECT_EQ(path(find(dir / "Shop")->description()), "<OVDevProject: " + (dir / "Shop").string() + ">");
  EXPECT_EQ(OVDevProject::class_()->projectDirectoryForDirectory(nullptr), nullptr);
}

TEST_F(DevProject, ATouchedFileIsReadAgainAndADeletedOneLeavesTheOldProject) {
  writeProject(dir / "Shop", "{ PROJECTNAME = Shop; }");
  OVDevProject* first = find(dir / "Shop")->retain();
  EXPECT_TRUE(first->isCurrent());
  EXPECT_EQ(find(dir / "Shop"), first);  // unchanged: the same project

  modeltest::writeText(dir / "Shop" / "FY.project", "{ PROJECTNAME = Store; }");
  fs::last_write_time(dir / "Shop" / "FY.project", fs::last_write_time(dir / "Shop" / "FY.project") + std::chrono::seconds(5));
  EXPECT_FALSE(first->isCurrent());
  OVDevProject* second = find(dir / "Shop")->retain();
  EXPECT_NE(second, first);
  EXPECT_EQ(path(second->projectName()), "Store");

  fs::remove(dir / "Shop" / "FY.project");
  EXPECT_EQ(find(dir / "Shop"), second);  // stale, but the last one read
  EXPECT_FALSE(second->isCurrent());
  first->release();
  second->release();
}

TEST_F(DevProject, AProjectLeavesTheTableWhenItsLastReferenceGoes) {
  writeProject(dir / "Shop", "{ PROJECTNAME = Shop; }");
  {
    ks::AutoreleasePool inner;
    EXPECT_NE(find(dir / "Shop"), nullptr);
  }
  EXPECT_FALSE(OVDevProject::class_()->devProjectIsLoadedForDirectory(S((dir / "Shop").string())));
  fs::remove(dir / "Shop" / "FY.project");
  EXPECT_EQ(find(dir / "Shop"), nullptr);
}

// ---- File lists.

TEST_F(DevProject, FileListsComeFromTheFilesTableOrATopLevelValue) {
  writeProject(dir / "Shop",
               "{ PROJECTNAME = Shop; FRAMEWORKS = Tools.framework; LANGUAGE = English;"
               "  FILESTABLE = { OTHER_RESOURCES = ( a.ovmodeld, b.txt, c.ovmodeld );"
               "                 VLAPP_RESOURCES = ( d.ovmodeld, e.ovmodeld ); }; }");
  OVDevProject* project = find(dir / "Shop");
  ASSERT_NE(project, nullptr);
  KSDictionary* table = ks::as<KSDictionary>(project->_dictionary->objectForKey(S("FILESTABLE")));
  EXPECT_EQ(table->objectForKey(S("FRAMEWORKS")), nullptr);
  KSMutableArray* frameworks = project->fileListForKey(S("FRAMEWORKS"));
  EXPECT_EQ(texts(frameworks), std::vector<std::string>{"Tools.framework"});
  EXPECT_EQ(table->objectForKey(S("FRAMEWORKS")), frameworks);  // stored on first use
  EXPECT_EQ(project->fileListForKey(S("FRAMEWORKS")), frameworks);
  EXPECT_EQ(project->fileListForKey(S("SUBPROJECTS")), nullptr);

  EXPECT_EQ(texts(project->resourcesOfType(S("ovmodeld"))),
            (std::vector<std::string>{"c.ovmodeld", "a.ovmodeld", "e.ovmodeld", "d.ovmodeld"}));
  project->addFile_forKey(S("f.ovmodeld"), S("VLAPP_RESOURCES"));
  project->removeFile_forKey(S("a.ovmodeld"), S("OTHER_RESOURCES"));
  EXPECT_TRUE(project->containsFile_forKey(S("f.ovmodeld"), S("VLAPP_RESOURCES")));
  EXPECT_FALSE(project->containsFile_forKey(S("a.ovmodeld"), S("OTHER_RESOURCES")));
  EXPECT_EQ(texts(project->resourcesOfType(S("ovmodeld"))),
            (std::vector<std::string>{"c.ovmodeld", "f.ovmodeld", "e.ovmodeld", "d.ovmodeld"}));

  project->setIsLocalizable_forFile(YES, S("Main.html"));
  EXPECT_EQ(path(project->pathForFile(S("Main.html"))), (dir / "Shop/English.lproj/Main.html").string());
  project->setIsLocalizable_forFile(NO, S("Main.html"));
  EXPECT_EQ(path(project->pathForFile(S("Main.html"))), (dir / "Shop/Main.html").string());
}

TEST_F(DevProject, SubProjectsAreWalkedLastToFirstSkippingThoseWithoutAProject) {
  writeProject(dir / "Shop", "{ PROJECTNAME = Shop; FILESTABLE = { SUBPROJECTS = ( One, Gone, Two ); }; }");
  writeProject(dir / "Shop/One", "{ PROJECTNAME = One; }");
  writeProject(dir / "Shop/Two", "{ PROJECTNAME = Two; }");
  OVDevProject* shop = find(dir / "Shop");
  EXPECT_EQ(projectDirs(shop->subProjects()), (std::vector<std::string>{(dir / "Shop/Two").string(), (dir / "Shop/One").string()}));
  EXPECT_EQ(find(dir / "Shop/Two")->superProject(), shop);
  EXPECT_EQ(find(dir / "Shop/Two")->rootProject(), shop);
  EXPECT_EQ(shop->rootProject(), shop);
}

// ---- Make variables and framework bundles.

TEST_F(DevProject, MakeVariablePrefixesAreReplacedInTheirOrder) {
  RootAt root(dir / "root");
  std::string r = (dir / "root").string();
  std::string home = path(KSString::class_()->stringWithUTF8String(getenv("HOME"))->stringByStandardizingPath());
  struct Case {
    std::string in, out;
  } cases[] = {
      {"$(TARVO_ROOT)$(LOCAL_LIBRARY_DIR)/Frameworks", r + "/Local/Library/Frameworks"},
      {"$(TARVO_ROOT)$(SYSTEM_LIBRARY_DIR)/Frameworks", r + "/Frameworks"},
      {"$(TARVO_ROOT)/Frameworks", r + "/Frameworks"},
      {"$(LOCAL_LIBRARY_DIR)/Frameworks", r + "/Local/Library/Frameworks"},
      {"$(SYSTEM_LIBRARY_DIR)/Frameworks", r + "/Frameworks"},
      {"$(USER_LIBRARY_DIR)/Frameworks", home + "/Library/Frameworks"},
      {"$(HOME)/x", home + "/x"},
      {"$(OTHER)/x", "$(OTHER)/x"},
      {"/opt/$(HOME)", "/opt/$(HOME)"},
  };
  for (const Case& c : cases) EXPECT_EQ(path(_pathWithMakeVariableSubstitution(S(c.in))), c.out) << c.in;
}

TEST_F(DevProject, FrameworksAreFoundInTheSearchDirectoriesInOrder) {
  RootAt root(dir / "root");
  writeFramework(dir / "first/Tools.framework");
  writeFramework(dir / "second/Tools.framework");
  writeFramework(dir / "second/Charts.framework");
  writeFramework(dir / "root/Frameworks/Base.framework");
  writeFramework(dir / "root/Local/Library/Frameworks/Local.framework");
  writeProject(dir / "Shop",
               "{ PROJECTNAME = Shop; FILESTABLE = {"
               "  FRAMEWORKS = ( Base.framework, Tools.framework, Missing.framework, Charts.framework,"
               "                 Local.framework, Tools.framework );"
               "  FRAMEWORKSEARCH = ( \"" + (dir / "first").string() + "\", \"" + (dir / "second").string() +
                   "\", \"$(TARVO_ROOT)$(LOCAL_LIBRARY_DIR)/Frameworks\" ); }; }");
  EXPECT_EQ(bundlePaths(find(dir / "Shop")->frameworkBundles()),
            (std::vector<std::string>{(dir / "first/Tools.framework").string(),
                                      (dir / "root/Local/Library/Frameworks/Local.framework").string(),
                                      (dir / "second/Charts.framework").string(),
                                      (dir / "first/Tools.framework").string(),
                                      (dir / "root/Frameworks/Base.framework").string()}));
}

// ---- Local framework projects, read once per process: a child each.

class LocalFrameworkProjects : public DevProject {
 protected:
  void SetUp() override {
    DevProject::SetUp();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
  [[noreturn]] void finish(bool ok) {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    _exit(ok ? 0 : 1);
  }
  void setDefault(const char* key, std::initializer_list<fs::path> dirs) {
    KSMutableArray* list = KSMutableArray::class_()->arrayWithCapacity(2);
    for (const fs::path& d : dirs) list->addObject(S(d.string()));
    KSMutableDictionary* defaults = KSMutableDictionary::class_()->dictionaryWithCapacity(1);
    defaults->setObject_forKey(list, S(key));
    KSUserDefaults::class_()->standardUserDefaults()->registerDefaults(defaults);
  }
  void writeShop() {
    writeFramework(dir / "search/Tools.framework");
    writeProject(dir / "Shop", "{ PROJECTNAME = Shop; FILESTABLE = { FRAMEWORKS = ( Tools.framework );"
                               " FRAMEWORKSEARCH = ( \"" + (dir / "search").string() + "\" ); }; }");
    writeProject(dir / "src1/ToolsSource", "{ PROJECTNAME = Tools; }");
    writeProject(dir / "src2/OtherTools", "{ PROJECTNAME = Tools; }");
    writeProject(dir / "src2/Charts", "{ PROJECTNAME = Charts; }");
  }
};

TEST_F(LocalFrameworkProjects, TheFirstProjectOfANameWinsAndGivesTheBundle) {
  for (const char* key : {"KSProjectSearchPath", "OVProjectSourceSearchPaths"}) {
    EXPECT_EXIT(
        {
          ks::AutoreleasePool inner;
          writeShop();
          setDefault(key, {dir / "src1", dir / "src2"});
          auto cls = OVDevProject::class_();
          OVDevProject* tools = cls->localFrameworkProjectsNamed(S("Tools"));
          OVDevProject* charts = cls->localFrameworkProjectsNamed(S("Charts"));
          std::vector<std::string> bundles = bundlePaths(find(dir / "Shop")->frameworkBundles());
          bool ok = tools && path(tools->projectDirectory()) == (dir / "src1/ToolsSource").string() && charts &&
                    !cls->localFrameworkProjectsNamed(S("Missing")) &&
                    bundles == std::vector<std::string>{(dir / "src1/ToolsSource").string()};
          if (!ok) fprintf(stderr, "tools %s, bundles %zu\n", tools ? path(tools->projectDirectory()).c_str() : "nil", bundles.size());
          finish(ok);
        },
        ::testing::ExitedWithCode(0), "")
        << key;
  }
}

TEST_F(LocalFrameworkProjects, WithoutSearchPathDefaultsOnlySearchDirectoriesAreUsed) {
  EXPECT_EXIT(
      {
        ks::AutoreleasePool inner;
        writeShop();
        std::vector<std::string> bundles = bundlePaths(find(dir / "Shop")->frameworkBundles());
        bool ok = !OVDevProject::class_()->localFrameworkProjectsNamed(S("Tools")) &&
                  bundles == std::vector<std::string>{(dir / "search/Tools.framework").string()};
        finish(ok);
      },
      ::testing::ExitedWithCode(0), "");
}

// ---- Model groups of project trees.

class ProjectModelGroup : public DevProject {
 protected:
  void SetUp() override {
    DevProject::SetUp();
    ov::flushModelGroupCache();
    root = std::make_unique<RootAt>(dir / "root");
    writeFramework(dir / "search/Tools.framework", {{"Stock", "Item"}});
    writeProject(dir / "Shop", "{ PROJECTNAME = Shop; FILESTABLE = { FRAMEWORKS = ( Tools.framework );"
                               " FRAMEWORKSEARCH = ( \"" + (dir / "search").string() + "\" );"
                               " SUBPROJECTS = ( Billing ); OTHER_RESOURCES = ( Sales.ovmodeld, notes.txt ); }; }");
    writeModel(dir / "Shop", "Sales", "Order");
    writeProject(dir / "Shop/Billing", "{ PROJECTNAME = Billing; FILESTABLE = { VLAPP_RESOURCES = ( Accounts.ovmodeld ); }; }");
    writeModel(dir / "Shop/Billing", "Accounts", "Invoice");
  }
  void TearDown() override {
    ov::flushModelGroupCache();
    root.reset();
    DevProject::TearDown();
  }
  std::unique_ptr<RootAt> root;
};

TEST_F(ProjectModelGroup, HoldsTheModelsOfTheTreeAndIsCachedUntilFlushed) {
  OVDevProject* shop = find(dir / "Shop");
  OVModelGroup* group = ov::modelGroupForProject(shop);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(sortedModelNames(group), (std::vector<std::string>{"Accounts", "Sales", "Stock"}));
  EXPECT_NE(group->entityNamed(S("Item")), nullptr);

  struct Case {
    const char* what;
    OVModelGroup* got;
    bool same;
  } cases[] = {
      {"project again", ov::modelGroupForProject(shop), true},
      {"sub-project's directory", ov::modelGroupForResourceDirectory(S((dir / "Shop/Billing").string())), true},
      {"a file's path", ov::modelGroupForResourcePath(S((dir / "Shop/Billing/FY.project").string())), true},
      {"a directory's path", ov::modelGroupForResourcePath(S((dir / "Shop/Billing").string())), true},
      {"sub-project itself", ov::modelGroupForProject(find(dir / "Shop/Billing")), false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got == group, c.same) << c.what;
  EXPECT_EQ(sortedModelNames(ov::modelGroupForProject(find(dir / "Shop/Billing"))), (std::vector<std::string>{"Accounts"}));
  EXPECT_EQ(ov::modelGroupForResourceDirectory(S(dir.string())), nullptr);

  group->retain();
  ov::flushModelGroupCache();
  OVModelGroup* fresh = ov::modelGroupForProject(shop);
  EXPECT_NE(fresh, group);
  EXPECT_EQ(sortedModelNames(fresh), sortedModelNames(group));
  group->release();

  OVModelGroup* made = ov::newGroupForProject(shop);
  EXPECT_NE(made, ov::modelGroupForProject(shop));  // not the cached one
  EXPECT_EQ(made->retainCount(), 1u);                // and owned by the caller
  made->release();
}

TEST_F(ProjectModelGroup, AClashRaisesWhatAddModelRaises) {
  writeModel(dir / "Shop/Billing", "Sales", "Receipt");
  find(dir / "Shop/Billing")->addFile_forKey(S("Sales.ovmodeld"), S("OTHER_RESOURCES"));
  Raised raised = raisedBy([&] { ov::modelGroupForProject(find(dir / "Shop")); });
  EXPECT_EQ(raised.name, "KSInvalidArgumentException");
  EXPECT_NE(raised.reason.find("Illegal attempt to add model named 'Sales' more than once."), std::string::npos)
      << raised.reason;
}

TEST_F(ProjectModelGroup, AddModelsFromDirectoryReadsOnlyNewNames) {
  fs::create_directories(dir / "more");
  writeModel(dir / "more", "Sales", "Other");
  writeModel(dir / "more", "Extra", "Thing");
  modeltest::writeText(dir / "more/readme.txt", "x");
  OVModelGroup* group = OVModelGroup::class_()->alloc()->init()->autorelease();
  group->addModelWithFile(S((dir / "Shop/Sales.ovmodeld").string()));
  ks::send<void>(group, ks::sel<"addModelsFromDirectory:">(), S((dir / "more").string()));
  EXPECT_EQ(sortedModelNames(group), (std::vector<std::string>{"Extra", "Sales"}));
  EXPECT_NE(group->entityNamed(S("Order")), nullptr);  // the first Sales kept
  EXPECT_EQ(group->entityNamed(S("Other")), nullptr);
}

// Threads asking for one tree's projects and group at once get one of each.
TEST_F(ProjectModelGroup, ThreadsAskingTogetherGetOneProjectAndOneGroup) {
  constexpr int kThreads = 4;
  OVDevProject* projects[kThreads] = {};
  OVModelGroup* groups[kThreads] = {};
  runOnThreads(kThreads, [&](int t) {
    ks::AutoreleasePool inner;
    projects[t] = find(dir / "Shop/Billing")->rootProject()->retain();
    groups[t] = ov::modelGroupForProject(projects[t])->retain();
  });
  for (int t = 0; t < kThreads; t++) {
    EXPECT_EQ(projects[t], projects[0]) << t;
    EXPECT_EQ(groups[t], groups[0]) << t;
    projects[t]->release();
    groups[t]->release();
  }
}

}  // namespace

}  // namespace dev_project_test
