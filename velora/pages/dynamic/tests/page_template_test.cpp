// A page template read the way a component reads its own, using the
// display elements together: its rendering, its action phase through the
// repetition's turns, and eight threads rendering the one shared template
// at once, each for a page of its own.
#include <gtest/gtest.h>

#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "velora/pages/dynamic/tests/dynamic_test_support.h"
#include "velora/pages/templates/VLHTMLTemplateParser.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLSession.h"
#include "velora/server/tests/engine_test_support.h"
#include "velora/server/tests/velora_test_support.h"

namespace {

using vltest::S;

constexpr const char kHTML[] =
    "<ul><velorid name=Rows><li><velorid name=Link><velorid name=Label/></velorid>"
    "<velorid name=Shown>!</velorid></li></velorid></ul>";
// The link's target: "action = click;" or, needing no session, "href = row;".
VLElement* pageTemplate(const char* target) {
  std::string declarations = std::string("Rows: VLRepetition { list = rows; item = row; index = turn; }\n") +
                             "Link: VLHyperlink { " + target + " title = row; }\n" +
                             "Label: VLString { value = row; }\n" + "Shown: VLConditional { condition = turn; }\n";
  return ks::as<VLElement>(VLTemplateParser::class_()->templateWithHTMLString_declarationString_languages(
      S(kHTML), S(declarations.c_str()), nil));
}

VLDynamicTestPage* rowsPage() {
  VLDynamicTestPage* page = vltest::dynamicPage({{"click", "clicked"}});
  KSMutableArray* rows = KSMutableArray::class_()->arrayWithCapacity(3);
  for (const char* row : {"a<1", "b\"2", "c"}) rows->addObject(S(row));
  page->_values->setObject_forKey(rows, S("rows"));
  return page;
}

std::string render(VLElement* root, VLDynamicTestPage* page) {
  VLContext* context = VLContext::class_()->contextWithRequest(nil);
  ks::send<void>(context, ks::sel<"_setCurrentComponent:">(), reinterpret_cast<id>(page));
  context->appendElementIDComponent(S("0"));
  return vltest::rendered(root, nullptr, context);
}

TEST(VLDisplayElementsTest, APageTemplateRendersAndActsThroughItsTurns) {
  vltest::EngineWorld world;
  VLElement* root = pageTemplate("action = click;");
  VLDynamicTestPage* page = rowsPage();
  VLContext* context = VLContext::class_()->contextWithRequest(nil);
  ks::send<void>(context, ks::sel<"_setCurrentComponent:">(), reinterpret_cast<id>(page));
  context->appendElementIDComponent(S("0"));
  std::string html = vltest::rendered(root, nullptr, context);
  // The action URLs made a session; it lets go of the context here.
  context->_session()->_sleepInContext(nil);
  // Each link's action URL ends in the context ID ("0") and its element
  // ID; the first turn's
  // index is 0, so only later turns show "!".
  for (const char* part : {"<ul><li><A href=\"", "/0.0.1.0.1\" title=\"a&lt;1\">a&lt;1</a></li><li><A href=\"",
                           "/0.0.1.1.1\" title=\"b&quot;2\">b&quot;2</a>!</li>", "/0.0.1.2.1\" title=\"c\">c</a>!</li></ul>"})
    EXPECT_NE(html.find(part), std::string::npos) << part << " in " << html;
  EXPECT_EQ(page->_values->objectForKey(S("row")), nil);

  // Following the second turn's link visits that turn only.
  VLContext* acting = VLContext::class_()->contextWithRequest(nil);
  ks::send<void>(acting, ks::sel<"_setCurrentComponent:">(), reinterpret_cast<id>(page));
  acting->appendElementIDComponent(S("0"));
  acting->_setSenderID(S("0.1.1.1"));
  id result = root->invokeActionForRequest_inContext(nil, acting);
  ASSERT_NE(result, nil);
  EXPECT_EQ(vltest::text(ks::rootFace(result)->description()), "clicked");
  EXPECT_EQ(vltest::text(ks::as<KSString>(page->_values->objectForKey(S("row")))), "b\"2");
}

TEST(VLDisplayElementsThreadTest, ThreadsRenderOneSharedTemplateAlike) {
  vltest::EngineWorld world;
  VLElement* root = pageTemplate("href = row;");
  std::string expected = render(root, rowsPage());
  constexpr int kThreads = 8;
  std::string results[kThreads];
  vltest::onThreads(kThreads, [&](int i) {
    ks::AutoreleasePool pool;
    for (int round = 0; round < 20; round++) results[i] = render(root, rowsPage());
  });
  for (const std::string& result : results) EXPECT_EQ(result, expected);
}

}  // namespace
