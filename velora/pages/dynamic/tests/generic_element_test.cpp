// Generic elements and containers: the tag their bindings write (escaped
// values, checked tag names), omitted tags, form values, the action, and
// the name check.
#include <gtest/gtest.h>

#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "velora/pages/dynamic/VLGenericElement.h"
#include "velora/pages/dynamic/tests/dynamic_test_support.h"
#include "velora/pages/templates/VLHTMLStaticElement.h"
#include "velora/server/VLContext.h"
#include "velora/server/tests/engine_test_support.h"
#include "velora/server/tests/session_test_support.h"
#include "velora/server/tests/velora_test_support.h"

namespace {

using vltest::Binding;
using vltest::S;

template <class T>
T* generic(const std::vector<Binding>& given, bool content = false) {
  id made = T::class_()->alloc();
  id text = content ? VLHTMLStaticElement::class_()->elementWithName_attributeString_contentElements(nil, S("inner"), nil)
                    : nil;
  return KSAutorelease(ks::as<T>(ks::as<VLDynamicElement>(made)->initWithName_associations_template(
      S("generic"), vltest::bindings(given), ks::as<VLElement>(text))));
}

class VLGenericElementTest : public ::testing::Test {
 protected:
  vltest::SessionWorld world;
  VLDynamicTestPage* page = vltest::dynamicPage({{"hostile", "a\"'<&>"},
                                                 {"div", "div"},
                                                 {"spaced", "div onclick=x"},
                                                 {"quoted", "div\""},
                                                 {"go", "went"}});

  VLContext* context(const char* query = "") {
    VLContext* made =
        VLContext::class_()->contextWithRequest(vltest::request(std::string("/cgi-bin/Velora.exe/Shop.vla/wa/x") + query));
    ks::send<void>(made, ks::sel<"_setCurrentComponent:">(), reinterpret_cast<id>(page));
    page->_setIsPage(YES);
    made->_setPageComponent(reinterpret_cast<VLComponent*>(page));
    made->appendElementIDComponent(S("7"));
    return made;
  }
};

TEST_F(VLGenericElementTest, WritesTheTagItsBindingsGive) {
  struct Case {
    std::vector<Binding> bindings;
    const char* element;    // VLGenericElement's rendering
    const char* container;  // VLGenericContainer's, around "inner"
  } cases[] = {
      {{{"elementName", "div"}}, "<div>", "<div>inner</div>"},
      {{{"elementName", "=my-tag2"}, {"class", "hostile"}}, "<my-tag2 class=\"a&quot;&#39;&lt;&amp;&gt;\">",
       "<my-tag2 class=\"a&quot;&#39;&lt;&amp;&gt;\">inner</my-tag2>"},
      {{{"elementName", "div"}, {"name", "hostile"}}, "<div name=\"a&quot;&#39;&lt;&amp;&gt;\">",
       "<div name=\"a&quot;&#39;&lt;&amp;&gt;\">inner</div>"},
      {{{"elementName", "div"}, {"title", "missing"}}, "<div>", "<div>inner</div>"},
      {{{"elementName", "div"}, {"otherTagString", "=hidden"}}, "<div hidden>", "<div hidden>inner</div>"},
      {{{"elementName", "missing"}}, "", "inner"},
      {{{"elementName", "div"}, {"omitTags", "=1"}, {"elementID", "id"}}, "", "inner"},
      {{{"elementName", "div"}, {"omitTags", "=0"}}, "<div>", "<div>inner</div>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.container);
    EXPECT_EQ(vltest::rendered(generic<VLGenericElement>(c.bindings), nullptr, context()), c.element);
    EXPECT_EQ(vltest::rendered(generic<VLGenericContainer>(c.bindings, true), nullptr, context()), c.container);
  }
  // The element ID is noted even when the tags are left out.
  EXPECT_EQ(vltest::text(ks::as<KSString>(page->_values->objectForKey(S("id")))), "7");
  // A tag name from data is written only when it is letters, digits and "-".
  for (const char* key : {"spaced", "quoted", "hostile"}) {
    VLGenericContainer* element = generic<VLGenericContainer>({{"elementName", key}}, true);
    EXPECT_EQ(vltest::raisedReason([&] { vltest::rendered(element, nullptr, context()); }),
              "VLGenericElement: the element name must be letters, digits and '-'.")
        << key;
  }
}

TEST_F(VLGenericElementTest, TakesFormValuesAndActs) {
  VLGenericElement* field = generic<VLGenericElement>(
      {{"elementName", "=input"}, {"name", "=field"}, {"formValue", "one"}, {"formValues", "all"}});
  VLContext* in = context("?field=a&field=b");
  field->takeValuesFromRequest_inContext(in->request(), in);
  EXPECT_EQ(vltest::text(ks::as<KSString>(page->_values->objectForKey(S("one")))), "a");
  EXPECT_EQ(ks::as<KSArray>(page->_values->objectForKey(S("all")))->count(), 2u);

  struct Case {
    std::vector<Binding> bindings;
    const char* query;
    const char* sender;
    const char* answer;  // "nil", "page" or the action's value
  } cases[] = {
      {{{"elementName", "=a"}, {"invokeAction", "go"}}, "", "7", "went"},
      {{{"elementName", "=a"}, {"invokeAction", "go"}}, "", "7.1", "nil"},
      {{{"elementName", "=a"}, {"invokeAction", "go"}, {"name", "=pressed"}}, "?pressed=1", "3", "went"},
      {{{"elementName", "=a"}, {"invokeAction", "go"}, {"name", "=pressed"}}, "?other=1", "3", "nil"},
      {{{"elementName", "=a"}, {"invokeAction", "missing"}}, "", "7", "page"},
      {{{"elementName", "=a"}}, "", "7", "nil"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.query) + " " + c.sender);
    VLContext* acting = context(c.query);
    acting->_setSenderID(S(c.sender));
    id result = generic<VLGenericContainer>(c.bindings, true)->invokeActionForRequest_inContext(acting->request(), acting);
    std::string got = !result ? "nil"
                      : result == reinterpret_cast<id>(page) ? "page"
                                                             : vltest::text(ks::rootFace(result)->description());
    EXPECT_EQ(got, c.answer);
  }
  EXPECT_EQ(vltest::raisedReason([] { generic<VLGenericElement>({{"elementName", "=input"}, {"formValue", "one"}}); }),
            "VLGenericElement: 'name' attribute is required when formValue(s) is defined.");
}

}  // namespace
