// Interface files: loading with an owner and external objects, connectors,
// awakeFromNib, nibInstantiate, localized files and the refusal of bad
// files. The files are compiled from tests/nibs by gw-nibc while the tree
// builds, into the test bundle NibTest.bundle.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/wait.h>

#include <cstdio>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/os/KSBundle.h"
#include "keelson/os/KSBundlePrivate.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWScriptedDriver.h"
#include "platform/glasswork/KSButton.h"
#include "platform/glasswork/KSForm.h"
#include "platform/glasswork/KSMatrix.h"
#include "platform/glasswork/KSNibConnector.h"
#include "platform/glasswork/KSNibContents.h"
#include "platform/glasswork/KSNibLoading.h"
#include "platform/glasswork/KSPopUpButton.h"
#include "platform/glasswork/KSScrollView.h"
#include "platform/glasswork/KSTableColumn.h"
#include "platform/glasswork/KSTableView.h"
#include "platform/glasswork/KSTextField.h"
#include "platform/glasswork/tests/glasswork_test_support.h"
#include "platform/glasswork/tests/nib_test_support.h"

using gw::ViewKey;
using gwtest::heard;

namespace {

class Nib : public gwtest::KitTest {
 protected:
  GWNibOwner* owner = GWNibOwner::class_()->alloc()->init()->autorelease();
  GWNibInspector* inspector = GWNibInspector::class_()->alloc()->init()->autorelease();
  KSMutableArray* topLevel = KSMutableArray::class_()->array();

  void TearDown() override {
    for (uint32_t i = 0; i < topLevel->count(); i++)
      if (KSWindow* w = ks::asIfInstance<KSWindow>(topLevel->objectAtIndex(i))) w->orderOut(nil);
    KitTest::TearDown();
  }

  KSDictionary* table(bool withInspector = true) {
    KSMutableDictionary* t = KSMutableDictionary::class_()->dictionary();
    t->setObject_forKey(owner, KSNibOwner);
    if (withInspector) t->setObject_forKey(inspector, ks::str<"Inspector">());
    t->setObject_forKey(topLevel, KSNibTopLevelObjects);
    return t;
  }

