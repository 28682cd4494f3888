// The switch: the element for each name built once and reused, its
// bindings and content passed on, the element ID of its phases, and its
// errors.
#include <gtest/gtest.h>

#include <string>

#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "velora/pages/dynamic/VLSwitchComponent.h"
#include "velora/pages/dynamic/tests/dynamic_test_support.h"
#include "velora/pages/templates/VLHTMLStaticElement.h"
#include "velora/server/VLContext.h"
#include "velora/server/tests/engine_test_support.h"
#include "velora/server/tests/session_test_support.h"
#include "velora/server/tests/velora_test_support.h"

namespace {

using vltest::Binding;
using vltest::S;

VLSwitchComponent* switchOf(const std::vector<Binding>& given) {
  id made = VLSwitchComponent::class_()->alloc();
  id content = VLHTMLStaticElement::class_()->elementWithName_attributeString_contentElements(nil, S("inner"), nil);
  return KSAutorelease(ks::as<VLSwitchComponent>(ks::as<VLDynamicElement>(made)->initWithName_associations_template(
      S("switch"), vltest::bindings(given), ks::as<VLElement>(content))));
}

TEST(VLSwitchComponentTest, ShowsTheElementItsNameBindingGives) {
  vltest::SessionWorld world;
  vltest::visits();
  VLDynamicTestPage* page = vltest::dynamicPage({{"text", "a<b"}});
  VLContext* context = VLContext::class_()->contextWithRequest(nil);
  ks::send<void>(context, ks::sel<"_setCurrentComponent:">(), reinterpret_cast<id>(page));
  context->appendElementIDComponent(S("4"));
  VLSwitchComponent* shown = switchOf(
      {{"VLComponentName", "which"}, {"value", "text"}, {"elementName", "=b"}, {"label", "=sw"}});
  struct Case {
    const char* name;
    const char* written;
    const char* visits;
  } cases[] = {
      {"VLString", "a&lt;b", ""},
      {"VLGenericContainer", "<b value=\"a&lt;b\" label=\"sw\">inner</b>", ""},
      {"VLTemplateTestTag", "[sw]", "sw:append:4.VLTemplateTestTag"},
      {"VLString", "a&lt;b", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page->_values->setObject_forKey(S(c.name), S("which"));
    std::string html = vltest::rendered(shown, nullptr, context);
    // Attribute order follows the dictionary.
    if (std::string(c.name) == "VLGenericContainer")
      EXPECT_TRUE(html == c.written || html == "<b label=\"sw\" value=\"a&lt;b\">inner</b>") << html;
    else
      EXPECT_EQ(html, c.written);
    EXPECT_EQ(vltest::visits(), c.visits);
    EXPECT_EQ(vltest::text(reinterpret_cast<KSString*>(context->elementID())), "4");
  }
  EXPECT_EQ(shown->_realComponentWithName_inContext(S("VLString"), context),
            shown->_realComponentWithName_inContext(S("VLString"), context));

  // The application refuses a name that is neither a class nor a component.
  page->_values->setObject_forKey(S("NoSuchThing"), S("which"));
  EXPECT_EQ(vltest::raisedReason([&] { vltest::rendered(shown, nullptr, context); }),
            "Unable to create component definition for NoSuchThing.");
  page->_values->removeObjectForKey(S("which"));
  EXPECT_EQ(vltest::raisedReason([&] { vltest::rendered(shown, nullptr, context); }), "VLSwitchComponent: componentName not specified");
  EXPECT_EQ(vltest::text(reinterpret_cast<KSString*>(context->elementID())), "4");
  EXPECT_EQ(vltest::raisedReason([] { switchOf({{"value", "text"}}); }),
            "VLSwitchComponent: VLSwitchComponent: 'VLComponentName' attribute missing.");
  page->_values->setObject_forKey(S("VLString"), S("other"));
  EXPECT_EQ(vltest::rendered(switchOf({{"_componentName", "other"}, {"value", "text"}}), nullptr, context), "a&lt;b");
}

}  // namespace
