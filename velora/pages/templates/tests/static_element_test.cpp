// Static elements, forms and groups: the rendering map a tag compiles to,
// the attribute text, flattening, merging and absorption, rendering with
// URLs completed, and the element IDs of the children.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSConstantString.h"
#include "velora/pages/templates/VLHTMLBareString.h"
#include "velora/pages/templates/VLHTMLStaticForm.h"
#include "velora/pages/templates/VLHTMLTemplateParser.h"
#include "velora/pages/templates/tests/template_test_support.h"
#include "keelson/collections/KSData.h"
#include "keelson/text/KSStringEncoding.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLResponse.h"
#include "velora/server/tests/engine_test_support.h"
#include "velora/server/tests/session_test_support.h"
#include "velora/server/tests/velora_test_support.h"

// A static element whose map names two strings while it holds none.
struct VLTemplateTestBrokenStatic : VLHTMLStaticElement {
  KS_CLASS_FACE(VLTemplateTestBrokenStatic)
};

// A response that writes the bytes it is given between braces.
struct VLTemplateTestBracingResponse : VLResponse {
  KS_CLASS_FACE(VLTemplateTestBracingResponse)
};
// A bare string that writes "#" in place of its text.
struct VLTemplateTestMarkedBare : VLHTMLBareString {
  KS_CLASS_FACE(VLTemplateTestMarkedBare)
};

namespace {

KSData* brokenMap(VLTemplateTestBrokenStatic*, SEL) {
  return KSData::class_()->dataWithBytes_length("SS", 2);
}

// Stand in for the response's and the bare string's own methods, in the
// subclasses above and, while a test runs, in the classes themselves.
void bracedBytes(VLResponse* self, SEL, const void* bytes, uint32_t length) {
  KSMutableData* data = self->_contentData;
  data->appendBytes_length("{", 1);
  data->appendBytes_length(bytes, length);
  data->appendBytes_length("}", 1);
}
void markedBare(VLHTMLBareString*, SEL, VLResponse* response, VLContext*) {
  response->appendContentString(vltest::S("#"));
}

}  // namespace

KS_CLASS_DEFINITION(VLTemplateTestBrokenStatic, VLHTMLStaticElement);
KS_REGISTER_CLASS(VLTemplateTestBrokenStatic, {ks::method<brokenMap>("renderingMap")}, {});
KS_CLASS_DEFINITION(VLTemplateTestBracingResponse, VLResponse);
KS_REGISTER_CLASS(VLTemplateTestBracingResponse, {ks::method<bracedBytes>("appendContentBytes:length:")}, {});
KS_CLASS_DEFINITION(VLTemplateTestMarkedBare, VLHTMLBareString);
KS_REGISTER_CLASS(VLTemplateTestMarkedBare, {ks::method<markedBare>("appendToResponse:inContext:")}, {});

