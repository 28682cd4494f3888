// The recursive browser association: a tree of three levels walked by
// clicks and arrow keys through the driver, each column filled from one
// children group whose selection follows the browser's last column; the
// groups' changes reloading the browser; a column without a selection on
// its left, a column past the filled ones and a selected object outside
// the column; the layout document's set-up of a second group.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/collections/KSData.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSGeometry.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVDelayedObserverQueue.h"
#include "ovcontrol/OVDetailDataSource.h"
#include "ovinterface/OVDictionaryDataSource.h"
#include "ovinterface/OVDisplayGroup.h"
#include "ovinterface/OVRecursiveBrowserAssociation.h"
#include "ovinterface/tests/display_group_test_support.h"
#include "platform/glasswork/GWScriptedDriver.h"
#include "platform/glasswork/KSApplication.h"
#include "platform/glasswork/KSBrowser.h"
#include "platform/glasswork/KSBrowserCell.h"
#include "platform/glasswork/KSEvent.h"
#include "platform/glasswork/KSMatrix.h"
#include "platform/glasswork/KSScrollView.h"
#include "platform/glasswork/KSView.h"
#include "platform/glasswork/KSWindow.h"
#include "runtime/obrt.h"

// A layout document: the root group's parent is the document itself, every
// object is named "Tree"; each operation is noted.
struct RBLayoutDocument : KSObject {
  KS_CLASS_FACE(RBLayoutDocument)
  void* _calls;  // owned std::vector<std::string>
  std::vector<std::string>& calls() { return *static_cast<std::vector<std::string>*>(_calls); }
};

namespace {

using gw::ViewKey;
using ks::sel;
using ks::str;
using ovitest::names;
using ovitest::S;

using ovitest::className;

RBLayoutDocument* browserDocumentInit(RBLayoutDocument* self, SEL) {
  self = ks::sendSuper<RBLayoutDocument*>(&RBLayoutDocument::_obrt_class, self, sel<"init">());
  self->_calls = new std::vector<std::string>();
  return self;
}
id browserDocumentParent(RBLayoutDocument* self, SEL, id object) {
  self->calls().push_back("parent of " + className(object));
  return self;
}
void browserDocumentAttach(RBLayoutDocument* self, SEL, id object, id parent) {
  self->calls().push_back("attach " + className(object) + " to " + className(parent));
}
void browserDocumentConnector(RBLayoutDocument* self, SEL, id group) {
  self->calls().push_back("connector " + className(group));
}
KSString* browserDocumentName(RBLayoutDocument*, SEL, id) { return str<"Tree">(); }
void browserDocumentSetName(RBLayoutDocument* self, SEL, KSString* name, id object) {
  self->calls().push_back("name " + className(object) + " " + ovitest::text(name));
}
void browserDocumentDealloc(RBLayoutDocument* self, SEL) {
  delete &self->calls();
  ks::sendSuper<void>(&RBLayoutDocument::_obrt_class, self, sel<"dealloc">());
}

}  // namespace

KS_CLASS_DEFINITION(RBLayoutDocument, KSObject);
KS_REGISTER_CLASS(RBLayoutDocument,
                  {
                      ks::method<browserDocumentInit>("init"),
                      ks::method<browserDocumentParent>("parentOfObject:"),
                      ks::method<browserDocumentAttach>("attachObject:toParent:"),
                      ks::method<browserDocumentConnector>("makePZConnectorForDataSourceOfDisplayGroup:"),
                      ks::method<browserDocumentName>("nameForObject:"),
                      ks::method<browserDocumentSetName>("setName:forObject:"),
                      ks::method<browserDocumentDealloc>("dealloc"),
                  },
                  {}, {});

