// Pop-up buttons and menus: the setTitle: and indexOfItemWithTitle: rules,
// a choice through the driver sending the action with the item selected,
// a press elsewhere choosing nothing, bad input; menu validation through
// the target, key equivalents of the main menu (an item validated off is
// skipped), and the menu's structure refusing bad changes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWScriptedDriver.h"
#include "platform/glasswork/KSMenu.h"
#include "platform/glasswork/KSPopUpButton.h"
#include "platform/glasswork/tests/glasswork_test_support.h"

// A click target that answers validateMenuItem: as allows says.
struct GWValidatingTarget : GWClickTarget {
  KS_CLASS_FACE(GWValidatingTarget)
  BOOL allows;
};

namespace {

BOOL validateMenuItem(GWValidatingTarget* self, SEL, KSMenuItem*) { return self->allows; }

}  // namespace

KS_CLASS_DEFINITION(GWValidatingTarget, GWClickTarget);
KS_REGISTER_CLASS(GWValidatingTarget, {ks::method<validateMenuItem>("validateMenuItem:")});

namespace {

using gw::ViewKey;
using gwtest::heard;
using gwtest::KitTest;

using gwtest::utf8;
using gwtest::s;

using gwtest::raisedBy;

std::vector<std::string> titlesOf(KSPopUpButton* p) {
  std::vector<std::string> out;
  KSArray* titles = p->itemTitles();
  for (uint32_t i = 0; i < titles->count(); i++) out.push_back(utf8(ks::as<KSString>(titles->objectAtIndex(i))));
  return out;
}

class PopUps : public KitTest {
 protected:
  KSWindow* w = window("PopUps", 240, 200);
  KSPopUpButton* popUp = nullptr;
  GWClickTarget* target = gwtest::actionTarget("target");
  void SetUp() override {
    KitTest::SetUp();
    w->makeKeyAndOrderFront(nil);
    popUp = ks::as<KSPopUpButton>(view(KSPopUpButton::class_(), w->contentView(), KSMakeRect(20, 150, 120, 24), 4));
    popUp->menu()->setTitle(ks::str<"Choices">());
    popUp->setTarget(target);
    popUp->setAction(ks::sel<"clicked:">());
  }
};

TEST_F(PopUps, SetTitleAppendsWhenNoItemHasTheTitle) {
  popUp->addItemsWithTitles(KSArray::class_()->arrayWithObjects(s("A"), s("B")));
  struct Case {
    const char* title;
    std::vector<std::string> titles;
    int selected;
  } cases[] = {
      {"B", {"A", "B"}, 1},
      {"C", {"A", "B", "C"}, 2},
      {"A", {"A", "B", "C"}, 0},
  };
  for (const Case& c : cases) {
    popUp->setTitle(s(c.title));
    EXPECT_EQ(titlesOf(popUp), c.titles) << c.title;
    EXPECT_EQ(popUp->indexOfSelectedItem(), c.selected) << c.title;
    EXPECT_EQ(utf8(popUp->titleOfSelectedItem()), c.title);
    EXPECT_EQ(utf8(popUp->title()), c.title);
  }
  EXPECT_EQ(popUp->indexOfItemWithTitle(s("Z")), -1);
  EXPECT_EQ(popUp->indexOfItemWithTitle(s("C")), 2);
  EXPECT_EQ(utf8(popUp->lastItem()->title()), "C");
  // A title is there once: adding it again moves it to the end.
  popUp->addItemWithTitle(s("A"));
  EXPECT_EQ(titlesOf(popUp), (std::vector<std::string>{"B", "C", "A"}));
  popUp->removeItemAtIndex(0);
  EXPECT_EQ(titlesOf(popUp), (std::vector<std::string>{"C", "A"}));
  popUp->removeAllItems();
  EXPECT_EQ(popUp->numberOfItems(), 0);
  EXPECT_EQ(popUp->indexOfSelectedItem(), -1);
  EXPECT_EQ(popUp->selectedItem(), nullptr);
  EXPECT_EQ(utf8(popUp->titleOfSelectedItem()), "");
  // Pulling down, the title is the first item's, whatever is chosen.
  popUp->setPullsDown(YES);
  popUp->addItemsWithTitles(KSArray::class_()->arrayWithObjects(s("Actions"), s("Copy")));
  popUp->setTitle(s("Edit"));
  EXPECT_EQ(titlesOf(popUp), (std::vector<std::string>{"Edit", "Copy"}));
  EXPECT_EQ(utf8(popUp->title()), "Edit");
}

TEST_F(PopUps, AChoiceThroughTheDriverSendsTheActionWithTheItemSelected) {
  popUp->addItemsWithTitles(KSArray::class_()->arrayWithObjects(s("Alpha"), s("Beta"), s("Gamma")));
  KSView* other = view(GWProbeView::class_(), w->contentView(), KSMakeRect(150, 10, 40, 40), 9);
  struct Case {
    const char* name;
    const char* choose;  // nullptr: a press on another view
    int selected;
    std::vector<std::string> heard;
  } cases[] = {
      {"Beta", "Beta", 1, {"target clicked 4"}},
      {"a press elsewhere: taken by the list, nothing chosen", nullptr, 1, {}},
      {"Gamma", "Gamma", 2, {"target clicked 4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    heard().clear();
    gw::ScriptedDriver driver(application);
    driver.click("PopUps", {ViewKey::withTag(4)});
    if (c.choose)
      driver.click("Choices", {ViewKey::withTitle(c.choose)});
    else
      driver.click("PopUps", {ViewKey::withTag(9)});
    gwtest::pump(nullptr, 0.05);
    EXPECT_EQ(popUp->indexOfSelectedItem(), c.selected);
    EXPECT_EQ(heard(), c.heard);
  }
  EXPECT_EQ(utf8(popUp->title()), "Gamma");
  EXPECT_EQ(popUp->itemAtIndex(2)->state(), 1);
  EXPECT_EQ(popUp->itemAtIndex(1)->state(), 0);
  (void)other;
}

TEST_F(PopUps, BadInputIsRefused) {
  popUp->addItemWithTitle(s("Only"));
  struct Case {
    const char* name;
    std::function<void()> body;
    const char* raised;
  } cases[] = {
      {"nil title", [this] { popUp->setTitle(nil); }, "KSInvalidArgumentException"},
      {"nil item title", [this] { popUp->addItemWithTitle(nil); }, "KSInvalidArgumentException"},
      {"nil titles", [this] { popUp->addItemsWithTitles(nil); }, "KSInvalidArgumentException"},
      {"select 5", [this] { popUp->selectItemAtIndex(5); }, "KSRangeException"},
      {"remove 9", [this] { popUp->removeItemAtIndex(9); }, "KSRangeException"},
      {"insert at -2", [this] { popUp->insertItemWithTitle_atIndex(s("x"), -2); }, "KSRangeException"},
  };
  for (const Case& c : cases) EXPECT_EQ(raisedBy(c.body), c.raised) << c.name;
  EXPECT_EQ(titlesOf(popUp), std::vector<std::string>{"Only"});
  popUp->selectItemAtIndex(-1);
  EXPECT_EQ(popUp->indexOfSelectedItem(), -1);
}

class Menus : public KitTest {
 protected:
  KSWindow* w = window("Menus", 100, 100);
  KSMenu* menu = KSMenu::class_()->alloc()->initWithTitle(ks::str<"Main">())->autorelease();
  void SetUp() override {
    KitTest::SetUp();
    w->makeKeyAndOrderFront(nil);
  }
  void TearDown() override {
    application->setMainMenu(nil);
    KitTest::TearDown();
  }
};

TEST_F(Menus, ItemsAreValidatedThroughTheirTarget) {
  GWValidatingTarget* validator = GWValidatingTarget::class_()->alloc()->init()->autorelease();
  validator->name = "validator";
  struct Case {
    const char* name;
    id target;
    const char* action;
    BOOL allows;
    BOOL autoenables;
    BOOL enabled;
    BOOL valid;
  } cases[] = {
      {"a target that acts", gwtest::actionTarget("t"), "clicked:", YES, YES, YES, YES},
      {"nobody answers the action", nil, "nobodyAnswers:", YES, YES, YES, NO},
      {"the target says yes", validator, "clicked:", YES, YES, NO, YES},
      {"the target says no", validator, "clicked:", NO, YES, YES, NO},
      {"not autoenabling: the item's own flag", nil, "nobodyAnswers:", YES, NO, YES, YES},
      {"not autoenabling, disabled", validator, "clicked:", YES, NO, NO, NO},
  };
  for (const Case& c : cases) {
    KSMenuItem* item = menu->addItemWithTitle_action_keyEquivalent(s(c.name), sel_registerName(c.action), nil);
    item->setTarget(c.target);
    item->setEnabled(c.enabled);
    validator->allows = c.allows;
    menu->setAutoenablesItems(c.autoenables);
    EXPECT_EQ(menu->validateItem(item), c.valid) << c.name;
  }
}

TEST_F(Menus, AnItemValidatedOffIsSkippedByItsKeyEquivalent) {
  GWValidatingTarget* validator = GWValidatingTarget::class_()->alloc()->init()->autorelease();
  validator->name = "print";
  GWClickTarget* saver = gwtest::actionTarget("save");
  menu->addItemWithTitle_action_keyEquivalent(s("Save"), ks::sel<"clicked:">(), s("s"))->setTarget(saver);
  menu->addItemWithTitle_action_keyEquivalent(s("Print"), ks::sel<"clicked:">(), s("p"))->setTarget(validator);
  KSMenu* sub = KSMenu::class_()->alloc()->initWithTitle(s("More"))->autorelease();
  sub->addItemWithTitle_action_keyEquivalent(s("Deep"), ks::sel<"clicked:">(), s("d"))->setTarget(saver);
  menu->setSubmenu_forItem(sub, menu->addItemWithTitle_action_keyEquivalent(s("More"), nullptr, nil));
  application->setMainMenu(menu);
  struct Case {
    const char* name;
    const char* key;
    uint32_t modifiers;
    BOOL allows;
    std::vector<std::string> heard;
  } cases[] = {
      {"command s", "s", KSCommandKeyMask, YES, {"save clicked 0"}},
      {"command p, allowed", "p", KSCommandKeyMask, YES, {"print clicked 0"}},
      {"command p, validated off", "p", KSCommandKeyMask, NO, {}},
      {"s without command", "s", 0, YES, {}},
      {"command shift s", "s", KSCommandKeyMask | KSShiftKeyMask, YES, {}},
      {"a submenu's key", "d", KSCommandKeyMask, YES, {"save clicked 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    heard().clear();
    validator->allows = c.allows;
    gw::ScriptedDriver driver(application);
    driver.key("Menus", c.key, 0, c.modifiers);
    gwtest::pump(nullptr, 0.05);
    EXPECT_EQ(heard(), c.heard);
  }
}

TEST_F(Menus, TheStructureRefusesBadChanges) {
  KSMenuItem* a = menu->addItemWithTitle_action_keyEquivalent(s("A"), nullptr, nil);
  a->setTag(5);
  KSMenu* other = KSMenu::class_()->alloc()->initWithTitle(s("Other"))->autorelease();
  KSMenu* sub = KSMenu::class_()->alloc()->initWithTitle(s("Sub"))->autorelease();
  menu->setSubmenu_forItem(sub, a);
  KSMenuItem* inSub = sub->addItemWithTitle_action_keyEquivalent(s("In"), nullptr, nil);
  struct Case {
    const char* name;
    std::function<void()> body;
    const char* raised;
  } cases[] = {
      {"nil title", [this] { menu->addItemWithTitle_action_keyEquivalent(nil, nullptr, nil); }, "KSInvalidArgumentException"},
      {"an item of another menu", [other, a] { other->addItem(a); }, "KSInvalidArgumentException"},
      {"insert at 7", [this] { menu->insertItemWithTitle_action_keyEquivalent_atIndex(s("x"), nullptr, nil, 7); }, "KSRangeException"},
      {"remove at 3", [this] { menu->removeItemAtIndex(3); }, "KSRangeException"},
      {"a menu inside itself", [sub, inSub, this] { sub->setSubmenu_forItem(menu, inSub); }, "KSInvalidArgumentException"},
      {"a nil menu title", [] { KSMenu::class_()->alloc()->initWithTitle(nil); }, "KSInvalidArgumentException"},
  };
  for (const Case& c : cases) EXPECT_EQ(raisedBy(c.body), c.raised) << c.name;
  EXPECT_EQ(menu->numberOfItems(), 1);
  EXPECT_EQ(menu->indexOfItemWithTitle(s("B")), -1);
  EXPECT_EQ(menu->indexOfItemWithTag(5), 0);
  EXPECT_EQ(menu->itemAtIndex(4), nullptr);
  EXPECT_EQ(sub->supermenu(), menu);
  EXPECT_EQ(a->submenu(), sub);
}

}  // namespace
