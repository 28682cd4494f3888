// Browsers: a tree of three levels and more shown column by column through
// the delegate, clicks and arrow keys walking it, setPath: selecting and
// loading columns, a leaf ending the path, reloading a column dropping the
// ones to its right, and bad arguments refused.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWScriptedDriver.h"
#include "platform/glasswork/KSBrowser.h"
#include "platform/glasswork/KSBrowserCell.h"
#include "platform/glasswork/KSMatrix.h"
#include "platform/glasswork/KSScrollView.h"
#include "platform/glasswork/tests/glasswork_test_support.h"

// Fills each column with the children of the path to it, in the tree
// below; titles column 0 "Root" and every other one by its parent's name.
struct GWTreeDelegate : KSObject {
  KS_CLASS_FACE(GWTreeDelegate)
  int invalidColumn;  // browser:isColumnValid: answers NO for it (-1: none)
};

namespace {

using gw::ViewKey;
using gwtest::hear;
using gwtest::heard;

using gwtest::utf8;

// Each path's children; a name ending in "/" is a branch.
const std::map<std::string, std::vector<std::string>>& tree() {
  static const std::map<std::string, std::vector<std::string>> t = {
      {"", {"a/", "c"}},
      {"/a", {"b/", "d"}},
      {"/a/b", {"e", "f/"}},
      {"/a/b/f", {"g"}},
  };
  return t;
}

void createRows(GWTreeDelegate*, SEL, KSBrowser* b, int column, KSMatrix* m) {
  // The parent's path with "/" whatever the browser's separator.
  std::string parent;
  for (int c = 0; c < column; c++) parent += "/" + utf8(b->selectedCellInColumn(c)->stringValue());
  hear("createRows " + std::to_string(column) + " of " + (parent.empty() ? "root" : parent));
  auto found = tree().find(parent);
  if (found == tree().end()) return;
  for (const std::string& child : found->second) {
    m->addRow();
    KSBrowserCell* cell = ks::as<KSBrowserCell>(m->cellAtRow_column(m->numberOfRows() - 1, 0));
    bool branch = child.back() == '/';
    cell->setStringValue(KSString::class_()->stringWithUTF8String((branch ? child.substr(0, child.size() - 1) : child).c_str()));
    cell->setLeaf(!branch);
  }
}
id titleOf(GWTreeDelegate*, SEL, KSBrowser* b, int column) {
  if (column == 0) return ks::str<"Root">();
  KSCell* parent = b->selectedCellInColumn(column - 1);
  return parent ? parent->stringValue() : ks::str<"">();
}
BOOL treeDelegateIsValid(GWTreeDelegate* self, SEL, KSBrowser*, int column) { return column != self->invalidColumn; }

}  // namespace

KS_CLASS_DEFINITION(GWTreeDelegate, KSObject);
KS_REGISTER_CLASS(GWTreeDelegate, {
                                      ks::method<createRows>("browser:createRowsForColumn:inMatrix:"),
                                      ks::method<titleOf>("browser:titleOfColumn:"),
                                      ks::method<treeDelegateIsValid>("browser:isColumnValid:"),
                                  });

