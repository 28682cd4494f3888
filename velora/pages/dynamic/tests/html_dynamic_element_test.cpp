// The HTML dynamic element base: the program constant and bound attributes
// compile to, how it renders them (bound values escaped), the absorption
// of neighbouring text, the element IDs of its children, and its errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSConstantString.h"
#include "velora/pages/dynamic/KSDictionary+CaseInsensitiveKey.h"
#include "velora/pages/dynamic/VLHTMLAttributes.h"
#include "velora/pages/dynamic/tests/dynamic_test_support.h"
#include "velora/pages/templates/VLHTMLStaticElement.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLResponse.h"
#include "velora/server/tests/engine_test_support.h"
#include "velora/server/tests/session_test_support.h"
#include "velora/server/tests/velora_test_support.h"

namespace {

using vltest::Binding;
using vltest::htmlElement;
using vltest::rendered;
using vltest::S;

// The map as text and the strings joined by "|", of a static or dynamic
// element.
std::string renderedMapOf(id element) {
  KSData* map = ks::send<KSData*>(element, ks::sel<"renderingMap">());
  return map ? std::string(static_cast<const char*>(map->bytes()), map->length()) : "";
}
std::string renderedStringsOf(id element) {
  KSArray* strings = ks::send<KSArray*>(element, ks::sel<"renderingStrings">());
  std::string out;
  for (uint32_t i = 0; strings && i < strings->count(); i++) {
    if (i) out += '|';
    out += vltest::text(ks::as<KSString>(strings->objectAtIndex(i)));
  }
  return out;
}

id text(const char* html) {
  return VLHTMLStaticElement::class_()->elementWithName_attributeString_contentElements(nil, S(html), nil);
}

TEST(VLHTMLDynamicElementTest, CompilesAndRendersAttributes) {
  vltest::EngineWorld world;
  const char* hostile = "a\"b'c<d&e.f g\"><script>x</script>";
  VLDynamicTestPage* page = vltest::dynamicPage({{"border", "2"},
                                                 {"pic", "pic.gif"},
                                                 {"far", "http://e.example/x?a=1&b=2"},
                                                 {"hostile", hostile},
                                                 {"extra", "selected"}});
  struct Case {
    const char* tag;
    Binding attribute;  // none when the key is null
    const char* map;
    const char* written;
  } cases[] = {
      {nullptr, {nullptr, nullptr}, "", ""},
      {"td", {"width", "=100"}, "S", "<TD width=100>"},
      {"td", {"alt", "=two words"}, "S", "<TD alt=\"two words\">"},
      {"td", {"alt", "=a/b"}, "S", "<TD alt=\"a/b\">"},
      {"td", {"alt", "=\"as is, quoted\""}, "S", "<TD alt=\"as is, quoted\">"},
      {"img", {"usemap", "=map.gif"}, "SUS", "<IMG usemap=\"/base/map.gif\">"},
      {"img", {"usemap", "=known.gif"}, "SUS", "<IMG usemap=\"/res/known.gif\">"},
      {"img", {"usemap", "=http://e.example/m"}, "S", "<IMG usemap=\"http://e.example/m\">"},
      {"img", {"usemap", "=/abs/m.gif"}, "S", "<IMG usemap=\"/abs/m.gif\">"},
      {"img", {"usemap", "=#m"}, "S", "<IMG usemap=\"#m\">"},
      {"input", {"otherTagString", "=checked"}, "S", "<INPUT checked>"},
      {"input", {"otherTagString", "extra"}, "SsAS", "<INPUT selected>"},
      {"td", {"border", "border"}, "SsAS", "<TD border=\"2\">"},
      {"td", {"border", "missing"}, "SsAS", "<TD border=\"\">"},
      {"img", {"src", "pic"}, "SaS", "<IMG src=\"/base/pic.gif\">"},
      {"img", {"src", "far"}, "SaS", "<IMG src=\"http://e.example/x?a=1&amp;b=2\">"},
      // Bound data never ends the attribute or the tag.
      {"td", {"title", "hostile"}, "SsAS",
       "<TD title=\"a&quot;b&#39;c&lt;d&amp;e.f g&quot;&gt;&lt;script&gt;x&lt;/script&gt;\">"},
      {"img", {"src", "hostile"}, "SaS",
       "<IMG src=\"/base/a&quot;b&#39;c&lt;d&amp;e.f g&quot;&gt;&lt;script&gt;x&lt;/script&gt;\">"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tag ? c.tag : "-") + " " + (c.attribute.first ? c.attribute.first : "-"));
    std::vector<Binding> attributes;
    if (c.attribute.first) attributes.push_back(c.attribute);
    VLHTMLDynamicElement* element = htmlElement(c.tag, attributes);
    EXPECT_EQ(renderedMapOf(element), c.map);
    EXPECT_EQ(rendered(element, page), c.written);
  }
}