namespace {

using vltest::mapOf;
using vltest::rendered;
using vltest::S;
using vltest::stringsOf;

auto Static() { return VLHTMLStaticElement::class_(); }

id element(const char* name, const char* attributes, KSArray* content = nil) {
  return Static()->elementWithName_attributeString_contentElements(name ? S(name) : nil,
                                                                   attributes ? S(attributes) : nil, content);
}

KSArray* list(std::initializer_list<id> items) {
  KSMutableArray* made = KSMutableArray::class_()->arrayWithCapacity(4);
  for (id item : items) made->addObject(item);
  return made;
}

TEST(VLHTMLStaticElementTest, CompilesTagsTextsCommentsAndDeclarations) {
  vltest::EngineWorld world;
  struct Case {
    const char* name;
    const char* attributes;
    bool withContent;      // an empty content array: the closing tag is written
    const char* map;
    const char* strings;
    const char* written;
  } cases[] = {
      {nullptr, "a < b & c > d", false, "S", "a &lt; b &amp; c &gt; d", "a &lt; b &amp; c &gt; d"},
      {"!--", " note  ", false, "S", "<!-- note  -->", "<!-- note  -->"},
      {"!--", nullptr, false, "S", "<!---->", "<!---->"},
      {"!", nullptr, false, "S", "<!>", "<!>"},
      {"!", "DOCTYPE html", false, "S", "<!DOCTYPE html>", "<!DOCTYPE html>"},
      {"img", "src=pic.gif", false, "SUS", "<IMG SRC=\"|pic.gif|\">", "<IMG SRC=\"/base/pic.gif\">"},
      {"img", "src=known.gif", false, "SUS", "<IMG SRC=\"|known.gif|\">", "<IMG SRC=\"/res/known.gif\">"},
      {"img", "src=odd.gif", false, "SUS", "<IMG SRC=\"|odd.gif|\">", "<IMG SRC=\"/r&quot;x&lt;y&gt;&amp;z/odd.gif\">"},
      {"a", "href=/images/logo.gif", true, "S", "<A HREF=\"/images/logo.gif\"></A>",
       "<A HREF=\"/images/logo.gif\"></A>"},
      {"a", "href=#top", true, "S", "<A HREF=\"#top\"></A>", "<A HREF=\"#top\"></A>"},
      {"a", "HREF=\"http://x.org/a\"", true, "S", "<A HREF=\"http://x.org/a\"></A>", "<A HREF=\"http://x.org/a\"></A>"},
      {"p", "title=\"a b\"", false, "S", "<P TITLE=\"a b\">", "<P TITLE=\"a b\">"},
      {"p", "title=\"a,b\"", false, "S", "<P TITLE=\"a,b\">", "<P TITLE=\"a,b\">"},
      {"p", "title=a/b", false, "S", "<P TITLE=\"a/b\">", "<P TITLE=\"a/b\">"},
      {"p", "title=a:b", false, "S", "<P TITLE=\"a:b\">", "<P TITLE=\"a:b\">"},
      {"p", "title=a#b", false, "S", "<P TITLE=\"a#b\">", "<P TITLE=\"a#b\">"},
      {"p", "title=50%", false, "S", "<P TITLE=\"50%\">", "<P TITLE=\"50%\">"},
      {"p", "title=\"plain\"", false, "S", "<P TITLE=plain>", "<P TITLE=plain>"},
      {"td", "nowrap", false, "S", "<TD NOWRAP>", "<TD NOWRAP>"},
      {"td", " = nowrap  =  ", false, "S", "<TD NOWRAP>", "<TD NOWRAP>"},
      {"td", "width\r\n=\t40", false, "S", "<TD WIDTH=40>", "<TD WIDTH=40>"},
      {"td", "width=1 width=2", false, "S", "<TD WIDTH=2>", "<TD WIDTH=2>"},
      {"td", "\"odd key\"=x", false, "S", "<TD ODD KEY=x>", "<TD ODD KEY=x>"},
      {"td", "title=\"open", false, "S", "<TD TITLE=open>", "<TD TITLE=open>"},
      {"td", "title=\"a<b\"", false, "S", "<TD TITLE=a&lt;b>", "<TD TITLE=a&lt;b>"},
      {"br", "", false, "S", "<BR>", "<BR>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name ? c.name : "(text)") + " " + (c.attributes ? c.attributes : ""));
    id made = element(c.name, c.attributes, c.withContent ? KSArray::class_()->array() : nil);
    EXPECT_EQ(mapOf(made), c.map);
    EXPECT_EQ(stringsOf(made), c.strings);
    EXPECT_EQ(rendered(made), c.written);
  }
}

// The strings' bytes (and a bare string's) are made once in the responses'
// default encoding; a response in another encoding gets the strings
// converted.
TEST(VLHTMLStaticElementTest, WritesInTheResponsesEncoding) {
  vltest::EngineWorld world;
  const unichar copyright[] = {0xA9, ' ', '<'};
  KSString* text = KSString::class_()->stringWithCharacters_length(copyright, 3);
  id bare = VLHTMLBareString::class_()->elementWithString(text);
  id made = element("p", nil, list({Static()->elementWithName_attributeString_contentElements(nil, text, nil), bare}));
  VLContext* context = VLContext::class_()->contextWithRequest(nil);
  struct Case {
    KSStringEncoding encoding;
    const char* written;
  } cases[] = {{KSUTF8StringEncoding, "<P>\xc2\xa9 &lt;\xc2\xa9 <</P>\xc2\xa9 <"},
               {KSISOLatin1StringEncoding, "<P>\xa9 &lt;\xa9 <</P>\xa9 <"}};
  for (const Case& c : cases) {
    VLResponse* response = KSAutorelease(VLResponse::class_()->alloc()->init());
    response->setContentEncoding(c.encoding);
    ks::as<VLElement>(made)->appendToResponse_inContext(response, context);
    ks::as<VLElement>(bare)->appendToResponse_inContext(response, context);
    KSData* content = response->content();
    EXPECT_EQ(std::string(static_cast<const char*>(content->bytes()), content->length()), c.written) << c.encoding;
  }
}

// A static element writes a bare child's bytes into the response itself
// only while the child and the response answer with their classes' own
// methods: a subclass's method, or one put in the class while the case
// runs, is the one that runs. Text longer than the content's room left
// arrives whole.
TEST(VLHTMLStaticElementTest, BareChildrenAreWrittenByTheirAndTheResponsesOwnMethods) {
  vltest::EngineWorld world;
  VLContext* context = VLContext::class_()->contextWithRequest(nil);
  ks::send<void>(context, ks::sel<"_setCurrentComponent:">(), reinterpret_cast<id>(vltest::testPage()));
  obrt_method_list* bracing = ks::makeMethodList({ks::method<bracedBytes>("appendContentBytes:length:")});
  obrt_method_list* marking = ks::makeMethodList({ks::method<markedBare>("appendToResponse:inContext:")});
  Class plain = VLHTMLBareString::class_(), response = VLResponse::class_();
  struct Case {
    const char* name;
    Class bare;      // the class of the text children
    Class written;   // the response's
    obrt_method_list* added;  // to the class "to" while the case runs
    Class to;
    const char* html;
  } cases[] = {
      {"own methods", plain, response, nullptr, nullptr, "<P>a[t]b</P>"},
      {"a response subclass", plain, VLTemplateTestBracingResponse::class_(), nullptr, nullptr, "<P>{a}[t]{b}</P>"},
      {"the response's method replaced", plain, response, bracing, response, "<P>{a}[t]{b}</P>"},
      {"a bare string subclass", VLTemplateTestMarkedBare::class_(), response, nullptr, nullptr, "<P>#[t]#</P>"},
      {"the bare string's method replaced", plain, response, marking, plain, "<P>#[t]#</P>"},
      {"comments, left out", VLHTMLCommentString::class_(), response, nullptr, nullptr, "<P>[t]</P>"},
  };
  auto bareOf = [](Class cls, const std::string& text) {
    return ks::send<id>(ks::classAsObject(cls), ks::sel<"elementWithString:">(), S(text.c_str()));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    id page = element("p", nil, list({bareOf(c.bare, "a"), vltest::testTag("t"), bareOf(c.bare, "b")}));
    ASSERT_EQ(mapOf(page), "SCCCS");
    VLResponse* out = KSAutorelease(ks::asClass<VLResponse>(c.written)->alloc()->init());
    if (c.added) class_addMethods(c.to, c.added);
    ks::as<VLElement>(page)->appendToResponse_inContext(out, context);
    if (c.added) class_removeMethods(c.to, c.added);
    KSData* content = out->content();
    EXPECT_EQ(std::string(static_cast<const char*>(content->bytes()), content->length()), c.html);
  }
  free(bracing);
  free(marking);
  std::string longText(50000, 'x');
  id big =
      element("p", nil, list({bareOf(plain, "a"), bareOf(plain, longText), vltest::testTag("t"), bareOf(plain, "z")}));
  EXPECT_EQ(rendered(big), "<P>a" + longText + "[t]z</P>");
}

TEST(VLHTMLStaticElementTest, AttributeTextReadAndWritten) {
  vltest::EngineWorld world;
  EXPECT_EQ(Static()->attributeDictionaryForString(S("  \r\n ")), nil);
  EXPECT_EQ(Static()->stringForAttributeDictionary(nil), nil);
  EXPECT_EQ(Static()->stringForAttributeDictionary(KSDictionary::class_()->dictionary()), nil);
  KSDictionary* read = Static()->attributeDictionaryForString(S("Alt=\"A b\" checked border = 0"));
  ASSERT_NE(read, nil);
  EXPECT_EQ(read->count(), 3u);
  EXPECT_EQ(vltest::text(ks::as<KSString>(read->objectForKey(S("ALT")))), "A b");
  EXPECT_EQ(vltest::text(ks::as<KSString>(read->objectForKey(S("CHECKED")))), "");
  EXPECT_EQ(vltest::text(ks::as<KSString>(read->objectForKey(S("BORDER")))), "0");
  struct Case {
    const char* value;
    bool quoted;
  } quoting[] = {{"plain", false}, {"a b", true}, {"\"a b\"", false}, {"x%", true}, {"", false}};
  for (const Case& c : quoting) EXPECT_EQ(need_quote(S(c.value)), c.quoted ? YES : NO) << c.value;
  EXPECT_EQ(need_quote(nil), YES);
}

TEST(VLHTMLStaticElementTest, URLTableAndClassRegistry) {
  vltest::EngineWorld world;
  KSArray* image = Static()->urlsForElementNamed(S("img"));
  EXPECT_EQ(vltest::text(image->componentsJoinedByString(S(","))), "SRC,DYNSRC,USEMAP");
  EXPECT_EQ(Static()->urlsForElementNamed(S("P")), nil);
  Static()->addURLAttribute_forElementNamed(S("cite"), S("blockquote"));
  Static()->addURLAttribute_forElementNamed(S("CITE"), S("BLOCKQUOTE"));
  EXPECT_EQ(vltest::text(Static()->urlsForElementNamed(S("BlockQuote"))->componentsJoinedByString(S(","))), "CITE");
  id quote = element("blockquote", "cite=notes.html", KSArray::class_()->array());
  EXPECT_EQ(mapOf(quote), "SUS");
  EXPECT_EQ(rendered(quote), "<BLOCKQUOTE CITE=\"/base/notes.html\"></BLOCKQUOTE>");

  EXPECT_EQ(Static()->_elementClassForName(S("FORM")), VLHTMLStaticForm::class_());
  EXPECT_EQ(Static()->_elementClassForName(S("P")), Static());
  EXPECT_EQ(Static()->_elementClassForName(nil), Static());
  std::string refused = vltest::raised([] { Static()->setElementClass_forName(nil, S("X")); });
  EXPECT_EQ(refused, "KSInvalidArgumentException: Cannot register nil class for element name X");
  std::string described = vltest::text(ks::rootFace(element("br", nil))->description());
  EXPECT_EQ(described.rfind("<VLHTMLStaticElement self = 0x", 0), 0u) << described;
  EXPECT_NE(described.find("\nRenderingMap : 'S'\nRenderingStrings : ("), std::string::npos) << described;
  EXPECT_NE(described.find("\nDynamicChildren : nil>"), std::string::npos) << described;
  id empty = Static()->_theEmptyElement();
  EXPECT_EQ(empty, Static()->_theEmptyElement());
  EXPECT_EQ(mapOf(empty), "");
  EXPECT_EQ(rendered(empty), "");
}

TEST(VLHTMLStaticElementTest, FlattensMergesAndLetsInnerChildrenAbsorb) {
  vltest::EngineWorld world;
  // Static content only: one string.
  id nested = element("p", nil, list({element(nullptr, "one "), element("b", nil, list({element(nullptr, "two")}))}));
  EXPECT_EQ(mapOf(nested), "S");
  EXPECT_EQ(ks::as<VLHTMLStaticElement>(nested)->dynamicChildren(), nil);
  EXPECT_EQ(rendered(nested), "<P>one <B>two</B></P>");

  struct Case {
    bool absorbs;
    const char* map;
    const char* written;
  } cases[] = {
      // The first child never takes the text before it, the last never the
      // text after it; the middle text goes to the second child's left.
      {true, "SCCS", "<DIV>[a] and [b]</DIV>"},
      {false, "SCSCS", "<DIV>[a] and [b]</DIV>"},
  };
  for (const Case& c : cases) {
    KSArray* content =
        list({vltest::testTag("a", c.absorbs), element(nullptr, " and "), vltest::testTag("b", c.absorbs)});
    id div = element("div", nil, content);
    EXPECT_EQ(mapOf(div), c.map);
    EXPECT_EQ(rendered(div), c.written);
  }
  // The index of a part's string in "SCSCS"; a position past the end counts them all.
  id div = element("div", nil, list({vltest::testTag("a"), element(nullptr, "x"), vltest::testTag("b")}));
  KSData* map = ks::as<VLHTMLStaticElement>(div)->renderingMap();
  struct Index {
    uint32_t position, index;
  } indexes[] = {{0, 0}, {1, 1}, {2, 1}, {4, 2}, {99, 3}};
  for (const Index& i : indexes) EXPECT_EQ(indexOfStringInStringsArray(map, i.position), i.index) << i.position;
}

TEST(VLHTMLStaticElementTest, MismatchedPartsAndUnknownCodesRaise) {
  vltest::EngineWorld world;
  KSMutableData* map = KSMutableData::class_()->dataWithCapacity(2);
  map->appendBytes_length("SS", 2);
  KSMutableArray* strings = KSMutableArray::class_()->arrayWithObjects(S("x"));
  std::string what = vltest::raised([&] {
    Static()->alloc()->_initWithRenderingMap_renderingStrings_dynamicChildren(map, strings,
                                                                              KSMutableArray::class_()->array());
  });
  EXPECT_EQ(what, "KSGenericException: Rendering map count does not match rendering data count.");
  // A static element meets none of the dynamic elements' codes.
  map = KSMutableData::class_()->dataWithCapacity(2);
  map->appendBytes_length("sS", 2);
  strings = KSMutableArray::class_()->arrayWithObjects(S("key"), S("x"));
  auto* odd = KSAutorelease(Static()->alloc()->_initWithRenderingMap_renderingStrings_dynamicChildren(
      map, strings, KSMutableArray::class_()->array()));
  EXPECT_EQ(vltest::raised([&] { rendered(odd); }), "KSGenericException: Error while rendering");
}

TEST(VLHTMLStaticElementTest, ChildrenAreNumberedInEveryPhase) {
  vltest::EngineWorld world;
  vltest::visits();
  id form = element("form", "action=buy.html", list({vltest::testTag("f")}));
  id page = element("body", nil,
                    list({vltest::testTag("a"), element(nullptr, "x"), form, vltest::testTag("b", false, true),
                          vltest::testTag("c")}));
  EXPECT_EQ(mapOf(page), "SCSCCCS");
  VLContext* context = VLContext::class_()->contextWithRequest(nil);
  ks::send<void>(context, ks::sel<"_setCurrentComponent:">(), reinterpret_cast<id>(vltest::testPage()));
  context->appendElementIDComponent(S("7"));
  ks::as<VLElement>(page)->takeValuesFromRequest_inContext(nil, context);
  EXPECT_EQ(vltest::visits(), "a:take:7.0 f:take:7.1.0* b:take:7.2 c:take:7.3");
  id answer = ks::as<VLElement>(page)->invokeActionForRequest_inContext(nil, context);
  EXPECT_NE(answer, nil);
  EXPECT_EQ(vltest::visits(), "a:invoke:7.0 f:invoke:7.1.0* b:invoke:7.2");
  EXPECT_EQ(vltest::text(reinterpret_cast<KSString*>(context->elementID())), "7");
  std::string written = rendered(page, nullptr, context);
  EXPECT_EQ(vltest::visits(), "a:append:7.0 f:append:7.1.0* b:append:7.2 c:append:7.3");
  EXPECT_NE(written.find("<FORM "), std::string::npos) << written;
  EXPECT_NE(written.find(" ACTION=\"/base/buy.html\""), std::string::npos) << written;
  EXPECT_NE(written.find(" METHOD=POST"), std::string::npos) << written;
}

// Bare strings among a group's children are written in place and read no
// element ID, but they still count in the numbers of the children after
// them, over a whole rendering and over a stretch that starts after the
// first child, and the ID is as it was once the walk is over.
TEST(VLHTMLStaticElementTest, BareChildrenCountInTheNumbersOfTheChildrenAfterThem) {
  vltest::EngineWorld world;
  vltest::visits();
  auto bare = [](const char* text) { return reinterpret_cast<id>(VLHTMLBareString::class_()->elementWithString(S(text))); };
  auto* group = KSAutorelease(VLHTMLStaticGroup::class_()->alloc()->initWithContentElements(
      list({bare("<tr>"), vltest::testTag("a"), bare("<td>"), bare("</td>"), vltest::testTag("b"), bare("</tr>"),
            vltest::testTag("c")})));
  EXPECT_EQ(mapOf(group), "CCCCCCC");
  VLContext* context = VLContext::class_()->contextWithRequest(nil);
  ks::send<void>(context, ks::sel<"_setCurrentComponent:">(), reinterpret_cast<id>(vltest::testPage()));
  context->appendElementIDComponent(S("7"));
  EXPECT_EQ(rendered(group, nullptr, context), "<tr>[a]<td></td>[b]</tr>[c]");
  EXPECT_EQ(vltest::visits(), "a:append:7.1 b:append:7.4 c:append:7.6");
  EXPECT_EQ(vltest::text(reinterpret_cast<KSString*>(context->elementID())), "7");
  struct Stretch {
    uint32_t first, last;
    const char* written;
    const char* visits;
  } const stretches[] = {
      {2, 6, "<td></td>[b]</tr>[c]", "b:append:7.4 c:append:7.6"},
      {5, 6, "</tr>[c]", "c:append:7.6"},
      {0, 1, "<tr>[a]", "a:append:7.1"},
      {2, 3, "<td></td>", ""},
  };
  for (const Stretch& s : stretches) {
    VLResponse* response = KSAutorelease(VLResponse::class_()->alloc()->init());
    group->appendToResponse_inContext_renderingFromIndex_toIndex(response, context, s.first, s.last);
    KSData* content = response->content();
    EXPECT_EQ(std::string(static_cast<const char*>(content->bytes()), content->length()), s.written)
        << s.first << " to " << s.last;
    EXPECT_EQ(vltest::visits(), s.visits) << s.first << " to " << s.last;
    EXPECT_EQ(vltest::text(reinterpret_cast<KSString*>(context->elementID())), "7") << s.first << " to " << s.last;
  }
}

TEST(VLHTMLStaticFormTest, KeepsAGivenMethodAndMarksTheContextOnlyWhileItsContentRuns) {
  vltest::EngineWorld world;
  id given = element("FORM", "action=\"http://x.org/a\" method=get", KSArray::class_()->array());
  std::string written = rendered(given);
  EXPECT_NE(written.find(" METHOD=get"), std::string::npos) << written;
  EXPECT_EQ(written.find("POST"), std::string::npos) << written;

  // The probe's visits carry "*" while the context is inside a form.
  vltest::visits();
  id form = element("form", "action=a.html", list({vltest::testTag("p", false, true)}));
  VLContext* context = VLContext::class_()->contextWithRequest(nil);
  ks::send<void>(context, ks::sel<"_setCurrentComponent:">(), reinterpret_cast<id>(vltest::testPage()));
  context->appendElementIDComponent(S("3"));
  context->_setSenderID(S("3"));
  ks::as<VLElement>(form)->takeValuesFromRequest_inContext(nil, context);
  EXPECT_EQ(context->isInForm(), NO);
  EXPECT_NE(ks::as<VLElement>(form)->invokeActionForRequest_inContext(nil, context), nil);
  EXPECT_EQ(context->isInForm(), NO);
  rendered(form, nullptr, context);
  EXPECT_EQ(context->isInForm(), NO);
  EXPECT_EQ(vltest::visits(), "p:take:3.0*! p:invoke:3.0*! p:append:3.0*");
  EXPECT_EQ(context->_wasFormSubmitted(), NO);
}

TEST(VLHTMLStaticElementTest, AClientComponentsRequestGetsOnlyTheChildren) {
  vltest::EngineWorld world;
  VLRequest* request = vltest::request("/Velora/Shop?VLRemoteInvocationPost=1");
  VLContext* context = VLContext::class_()->contextWithRequest(request);
  ks::send<void>(context, ks::sel<"_setCurrentComponent:">(), reinterpret_cast<id>(vltest::testPage()));
  id page =
      element("p", "class=x", list({element(nullptr, "text"), vltest::testTag("a"), element("img", "src=a.gif")}));
  EXPECT_EQ(rendered(page, nullptr, context), "[a]");
  EXPECT_EQ(rendered(VLHTMLBareString::class_()->elementWithString(S("text")), nullptr, context), "");
  EXPECT_EQ(rendered(page), "<P CLASS=x>text[a]<IMG SRC=\"/base/a.gif\"></P>");
}

TEST(VLHTMLStaticGroupTest, FlattensItsMembersAndWrapsErrors) {
  vltest::EngineWorld world;
  auto* empty = KSAutorelease(VLHTMLStaticGroup::class_()->alloc()->initWithContentElements(nil));
  EXPECT_EQ(mapOf(empty), "");
  EXPECT_EQ(rendered(empty), "");
  auto* group = KSAutorelease(VLHTMLStaticGroup::class_()->alloc()->initWithContentElements(
      list({element(nullptr, "a"), element("hr", nil), vltest::testTag("t")})));
  EXPECT_EQ(mapOf(group), "SC");
  EXPECT_EQ(rendered(group), "a<HR>[t]");
  // A member whose map promises more parts than it has.
  id broken = KSAutorelease(VLTemplateTestBrokenStatic::class_()->alloc()->init());
  std::string what =
      vltest::raised([&] { VLHTMLStaticGroup::class_()->alloc()->initWithContentElements(list({broken})); });
  EXPECT_EQ(what, "KSGenericException: VLHTMLStaticGroup: Rendering map count does not match rendering data count.");
}

}  // namespace

namespace {

// Templates are read on several worker threads at once, while others
// render a shared element and extend the URL table.
TEST(VLHTMLStaticElementThreadTest, ThreadsReadRenderAndRegisterAtOnce) {
  vltest::EngineWorld world;
  id shared = KSRetain(element("img", "src=pic.gif alt=x"));
  constexpr int kThreads = 4;
  std::string written[kThreads], read[kThreads];
  vltest::onThreads(kThreads, [&](int i) {
    ks::AutoreleasePool pool;
    std::string n = std::to_string(i);
    VLHTMLStaticElement::class_()->addURLAttribute_forElementNamed(S(("data" + n).c_str()), S("object"));
    for (int round = 0; round < 20; round++) written[i] = rendered(shared);
    id made = VLTemplateParser::class_()->templateWithHTMLString_declarationString_languages(
        S(("<p>" + n + "</p><velorid name=T/>").c_str()),
        S(("T: VLTemplateTestTag { label = \"t" + n + "\"; };").c_str()), nil);
    read[i] = rendered(made);
  });
  for (int i = 0; i < kThreads; i++) {
    EXPECT_NE(written[i].find("SRC=\"/base/pic.gif\""), std::string::npos) << written[i];
    EXPECT_EQ(read[i], "<p>" + std::to_string(i) + "</p>[t" + std::to_string(i) + "]");
  }
  EXPECT_EQ(VLHTMLStaticElement::class_()->urlsForElementNamed(S("OBJECT"))->count(), 4u);
  KSRelease(shared);
}

}  // namespace