namespace {

id node(const char* name, std::initializer_list<id> kids) {
  KSMutableDictionary* n = KSMutableDictionary::class_()->dictionary();
  n->setObject_forKey(S(name), str<"name">());
  n->setObject_forKey(KSNumber::class_()->numberWithInt(kids.size() == 0 ? 1 : 0), str<"leaf">());
  KSMutableArray* list = KSMutableArray::class_()->array();
  for (id kid : kids) list->addObject(kid);
  n->setObject_forKey(list, str<"kids">());
  return n;
}

// a { b { e f } d }  c { g }: three levels down a/b/e.
class RecursiveBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pool = new ks::AutoreleasePool();
    application = KSApplication::class_()->sharedApplication();
    tree = KSArray::class_()
               ->arrayWithObjects(node("a", {node("b", {node("e", {}), node("f", {})}), node("d", {})}),
                                  node("c", {node("g", {})}))
               ->retain();
    roots = OVDictionaryDataSource::class_()->alloc()->init();
    roots->setArray(tree);
    root = OVDisplayGroup::class_()->alloc()->init();
    root->setSelectsFirstObjectAfterFetch(NO);
    root->setDataSource(roots);
    root->fetch();
    kids = ks::as<OVDetailDataSource>(
        OVDetailDataSource::class_()->alloc()->initWithMasterDataSource_detailKey(nullptr, str<"kids">()));
    children = OVDisplayGroup::class_()->alloc()->init();
    children->setSelectsFirstObjectAfterFetch(NO);
    children->setDataSource(kids);
    window = KSWindow::class_()->alloc()->initWithContentRect_styleMask_backing_defer(
        KSMakeRect(100, 100, 420, 200), KSTitledWindowMask, KSBackingStoreBuffered, NO);
    window->setTitle(str<"Tree">());
    browser = ks::as<KSBrowser>(KSBrowser::class_()->alloc()->initWithFrame(KSMakeRect(10, 10, 368, 180)));
    browser->setTag(8);
    window->contentView()->addSubview(browser);
    browser->release();
    window->makeKeyAndOrderFront(nil);
    association = ks::as<OVRecursiveBrowserAssociation>(
        OVRecursiveBrowserAssociation::class_()->alloc()->initWithObject(browser));
    association->bindAspect_displayGroup_key(str<"rootChildren">(), root, str<"kids">());
    association->bindAspect_displayGroup_key(str<"children">(), children, str<"kids">());
    association->bindAspect_displayGroup_key(str<"title">(), children, str<"name">());
    association->bindAspect_displayGroup_key(str<"isLeaf">(), children, str<"leaf">());
    association->establishConnection();
    browser->loadColumnZero();
    cycle();
  }
  void TearDown() override {
    association->breakConnection();
    cycle();
    KSRelease(association);
    window->orderOut(nil);
    KSRelease(window);
    KSRelease(children);
    KSRelease(kids);
    KSRelease(root);
    KSRelease(roots);
    KSRelease(tree);
    delete pool;
  }
  void cycle() { OVDelayedObserverQueue::class_()->defaultObserverQueue()->notifyObserversUpToPriority(6); }
  // Sends the events the driver queued, then ends the event's cycle.
  void pump() {
    for (;;) {
      ks::AutoreleasePool inner;
      KSEvent* e = application->nextEventMatchingMask_untilDate_inMode_dequeue(
          KSAnyEventMask, KSDate::class_()->dateWithTimeIntervalSinceNow(0.05), KSDefaultRunLoopMode, YES);
      if (!e) break;
      application->sendEvent(e);
    }
    cycle();
  }
  // The titles of a column's rows, joined by commas; "-" for a column not loaded.
  std::string column(int c) {
    KSMatrix* m = browser->matrixInColumn(c);
    if (!m) return "-";
    std::string joined;
    for (int r = 0; r < m->numberOfRows(); r++)
      joined += (r ? "," : "") + ovitest::text(m->cellAtRow_column(r, 0)->stringValue());
    return joined;
  }
  void click(gw::ScriptedDriver& driver, int c, int row) {
    KSMatrix* m = browser->matrixInColumn(c);
    KSRect f = m->cellFrameAtRow_column(row, 0);
    KSPoint at = KSMakePoint(f.origin.x + 20, f.origin.y + f.size.height / 2);
    int index = -1;
    for (uint32_t i = 0; i < browser->subviews()->count(); i++)
      if (browser->subviews()->objectAtIndex(i) == m->enclosingScrollView()) index = static_cast<int>(i);
    ASSERT_GE(index, 0);
    driver.click("Tree", {ViewKey::withTag(8), ViewKey::atIndex(index), ViewKey::atIndex(0), ViewKey::atIndex(0)},
                 &at);
    pump();
  }

  ks::AutoreleasePool* pool = nullptr;
  KSApplication* application = nullptr;
  KSArray* tree = nullptr;
  OVDictionaryDataSource* roots = nullptr;
  OVDisplayGroup* root = nullptr;
  OVDetailDataSource* kids = nullptr;
  OVDisplayGroup* children = nullptr;
  KSWindow* window = nullptr;
  KSBrowser* browser = nullptr;
  OVRecursiveBrowserAssociation* association = nullptr;
};