  // Nothing reached the owner or the inspector.
  void expectUntouched() {
    EXPECT_EQ(owner->window, nil);
    EXPECT_EQ(owner->nameField, nil);
    EXPECT_EQ(owner->amountField, nil);
    EXPECT_EQ(owner->helper, nil);
  EXPECT_EQ(owner->lines, nil);
    EXPECT_EQ(inspector->inspected, nil);
    EXPECT_EQ(owner->wakes, 0);
    EXPECT_EQ(topLevel->count(), 0u);
  }
};

TEST_F(Nib, TheOrderPanelLoadsWiredToItsOwner) {
  std::string why;
  ASSERT_TRUE(gw::loadNibFile(gwtest::nibPath("Order"), table(), nullptr, &why)) << why;

  // Outlets: through the setter, through the instance variable, to a
  // second external object, and from a view of the test's own class.
  ASSERT_NE(owner->window, nil);
  EXPECT_STREQ(owner->window->title()->UTF8String(), "Order");
  EXPECT_TRUE(owner->window->isVisible());
  KSRect frame = owner->window->frame();
  EXPECT_EQ(std::vector<float>({frame.origin.x, frame.origin.y, frame.size.width, frame.size.height}),
            std::vector<float>({100, 200, 400, 300}));
  EXPECT_EQ(owner->settersCalled, std::vector<std::string>({"window", "nameField", "helper"}));
  ASSERT_NE(owner->nameField, nil);
  EXPECT_STREQ(owner->nameField->stringValue()->UTF8String(), "Ada");
  KSTextField* amount = ks::asIfInstance<KSTextField>(owner->amountField);
  ASSERT_NE(amount, nil);
  EXPECT_STREQ(amount->stringValue()->UTF8String(), "12");
  EXPECT_EQ(amount->alignment(), 1);
  KSForm* form = ks::asIfInstance<KSForm>(inspector->inspected);
  ASSERT_NE(form, nil);
  EXPECT_EQ(form->numberOfRows(), 2);
  EXPECT_STREQ(form->cellAtRow_column(1, 0)->stringValue()->UTF8String(), "Turku");

  KSArray* views = owner->window->contentView()->subviews();
  ASSERT_EQ(views->count(), 9u);
  auto* sizes = ks::asIfInstance<KSMatrix>(views->objectAtIndex(3));
  ASSERT_NE(sizes, nil);
  EXPECT_EQ(sizes->cellAtRow_column(0, 0)->state(), 1);
  EXPECT_EQ(sizes->cellAtRow_column(1, 0)->state(), 0);
  auto* colour = ks::asIfInstance<KSPopUpButton>(views->objectAtIndex(4));
  ASSERT_NE(colour, nil);
  EXPECT_STREQ(colour->titleOfSelectedItem()->UTF8String(), "Green");
  auto* custom = ks::asIfInstance<GWNibCustomView>(views->objectAtIndex(5));
  ASSERT_NE(custom, nil) << "the custom view is made of the program's class";
  EXPECT_EQ(custom->tag(), 7);
  EXPECT_EQ(custom->partner, owner->nameField);

  // The table, in its scroll view, with its two columns.
  auto* lines = ks::asIfInstance<KSTableView>(owner->lines);
  ASSERT_NE(lines, nil);
  auto* scroll = ks::asIfInstance<KSScrollView>(views->objectAtIndex(6));
  ASSERT_NE(scroll, nil);
  EXPECT_EQ(scroll->documentView(), lines);
  ASSERT_EQ(lines->numberOfColumns(), 2);
  std::vector<std::string> columns;
  for (int i = 0; i < 2; i++) {
    auto* column = ks::as<KSTableColumn>(lines->tableColumns()->objectAtIndex(i));
    EXPECT_EQ(column->tableView(), lines);
    columns.push_back(std::string(ks::as<KSString>(column->identifier())->UTF8String()) + " " +
                      column->headerCell()->stringValue()->UTF8String());
  }
  EXPECT_EQ(columns, std::vector<std::string>({"item Item", "count Count"}));

  // The stand-in answered nibInstantiate: its answer is the top-level
  // object, the owner's outlet and the cancel button's target.
  GWNibHelper* helper = ks::asIfInstance<GWNibHelper>(owner->helper);
  ASSERT_NE(helper, nil);
  EXPECT_NE(topLevel->indexOfObjectIdenticalTo(helper), KSNotFound);
  EXPECT_EQ(topLevel->count(), 2u);
  auto* cancel = ks::asIfInstance<KSButton>(views->objectAtIndex(7));
  ASSERT_NE(cancel, nil);
  EXPECT_EQ(cancel->target(), helper);

  // Every object that answers awakeFromNib woke once, with its outlets set.
  std::vector<std::string> woken = heard();
  std::sort(woken.begin(), woken.end());
  EXPECT_EQ(woken, std::vector<std::string>({"custom woke with its partner", "helper woke",
                                             "inspector woke with its form", "owner woke with every outlet"}));

  // A scripted click on each button runs its action.
  heard().clear();
  gw::ScriptedDriver driver(application);
  driver.click("Order", {ViewKey::withTitle("OK")});
  gwtest::pump(nullptr, 0.05);
  driver.click("Order", {ViewKey::withTitle("Cancel")});
  gwtest::pump(nullptr, 0.05);
  EXPECT_EQ(owner->confirmations, 1);
  EXPECT_EQ(heard(), std::vector<std::string>({"confirmed by OK", "dismissed by Cancel"}));
}

TEST_F(Nib, ConnectorsAnswerTheirEndsAndTakeReplacements) {
  KSObject* a = KSObject::class_()->alloc()->init()->autorelease();
  KSObject* b = KSObject::class_()->alloc()->init()->autorelease();
  KSObject* c = KSObject::class_()->alloc()->init()->autorelease();
  struct Case {
    const char* name;
    Class cls;
    id source, destination, old, replacement;
    id wantSource, wantDestination;
  };
  const Case cases[] = {
      {"outlet, source replaced", KSNibOutletConnector::class_(), a, b, a, c, c, b},
      {"outlet, destination replaced", KSNibOutletConnector::class_(), a, b, b, c, a, c},
      {"action, both ends the same", KSNibControlConnector::class_(), a, a, a, c, c, c},
      {"action, neither end", KSNibControlConnector::class_(), a, b, c, a, a, b},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    KSNibConnector* k = ks::asClass<KSNibConnector>(t.cls)->alloc()->initWithSource_destination_label(
        t.source, t.destination, ks::str<"label:">());
    k->autorelease();
    EXPECT_EQ(k->source(), t.source);
    EXPECT_EQ(k->destination(), t.destination);
    EXPECT_STREQ(k->label()->UTF8String(), "label:");
    k->replaceObject_withObject(t.old, t.replacement);
    EXPECT_EQ(k->source(), t.wantSource);
    EXPECT_EQ(k->destination(), t.wantDestination);
  }

  // Established: an outlet by setter, an action by target and action.
  auto* button = ks::as<KSButton>(KSButton::class_()->alloc()->initWithFrame(KSMakeRect(0, 0, 10, 10))->autorelease());
  KSNibConnector* outlet = KSNibOutletConnector::class_()->alloc()->initWithSource_destination_label(
      owner, button, ks::str<"nameField">());
  KSNibConnector* action = KSNibControlConnector::class_()->alloc()->initWithSource_destination_label(
      button, owner, ks::str<"confirm:">());
  outlet->autorelease()->establishConnection();
  action->autorelease()->establishConnection();
  EXPECT_EQ(static_cast<id>(owner->nameField), static_cast<id>(button));
  EXPECT_EQ(button->target(), owner);
  EXPECT_EQ(button->action(), ks::sel<"confirm:">());
  // An outlet the source lacks raises, naming it and the source's class.
  KSNibConnector* missing = KSNibOutletConnector::class_()->alloc()->initWithSource_destination_label(
      button, owner, ks::str<"nothing">());
  missing->autorelease();
  EXPECT_STREQ(missing->_connectionProblem()->UTF8String(), "no outlet nothing of KSButton");
  EXPECT_EQ(gwtest::raisedBy([&] { missing->establishConnection(); }), "KSInvalidArgumentException");
}

TEST_F(Nib, BadFilesFailWithTheirCauseAndConnectNothing) {
  KSData* good = KSData::class_()->dataWithContentsOfFile(gwtest::nibPath("Order"));
  ASSERT_NE(good, nil);
  struct Case {
    const char* name;
    KSData* data;
    bool withInspector;
    const char* cause;  // a part of the cause; null: any
  };
  std::vector<Case> cases = {
      {"not an archive", gwtest::bytes("not an archive at all"), true, "not a typed-stream archive"},
      {"an unknown class in the archive", gwtest::patched(good, "KSNibPlaceholder", "KSNibPlaceholdeX"), true,
       "unknown class KSNibPlaceholdeX"},
      {"an unknown custom class", gwtest::patched(good, "GWNibCustomView", "GWNibCustomViex"), true,
       "unknown class GWNibCustomViex"},
      {"a placeholder with no object", good, false, "no external object named Inspector"},
      {"a view that contains itself", gwtest::selfContainingView(), true, "a view that contains itself"},
      {"an archive of something else", KSArchiver::class_()->archivedDataWithRootObject(ks::str<"text">()), true,
       "holds no interface"},
  };
  // Cut anywhere, counts and lengths run past the end of the data.
  for (uint32_t length = 0; length < good->length(); length += 37)
    cases.push_back({"truncated", gwtest::prefix(good, length), true, nullptr});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    heard().clear();
    std::string why;
    EXPECT_FALSE(gw::loadNibData(c.data, table(c.withInspector), nullptr, &why));
    if (c.cause) {
      EXPECT_NE(why.find(c.cause), std::string::npos) << why;
    }
    EXPECT_FALSE(why.empty());
    expectUntouched();
    EXPECT_EQ(heard(), std::vector<std::string>());
  }