TEST(VLHTMLDynamicElementTest, ContentOwnAttributesAndEvaluatedConstants) {
  vltest::EngineWorld world;
  VLDynamicTestPage* page = vltest::dynamicPage({{"border", "<2>"}});
  struct Case {
    const char* tag;
    std::vector<Binding> attributes;
    bool content;
    Class cls;
    const char* map;
    const char* written;
  } cases[] = {
      {"body", {}, true, nullptr, "S", "<BODY>text</BODY>"},
      {nullptr, {}, true, nullptr, "S", "text"},
      {"td", {}, false, VLDynamicTestOwnElement::class_(), "SWS", "<TD OWN>"},
      {"td", {{"border", "border"}}, false, VLDynamicTestOwnElement::class_(), "SsAWS",
       "<TD border=\"&lt;2&gt;\" OWN>"},
      {"td", {{"width", "=1\"0"}}, false, VLDynamicTestEscapingElement::class_(), "SsAS", "<TD width=\"1&quot;0\">"},
      {"img", {{"src", "=a b.gif"}}, false, VLDynamicTestEscapingElement::class_(), "SaS",
       "<IMG src=\"/base/a b.gif\">"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tag ? c.tag : "-") + " " + c.map);
    VLHTMLDynamicElement* element = htmlElement(c.tag, c.attributes, c.content ? vltest::arrayOf({text("text")}) : nil, c.cls);
    EXPECT_EQ(renderedMapOf(element), c.map);
    EXPECT_EQ(rendered(element, page), c.written);
  }
}

TEST(VLHTMLDynamicElementTest, TheImageOfConstantAndBoundAttributes) {
  vltest::EngineWorld world;
  VLHTMLDynamicElement* image =
      htmlElement("img", {{"width", "=100"}, {"alt", "=two words"}, {"border", "border"}, {"usemap", "=map.gif"}},
                  nil, VLDynamicTestOwnElement::class_());
  // Attribute order follows the dictionary, so only the shape is fixed:
  // the constants merge into static text around one 'U' part.
  std::string map = renderedMapOf(image);
  EXPECT_EQ(std::count(map.begin(), map.end(), 'U'), 1) << map;
  EXPECT_NE(map.find("sA"), std::string::npos) << map;
  EXPECT_EQ(map.substr(map.size() - 2), "WS");
  EXPECT_EQ(map.find("SS"), std::string::npos) << map;
  std::string html = rendered(image, vltest::dynamicPage({{"border", "0"}}));
  for (const char* part : {"<IMG", " width=100", " alt=\"two words\"", " usemap=\"/base/map.gif\"", " border=\"0\"",
                           " OWN>"})
    EXPECT_NE(html.find(part), std::string::npos) << part << " in " << html;
}

TEST(VLHTMLDynamicElementTest, ChildrenTakeTheElementIDInEveryPhase) {
  vltest::EngineWorld world;
  vltest::visits();
  VLHTMLDynamicElement* element =
      htmlElement("td", {{"border", "border"}},
                  vltest::arrayOf({vltest::testTag("a"), text("between"), vltest::testTag("b", false, true)}));
  VLContext* context = VLContext::class_()->contextWithRequest(nil);
  ks::send<void>(context, ks::sel<"_setCurrentComponent:">(),
                 reinterpret_cast<id>(vltest::dynamicPage({{"border", "1"}})));
  context->appendElementIDComponent(S("3"));
  element->takeValuesFromRequest_inContext(nil, context);
  EXPECT_EQ(vltest::visits(), "a:take:3.0 b:take:3.1");
  EXPECT_EQ(element->invokeActionForRequest_inContext(nil, context), element->dynamicChildren()->objectAtIndex(1));
  EXPECT_EQ(vltest::visits(), "a:invoke:3.0 b:invoke:3.1");
  EXPECT_EQ(rendered(element, nullptr, context), "<TD border=\"1\">[a]between[b]</TD>");
  EXPECT_EQ(vltest::visits(), "a:append:3.0 b:append:3.1");
  // A stretch that starts after the first child keeps the numbering.
  VLResponse* response = KSAutorelease(VLResponse::class_()->alloc()->init());
  std::string map = renderedMapOf(element);
  uint32_t second = static_cast<uint32_t>(map.rfind('C'));
  element->appendToResponse_inContext_renderingFromIndex_toIndex(response, context, second, second);
  EXPECT_EQ(vltest::visits(), "b:append:3.1");
  EXPECT_EQ(vltest::text(reinterpret_cast<KSString*>(context->elementID())), "3");

  // A client-side component asks for the children only.
  VLContext* client = VLContext::class_()->contextWithRequest(vltest::request("/Velora/Shop?VLRemoteInvocationPost=1"));
  ks::send<void>(client, ks::sel<"_setCurrentComponent:">(), reinterpret_cast<id>(vltest::dynamicPage({})));
  client->appendElementIDComponent(S("5"));
  EXPECT_EQ(rendered(element, nullptr, client), "[a][b]");
  EXPECT_EQ(vltest::visits(), "a:append:5.0 b:append:5.1");

  VLHTMLDynamicElement* childless = htmlElement("td", {});
  childless->takeValuesFromRequest_inContext(nil, context);
  EXPECT_EQ(childless->invokeActionForRequest_inContext(nil, context), nil);
  EXPECT_EQ(vltest::text(reinterpret_cast<KSString*>(context->elementID())), "3");
}

