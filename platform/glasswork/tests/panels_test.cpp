// Open and save panels answered by the scripted driver: the required type
// added to a name, a name the delegate refuses and then one it takes,
// cancel, an open panel's several files in their order and the answers it
// refuses, the home directory for a missing one, a name typed into the
// real panel's field, the browser over the directory, and the accessory.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/files/KSUserDirectories.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWScriptedDriver.h"
#include "platform/glasswork/KSApplication.h"
#include "platform/glasswork/KSBrowser.h"
#include "platform/glasswork/KSBrowserCell.h"
#include "platform/glasswork/KSMatrix.h"
#include "platform/glasswork/KSOpenPanel.h"
#include "platform/glasswork/KSSavePanel.h"
#include "platform/glasswork/tests/glasswork_test_support.h"

// Refuses every file name holding "bad", and notes each question.
struct GWPanelDelegate : KSObject {
  KS_CLASS_FACE(GWPanelDelegate)
};

namespace {

using gw::ViewKey;
using gwtest::KitTest;

using gwtest::utf8;
using gwtest::s;

BOOL panelDelegateIsValid(GWPanelDelegate*, SEL, KSSavePanel*, KSString* path) {
  std::string name = utf8(path->lastPathComponent());
  gwtest::hear("isValidFilename " + name);
  return name.find("bad") == std::string::npos;
}

}  // namespace

KS_CLASS_DEFINITION(GWPanelDelegate, KSObject);
KS_REGISTER_CLASS(GWPanelDelegate, {ks::method<panelDelegateIsValid>("panel:isValidFilename:")});

namespace {

// A directory of its own: a.png, b.png, notes.txt, the directory sub and
// the package Pkg.bundle.
class Panels : public KitTest {
 protected:
  std::string dir;
  void SetUp() override {
    KitTest::SetUp();
    char made[] = "/tmp/gw-panels-XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    dir = made;
    for (const char* f : {"a.png", "b.png", "notes.txt"}) {
      FILE* file = std::fopen((dir + "/" + f).c_str(), "w");
      ASSERT_NE(file, nullptr);
      std::fclose(file);
    }
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir + "/Pkg.bundle").c_str(), 0755), 0);
  }
  void TearDown() override {
    for (const char* f : {"a.png", "b.png", "notes.txt"}) unlink((dir + "/" + f).c_str());
    rmdir((dir + "/sub").c_str());
    rmdir((dir + "/Pkg.bundle").c_str());
    rmdir(dir.c_str());
    KitTest::TearDown();
  }
  std::vector<std::string> names(KSArray* paths) {
    std::vector<std::string> out;
    for (uint32_t i = 0, n = paths->count(); i < n; i++) out.push_back(utf8(ks::as<KSString>(paths->objectAtIndex(i))));
    return out;
  }
};

TEST_F(Panels, TheSavePanelAddsTheRequiredTypeInItsDirectory) {
  struct Case {
    std::string answer;
    const char* required;
    std::string expected;
  };
  const Case cases[] = {
      {"Main", "nib", dir + "/Main.nib"},
      {"Main.nib", "nib", dir + "/Main.nib"},
      {"Main.txt", "nib", dir + "/Main.txt.nib"},
      {"Main", nullptr, dir + "/Main"},
      {"sub/Inner", "nib", dir + "/sub/Inner.nib"},
      {dir + "/sub/Absolute", "nib", dir + "/sub/Absolute.nib"},
  };
  for (const Case& c : cases) {
    KSSavePanel* panel = KSSavePanel::class_()->savePanel();
    panel->setRequiredFileType(c.required ? s(c.required) : nil);
    gw::ScriptedDriver driver(application);
    driver.answerPanel({c.answer});
    EXPECT_EQ(panel->runModalForDirectory_file(s(dir), nil), 1) << c.answer;
    EXPECT_EQ(utf8(panel->filename()), c.expected) << c.answer;
    ASSERT_EQ(driver.panels().size(), 1u);
    EXPECT_EQ(driver.panels()[0].title, "Save");
    EXPECT_EQ(driver.panels()[0].directory, dir);
    EXPECT_FALSE(panel->isVisible()) << "the panel goes when answered";
  }
}