namespace {

class Browsers : public gwtest::KitTest {
 protected:
  KSWindow* w = window("Browse", 420, 200);
  KSBrowser* browser = nullptr;
  GWTreeDelegate* delegate = GWTreeDelegate::class_()->alloc()->init()->autorelease();
  void SetUp() override {
    KitTest::SetUp();
    w->makeKeyAndOrderFront(nil);
    browser = ks::as<KSBrowser>(view(KSBrowser::class_(), w->contentView(), KSMakeRect(10, 10, 368, 180), 8));
    delegate->invalidColumn = -1;
    browser->setDelegate(delegate);
    browser->setTarget(gwtest::actionTarget("browser"));
    browser->setAction(ks::sel<"clicked:">());
    browser->loadColumnZero();
  }
  std::string path() { return utf8(browser->path()); }
  std::vector<std::string> rows(int column) {
    std::vector<std::string> names;
    KSMatrix* m = browser->matrixInColumn(column);
    for (int r = 0; m && r < m->numberOfRows(); r++) names.push_back(utf8(m->cellAtRow_column(r, 0)->stringValue()));
    return names;
  }
  // Clicks row of column through the driver (the column on show).
  void click(gw::ScriptedDriver& driver, int column, int row) {
    int index = column - browser->firstVisibleColumn();
    KSMatrix* m = browser->matrixInColumn(column);
    KSRect f = m->cellFrameAtRow_column(row, 0);
    KSPoint at = KSMakePoint(f.origin.x + 20, f.origin.y + f.size.height / 2);
    KSView* columnView = m->enclosingScrollView();
    for (uint32_t i = 0; i < browser->subviews()->count(); i++)
      if (browser->subviews()->objectAtIndex(i) == columnView) index = static_cast<int>(i);
    driver.click("Browse", {ViewKey::withTag(8), ViewKey::atIndex(index), ViewKey::atIndex(0), ViewKey::atIndex(0)}, &at);
    gwtest::pump(nullptr, 0.05);
  }
};

TEST_F(Browsers, ClicksWalkThreeLevelsThroughTheDelegate) {
  EXPECT_EQ(heard(), std::vector<std::string>{"createRows 0 of root"});
  EXPECT_EQ(rows(0), (std::vector<std::string>{"a", "c"}));
  gw::ScriptedDriver driver(application);
  struct Step {
    int column, row;
    const char* path;
    int lastColumn;
    const char* created;  // the delegate's line for the column loaded, if any
  } steps[] = {
      {0, 0, "/a", 1, "createRows 1 of /a"},
      {1, 0, "/a/b", 2, "createRows 2 of /a/b"},
      {2, 0, "/a/b/e", 2, nullptr},  // a leaf loads nothing
      {0, 1, "/c", 0, nullptr},      // another branch of column 0 drops the rest
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.path);
    heard().clear();
    click(driver, s.column, s.row);
    EXPECT_EQ(path(), s.path);
    EXPECT_EQ(browser->lastColumn(), s.lastColumn);
    EXPECT_EQ(browser->selectedColumn(), s.column);
    std::vector<std::string> expected;
    if (s.created) expected.push_back(s.created);
    expected.push_back("browser clicked 8");
    EXPECT_EQ(heard(), expected);
  }
  // A double click sends the action and then the double action.
  browser->setDoubleAction(ks::sel<"clicked:">());
  heard().clear();
  driver.tick(0.6);
  int index = 0;
  KSMatrix* m = browser->matrixInColumn(0);
  KSRect f = m->cellFrameAtRow_column(1, 0);
  KSPoint at = KSMakePoint(f.origin.x + 20, f.origin.y + f.size.height / 2);
  for (uint32_t i = 0; i < browser->subviews()->count(); i++)
    if (browser->subviews()->objectAtIndex(i) == m->enclosingScrollView()) index = static_cast<int>(i);
  driver.doubleClick("Browse", {ViewKey::withTag(8), ViewKey::atIndex(index), ViewKey::atIndex(0), ViewKey::atIndex(0)}, &at);
  gwtest::pump(nullptr, 0.05);
  EXPECT_EQ(heard(), (std::vector<std::string>{"browser clicked 8", "browser clicked 8", "browser clicked 8"}))
      << "two clicks' actions and the double action";
  browser->setPath(ks::str<"/a/b">());
  EXPECT_EQ(rows(2), (std::vector<std::string>{"e", "f"}));
  EXPECT_EQ(utf8(browser->titleOfColumn(0)), "Root");
  EXPECT_EQ(utf8(browser->titleOfColumn(2)), "b");
  EXPECT_TRUE(ks::as<KSBrowserCell>(browser->selectedCell())->isLoaded());
}