// The children's element IDs across nesting and past 9 and 99 siblings,
// where the last component's carry adds a digit, and for a stretch that
// starts at a later child: each child sees the parent's ID, a ".0" for
// each level of nesting between and its own place among its siblings, and
// the walk leaves the parent's ID as it found it.
TEST(VLHTMLDynamicElementTest, ChildrenAreNumberedByTheirPlaceAtEveryDepth) {
  vltest::EngineWorld world;
  struct Case {
    uint32_t siblings;
    uint32_t depth;        // the row and the tables around it
    const char* parentID;  // "" for none
    uint32_t from;         // the first child of the row's stretch rendered (the row alone), else 0
  } const cases[] = {
      {1, 1, "", 0},      {3, 1, "3", 0},      {12, 1, "2.9", 0},  {12, 1, "2.9", 10}, {105, 1, "0", 0},
      {105, 1, "0", 99},  {105, 3, "7.99", 0}, {11, 4, "", 0},     {11, 1, "", 9},     {101, 1, "1", 100},
  };
  for (const Case& c : cases) {
    KSMutableArray* children = KSAutorelease(KSMutableArray::class_()->alloc()->initWithCapacity(c.siblings));
    for (uint32_t i = 0; i < c.siblings; i++)
      children->addObject(vltest::testTag(("t" + std::to_string(i)).c_str()));
    VLHTMLDynamicElement* row = htmlElement("tr", {}, children);
    VLHTMLDynamicElement* outer = row;
    for (uint32_t level = 1; level < c.depth; level++) outer = htmlElement("table", {}, vltest::arrayOf({outer}));
    VLContext* context = VLContext::class_()->contextWithRequest(nil);
    ks::send<void>(context, ks::sel<"_setCurrentComponent:">(), reinterpret_cast<id>(vltest::dynamicPage({})));
    if (*c.parentID) context->appendElementIDComponent(S(c.parentID));
    std::string prefix = c.parentID;
    for (uint32_t level = 1; level < c.depth; level++) prefix += prefix.empty() ? "0" : ".0";
    if (!prefix.empty()) prefix += ".";
    vltest::visits();
    std::string expected;
    for (uint32_t i = c.from; i < c.siblings; i++)
      expected += (i > c.from ? " t" : "t") + std::to_string(i) + ":append:" + prefix + std::to_string(i);
    if (c.from == 0) {
      rendered(outer, nullptr, context);
    } else {
      // The stretch from the child's own part to the end of the row's map.
      std::string map = renderedMapOf(row);
      size_t part = 0;
      for (uint32_t seen = 0; seen <= c.from; part++)
        if (map[part] == 'C') seen++;
      VLResponse* response = KSAutorelease(VLResponse::class_()->alloc()->init());
      row->appendToResponse_inContext_renderingFromIndex_toIndex(response, context, static_cast<uint32_t>(part - 1),
                                                                 static_cast<uint32_t>(map.size() - 1));
    }
    EXPECT_EQ(vltest::visits(), expected) << c.siblings << " siblings at depth " << c.depth << " under \""
                                          << c.parentID << "\" from " << c.from;
    EXPECT_EQ(vltest::text(reinterpret_cast<KSString*>(context->elementID())), c.parentID)
        << c.siblings << " siblings at depth " << c.depth << " from " << c.from;
  }
}

