// The matrix and radio matrix associations: cells rebuilt from a group's
// titles and images (rows filled first, blank cells at the end, an empty
// matrix for unequal lists, a matrix without columns filled as one
// column), a selection-only notice reselecting without a rebuild, the
// user's selection back into the group; the radio matrix's walk from the
// last column and row, its fallbacks, its one write-back and its archive
// by class version.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovinterface/OVDisplayGroup.h"
#include "ovinterface/OVMatrixAssociation.h"
#include "ovinterface/OVRadioMatrixAssociation.h"
#include "ovinterface/tests/association_test_support.h"
#include "ovinterface/tests/choice_list_test_support.h"
#include "platform/glasswork/KSButtonCell.h"
#include "platform/glasswork/KSCell.h"
#include "platform/glasswork/KSMatrix.h"
#include "platform/glasswork/KSView.h"
#include "runtime/obrt.h"

// Writes what a radio matrix association of class version 0 wrote: the
// base class's fields only.
struct AssocRadioVersion0 : KSObject {
  KS_CLASS_FACE(AssocRadioVersion0)
};

namespace {

void writeVersion0(AssocRadioVersion0*, SEL, KSCoder* coder) {
  id object = nil;
  int32_t count = 0;
  coder->encodeValuesOfObrtTypes("@i", &object, &count);
}

}  // namespace

KS_CLASS_DEFINITION(AssocRadioVersion0, KSObject);
KS_REGISTER_CLASS(AssocRadioVersion0, {ks::method<writeVersion0>("encodeWithCoder:")});

