// Tab views: a press on a tab asks the delegate and swaps the views; a
// refusal keeps the selection; removing the selected item selects the
// first; bad items and indices are refused.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWScriptedDriver.h"
#include "platform/glasswork/KSTabView.h"
#include "platform/glasswork/tests/glasswork_test_support.h"

// Notes the delegate's questions and refuses the item labelled "Locked".
struct GWTabDelegate : KSObject {
  KS_CLASS_FACE(GWTabDelegate)
};

namespace {

std::string labelOf(KSTabViewItem* item) { return item->label()->UTF8String(); }
BOOL should(GWTabDelegate*, SEL, KSTabView*, KSTabViewItem* item) {
  gwtest::hear("should " + labelOf(item));
  return labelOf(item) != "Locked";
}
void will(GWTabDelegate*, SEL, KSTabView*, KSTabViewItem* item) { gwtest::hear("will " + labelOf(item)); }
void did(GWTabDelegate*, SEL, KSTabView*, KSTabViewItem* item) { gwtest::hear("did " + labelOf(item)); }

}  // namespace

KS_CLASS_DEFINITION(GWTabDelegate, KSObject);
KS_REGISTER_CLASS(GWTabDelegate, {
                                     ks::method<should>("tabView:shouldSelectTabViewItem:"),
                                     ks::method<will>("tabView:willSelectTabViewItem:"),
                                     ks::method<did>("tabView:didSelectTabViewItem:"),
                                 });

namespace {

using gw::ViewKey;
using gwtest::heard;
using gwtest::KitTest;

class TabViews : public KitTest {
 protected:
  KSWindow* w = window("Tabs", 300, 200);
  KSTabView* tabs = nullptr;
  std::vector<KSView*> views;
  void SetUp() override {
    KitTest::SetUp();
    w->makeKeyAndOrderFront(nil);
    tabs = ks::as<KSTabView>(view(KSTabView::class_(), w->contentView(), KSMakeRect(10, 10, 280, 180), 8));
    for (const char* label : {"General", "Locked", "Advanced"}) {
      KSTabViewItem* item = KSTabViewItem::class_()->alloc()->initWithIdentifier(KSString::class_()->stringWithUTF8String(label));
      item->setLabel(KSString::class_()->stringWithUTF8String(label));
      views.push_back(view(KSView::class_(), nullptr, KSMakeRect(0, 0, 1, 1)));
      item->setView(views.back());
      tabs->addTabViewItem(item);
      KSRelease(item);
    }
    tabs->setDelegate(GWTabDelegate::class_()->alloc()->init()->autorelease());
  }
  void clickTab(int i) {
    KSRect t = tabs->tabRectAtIndex(i);
    KSPoint p = KSMakePoint(t.origin.x + 5, t.origin.y + 5);
    gw::ScriptedDriver driver(application);
    driver.click("Tabs", {ViewKey::withTag(8)}, &p);
    gwtest::pump(nullptr, 0.05);
  }
};

TEST_F(TabViews, APressOnATabAsksTheDelegateAndSwapsTheViews) {
  EXPECT_EQ(tabs->indexOfTabViewItem(tabs->selectedTabViewItem()), 0);
  EXPECT_EQ(views[0]->superview(), static_cast<KSView*>(tabs));
  struct Case {
    int tab;
    int selected;
    std::vector<std::string> heard;
  } cases[] = {
      {2, 2, {"should Advanced", "will Advanced", "did Advanced"}},
      {1, 2, {"should Locked"}},
      {2, 2, {}},
      {0, 0, {"should General", "will General", "did General"}},
  };
  for (const Case& c : cases) {
    heard().clear();
    clickTab(c.tab);
    EXPECT_EQ(heard(), c.heard) << c.tab;
    EXPECT_EQ(tabs->indexOfTabViewItem(tabs->selectedTabViewItem()), c.selected) << c.tab;
    for (int i = 0; i < 3; i++)
      EXPECT_EQ(views[static_cast<size_t>(i)]->superview() != nullptr, i == c.selected) << c.tab << " view " << i;
  }
  KSRect content = tabs->contentRect();
  EXPECT_TRUE(KSEqualRects(views[0]->frame(), content));
  EXPECT_EQ(content.origin.y, 24);
}

TEST_F(TabViews, RemovingAndBadInput) {
  tabs->selectTabViewItemAtIndex(2);
  tabs->removeTabViewItem(tabs->tabViewItemAtIndex(2));
  EXPECT_EQ(tabs->numberOfTabViewItems(), 2);
  EXPECT_EQ(tabs->indexOfTabViewItem(tabs->selectedTabViewItem()), 0);
  EXPECT_EQ(tabs->indexOfTabViewItemWithIdentifier(ks::str<"Advanced">()), -1);
  EXPECT_EQ(tabs->indexOfTabViewItemWithIdentifier(ks::str<"Locked">()), 1);
  EXPECT_EQ(tabs->tabViewItemAtIndex(7), nullptr);
  KSTabViewItem* stray = KSTabViewItem::class_()->alloc()->initWithIdentifier(nil)->autorelease();
  struct Case {
    const char* name;
    std::function<void()> body;
    const char* raised;
  } cases[] = {
      {"select 5", [this] { tabs->selectTabViewItemAtIndex(5); }, "KSRangeException"},
      {"insert at 9", [this, stray] { tabs->insertTabViewItem_atIndex(stray, 9); }, "KSRangeException"},
      {"an item of another tab view", [this, stray] { tabs->selectTabViewItem(stray); }, "KSInvalidArgumentException"},
      {"add twice", [this] { tabs->addTabViewItem(tabs->tabViewItemAtIndex(0)); }, "KSInvalidArgumentException"},
      {"nil label", [stray] { stray->setLabel(nil); }, "KSInvalidArgumentException"},
  };
  for (const Case& c : cases) {
    std::string name;
    KS_DURING
      c.body();
    KS_HANDLER
      name = localException->name()->UTF8String();
    KS_ENDHANDLER
    EXPECT_EQ(name, c.raised) << c.name;
  }
  EXPECT_EQ(tabs->numberOfTabViewItems(), 2);
}

}  // namespace