TEST(VLHTMLDynamicElementTest, TakesNeighbouringTextOnlyWhileCompacting) {
  vltest::EngineWorld world;
  for (bool compacting : {true, false}) {
    SCOPED_TRACE(compacting);
    VLHTMLDynamicElement::class_()->setDynamicElementCompaction(compacting ? YES : NO);
    VLHTMLDynamicElement* middle = htmlElement("td", {{"border", "border"}});
    id parent = VLHTMLStaticElement::class_()->elementWithName_attributeString_contentElements(
        S("div"), nil, vltest::arrayOf({vltest::testTag("first"), text("before"), middle, text("after")}));
    VLHTMLDynamicElement::class_()->setDynamicElementCompaction(YES);
    // The middle one is the last child, so only the text on its left may go.
    std::string parentMap = renderedMapOf(parent), childMap = renderedMapOf(middle);
    if (compacting) {
      EXPECT_EQ(parentMap, "SCCS");
      EXPECT_EQ(childMap, "SsAS");
      EXPECT_EQ(renderedStringsOf(middle), "before<TD|border|>");
      EXPECT_EQ(rendered(parent, vltest::dynamicPage({{"border", "1"}})),
                "<DIV>[first]before<TD border=\"1\">after</DIV>");
    } else {
      EXPECT_EQ(parentMap, "SCSCS");
      EXPECT_EQ(childMap, "SsAS");
    }
  }
}

// Page generation switches compaction off: the element's own program then
// keeps its start tag, its content and its end tag as separate steps
// instead of one string, and still writes the same HTML.
TEST(VLHTMLDynamicElementTest, WithoutCompactionTheStartTagContentAndEndTagStaySeparate) {
  vltest::EngineWorld world;
  struct Case {
    bool compacting;
    const char* map;
    const char* strings;
  } cases[] = {
      {true, "S", "<TD width=100>ab</TD>"},
      {false, "SSS", "<TD width=100>|ab|</TD>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.compacting);
    VLHTMLDynamicElement::class_()->setDynamicElementCompaction(c.compacting ? YES : NO);
    VLHTMLDynamicElement* element = htmlElement("td", {{"width", "=100"}}, vltest::arrayOf({text("a"), text("b")}));
    VLHTMLDynamicElement::class_()->setDynamicElementCompaction(YES);
    EXPECT_EQ(renderedMapOf(element), c.map);
    EXPECT_EQ(renderedStringsOf(element), c.strings);
    EXPECT_EQ(rendered(element, vltest::dynamicPage({})), "<TD width=100>ab</TD>");
  }
}

TEST(VLHTMLDynamicElementTest, ReportsItsFaults) {
  vltest::EngineWorld world;
  EXPECT_EQ(vltest::raisedReason([] {
              KSMutableDictionary* none = KSMutableDictionary::class_()->dictionaryWithCapacity(1);
              id made = VLHTMLDynamicElement::class_()->alloc();
              ks::as<VLHTMLDynamicElement>(made)->initWithName_attributeAssociations_contentElements(nil, none, nil);
            }),
            "VLHTMLDynamicElement: VLHTMLDynamicElement must implement - elementName");
  // A map that names more parts than the tables hold.
  EXPECT_EQ(vltest::raisedReason([] {
              id made = VLDynamicTestElement::class_()->alloc();
              ks::send<id>(made, ks::sel<"_initWithRenderingMap:renderingStrings:dynamicChildren:attributeAssociations:">(),
                           KSMutableData::class_()->dataWithBytes_length("SA", 2),
                           KSMutableArray::class_()->arrayWithObject(S("<B>")), static_cast<KSMutableArray*>(nil),
                           static_cast<KSMutableArray*>(nil));
            }),
            "Rendering map count does not match rendering data count.");
}

TEST(VLHTMLDynamicElementTest, LooksBindingsUpInTwoCases) {
  vltest::EngineWorld world;
  KSMutableDictionary* d = KSMutableDictionary::class_()->dictionaryWithCapacity(3);
  d->setObject_forKey(S("lower"), S("href"));
  d->setObject_forKey(S("exact"), S("Name"));
  struct Case {
    const char* key;
    const char* found;  // null: nil
  } cases[] = {{"href", "lower"}, {"HREF", "lower"}, {"Name", "exact"}, {"NAME", nullptr}, {"name", nullptr}};
  for (const Case& c : cases) {
    id found = vl::objectForCaseInsensitiveKey(d, S(c.key));
    EXPECT_EQ(found ? vltest::text(ks::as<KSString>(found)) : "(nil)", c.found ? c.found : "(nil)") << c.key;
  }
  d->setObject_forKey(S("upper"), S("HREF"));
  vl::removeObjectForCaseInsensitiveKey(d, S("HREF"));
  EXPECT_EQ(d->count(), 1u);
  EXPECT_EQ(vltest::text(VLHTMLDateFormatAttribute), "dateformat");
  EXPECT_EQ(vltest::text(VLHTMLFragmentIdentifierAttribute), "fragmentIdentifier");
  EXPECT_EQ(vltest::text(VLHTML_ComponentNameAttribute), "_componentName");
}

}  // namespace
