// The pop-up association: the list it builds from a group's titles, the
// value it shows by the first binding that applies (a temporary last item
// for a value outside the list, the last of equal tags, the tag for other
// values, the last item), its enabled state, the three write-backs of a
// choice made through the driver, its archive by class version, and bad
// input.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovinterface/OVDisplayGroup.h"
#include "ovinterface/OVPopUpAssociation.h"
#include "ovinterface/tests/association_test_support.h"
#include "ovinterface/tests/choice_list_test_support.h"
#include "platform/glasswork/GWScriptedDriver.h"
#include "platform/glasswork/KSMenu.h"
#include "platform/glasswork/KSMenuItem.h"
#include "platform/glasswork/KSPopUpButton.h"
#include "platform/glasswork/KSWindow.h"
#include "runtime/obrt.h"

// Writes what a pop-up association of class version 0 wrote: the base
// class's fields only (no object, no binding).
struct AssocPopUpVersion0 : KSObject {
  KS_CLASS_FACE(AssocPopUpVersion0)
};

namespace {

void popUpWriteVersion0(AssocPopUpVersion0*, SEL, KSCoder* coder) {
  id object = nil;
  int32_t count = 0;
  coder->encodeValuesOfObrtTypes("@i", &object, &count);
}

}  // namespace

KS_CLASS_DEFINITION(AssocPopUpVersion0, KSObject);
KS_REGISTER_CLASS(AssocPopUpVersion0, {ks::method<popUpWriteVersion0>("encodeWithCoder:")});