TEST_F(Panels, ARefusedNameKeepsThePanelWaitingAndCancelAnswersZero) {
  KSSavePanel* panel = KSSavePanel::class_()->savePanel();
  panel->setTitle(s("Save Interface"));
  panel->setRequiredFileType(s("nib"));
  GWPanelDelegate* delegate = GWPanelDelegate::class_()->alloc()->init()->autorelease();
  panel->setDelegate(delegate);
  {
    uint32_t beeps = KSBeepCount();
    gw::ScriptedDriver driver(application);
    driver.answerPanel({"bad"}).answerPanel({"good"});
    EXPECT_EQ(panel->runModalForDirectory_file(s(dir), s("Untitled")), 1);
    EXPECT_EQ(utf8(panel->filename()), dir + "/good.nib");
    EXPECT_EQ(gwtest::heard(), (std::vector<std::string>{"isValidFilename bad.nib", "isValidFilename good.nib"}));
    EXPECT_EQ(KSBeepCount() - beeps, 1u);
    EXPECT_EQ(driver.panels()[0].title, "Save Interface");
  }
  gw::ScriptedDriver driver(application);
  driver.cancelPanel();
  EXPECT_EQ(panel->runModalForDirectory_file(s(dir), nil), 0);
  // An empty name is refused as well: the field is emptied, OK beeps.
  driver.click("Save Interface", {ViewKey::withTitle("OK")}).cancelPanel();
  EXPECT_EQ(panel->runModalForDirectory_file(s(dir), nil), 0);
}

TEST_F(Panels, ANameTypedIntoTheRealPanelsFieldIsTaken) {
  KSSavePanel* panel = KSSavePanel::class_()->savePanel();
  panel->setRequiredFileType(s("nib"));
  panel->setPrompt(s("Save"));
  gw::ScriptedDriver driver(application);
  driver.click("Save", {ViewKey::atIndex(1)}).text("Save", "Typed").click("Save", {ViewKey::withTitle("Save")});
  EXPECT_EQ(panel->runModalForDirectory_file(s(dir), nil), 1);
  EXPECT_EQ(utf8(panel->filename()), dir + "/Typed.nib");
}

TEST_F(Panels, TheOpenPanelTakesSeveralFilesInOrderAndRefusesWhatItMayNot) {
  {
    KSOpenPanel* panel = KSOpenPanel::class_()->openPanel();
    panel->setAllowsMultipleSelection(YES);
    gw::ScriptedDriver driver(application);
    driver.answerPanel({"b.png", "a.png"});
    EXPECT_EQ(panel->runModalForDirectory_file_types(s(dir), nil, nil), 1);
    EXPECT_EQ(names(panel->filenames()), (std::vector<std::string>{dir + "/b.png", dir + "/a.png"}));
    EXPECT_EQ(utf8(panel->filename()), dir + "/b.png");
    EXPECT_EQ(driver.panels()[0].title, "Open");
  }
  struct Case {
    const char* what;
    std::vector<std::string> refused;
    bool directories, multiple;
    std::vector<const char*> types;
  };
  const Case cases[] = {
      {"a directory where only files are allowed", {"sub"}, false, false, {}},
      {"a file that is not there", {"missing.png"}, false, false, {}},
      {"a file of another type", {"notes.txt"}, false, false, {"png"}},
      {"two files without multiple selection", {"a.png", "b.png"}, false, false, {}},
      {"a package, a file here, of another type", {"Pkg.bundle"}, true, false, {"png"}},
  };
  for (const Case& c : cases) {
    KSOpenPanel* panel = KSOpenPanel::class_()->openPanel();
    panel->setCanChooseDirectories(c.directories);
    panel->setAllowsMultipleSelection(c.multiple);
    KSArray* types = nil;
    if (!c.types.empty()) types = KSArray::class_()->arrayWithObject(s(c.types[0]));
    uint32_t beeps = KSBeepCount();
    gw::ScriptedDriver driver(application);
    driver.answerPanel(c.refused).answerPanel({"a.png"});
    EXPECT_EQ(panel->runModalForDirectory_file_types(s(dir), nil, types), 1) << c.what;
    EXPECT_EQ(names(panel->filenames()), std::vector<std::string>{dir + "/a.png"}) << c.what;
    EXPECT_EQ(KSBeepCount() - beeps, 1u) << c.what;
  }
  // Directories only: a directory is taken, a file refused.
  KSOpenPanel* panel = KSOpenPanel::class_()->openPanel();
  panel->setCanChooseDirectories(YES);
  panel->setCanChooseFiles(NO);
  panel->setDirectory(s(dir));
  gw::ScriptedDriver driver(application);
  driver.answerPanel({"a.png"}).answerPanel({"sub"});
  EXPECT_EQ(panel->runModalForTypes(nil), 1);
  EXPECT_EQ(names(panel->filenames()), std::vector<std::string>{dir + "/sub"});
}