  // An owner without the outlets: refused before the first connection.
  KSObject* plain = KSObject::class_()->alloc()->init()->autorelease();
  KSDictionary* t = KSDictionary::class_()->dictionaryWithObjectsAndKeys(plain, KSNibOwner, inspector,
                                                                          ks::str<"Inspector">());
  std::string why;
  EXPECT_FALSE(gw::loadNibData(good, t, nullptr, &why));
  EXPECT_EQ(why, "no outlet window of KSObject");
  EXPECT_EQ(inspector->inspected, nil);

  // A missing file answers NO with the cause.
  EXPECT_FALSE(gw::loadNibFile(ks::str<"/nonexistent/Missing.nib">(), table(), nullptr, &why));
  EXPECT_EQ(why, "cannot be read");
}

TEST_F(Nib, ALocalizedFileIsFoundBeforeTheUnlocalizedOne) {
  KSBundle* bundle = KSBundle::class_()->bundleWithPath(ks::str<GW_NIB_BUNDLE>());
  ASSERT_NE(bundle, nil);
  struct Case {
    std::vector<std::string> languages;
    const char* directory;
    const char* title;
  };
  const Case cases[] = {
      {{}, "/Resources/Localized.nib", "English"},
      {{"fr"}, "/Resources/fr.lproj/Localized.nib", "French"},
      {{"de", "fr"}, "/Resources/fr.lproj/Localized.nib", "French"},
      {{"de"}, "/Resources/Localized.nib", "English"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    gwtest::ArgumentDefaults defaults;
    if (!c.languages.empty()) defaults.languages(c.languages);
    KSString* path = gw::pathForNibInBundle(bundle, ks::str<"Localized">());
    ASSERT_NE(path, nil);
    EXPECT_EQ(std::string(path->UTF8String()), std::string(GW_NIB_BUNDLE) + c.directory);
    owner->window = nil;
    ASSERT_TRUE(gw::loadNibFile(path, table()));
    ASSERT_NE(owner->window, nil);
    EXPECT_STREQ(owner->window->title()->UTF8String(), c.title);
    EXPECT_FALSE(owner->window->isVisible());
  }
}

TEST_F(Nib, AFileNeverLoadsCodeButGwNibcLoadsTheLibrariesADescriptionNames) {
  // gw-nibc loaded the library to compile the file; this process has not.
  std::string why;
  EXPECT_FALSE(gw::loadNibFile(gwtest::nibPath("Plugin"), table(), nullptr, &why));
  EXPECT_EQ(why, "unknown class GWNibPluginObject");
  EXPECT_EQ(obrt_getClass("GWNibPluginObject"), nil);
  ASSERT_NE(dlopen(GW_NIB_PLUGIN, RTLD_NOW | RTLD_GLOBAL), nullptr) << dlerror();
  ASSERT_TRUE(gw::loadNibFile(gwtest::nibPath("Plugin"), table(), nullptr, &why)) << why;
  ASSERT_EQ(topLevel->count(), 1u);
  id object = topLevel->objectAtIndex(0);
  EXPECT_STREQ(ks::rootFace(object)->isa->name, "GWNibPluginObject");
  EXPECT_EQ(ks::send<int>(object, ks::sel<"level">()), 3) << "written by the library's own encodeWithCoder:";
}

TEST(NibApplication, ApplicationMainRunsThePrincipalClassOnItsMainFile) {
  // A process of its own: the test program's application is made already.
  std::string command = std::string(GW_APP_MAIN_PROGRAM) + " " + GW_APP_MAIN_BUNDLE;
  FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  int status = pclose(p);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  EXPECT_EQ(out, "woke as GWMainTestApplication\nrun ended with 0, script spent\n");
}

}  // namespace