namespace {

using ks::str;
using ovitest::numbers;
using ovitest::raised;
using ovitest::S;
using ovitest::text;

class PopUpAssociation : public ovitest::ChoiceListTest {
 protected:
  void SetUp() override {
    ChoiceListTest::SetUp();
    popUp = ks::as<KSPopUpButton>(KSPopUpButton::class_()->alloc()->initWithFrame(KSMakeRect(20, 180, 140, 24)));
    popUp->setTag(4);
    popUp->menu()->setTitle(str<"Departments">());
    window->contentView()->addSubview(popUp);
    popUp->release();
  }
  // A new association of the pop-up, bound as given ("aspect" -> group, key).
  OVPopUpAssociation* connect(std::vector<std::tuple<const char*, OVDisplayGroup*, const char*>> bindings) {
    auto* a = ks::as<OVPopUpAssociation>(OVPopUpAssociation::class_()->alloc()->initWithObject(popUp));
    for (auto& [aspect, g, key] : bindings) a->bindAspect_displayGroup_key(S(aspect), g, S(key));
    a->establishConnection();
    a->release();
    return a;
  }
  // Every item's title, the temporary one included, joined by commas.
  std::string items() { return ovitest::joined(popUp->itemTitles()); }
  std::string shown() { return text(popUp->titleOfSelectedItem()); }
  // Tags the items in order.
  void tagItems(std::initializer_list<int> tags) {
    int i = 0;
    for (int tag : tags) popUp->itemAtIndex(i++)->setTag(tag);
  }
  void noticeOwners() {
    owners->redisplay();
    endOfEvent();
  }
  KSPopUpButton* popUp = nullptr;
};

TEST_F(PopUpAssociation, ClassVersionsAndFirstState) {
  auto* a = ks::as<OVPopUpAssociation>(OVPopUpAssociation::class_()->alloc()->initWithObject(popUp)->autorelease());
  EXPECT_EQ(class_getVersion(OVPopUpAssociation::class_()), 1);
  EXPECT_EQ(a->tagValueForOther(), -1);
  EXPECT_FALSE(a->_addedTempItem);
  a->establishConnection();
  EXPECT_EQ(popUp->target(), static_cast<id>(a));
  EXPECT_EQ(popUp->action(), ks::sel<"controlActed:">());
  // Breaking lets go of the pop-up's target, which would outlive it.
  a->breakConnection();
  EXPECT_EQ(popUp->target(), nullptr);
}

// The list leaves out nil, empty and repeated titles, in the order of the
// displayed objects; the value shown comes from the first binding that
// applies.
TEST_F(PopUpAssociation, ShowsTheTitlesAndTheValueOfTheFirstBindingThatApplies) {
  struct Case {
    const char* name;
    std::vector<std::tuple<const char*, const char*>> bindings;  // aspect, key of owners
    const char* deptName;
    const char* items;
    const char* shown;
    bool temporary;
  } cases[] = {
      {"selected title in the list", {{"selectedTitle", "deptName"}}, "Bob", "Ann,Bob,Cid", "Bob", false},
      {"selected title outside the list", {{"selectedTitle", "deptName"}}, "Zed", "Ann,Bob,Cid,Zed", "Zed", true},
      // Nothing to show: an empty temporary item, selected.
      {"no selected title", {{"selectedTitle", "deptName"}}, nullptr, "Ann,Bob,Cid,", "", true},
      {"selected object before selected title", {{"selectedTitle", "deptName"}, {"selectedObject", "dept"}}, "Zed",
       "Ann,Bob,Cid", "Cid", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    listDepartments({department("Ann"), department(nullptr), department(""), department("Bob"), department("Ann"),
                     department("Cid")});
    owner->setObject_forKey(list->displayedObjects()->objectAtIndex(5), str<"dept">());
    if (c.deptName)
      owner->setObject_forKey(S(c.deptName), str<"deptName">());
    else
      owner->removeObjectForKey(str<"deptName">());
    std::vector<std::tuple<const char*, OVDisplayGroup*, const char*>> bindings = {{"titles", list, "name"}};
    for (auto& [aspect, key] : c.bindings) bindings.emplace_back(aspect, owners, key);
    OVPopUpAssociation* a = connect(bindings);
    list->redisplay();
    endOfEvent();
    EXPECT_EQ(items(), c.items);
    EXPECT_EQ(shown(), c.shown);
    EXPECT_EQ(bool(a->_addedTempItem), c.temporary);
    EXPECT_TRUE(popUp->isEnabled());
    a->breakConnection();
  }
}

// A title outside the list shows through a temporary last item; choosing
// that item changes nothing; the next notice takes it away.
TEST_F(PopUpAssociation, TheTemporaryItemChangesNothingAndGoesAtTheNextNotice) {
  listDepartments({department("Ann"), department("Bob")});
  KSMutableDictionary* stranger = department("Zed");
  owner->setObject_forKey(stranger, str<"dept">());
  OVPopUpAssociation* a =
      connect({{"titles", list, "name"}, {"selectedObject", owners, "dept"}, {"selectedTitle", owners, "deptName"}});
  list->redisplay();
  endOfEvent();
  ASSERT_EQ(items(), "Ann,Bob,Zed");
  ASSERT_TRUE(a->_addedTempItem);
  a->controlActed(popUp);
  EXPECT_EQ(owner->objectForKey(str<"dept">()), static_cast<id>(stranger));
  EXPECT_EQ(text(ks::as<KSString>(owner->objectForKey(str<"deptName">()))), "Sales");
  owner->setObject_forKey(list->displayedObjects()->objectAtIndex(1), str<"dept">());
  noticeOwners();
  EXPECT_EQ(items(), "Ann,Bob");
  EXPECT_EQ(shown(), "Bob");
  EXPECT_FALSE(a->_addedTempItem);
}

TEST_F(PopUpAssociation, ATagShowsTheLastMatchingItemElseTheOtherTagElseTheLastItem) {
  listDepartments({department("Ann"), department("Bob"), department("Cid"), department("Dee")});
  struct Case {
    const char* name;
    id tag;
    int32_t other;
    const char* shown;
  } cases[] = {
      {"a tag of one item", KSNumber::class_()->numberWithInt(1), -1, "Ann"},
      {"the last of equal tags wins", KSNumber::class_()->numberWithInt(2), -1, "Cid"},
      {"no match, other -1 matching none: the last item", KSNumber::class_()->numberWithInt(9), -1, "Dee"},
      {"no match, the other tag's item", KSNumber::class_()->numberWithInt(9), 1, "Ann"},
      {"no tag, the other tag's item", nil, 2, "Cid"},
      {"a tag far out of range", KSNumber::class_()->numberWithLongLong(1LL << 40), -1, "Dee"},
      {"a tag that is no number", KSArray::class_()->array(), -1, "Dee"},
  };
  OVPopUpAssociation* a = connect({{"titles", list, "name"}, {"selectedTag", owners, "tag"}});
  list->redisplay();
  endOfEvent();
  tagItems({1, 2, 2, 3});
  for (const Case& c : cases) {
    if (c.tag)
      owner->setObject_forKey(c.tag, str<"tag">());
    else
      owner->removeObjectForKey(str<"tag">());
    a->setTagValueForOther(c.other);
    noticeOwners();
    EXPECT_EQ(shown(), c.shown) << c.name;
    EXPECT_EQ(items(), "Ann,Bob,Cid,Dee") << c.name;
  }
  EXPECT_EQ(text(a->_titleForTag_ofPopup(2, popUp)), "Cid");
  EXPECT_EQ(text(a->_titleForTag_ofPopup(7, popUp)), "");
  EXPECT_EQ(text(a->_titleForTag_ofPopup(2, nullptr)), "");
}

// Enabled needs exactly one selected object in the deciding group and an
// enabled value that is nil or not 0; with only enabled bound the pop-up
// follows it alone.
TEST_F(PopUpAssociation, TheEnabledStateFollowsTheDecidingGroupAndTheEnabledAspect) {
  listDepartments({department("Ann")});
  struct Case {
    const char* name;
    bool title;   // selectedTitle bound
    id on;        // the owner's "on"
    bool selected;
    bool enabled;
  } cases[] = {
      {"only enabled, 0", false, KSNumber::class_()->numberWithInt(0), true, false},
      {"only enabled, 1", false, KSNumber::class_()->numberWithInt(1), true, true},
      {"only enabled, nil", false, nil, true, true},
      {"only enabled, nothing selected: no deciding group", false, KSNumber::class_()->numberWithInt(1), false,
       true},
      {"title, one selected", true, nil, true, true},
      {"title, nothing selected", true, nil, false, false},
      {"title, enabled 0", true, KSNumber::class_()->numberWithInt(0), true, false},
  };
  for (const Case& c : cases) {
    std::vector<std::tuple<const char*, OVDisplayGroup*, const char*>> bindings = {{"enabled", owners, "on"}};
    if (c.title) bindings.emplace_back("selectedTitle", owners, "deptName");
    OVPopUpAssociation* a = connect(bindings);
    if (c.on)
      owner->setObject_forKey(c.on, str<"on">());
    else
      owner->removeObjectForKey(str<"on">());
    owners->setSelectionIndexes(c.selected ? numbers({0}) : numbers({}));
    // A different state before, so the notice must set it.
    popUp->setEnabled(c.enabled ? NO : YES);
    noticeOwners();
    EXPECT_EQ(bool(popUp->isEnabled()), c.enabled) << c.name;
    a->breakConnection();
  }
}

// One choice through the driver writes the chosen object (both sides),
// its title and its tag when all three are bound.
TEST_F(PopUpAssociation, AChoiceThroughTheDriverWritesObjectTitleAndTag) {
  listDepartments({department("Ann"), department("Bob"), department("Cid")});
  owner->setObject_forKey(list->displayedObjects()->objectAtIndex(0), str<"dept">());
  OVPopUpAssociation* a = connect({{"titles", list, "name"},
                                   {"selectedObject", owners, "dept"},
                                   {"selectedTitle", owners, "deptName"},
                                   {"selectedTag", owners, "tag"}});
  list->redisplay();
  endOfEvent();
  tagItems({10, 20, 30});
  ASSERT_EQ(shown(), "Ann");
  {
    gw::ScriptedDriver driver(application);
    driver.click("Choices", {gw::ViewKey::withTag(4)}).click("Departments", {gw::ViewKey::withTitle("Cid")});
    pump();
  }
  EXPECT_EQ(owner->objectForKey(str<"dept">()), list->displayedObjects()->objectAtIndex(2));
  EXPECT_EQ(text(ks::as<KSString>(owner->objectForKey(str<"deptName">()))), "Cid");
  EXPECT_EQ(textOf(owner->objectForKey(str<"tag">())), "30");
  endOfEvent();
  EXPECT_EQ(shown(), "Cid");
  EXPECT_FALSE(a->_addedTempItem);
}

// Version 1 archives keep the tag for other values; version 0 archives
// have none, and the association keeps -1.
TEST_F(PopUpAssociation, TheArchiveIsReadByClassVersion) {
  auto* a = ks::as<OVPopUpAssociation>(OVPopUpAssociation::class_()->alloc()->initWithObject(nil)->autorelease());
  a->setTagValueForOther(7);
  a->bindAspect_displayGroup_key(str<"selectedTitle">(), owners, str<"deptName">());
  KSData* archive = KSArchiver::class_()->archivedDataWithRootObject(a);
  ovitest::keepAsSeed(archive, "popup-association-1");
  auto* read = ks::as<OVPopUpAssociation>(KSUnarchiver::class_()->unarchiveObjectWithData(archive));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->tagValueForOther(), 7);
  EXPECT_EQ(text(read->displayGroupKeyForAspect(str<"selectedTitle">())), "deptName");

  KSArchiver::class_()->encodeClassName_intoClassName(str<"AssocPopUpVersion0">(), str<"OVPopUpAssociation">());
  KSData* old = KSArchiver::class_()->archivedDataWithRootObject(
      AssocPopUpVersion0::class_()->alloc()->init()->autorelease());
  KSArchiver::class_()->encodeClassName_intoClassName(str<"AssocPopUpVersion0">(), str<"AssocPopUpVersion0">());
  ovitest::keepAsSeed(old, "popup-association-0");
  auto* readOld = ks::as<OVPopUpAssociation>(KSUnarchiver::class_()->unarchiveObjectWithData(old));
  ASSERT_NE(readOld, nullptr);
  EXPECT_EQ(readOld->tagValueForOther(), -1);
}

TEST_F(PopUpAssociation, BadInputGetsTheDocumentedAnswer) {
  // Titles that are not strings are no titles.
  KSMutableDictionary* numbered = department(nullptr, 3);
  numbered->setObject_forKey(KSNumber::class_()->numberWithInt(5), str<"name">());
  listDepartments({department("Ann"), numbered, department("Bob")});
  owner->setObject_forKey(numbered, str<"dept">());
  OVPopUpAssociation* a = connect({{"titles", list, "name"}, {"selectedObject", owners, "dept"}});
  list->redisplay();
  endOfEvent();
  EXPECT_EQ(items(), "Ann,Bob,");  // the selected object has no title: an empty temporary item
  EXPECT_TRUE(a->_addedTempItem);
  // A chosen title that no displayed object has raises, changing nothing.
  owner->setObject_forKey(list->displayedObjects()->objectAtIndex(0), str<"dept">());
  noticeOwners();
  popUp->addItemWithTitle(S("Stray"));
  popUp->selectItemAtIndex(popUp->numberOfItems() - 1);
  EXPECT_EQ(raised([&] { a->controlActed(popUp); }),
            "popup sent action message with title that can't be found in OV object array!");
  EXPECT_EQ(owner->objectForKey(str<"dept">()), list->displayedObjects()->objectAtIndex(0));
  // Without a pop-up: nothing shown, nothing chosen, no connection.
  auto* bare = ks::as<OVPopUpAssociation>(OVPopUpAssociation::class_()->alloc()->initWithObject(nil)->autorelease());
  bare->bindAspect_displayGroup_key(str<"selectedTitle">(), owners, str<"deptName">());
  EXPECT_EQ(raised([&] {
              bare->subjectChanged();
              bare->controlActed(nil);
            }),
            "");
  EXPECT_NE(raised([&] { bare->establishConnection(); }).find("has no object"), std::string::npos);
  EXPECT_EQ(bare->titleArray(), nullptr);
  // The titles group's displayed objects, by both names.
  EXPECT_EQ(a->titleArray(), list->displayedObjects());
  EXPECT_EQ(a->valueArray(), list->displayedObjects());
}

}  // namespace