TEST_F(Panels, AMissingDirectoryIsTheHomeDirectory) {
  std::string home = utf8(KSHomeDirectory());
  const char* directories[] = {nullptr, "/no/such/directory", "/etc/passwd"};
  for (const char* d : directories) {
    KSSavePanel* panel = KSSavePanel::class_()->savePanel();
    gw::ScriptedDriver driver(application);
    driver.cancelPanel();
    EXPECT_EQ(panel->runModalForDirectory_file(d ? s(d) : nil, nil), 0);
    ASSERT_EQ(driver.panels().size(), 1u);
    EXPECT_EQ(driver.panels()[0].directory, home) << (d ? d : "nil");
    EXPECT_EQ(utf8(panel->directory()), home);
  }
  // With neither a driver nor a display the run is logged and cancelled.
  EXPECT_EQ(KSSavePanel::class_()->savePanel()->runModalForDirectory_file(s(dir), nil), 0);
}

TEST_F(Panels, TheBrowserListsTheDirectoryAndTheAccessoryViewFits) {
  struct Case {
    BOOL packagesAreDirectories;
    std::vector<std::string> rows;  // name, "/" after a branch
  };
  const Case cases[] = {
      {NO, {"Pkg.bundle", "a.png", "b.png", "notes.txt", "sub/"}},
      {YES, {"Pkg.bundle/", "a.png", "b.png", "notes.txt", "sub/"}},
  };
  for (const Case& c : cases) {
    KSSavePanel* panel = KSSavePanel::class_()->savePanel();
    panel->setTreatsFilePackagesAsDirectories(c.packagesAreDirectories);
    panel->setDirectory(s(dir));
    panel->_browser->loadColumnZero();
    KSMatrix* m = panel->_browser->matrixInColumn(0);
    ASSERT_NE(m, nullptr);
    std::vector<std::string> rows;
    for (int r = 0; r < m->numberOfRows(); r++) {
      KSBrowserCell* cell = ks::as<KSBrowserCell>(m->cellAtRow_column(r, 0));
      rows.push_back(utf8(cell->stringValue()) + (cell->isLeaf() ? "" : "/"));
    }
    EXPECT_EQ(rows, c.rows);
  }
  KSSavePanel* panel = KSSavePanel::class_()->savePanel();
  float height = panel->frame().size.height;
  KSView* accessory = KSView::class_()->alloc()->initWithFrame(KSMakeRect(0, 0, 200, 40))->autorelease();
  panel->setAccessoryView(accessory);
  EXPECT_EQ(accessory->window(), panel);
  EXPECT_EQ(panel->frame().size.height, height + 48);
  panel->setAccessoryView(nil);
  EXPECT_EQ(accessory->superview(), nil);
  EXPECT_EQ(panel->frame().size.height, height);
}

}  // namespace
