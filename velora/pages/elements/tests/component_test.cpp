// Components, component references and content, and bindings: templates
// run by their definitions' pages, caching of templates, waking and
// sleeping with subcomponents, archiving, answering as an action result,
// children kept per element ID, content run in the parent, and values
// moved between parent and child around each phase.
#include <gtest/gtest.h>

#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/pages/elements/VLAssociation.h"
#include "velora/pages/elements/VLComponentReference.h"
#include "velora/pages/elements/tests/components_test_support.h"
#include "velora/pages/templates/VLHTMLStaticElement.h"
#include "velora/pages/templates/VLHTMLTemplateParser.h"
#include "velora/server/VLSession.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLElementIDString.h"
#include "velora/server/VLResponse.h"
#include "velora/server/tests/velora_test_support.h"

using vltest::S;
using vltest::text;

namespace {

class VLComponentTest : public ::testing::Test {
 protected:
  vltest::ComponentWorld world;
  VLContext* context = world.newContext();

  VLComponentTest() {
    world.define("VLBindingParent");
    world.define("VLBindingChild");
    vltest::componentLog();
  }

  VLBindingParent* parentPage(VLContext* c) { return ks::as<VLBindingParent>(world.page("VLBindingParent", c)); }
  static void set(KSString** field, const char* value) {
    KSRelease(*field);
    *field = KSRetain(value ? S(value) : nil);
  }
};

// ---- Components.

TEST_F(VLComponentTest, TemplatesAreLookedUpInEveryPhaseOnlyWithCachingOff) {
  world.define("VLCountingPage");
  for (BOOL caching : {NO, YES}) {
    auto* page = ks::as<VLCountingPage>(world.page("VLCountingPage", context));
    page->setCachingEnabled(caching);
    page->takeValuesFromRequest_inContext(context->request(), context);
    world.invoke(page, context, "9");
    EXPECT_EQ(world.render(page, context), "<i>counted</i>");
    EXPECT_EQ(page->lookUps, caching ? 1 : 3) << "caching " << int(caching);
  }
}

TEST_F(VLComponentTest, AComponentWithoutTemplateTakesNothingAnswersNilAndRendersNothing) {
  world.define("Empty");
  VLComponent* page = world.page("Empty", context);
  EXPECT_EQ(page->_template_(), nil);
  page->takeValuesFromRequest_inContext(context->request(), context);
  EXPECT_EQ(world.invoke(page, context, "0"), nil);
  EXPECT_EQ(world.render(page, context), "");
}

TEST_F(VLComponentTest, WakingAPageWakesItsSubcomponentsAndSleepFollowsItsOwn) {
  VLBindingParent* page = parentPage(context);
  world.render(page, context);
  EXPECT_EQ(vltest::componentLog(), "VLBindingParent:awake VLBindingChild:awake VLBindingChild:awake")
      << "the children made on their first visit";
  context->_putAwakeComponentsToSleep();
  EXPECT_EQ(vltest::componentLog(), "VLBindingParent:sleep VLBindingChild:sleep VLBindingChild:sleep");
  EXPECT_EQ(page->_context, nil);
  VLContext* next = world.newContext();
  page->_awakeInContext(next);
  EXPECT_EQ(vltest::componentLog(), "VLBindingChild:awake VLBindingChild:awake VLBindingParent:awake")
      << "the children first, the page's own hook last";
  EXPECT_EQ(ks::as<VLComponent>(page->_subcomponents->objectForKey(S("0")))->_context, next);
}

TEST_F(VLComponentTest, ASubcomponentNeedsAnElementIDAndTheSameIDReplaces) {
  VLBindingParent* page = parentPage(context);
  VLComponent* a = world.page("VLBindingChild", context);
  VLComponent* b = world.page("VLBindingChild", context);
  for (KSString* empty : {static_cast<KSString*>(nil), S("")}) {
    std::string got = vltest::raised([&] { page->_setSubcomponent_forElementWithID(a, empty); });
    EXPECT_TRUE(got.starts_with("KSInvalidArgumentException: <VLBindingParent: 0x")) << got;
    EXPECT_TRUE(got.ends_with(": No element ID was provided for subcomponent.")) << got;
  }
  page->_setSubcomponent_forElementWithID(a, S("3.1"));
  page->_setSubcomponent_forElementWithID(b, S("3.1"));
  EXPECT_EQ(page->_subcomponentForElementWithID(S("3.1")), b);
}

TEST_F(VLComponentTest, AnArchiveKeepsNameFlagsAndSubcomponentsAndFindsTheDefinitionAgain) {
  VLBindingParent* page = parentPage(context);
  world.render(page, context);
  page->setCachingEnabled(NO);
  KSData* archive = KSArchiver::class_()->archivedDataWithRootObject(reinterpret_cast<id>(page));
  auto* copy = ks::as<VLBindingParent>(KSUnarchiver::class_()->unarchiveObjectWithData(archive));
  ASSERT_NE(copy, nil);
  EXPECT_EQ(text(copy->_name), "VLBindingParent");
  EXPECT_EQ(text(copy->_templateName), "VLBindingParent");
  EXPECT_TRUE(copy->_isPage);
  EXPECT_FALSE(copy->isCachingEnabled());
  EXPECT_TRUE(copy->_isSynchronized);
  EXPECT_EQ(copy->_subcomponents->count(), 2u);
  EXPECT_EQ(text(ks::as<VLComponent>(copy->_subcomponents->objectForKey(S("2")))->_name), "VLBindingChild");
  EXPECT_EQ(copy->_componentDefinition, nil);
  VLContext* next = world.newContext();
  copy->_awakeInContext(next);
  EXPECT_EQ(reinterpret_cast<id>(copy->_componentDefinition_()),
            world.app()->_componentDefinitionWithName_languages(S("VLBindingParent"), nil));
  EXPECT_EQ(world.render(copy, next), "(nil:[nil])|(nil:)");
}

// A definition hands itself to the instance it makes, which keeps it as
// its look-up would; a hand-over whose name is not the one init takes (left
// behind by a definition whose instance never reached init) is refused, and
// the definition is looked up by the component's own name.
TEST_F(VLComponentTest, AnInstanceKeepsTheDefinitionThatMadeItButNoStaleOne) {
  id parent = world.app()->_componentDefinitionWithName_languages(S("VLBindingParent"), nil);
  auto* child = ks::as<VLComponentDefinition>(world.app()->_componentDefinitionWithName_languages(S("VLBindingChild"), nil));
  VLBindingParent* page = parentPage(context);
  EXPECT_EQ(reinterpret_cast<id>(page->_componentDefinition), parent);
  const struct {
    const char* what;
    KSString* name;
  } stale[] = {{"no name", nil}, {"another string than the definition's name", S("VLBindingParent")}};
  for (const auto& c : stale) {
    _VLComponentInitLock();
    VLGlobalComponentName = c.name;
    VLGlobalContext = context;
    VLGlobalComponentDefinition = child;
    auto* made = ks::as<VLComponent>(KSAutorelease(ks::send<id>(
        ks::send<id>(ks::classAsObject(VLBindingParent::class_()), ks::sel<"alloc">()), ks::sel<"init">())));
    EXPECT_EQ(VLGlobalComponentDefinition, nil) << c.what;
    EXPECT_EQ(text(made->_name), "VLBindingParent") << c.what;
    EXPECT_EQ(reinterpret_cast<id>(made->_componentDefinition), parent) << c.what;
  }
}

TEST_F(VLComponentTest, ACopyKeepsNameAndPageFlagWithCopiesOfTheSubcomponents) {
  VLBindingParent* page = parentPage(context);
  world.render(page, context);
  auto* copy = ks::as<VLBindingParent>(KSAutorelease(page->copy()));
  EXPECT_NE(copy, page);
  EXPECT_EQ(text(copy->_name), "VLBindingParent");
  EXPECT_TRUE(copy->_isPage);
  EXPECT_EQ(copy->_context, context);
  for (const char* where : {"0", "2"}) {
    VLComponent* original = page->_subcomponentForElementWithID(S(where));
    VLComponent* copied = copy->_subcomponentForElementWithID(S(where));
    ASSERT_NE(copied, nil) << where;
    EXPECT_NE(copied, original) << where;
    EXPECT_EQ(copied->isa, original->isa) << where;
  }
}

TEST_F(VLComponentTest, AComponentAskedForItsContextRejoinsItsSessionsRequest) {
  VLBindingParent* page = parentPage(context);
  VLSession* session = KSAutorelease(VLSession::class_()->alloc()->init());
  context->_setSession(session);
  session->_awakeInContext(context);
  page->_sleepInContext(context);
  session->_sleepInContext(context);
  EXPECT_EQ(page->_context, nil);
  EXPECT_EQ(page->_session, session);
  VLContext* next = world.newContext();
  next->_setSession(session);
  session->_awakeInContext(next);
  EXPECT_EQ(page->context(), next);
  EXPECT_EQ(page->session(), session);
  next->_putAwakeComponentsToSleep();
  EXPECT_EQ(page->_context, nil) << "it went to sleep with the request's components";
  session->_sleepInContext(next);
}

TEST_F(VLComponentTest, GeneratingAResponseAdvancesTheContextAndMarksThePageChanged) {
  world.define("Plain");
  VLComponent* page = world.page("Plain", context);
  context->_setSession(KSAutorelease(VLSession::class_()->alloc()->init()));
  context->_session()->_awakeInContext(context);
  KSString* before = context->contextID();
  VLResponse* response = page->generateResponse();
  KSData* content = response->content();
  EXPECT_EQ(std::string(static_cast<const char*>(content->bytes()), content->length()), "<p>plain</p>");
  EXPECT_EQ(text(response->headerForKey(S("content-type"))), "text/html");
  EXPECT_NE(text(context->contextID()), text(before));
  EXPECT_TRUE(context->_pageChanged());
  EXPECT_FALSE(context->_pageReplaced());
  EXPECT_EQ(reinterpret_cast<id>(context->_pageElement()), reinterpret_cast<id>(page));
  context->_session()->_sleepInContext(context);
  std::string none = vltest::raised([&] { page->_generateResponseInContext(nil); });
  EXPECT_TRUE(none.ends_with(": unable to generate a response with no context.")) << none;
}

TEST_F(VLComponentTest, TheClassSideTemplateEntriesWrapTheirFailures) {
  auto meta = VLComponent::class_();
  VLElement* made = meta->templateWithHTMLString_declarationString_languages(S("<u>x</u>"), nil, nil);
  VLResponse* response = KSAutorelease(VLResponse::class_()->alloc()->init());
  made->appendToResponse_inContext(response, context);
  EXPECT_EQ(std::string(static_cast<const char*>(response->content()->bytes()), response->content()->length()),
            "<u>x</u>");
  std::string got =
      vltest::raised([&] { meta->templateWithHTMLString_declarationString_languages(S("<velorid name=A/>"), nil, nil); });
  EXPECT_TRUE(got.starts_with("KSGenericException: Errors parsing template from HTML string '<velorid name=A/>', "
                              "declarations string: '*nil*':\n"))
      << got;
}

// ---- References and content.

TEST_F(VLComponentTest, OneReferenceKeepsAChildPerElementIDAcrossRequests) {
  VLBindingParent* page = parentPage(context);
  VLElement* reference = ks::as<VLComponentDefinition>(world.app()->_componentDefinitionWithName_languages(
                                                           S("VLBindingChild"), nil))
                             ->componentReferenceWithAssociations_template(nil, nil);
  for (int request = 1; request <= 2; request++) {
    VLContext* c = request == 1 ? context : world.newContext();
    page->ensureAwakeInContext(c);
    c->_setCurrentComponent(page);
    for (const char* where : {"7.0", "7.1", "7.2"}) {
      c->deleteAllElementIDComponents();
      c->appendElementIDComponent(S(where));
      VLResponse* response = KSAutorelease(VLResponse::class_()->alloc()->init());
      reference->appendToResponse_inContext(response, c);
      EXPECT_EQ(text(c->elementID()), where) << "the ID is left as it was";
      EXPECT_EQ(reinterpret_cast<id>(c->component()), reinterpret_cast<id>(page));
    }
  }
  for (const char* id : {"7.0", "7.1", "7.2"}) {
    auto* child = ks::as<VLBindingChild>(page->_subcomponentForElementWithID(S(id)));
    ASSERT_NE(child, nil) << id;
    EXPECT_EQ(child->renders, 2) << id;
    EXPECT_EQ(child->parent(), page);
  }
}

TEST_F(VLComponentTest, AChildMadeDuringTheActionPhaseTakesPartInIt) {
  VLBindingParent* page = parentPage(context);
  set(&page->title, "t");
  world.invoke(page, context, "0.1");
  auto* child = ks::as<VLBindingChild>(page->_subcomponentForElementWithID(S("0")));
  ASSERT_NE(child, nil);
  EXPECT_EQ(text(page->title), "t!") << "the child's action ran and its title went up";
}

TEST_F(VLComponentTest, ContentRunsInTheParentAndEmptyContentOrBindingsGiveNothing) {
  VLBindingParent* page = parentPage(context);
  set(&page->title, "Shop");
  set(&page->note, "from the parent");
  EXPECT_EQ(world.render(page, context), "(Shop:[from the parent])|(nil:)");
  auto* bare = ks::as<VLBindingChild>(page->_subcomponentForElementWithID(S("2")));
  ASSERT_NE(bare, nil);
  EXPECT_EQ(bare->_keys->count(), 0u);
  EXPECT_EQ(bare->_associations->count(), 0u);
}

TEST_F(VLComponentTest, TheTemplateReaderBuildsAReferenceForAComponentDeclaration) {
  world.define("Plain");
  id root = VLTemplateParser::class_()->templateWithHTMLString_declarationString_languages(
      S("<velorid name=P/>"), S("P : Plain { a = b; };"), nil);
  KSArray* elements = ks::as<VLHTMLStaticElement>(root)->_dynamicChildren;
  auto* reference = ks::as<VLComponentReference>(elements ? elements->objectAtIndex(0) : nil);
  ASSERT_NE(reference, nil);
  EXPECT_EQ(text(reference->_name), "Plain");
  EXPECT_EQ(text(ks::as<KSString>(reference->_keys->objectAtIndex(0))), "a");
}

// ---- Bindings.

// A child of a parent page bound by hand, as a reference binds it.
VLBindingChild* boundChild(vltest::ComponentWorld& world, VLContext* context, VLComponent* parent, const char* name,
                           std::initializer_list<std::pair<const char*, VLAssociation*>> bindings) {
  auto* child = ks::as<VLBindingChild>(world.page(name, context));
  KSMutableArray* keys = KSMutableArray::class_()->array();
  KSMutableArray* associations = KSMutableArray::class_()->array();
  for (auto& [key, association] : bindings) {
    keys->addObject(S(key));
    associations->addObject(reinterpret_cast<id>(association));
  }
  child->_setIsPage(NO);
  child->_setParent_associations_keys_template(parent, associations, keys, nil);
  return child;
}

TEST_F(VLComponentTest, BindingsPullAndPushOnlyWhatTheirAssociationsAllow) {
  world.define("VLLooseChild", "VLBindingChild.vl");
  VLBindingParent* parent = parentPage(context);
  set(&parent->title, "T");
  parent->list = KSRetain(KSArray::class_()->arrayWithObjects(S("a"), S("b")));
  auto constant = VLAssociation::class_()->associationWithValue(S("c"));
  auto title = VLAssociation::class_()->associationWithKeyPath(S("title"));
  auto count = VLAssociation::class_()->associationWithKeyPath(S("list.@count"));
  for (const char* name : {"VLBindingChild", "VLLooseChild"}) {
    bool synchronized = std::string(name) == "VLBindingChild";
    VLBindingChild* child =
        boundChild(world, context, parent, name, {{"fixed", constant}, {"title", title}, {"size", count}});
    child->_pullValuesDown();
    EXPECT_EQ(text(ks::as<KSString>(child->fixed)), synchronized ? "c" : "(nil)") << name;
    EXPECT_EQ(text(child->title), synchronized ? "T" : "(nil)") << name;
    EXPECT_EQ(child->size ? ks::send<int>(child->size, ks::sel<"intValue">()) : -1, synchronized ? 2 : -1) << name;
    set(&child->title, "U");
    child->takeValue_forKey(S("changed"), S("fixed"));
    child->_pushValuesUp();
    EXPECT_EQ(text(parent->title), synchronized ? "U" : "T") << name;
    EXPECT_EQ(text(ks::as<KSString>(title->valueInComponent(reinterpret_cast<id>(parent)))), text(parent->title));
    // On demand, whatever the child synchronises.
    EXPECT_EQ(text(ks::as<KSString>(child->valueForBinding(S("title")))), text(parent->title)) << name;
    set(&parent->title, "T");
  }
}

TEST_F(VLComponentTest, UnboundNamesAnswerNilAndBindingsThatCannotBeSetRaise) {
  VLBindingParent* parent = parentPage(context);
  auto constant = VLAssociation::class_()->associationWithValue(S("c"));
  VLBindingChild* child = boundChild(world, context, parent, "VLBindingChild", {{"fixed", constant}});
  EXPECT_EQ(child->valueForBinding(S("nothing")), nil);
  child->setValue_forBinding(S("x"), S("nothing"));
  EXPECT_EQ(parent->title, nil);
  EXPECT_TRUE(child->hasBinding(S("fixed")));
  EXPECT_FALSE(child->hasBinding(S("nothing")));
  EXPECT_FALSE(parent->hasBinding(S("title"))) << "a page has no bindings";
  std::string got = vltest::raised([&] { child->setValue_forBinding(S("x"), S("fixed")); });
  EXPECT_TRUE(got.starts_with("KSGenericException: <VLBindingChild: 0x")) << got;
  EXPECT_NE(got.find(": Cannot set value for binding 'fixed' -- corresponding association <VLConstantValueAssociation"),
            std::string::npos)
      << got;
  EXPECT_TRUE(got.ends_with(" is not settable.")) << got;
}

TEST_F(VLComponentTest, ParentActionsAnswerTheParentsResultOrRaiseNamingBoth) {
  VLBindingParent* parent = parentPage(context);
  VLBindingChild* child = boundChild(world, context, parent, "VLBindingChild", {});
  context->_setCurrentComponent(child);
  EXPECT_EQ(child->performParentAction(S("ping")), nil);
  EXPECT_EQ(parent->pings, 1);
  EXPECT_EQ(reinterpret_cast<id>(context->component()), reinterpret_cast<id>(child));
  std::string got = vltest::raised([&] { child->performParentAction(S("noSuchAction")); });
  EXPECT_TRUE(got.starts_with("KSGenericException: <VLComponent> <VLBindingChild: 0x")) << got;
  EXPECT_NE(got.find(".\nException in 'performParentAction:inContext:'.\nParent: '<VLBindingParent: 0x"),
            std::string::npos)
      << got;
  EXPECT_NE(got.find("'.\nAction: 'noSuchAction'.\nOne of the following errors may have occurred:\n1. The parent "
                     "does not have a method named 'noSuchAction'.\n2. An error occured while executing the method "
                     "'noSuchAction'.\nPlease, read the following logs carefully and advise.\n"),
            std::string::npos)
      << got;
  EXPECT_EQ(reinterpret_cast<id>(context->component()), reinterpret_cast<id>(parent)) << "left with the parent";
}

}  // namespace