struct Step {
  const char* name;
  int column, row;     // a click; column -1: the key below
  const char* key;
  const char* path;
  const char* last;      // the last column's titles
  int lastColumn;
  const char* selected;  // the children group's selection
  uint32_t filled;       // the columns _ovPath holds
};

TEST_F(RecursiveBrowserTest, ClicksAndArrowKeysWalkThreeLevelsThroughTheChildrenGroup) {
  EXPECT_EQ(column(0), "a,c");
  EXPECT_TRUE(ks::asIfInstance<KSBrowserCell>(browser->matrixInColumn(0)->cellAtRow_column(0, 0)));
  const std::vector<Step> steps = {
      {"column 0", 0, 0, nullptr, "/a", "b,d", 1, "", 2},
      {"column 1", 1, 0, nullptr, "/a/b", "e,f", 2, "", 3},
      {"a leaf in column 2", 2, 1, nullptr, "/a/b/f", "e,f", 2, "f", 3},
      {"a leaf in column 1, now the last", 1, 1, nullptr, "/a/d", "b,d", 1, "d", 2},
      // Column 0 is not the last once c's column is loaded: the selection
      // of the children group is cleared.
      {"column 0 again drops the rest", 0, 1, nullptr, "/c", "g", 1, "", 2},
      {"up", -1, 0, "\xEF\x9C\x80", "/a", "b,d", 1, "", 2},
      {"right: the first child", -1, 0, "\xEF\x9C\x83", "/a/b", "e,f", 2, "", 3},
      {"right again: a leaf", -1, 0, "\xEF\x9C\x83", "/a/b/e", "e,f", 2, "e", 3},
  };
  gw::ScriptedDriver driver(application);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    if (s.column >= 0) {
      click(driver, s.column, s.row);
    } else {
      window->makeFirstResponder(browser);
      driver.key("Tree", s.key);
      pump();
    }
    EXPECT_EQ(ovitest::text(browser->path()), s.path);
    EXPECT_EQ(browser->lastColumn(), s.lastColumn);
    EXPECT_EQ(column(browser->lastColumn()), s.last);
    EXPECT_EQ(names(children->selectedObjects()), s.selected);
    EXPECT_EQ(association->_ovPath->count(), s.filled);
  }
  // The leaves show as leaves: column 2's cells.
  KSMatrix* leaves = browser->matrixInColumn(2);
  ASSERT_TRUE(leaves);
  EXPECT_TRUE(ks::as<KSBrowserCell>(leaves->cellAtRow_column(0, 0))->isLeaf());
  EXPECT_FALSE(ks::as<KSBrowserCell>(browser->matrixInColumn(1)->cellAtRow_column(0, 0))->isLeaf());
}

