// Conditionals and repetitions: when the content shows, the turns and the
// values pushed into the component, the element IDs of the turns (numbers
// or encoded identifiers), the two action paths, and the binding checks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "velora/pages/dynamic/VLConditional.h"
#include "velora/pages/dynamic/VLRepetition.h"
#include "velora/pages/dynamic/VLString.h"
#include "velora/pages/dynamic/tests/dynamic_test_support.h"
#include "velora/pages/templates/VLHTMLStaticForm.h"
#include "velora/pages/templates/VLHTMLTemplateParser.h"
#include "velora/server/VLContext.h"
#include "velora/server/tests/engine_test_support.h"
#include "velora/server/tests/velora_test_support.h"

namespace {

using vltest::Binding;
using vltest::S;

VLElement* group(std::initializer_list<id> children) {
  return KSAutorelease(ks::as<VLHTMLStaticGroup>(VLHTMLStaticGroup::class_()->alloc())
                           ->initWithContentElements(vltest::arrayOf(children)));
}

template <class T>
T* made(const std::vector<Binding>& given, VLElement* content) {
  id element = T::class_()->alloc();
  return KSAutorelease(ks::as<T>(ks::as<VLDynamicElement>(element)->initWithName_associations_template(
      S("element"), vltest::bindings(given), content)));
}

id shown(const char* key) {
  return made<VLString>({{"value", key}}, nil);
}

// A context whose element ID is "4" on page.
VLContext* contextOn(VLDynamicTestPage* page) {
  VLContext* context = VLContext::class_()->contextWithRequest(nil);
  ks::send<void>(context, ks::sel<"_setCurrentComponent:">(), reinterpret_cast<id>(page));
  context->appendElementIDComponent(S("4"));
  return context;
}

std::string value(VLDynamicTestPage* page, const char* key) {
  id found = page->_values->objectForKey(S(key));
  return found ? vltest::text(ks::rootFace(found)->description()) : "(nil)";
}

std::string elementID(VLContext* context) { return vltest::text(reinterpret_cast<KSString*>(context->elementID())); }

TEST(VLConditionalTest, ShowsWhenExactlyOneOfConditionAndNegateHolds) {
  vltest::EngineWorld world;
  vltest::visits();
  struct Case {
    const char* condition;
    const char* negate;  // null: not bound
    bool shows;
  } cases[] = {
      {"=1", nullptr, true}, {"=0", nullptr, false}, {"missing", nullptr, false}, {"=1", "=1", false},
      {"=0", "=0", false},   {"=1", "=0", true},     {"=0", "=1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.condition) + " " + (c.negate ? c.negate : "-"));
    std::vector<Binding> given{{"condition", c.condition}};
    if (c.negate) given.push_back({"negate", c.negate});
    VLConditional* element = made<VLConditional>(given, group({vltest::testTag("t", false, true)}));
    VLContext* context = contextOn(vltest::dynamicPage({}));
    element->takeValuesFromRequest_inContext(nil, context);
    id result = element->invokeActionForRequest_inContext(nil, context);
    EXPECT_EQ(vltest::rendered(element, nullptr, context), c.shows ? "[t]" : "");
    EXPECT_EQ(result != nil, c.shows);
    EXPECT_EQ(vltest::visits(), c.shows ? "t:take:4.0 t:invoke:4.0 t:append:4.0" : "");
  }
  EXPECT_EQ(vltest::raisedReason([] { made<VLConditional>({{"negate", "=1"}}, nil); }),
            "VLConditional: Missing 'condition' attribute in VLCondition initialization.");
}

TEST(VLRepetitionTest, RepeatsOverAListOrACount) {
  vltest::EngineWorld world;
  vltest::visits();
  VLDynamicTestPage* page = vltest::dynamicPage({{"item", "kept"}, {"row", "kept"}, {"three", "3"}});
  page->_values->setObject_forKey(vltest::arrayOf({S("a"), S("b"), S("c")}), S("items"));
  page->_values->setObject_forKey(vltest::arrayOf({}), S("none"));
  VLElement* content = group({shown("item"), shown("row"), vltest::testTag("t")});
  struct Case {
    std::vector<Binding> bindings;
    const char* written;
    const char* item;  // after rendering
    const char* row;
    const char* visits;
  } cases[] = {
      {{{"list", "none"}, {"item", "item"}, {"index", "row"}}, "", "kept", "kept", ""},
      {{{"list", "missing"}, {"item", "item"}, {"index", "row"}}, "", "kept", "kept", ""},
      {{{"list", "items"}, {"item", "item"}, {"index", "row"}}, "a0[t]b1[t]c2[t]", "(nil)", "0",
       "t:append:4.0.2 t:append:4.1.2 t:append:4.2.2"},
      {{{"count", "three"}, {"index", "row"}}, "kept0[t]kept1[t]kept2[t]", "kept", "0",
       "t:append:4.0.2 t:append:4.1.2 t:append:4.2.2"},
      {{{"count", "=-2"}, {"index", "row"}}, "", "kept", "kept", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    page->_values->setObject_forKey(S("kept"), S("item"));
    page->_values->setObject_forKey(S("kept"), S("row"));
    VLContext* context = contextOn(page);
    VLRepetition* element = made<VLRepetition>(c.bindings, content);
    EXPECT_EQ(vltest::rendered(element, nullptr, context), c.written);
    EXPECT_EQ(value(page, "item"), c.item);
    EXPECT_EQ(value(page, "row"), c.row);
    EXPECT_EQ(vltest::visits(), c.visits);
    EXPECT_EQ(elementID(context), "4");
  }
}

std::string turnNotes;
void notedPrepare(VLRepetition*, SEL, uint32_t i, uint32_t, KSArray*, VLContext*) {
  turnNotes += "p" + std::to_string(i) + " ";
}
void notedCleanup(VLRepetition*, SEL, id, uint32_t i, uint32_t, VLContext*, BOOL) {
  turnNotes += "c" + std::to_string(i) + " ";
}

}  // namespace

// A repetition that notes its turns in place of preparing them.
struct VLRepetitionTestNoting : VLRepetition {
  KS_CLASS_FACE(VLRepetitionTestNoting)
};
KS_CLASS_DEFINITION(VLRepetitionTestNoting, VLRepetition);
KS_REGISTER_CLASS(VLRepetitionTestNoting,
                  {ks::method<notedPrepare>("_prepareForIterationWithIndex:count:list:inContext:"),
                   ks::method<notedCleanup>(
                       "_cleanupAfterIterationWithReturn:index:count:inContext:requiresVLF35RequestHandling:")},
                  {});

namespace {

// The loop prepares and cleans up a turn itself only while the repetition
// answers those with VLRepetition's own methods: a subclass's, or ones put
// in VLRepetition while the case runs, are the ones that run.
TEST(VLRepetitionTest, TurnsArePreparedByTheClassesOwnMethods) {
  vltest::EngineWorld world;
  VLDynamicTestPage* page = vltest::dynamicPage({});
  page->_values->setObject_forKey(vltest::arrayOf({S("a"), S("b")}), S("items"));
  obrt_method_list* noting = ks::makeMethodList(
      {ks::method<notedPrepare>("_prepareForIterationWithIndex:count:list:inContext:"),
       ks::method<notedCleanup>(
           "_cleanupAfterIterationWithReturn:index:count:inContext:requiresVLF35RequestHandling:")});
  struct Case {
    const char* name;
    bool subclass, replace;
    const char* written;
    const char* notes;
  } cases[] = {{"own", false, false, "ab", ""},
               {"a subclass", true, false, "kept kept ", "p0 c0 p1 c1 "},
               {"replaced in the class", false, true, "kept kept ", "p0 c0 p1 c1 "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page->_values->setObject_forKey(S("kept "), S("item"));
    turnNotes.clear();
    VLElement* content = group({shown("item")});
    VLRepetition* element = c.subclass ? made<VLRepetitionTestNoting>({{"list", "items"}, {"item", "item"}}, content)
                                       : made<VLRepetition>({{"list", "items"}, {"item", "item"}}, content);
    if (c.replace) class_addMethods(VLRepetition::class_(), noting);
    std::string written = vltest::rendered(element, nullptr, contextOn(page));
    if (c.replace) class_removeMethods(VLRepetition::class_(), noting);
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(turnNotes, c.notes);
  }
  free(noting);
}

TEST(VLRepetitionTest, IdentifiersNameTurnsAsSafeComponents) {
  vltest::EngineWorld world;
  vltest::visits();
  VLDynamicTestPage* page = vltest::dynamicPage({});
  // An empty dictionary describes itself as "{}".
  KSMutableDictionary* nameless = KSMutableDictionary::class_()->dictionaryWithCapacity(1);
  page->_values->setObject_forKey(vltest::arrayOf({S("a-b_9"), S("q\"'<&. x"), S("\"><script>"), nameless}), S("items"));
  VLRepetition* element = made<VLRepetition>({{"list", "items"}, {"item", "item"}, {"identifier", "item"}},
                                             group({vltest::testTag("t")}));
  VLContext* context = contextOn(page);
  vltest::rendered(element, nullptr, context);
  EXPECT_EQ(vltest::visits(),
            "t:append:4.a-b_9.0 t:append:4.q%22%27%3C%26%2E%20x.0 t:append:4.%22%3E%3Cscript%3E.0 "
            "t:append:4.%7B%7D.0");
  EXPECT_EQ(elementID(context), "4");

  // An identifier that yields nil names the turn by its number.
  VLRepetition* numbered = made<VLRepetition>({{"list", "items"}, {"item", "item"}, {"identifier", "missing"}},
                                              group({vltest::testTag("t")}));
  page->_values->setObject_forKey(vltest::arrayOf({S("x"), S("y")}), S("items"));
  vltest::rendered(numbered, nullptr, context);
  EXPECT_EQ(vltest::visits(), "t:append:4.0.0 t:append:4.1.0");
  EXPECT_EQ(elementID(context), "4");
  // The action phase visits every turn in order.
  context->_setSenderID(S("4.1.0"));
  EXPECT_EQ(numbered->invokeActionForRequest_inContext(nil, context), nil);
  EXPECT_EQ(vltest::visits(), "t:invoke:4.0.0 t:invoke:4.1.0");
}

TEST(VLRepetitionTest, TheActionPhaseVisitsOnlyTheNamedTurnOutsideForms) {
  vltest::EngineWorld world;
  vltest::visits();
  VLDynamicTestPage* page = vltest::dynamicPage({});
  page->_values->setObject_forKey(vltest::arrayOf({S("a"), S("b"), S("c")}), S("items"));
  VLRepetition* element = made<VLRepetition>({{"list", "items"}, {"item", "item"}, {"index", "row"}},
                                             group({vltest::testTag("t", false, true)}));
  struct Case {
    const char* sender;
    bool inForm;
    const char* visits;
    const char* item;
  } cases[] = {
      {"4.1.0", false, "t:invoke:4.1.0", "b"},
      {"4.2", false, "t:invoke:4.2.0", "c"},
      // Stale or crafted turn numbers visit nothing.
      {"4.3.0", false, "", "(nil)"},
      {"4.99999999999.0", false, "", "(nil)"},
      {"4.-1.0", false, "", "(nil)"},
      {"4.x.0", false, "", "(nil)"},
      {"4..0", false, "", "(nil)"},
      {"4", false, "", "(nil)"},
      {"5.1.0", false, "", "(nil)"},
      // Inside a form every turn is visited until one answers.
      {"4.2.0", true, "t:invoke:4.0.0*", "(nil)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sender);
    page->_values->removeObjectForKey(S("item"));
    VLContext* context = contextOn(page);
    context->_setSenderID(S(c.sender));
    context->setInForm(c.inForm ? YES : NO);
    id result = element->invokeActionForRequest_inContext(nil, context);
    EXPECT_EQ(vltest::visits(), c.visits);
    EXPECT_EQ(result != nil, *c.visits != 0);
    EXPECT_EQ(value(page, "item"), c.item);
    EXPECT_EQ(elementID(context), "4");
  }
}

TEST(VLRepetitionTest, ChecksItsBindingsWhenBuilt) {
  vltest::EngineWorld world;
  struct Case {
    std::vector<Binding> bindings;
    const char* reason;
  } cases[] = {
      {{{"item", "item"}}, "VLRepetition: Missing 'list' or 'count' attribute."},
      {{{"list", "items"}}, "VLRepetition: Missing 'item' attribute with 'list' attribute."},
      {{{"list", "items"}, {"item", "item"}, {"count", "=2"}},
       "VLRepetition: Illegal use of 'count' attribute with 'list' attribute."},
      {{{"count", "=2"}, {"identifier", "item"}},
       "VLRepetition: Illegal use of 'list', 'item', or 'identifier' attributes with 'count' attribute."},
      {{{"list", "items"}, {"item", "=fixed"}}, "VLRepetition: Illegal read-only 'item' attribute."},
      {{{"count", "=2"}, {"index", "items.@count"}}, "VLRepetition: Illegal read-only 'index' attribute."},
      {{{"count", "=2"}, {"index", "row"}}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vltest::raisedReason([&] { made<VLRepetition>(c.bindings, nil); }), c.reason);
    // The template reader makes the element the same way, so a page's
    // declarations fail when read, with the reader's heading.
    std::string declaration = "R : VLRepetition {";
    for (auto& [name, value] : c.bindings) {
      std::string shown = *value == '=' ? "\"" + std::string(value + 1) + "\"" : value;
      declaration += std::string(" ") + name + " = " + shown + ";";
    }
    declaration += " };";
    EXPECT_EQ(vltest::raisedReason([&] {
                VLTemplateParser::class_()->templateWithHTMLString_declarationString_languages(
                    S("<velorid name=R>x</velorid>"), S(declaration.c_str()), nil);
              }),
              *c.reason ? std::string("<VLTemplateParser>: Errors parsing HTML string:\n") + c.reason : "")
        << declaration;
  }
}

}  // namespace