namespace {

using ks::str;
using ovitest::indexes;
using ovitest::numbers;
using ovitest::S;
using ovitest::text;

using Bindings = std::vector<std::tuple<const char*, OVDisplayGroup*, const char*>>;

KSMatrix* newMatrix(int mode, int rows, int columns) {
  return ks::as<KSMatrix>(KSMatrix::class_()
                              ->alloc()
                              ->initWithFrame_mode_cellClass_numberOfRows_numberOfColumns(
                                  KSMakeRect(0, 0, 200, 100), mode, KSButtonCell::class_(), rows, columns)
                              ->autorelease());
}

template <class A>
A* connectTo(id object, const Bindings& bindings) {
  auto* a = ks::as<A>(A::class_()->alloc()->initWithObject(object));
  for (auto& [aspect, g, key] : bindings) a->bindAspect_displayGroup_key(S(aspect), g, S(key));
  a->establishConnection();
  a->release();
  return a;
}

// "title/tag/b(ordered)/e(nabled)" for each cell, row by row, " | " between rows.
std::string cellsOf(KSMatrix* m) {
  std::string out;
  for (int r = 0; r < m->numberOfRows(); r++) {
    if (r) out += " | ";
    for (int c = 0; c < m->numberOfColumns(); c++) {
      KSCell* cell = m->cellAtRow_column(r, c);
      if (c) out += " ";
      out += text(cell->title()) + "/" + std::to_string(cell->tag()) + (cell->isBordered() ? "/b" : "/-") +
             (cell->isEnabled() ? "e" : "-");
    }
  }
  return out;
}

std::string selectedTags(KSMatrix* m) {
  std::string out;
  KSArray* cells = m->selectedCells();
  for (uint32_t i = 0; i < cells->count(); i++)
    out += (i ? "," : "") + std::to_string(ks::as<KSCell>(cells->objectAtIndex(i))->tag());
  return out;
}

class MatrixAssociation : public ovitest::DisplayGroupTest {
 protected:
  void SetUp() override {
    DisplayGroupTest::SetUp();
    holder = ks::as<KSView>(KSView::class_()->alloc()->initWithFrame(KSMakeRect(0, 0, 400, 400))->autorelease());
    KSArray* all = group->displayedObjects();
    // Nicknames for three of the five.
    for (uint32_t i : {0u, 2u, 4u})
      ks::as<KSMutableDictionary>(all->objectAtIndex(i))->setObject_forKey(S("n"), str<"nick">());
  }
  KSMatrix* matrixInHolder(int rows, int columns) {
    KSMatrix* m = newMatrix(KSListModeMatrix, rows, columns);
    holder->addSubview(m);
    return m;
  }
  KSView* holder = nullptr;
};

TEST_F(MatrixAssociation, RebuildsTheCellsFromTheListGroup) {
  struct Case {
    const char* name;
    int columns;
    bool renewToNoColumns;
    std::vector<std::tuple<const char*, const char*>> bindings;  // aspect, key of the people
    int selected;                                                // selected person, -1 none
    const char* cells;
    bool enabled;
  } cases[] = {
      {"5 titles in 2 columns: 3 rows, one blank cell", 2, false, {{"title", "name"}}, 0,
       "Ann/0/be Bob/1/be | Cid/2/be Dee/3/be | Eve/4/be /-1/--", true},
      {"images and titles of equal length", 3, false, {{"image", "age"}, {"title", "name"}}, 0,
       "Ann/0/be Bob/1/be Cid/2/be | Dee/3/be Eve/4/be /-1/--", true},
      {"images only: untitled cells", 5, false, {{"image", "age"}}, 0, "/0/be /1/be /2/be /3/be /4/be", true},
      {"titles leave out nil", 2, false, {{"title", "nick"}}, 0, "n/0/be n/1/be | n/2/be /-1/--", true},
      // No cells: the kit's matrix is enabled only through a cell.
      {"unequal image and title lists: empty", 2, false, {{"image", "age"}, {"title", "nick"}}, 0, "", false},
      {"no columns counts as one", 2, true, {{"title", "name"}}, 0,
       "Ann/0/be | Bob/1/be | Cid/2/be | Dee/3/be | Eve/4/be", true},
      {"enabled 0 disables the matrix", 2, false, {{"title", "name"}, {"enabled", "age"}}, -1,
       "Ann/0/b- Bob/1/b- | Cid/2/b- Dee/3/b- | Eve/4/b- /-1/--", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KSMatrix* m = matrixInHolder(1, c.columns);
    if (c.renewToNoColumns) m->renewRows_columns(0, 0);
    Bindings bindings;
    for (auto& [aspect, key] : c.bindings) bindings.emplace_back(aspect, group, key);
    OVMatrixAssociation* a = connectTo<OVMatrixAssociation>(m, bindings);
    if (c.selected >= 0) group->setSelectionIndexes(numbers({unsigned(c.selected)}));
    if (std::string(c.name).find("enabled 0") != std::string::npos) {
      // Dee's age is 1; age 0 disables.
      ks::as<KSMutableDictionary>(group->displayedObjects()->objectAtIndex(3))
          ->setObject_forKey(KSNumber::class_()->numberWithInt(0), str<"age">());
      group->setSelectionIndexes(numbers({3}));
    }
    group->redisplay();
    endOfEvent();
    EXPECT_EQ(cellsOf(m), c.cells);
    EXPECT_EQ(bool(m->isEnabled()), c.enabled);
    a->breakConnection();
    m->removeFromSuperview();
  }
}

// A notice of a selection change alone reselects the cells, tagged with
// the indexes, without rebuilding them; the user's selection goes back.
TEST_F(MatrixAssociation, KeepsBothSelectionsInStep) {
  KSMatrix* m = matrixInHolder(1, 2);
  OVMatrixAssociation* a = connectTo<OVMatrixAssociation>(m, {{"title", group, "name"}});
  EXPECT_EQ(m->target(), static_cast<id>(a));
  group->redisplay();
  endOfEvent();
  m->cellAtRow_column(0, 0)->setTitle(S("kept"));
  struct Case {
    std::vector<unsigned> selection;
    const char* tags;
  } cases[] = {{{1, 3}, "1,3"}, {{4}, "4"}, {{}, ""}, {{0, 2, 4}, "0,2,4"}};
  for (const Case& c : cases) {
    KSMutableArray* chosen = KSMutableArray::class_()->array();
    for (unsigned i : c.selection) chosen->addObject(KSNumber::class_()->numberWithInt(int(i)));
    group->setSelectionIndexes(chosen);
    endOfEvent();
    EXPECT_EQ(selectedTags(m), c.tags);
    EXPECT_EQ(text(m->cellAtRow_column(0, 0)->title()), "kept");
  }
  // The user selects cells 1 and 3 and the blank one: the blank is no object.
  m->selectCellAtRow_column(-1, -1);
  for (int at : {1, 3, 5}) m->cellAtRow_column(at / 2, at % 2)->setHighlighted(YES);
  a->controlActed(m);
  EXPECT_EQ(indexes(group->selectionIndexes()), "1,3");
  endOfEvent();
  EXPECT_EQ(selectedTags(m), "1,3");
  a->breakConnection();
  EXPECT_EQ(m->target(), nullptr);
}

TEST_F(MatrixAssociation, ClassVersionAndBadInput) {
  KSMatrix* m = matrixInHolder(1, 2);
  OVMatrixAssociation* a = connectTo<OVMatrixAssociation>(m, {{"title", group, "age"}});
  EXPECT_EQ(class_getVersion(OVMatrixAssociation::class_()), 1);
  // Titles that are not strings show as their descriptions.
  group->redisplay();
  endOfEvent();
  EXPECT_EQ(text(m->cellAtRow_column(0, 0)->title()), "5");
  a->breakConnection();
  // Three titles for five objects: indexes past the cells select nothing,
  // and a first index without a cell leaves none selected.
  a = connectTo<OVMatrixAssociation>(m, {{"title", group, "nick"}});
  group->setSelectionIndexes(numbers({1, 4}));
  group->redisplay();
  endOfEvent();
  EXPECT_EQ(cellsOf(m), "n/0/be n/1/be | n/2/be /-1/--");
  EXPECT_EQ(selectedTags(m), "1");
  group->setSelectionIndexes(numbers({4}));
  endOfEvent();
  EXPECT_EQ(selectedTags(m), "");
  a->breakConnection();
  // Without a matrix nothing happens.
  auto* none = ks::as<OVMatrixAssociation>(OVMatrixAssociation::class_()->alloc()->initWithObject(nil)->autorelease());
  none->bindAspect_displayGroup_key(str<"title">(), group, str<"name">());
  EXPECT_EQ(ovitest::raised([&] {
              none->subjectChanged();
              none->reflectSelection();
              none->controlActed(nil);
            }),
            "");
  EXPECT_EQ(indexes(group->selectionIndexes()), "4");
}

class RadioMatrixAssociation : public ovitest::ChoiceListTest {
 protected:
  void SetUp() override {
    ChoiceListTest::SetUp();
    radio = newMatrix(KSRadioModeMatrix, 2, 3);
    const char* titles[] = {"A", "B", "C", "D", "B", "A"};
    for (int i = 0; i < 6; i++) {
      KSCell* cell = radio->cellAtRow_column(i / 3, i % 3);
      cell->setTitle(S(titles[i]));
      cell->setTag(i);
    }
  }
  std::string selected() { return std::to_string(radio->selectedRow()) + "," + std::to_string(radio->selectedColumn()); }
  KSMatrix* radio = nullptr;
};

TEST_F(RadioMatrixAssociation, SelectsTheLowestMatchingCellElseTheOtherTagElseTheLast) {
  struct Case {
    const char* name;
    const char* aspect;  // selectedTitle or selectedTag
    id value;
    int32_t other;
    const char* selected;
  } cases[] = {
      {"a title", "selectedTitle", S("C"), -1, "0,2"},
      {"equal titles: the lower column", "selectedTitle", S("A"), -1, "0,0"},
      {"equal titles in a column: the lower row", "selectedTitle", S("B"), -1, "0,1"},
      {"no match, no other: the last cell", "selectedTitle", S("Zed"), -1, "1,2"},
      {"no match: the other tag's cell", "selectedTitle", S("Zed"), 3, "1,0"},
      {"no title", "selectedTitle", nil, 1, "0,1"},
      {"a tag", "selectedTag", KSNumber::class_()->numberWithInt(4), -1, "1,1"},
      {"no tag: the other tag's cell", "selectedTag", nil, 2, "0,2"},
      {"a tag that is no number", "selectedTag", KSArray::class_()->array(), -1, "1,2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const char* key = std::string(c.aspect) == "selectedTitle" ? "deptName" : "tag";
    if (c.value)
      owner->setObject_forKey(c.value, S(key));
    else
      owner->removeObjectForKey(S(key));
    auto* a = connectTo<OVRadioMatrixAssociation>(radio, {{c.aspect, owners, key}});
    a->setTagValueForOther(c.other);
    radio->selectCellAtRow_column(0, 0);
    owners->redisplay();
    endOfEvent();
    EXPECT_EQ(selected(), c.selected);
    a->breakConnection();
  }
}

TEST_F(RadioMatrixAssociation, EnabledStateAndOneWriteBack) {
  struct Case {
    const char* name;
    Bindings bindings;
    bool selected;
    id on;
    bool enabled;
  } cases[] = {
      {"title, one selected", {{"selectedTitle", owners, "deptName"}}, true, nil, true},
      {"title, none selected", {{"selectedTitle", owners, "deptName"}}, false, nil, false},
      {"tag, none selected", {{"selectedTag", owners, "tag"}}, false, nil, false},
      {"enabled 0", {{"selectedTitle", owners, "deptName"}, {"enabled", owners, "on"}}, true,
       KSNumber::class_()->numberWithInt(0), false},
      {"only enabled, 1", {{"enabled", owners, "on"}}, true, KSNumber::class_()->numberWithInt(1), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.on)
      owner->setObject_forKey(c.on, str<"on">());
    else
      owner->removeObjectForKey(str<"on">());
    owners->setSelectionIndexes(c.selected ? numbers({0}) : numbers({}));
    radio->setEnabled(c.enabled ? NO : YES);
    auto* a = connectTo<OVRadioMatrixAssociation>(radio, c.bindings);
    owners->redisplay();
    endOfEvent();
    EXPECT_EQ(bool(radio->isEnabled()), c.enabled);
    a->breakConnection();
  }
  owners->setSelectionIndexes(numbers({0}));
  owner->setObject_forKey(KSNumber::class_()->numberWithInt(9), str<"tag">());
  // With a title bound only the title is written; else the tag.
  auto* both = connectTo<OVRadioMatrixAssociation>(radio, {{"selectedTitle", owners, "deptName"},
                                                           {"selectedTag", owners, "tag"}});
  EXPECT_EQ(radio->target(), static_cast<id>(both));
  radio->selectCellAtRow_column(1, 0);
  both->controlActed(radio);
  EXPECT_EQ(textOf(owner->objectForKey(str<"deptName">())), "D");
  EXPECT_EQ(textOf(owner->objectForKey(str<"tag">())), "9");
  both->breakConnection();
  auto* tagOnly = connectTo<OVRadioMatrixAssociation>(radio, {{"selectedTag", owners, "tag"}});
  radio->selectCellAtRow_column(1, 1);
  tagOnly->controlActed(radio);
  EXPECT_EQ(textOf(owner->objectForKey(str<"tag">())), "4");
  EXPECT_EQ(textOf(owner->objectForKey(str<"deptName">())), "D");
}

TEST_F(RadioMatrixAssociation, TheArchiveIsReadByClassVersion) {
  auto* a = ks::as<OVRadioMatrixAssociation>(
      OVRadioMatrixAssociation::class_()->alloc()->initWithObject(nil)->autorelease());
  EXPECT_EQ(class_getVersion(OVRadioMatrixAssociation::class_()), 1);
  EXPECT_EQ(a->tagValueForOther(), -1);
  a->setTagValueForOther(7);
  KSData* archive = KSArchiver::class_()->archivedDataWithRootObject(a);
  ovitest::keepAsSeed(archive, "radio-matrix-association-1");
  auto* read = ks::as<OVRadioMatrixAssociation>(KSUnarchiver::class_()->unarchiveObjectWithData(archive));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->tagValueForOther(), 7);
  KSArchiver::class_()->encodeClassName_intoClassName(str<"AssocRadioVersion0">(), str<"OVRadioMatrixAssociation">());
  KSData* old =
      KSArchiver::class_()->archivedDataWithRootObject(AssocRadioVersion0::class_()->alloc()->init()->autorelease());
  KSArchiver::class_()->encodeClassName_intoClassName(str<"AssocRadioVersion0">(), str<"AssocRadioVersion0">());
  ovitest::keepAsSeed(old, "radio-matrix-association-0");
  auto* readOld = ks::as<OVRadioMatrixAssociation>(KSUnarchiver::class_()->unarchiveObjectWithData(old));
  ASSERT_NE(readOld, nullptr);
  EXPECT_EQ(readOld->tagValueForOther(), -1);
}

}  // namespace