TEST_F(RecursiveBrowserTest, TheGroupsChangesReloadTheBrowser) {
  browser->setPath(S("/a/b"));
  association->controlActed(browser);
  cycle();
  ASSERT_EQ(browser->lastColumn(), 2);
  // The children group fetched again: the same position over its objects.
  children->fetch();
  cycle();
  EXPECT_EQ(ovitest::text(browser->path()), "/a/b");
  EXPECT_EQ(column(2), "e,f");
  // The root group's contents: from column 0 again.
  roots->setArray(tree->arrayByAddingObject(node("h", {})));
  root->fetch();
  cycle();
  EXPECT_EQ(browser->lastColumn(), 0);
  EXPECT_EQ(column(0), "a,c,h");
  EXPECT_EQ(ovitest::text(browser->path()), "/");
}

TEST_F(RecursiveBrowserTest, AColumnWithoutASelectionOnItsLeftIsEmptyAndFetchesNothing) {
  browser->setPath(S("/a"));
  cycle();
  ASSERT_EQ(names(children->displayedObjects()), "b,d");
  browser->matrixInColumn(0)->selectCellAtRow_column(-1, -1);
  KSArray* shown = association->objectsInColumn(1);
  EXPECT_EQ(shown->count(), 0u);
  EXPECT_EQ(names(children->displayedObjects()), "b,d") << "fetched without a parent";
  EXPECT_EQ(association->_ovPath->count(), 2u);
}

struct PastCase {
  const char* name;
  std::function<std::string(OVRecursiveBrowserAssociation*)> ask;
  const char* answer;
};

TEST_F(RecursiveBrowserTest, AColumnPastTheFilledOnesIsEmpty) {
  browser->setPath(S("/a"));
  cycle();
  const std::vector<PastCase> cases = {
      {"objects", [](OVRecursiveBrowserAssociation* a) { return std::to_string(a->objectsInColumn(7)->count()); }, "0"},
      {"indexes",
       [](OVRecursiveBrowserAssociation* a) { return std::to_string(a->selectedIndexesInColumn(7)->count()); }, "0"},
      {"index", [](OVRecursiveBrowserAssociation* a) { return std::to_string(a->selectedIndexInColumn(7)); }, "-1"},
      {"objects selected", [](OVRecursiveBrowserAssociation* a) { return names(a->selectedEOsInColumn(7)); }, ""},
      {"negative column",
       [](OVRecursiveBrowserAssociation* a) { return std::to_string(a->objectsInColumn(-1)->count()); }, "0"},
  };
  for (const PastCase& c : cases) EXPECT_EQ(c.ask(association), c.answer) << c.name;
  EXPECT_EQ(association->_ovPath->count(), 2u);
  EXPECT_EQ(names(children->displayedObjects()), "b,d");
}

// The selection shown is the children group's, row by row; an object the
// last column no longer lists is left out rather than shown at a row
// that does not exist.
TEST_F(RecursiveBrowserTest, ASelectedObjectOutsideTheColumnIsSkipped) {
  browser->setAllowsMultipleSelection(YES);
  browser->setPath(S("/a/b"));
  cycle();
  children->setSelectionIndexes(ovitest::numbers({0, 1}));
  association->reflectSelection();
  EXPECT_EQ(ovitest::indexes(association->selectedIndexesInColumn(2)), "0,1");
  id b = ks::as<KSArray>(ks::rootFace(tree->objectAtIndex(0))->valueForKey(str<"kids">()))->objectAtIndex(0);
  ks::as<KSMutableArray>(ks::rootFace(b)->valueForKey(str<"kids">()))->removeObjectAtIndex(0);
  children->setSelectionIndexes(ovitest::numbers({0, 1}));
  KSArray* selected = children->selectedObjects()->retain()->autorelease();
  ASSERT_EQ(names(selected), "e,f");
  association->reflectSelection();
  EXPECT_EQ(ovitest::indexes(association->selectedIndexesInColumn(2)), "0");
  EXPECT_EQ(names(association->selectedEOsInColumn(2)), "f");
}