TEST_F(Browsers, SetPathSelectsAndLoadsColumnsUntilALeaf) {
  struct Case {
    const char* separator;
    const char* path;
    BOOL found;
    const char* shown;
    int lastColumn;
  } cases[] = {
      {"/", "/a/b", YES, "/a/b", 2},
      {"/", "/a/d", YES, "/a/d", 1},
      {"/", "/a/d/x", NO, "/a/d", 1},  // past a leaf
      {"/", "/a/zz", NO, "/a", 1},
      {"/", "/", YES, "/", 0},
      {"/", "a/b/f/g", YES, "/a/b/f/g", 3},
      {".", "a.b", YES, ".a.b", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    browser->setPathSeparator(KSString::class_()->stringWithUTF8String(c.separator));
    EXPECT_EQ(browser->setPath(KSString::class_()->stringWithUTF8String(c.path)), c.found);
    EXPECT_EQ(path(), c.shown);
    EXPECT_EQ(browser->lastColumn(), c.lastColumn);
  }
  // Four columns loaded with three on show: the last three.
  browser->setPathSeparator(ks::str<"/">());
  browser->setPath(ks::str<"/a/b/f">());
  EXPECT_EQ(browser->lastColumn(), 3);
  EXPECT_EQ(browser->firstVisibleColumn(), 1);
  EXPECT_EQ(browser->lastVisibleColumn(), 3);
  EXPECT_EQ(browser->columnWidth(), 120);
  browser->setMaxVisibleColumns(2);
  EXPECT_EQ(browser->firstVisibleColumn(), 2);
  EXPECT_EQ(browser->columnWidth(), 182);
}

TEST_F(Browsers, ArrowKeysMoveWithinAndAcrossColumns) {
  browser->setPath(ks::str<"/a">());
  w->makeFirstResponder(browser);
  struct Step {
    const char* key;
    const char* path;
    int lastColumn;
  } steps[] = {
      {"\xEF\x9C\x81", "/c", 0},      // down
      {"\xEF\x9C\x80", "/a", 1},      // up
      {"\xEF\x9C\x83", "/a/b", 2},    // right: the first child
      {"\xEF\x9C\x83", "/a/b/e", 2},  // right again
      {"\xEF\x9C\x83", "/a/b/e", 2},  // a leaf has nothing to its right
      {"\xEF\x9C\x82", "/a/b", 2},    // left: back to the parent, its column kept
      {"\xEF\x9C\x82", "/a", 1},
  };
  gw::ScriptedDriver driver(application);
  for (const Step& s : steps) {
    driver.key("Browse", s.key);
    gwtest::pump(nullptr, 0.05);
    EXPECT_EQ(path(), s.path);
    EXPECT_EQ(browser->lastColumn(), s.lastColumn) << s.path;
  }
}

TEST_F(Browsers, ReloadingAColumnDropsTheColumnsToItsRight) {
  browser->setPath(ks::str<"/a/b">());
  heard().clear();
  browser->reloadColumn(1);
  EXPECT_EQ(heard(), std::vector<std::string>{"createRows 1 of /a"});
  EXPECT_EQ(browser->lastColumn(), 1);
  EXPECT_EQ(path(), "/a");
  browser->setPath(ks::str<"/a/b">());
  delegate->invalidColumn = 1;
  heard().clear();
  browser->validateVisibleColumns();
  EXPECT_EQ(heard(), std::vector<std::string>{"createRows 1 of /a"});
  EXPECT_EQ(browser->lastColumn(), 1);
}

TEST_F(Browsers, BadArgumentsAreRefused) {
  struct Case {
    const char* name;
    void (*act)(KSBrowser*);
    const char* raises;
  } cases[] = {
      {"reloading a column not loaded", [](KSBrowser* b) { b->reloadColumn(5); }, "KSRangeException"},
      {"selecting in a column not loaded", [](KSBrowser* b) { b->selectRow_inColumn(0, 3); }, "KSRangeException"},
      {"no columns on show", [](KSBrowser* b) { b->setMaxVisibleColumns(0); }, "KSInvalidArgumentException"},
      {"an empty separator", [](KSBrowser* b) { b->setPathSeparator(ks::str<"">()); }, "KSInvalidArgumentException"},
      {"a cell class that is no browser cell", [](KSBrowser* b) { b->setCellClass(KSCell::class_()); },
       "KSInvalidArgumentException"},
      {"a matrix class that is no matrix", [](KSBrowser* b) { b->setMatrixClass(KSView::class_()); },
       "KSInvalidArgumentException"},
      {"a nil path", [](KSBrowser* b) { b->setPath(nil); }, "KSInvalidArgumentException"},
  };
  for (const Case& c : cases) EXPECT_EQ(gwtest::raisedBy([&] { c.act(browser); }), c.raises) << c.name;
  EXPECT_EQ(browser->maxVisibleColumns(), 3);
  EXPECT_EQ(path(), "/");
}

}  // namespace