TEST_F(RecursiveBrowserTest, ConnectingTheRootInALayoutDocumentMakesAndNamesTheChildrenGroup) {
  KSBrowser* other =
      ks::as<KSBrowser>(KSBrowser::class_()->alloc()->initWithFrame(KSMakeRect(0, 0, 200, 100))->autorelease());
  auto* made = ks::as<OVRecursiveBrowserAssociation>(
      OVRecursiveBrowserAssociation::class_()->alloc()->initWithObject(other)->autorelease());
  made->bindAspect_displayGroup_key(str<"rootChildren">(), root, str<"kids">());
  auto* document = ks::as<RBLayoutDocument>(RBLayoutDocument::class_()->alloc()->init()->autorelease());
  made->connectionMadeToAspect_document(str<"title">(), document);
  EXPECT_TRUE(document->calls().empty()) << "only rootChildren sets up";
  made->connectionMadeToAspect_document(str<"rootChildren">(), document);
  EXPECT_EQ(document->calls(),
            (std::vector<std::string>{"parent of OVDisplayGroup", "attach OVDisplayGroup to RBLayoutDocument",
                                      "connector OVDisplayGroup", "name OVDisplayGroup LastTreeCol"}));
  OVDisplayGroup* second = made->displayGroupForAspect(str<"children">());
  ASSERT_TRUE(second);
  EXPECT_NE(second, root);
  EXPECT_EQ(ovitest::text(made->displayGroupKeyForAspect(str<"children">())), "kids");
  auto* details = ks::asIfInstance<OVDetailDataSource>(second->dataSource());
  ASSERT_TRUE(details);
  EXPECT_EQ(details->masterDataSource(), static_cast<OVDataSource*>(roots));
  // Children bound now: a second connection makes nothing more.
  document->calls().clear();
  made->connectionMadeToAspect_document(str<"rootChildren">(), document);
  EXPECT_TRUE(document->calls().empty());
}

// The archive holds the base's fields only: a read association makes its
// own empty path, so filling a column works at once.
TEST_F(RecursiveBrowserTest, AReadAssociationStartsWithAnEmptyPath) {
  KSBrowser* other =
      ks::as<KSBrowser>(KSBrowser::class_()->alloc()->initWithFrame(KSMakeRect(0, 0, 200, 100))->autorelease());
  OVAssociation* written = OVRecursiveBrowserAssociation::class_()->alloc()->initWithObject(other)->autorelease();
  KSData* archive = KSArchiver::class_()->archivedDataWithRootObject(written);
  auto* read = ks::asIfInstance<OVRecursiveBrowserAssociation>(KSUnarchiver::class_()->unarchiveObjectWithData(archive));
  ASSERT_TRUE(read);
  ASSERT_TRUE(read->_ovPath);
  EXPECT_EQ(read->_ovPath->count(), 0u);
  EXPECT_EQ(read->objectsInColumn(1)->count(), 0u);
  EXPECT_EQ(class_getVersion(OVRecursiveBrowserAssociation::class_()), 1);
}

// The browser holds neither its target nor its delegate: a disconnected
// association, freed, is asked nothing more.
TEST_F(RecursiveBrowserTest, ABrokenConnectionTakesBackTheBrowsersTargetAndDelegate) {
  ASSERT_EQ(browser->delegate(), static_cast<id>(association));
  association->breakConnection();
  EXPECT_EQ(browser->delegate(), nil);
  EXPECT_EQ(browser->target(), nil);
  KSRelease(association);
  association = ks::as<OVRecursiveBrowserAssociation>(
      OVRecursiveBrowserAssociation::class_()->alloc()->initWithObject(browser));
  browser->loadColumnZero();
  EXPECT_EQ(column(0), "");
}

}  // namespace
