// The template reader and its factory: the format of dynamic tags, text
// and comments, the element builders, every error with the wrapping it
// reaches the caller in, and checked-in fixtures rendered and dumped byte
// for byte.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/text/KSConstantString.h"
#include "velora/pages/templates/VLHTMLBareString.h"
#include "velora/pages/templates/VLHTMLStaticForm.h"
#include "velora/pages/templates/VLHTMLTemplateParser.h"
#include "velora/pages/templates/tests/template_test_support.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLApplicationGlobals.h"
#include "velora/server/tests/engine_test_support.h"
#include "velora/server/tests/velora_test_support.h"

// An application whose component look-up finds nothing.
struct VLTemplateNoComponentsApplication : VLEchoApplication {
  KS_CLASS_FACE(VLTemplateNoComponentsApplication)
};

namespace {

id noDefinition(id, SEL, KSString*, KSArray*) { return nil; }

}  // namespace

KS_CLASS_DEFINITION(VLTemplateNoComponentsApplication, VLEchoApplication);
KS_REGISTER_CLASS(VLTemplateNoComponentsApplication,
                  {ks::method<noDefinition>("_componentDefinitionWithName:languages:")}, {});

namespace {

using vltest::S;

constexpr const char kDeclarations[] =
    "A: VLTemplateTestTag { label = \"a\"; };\n"
    "Text: KSString { };\n"
    "Missing: NoSuchComponent { };\n";

id parse(const char* html, const char* declarations = kDeclarations) {
  return VLTemplateParser::class_()->templateWithHTMLString_declarationString_languages(
      html ? S(html) : nil, declarations ? S(declarations) : nil, nil);
}

// Restores the comment switch however the test ends.
struct Comments {
  explicit Comments(bool on) { VLApplication::class_()->setIncludeCommentsInResponses(on ? YES : NO); }
  ~Comments() { VLApplication::class_()->setIncludeCommentsInResponses(NO); }
};

TEST(VLHTMLTemplateParserTest, ReadsTagsTextAndComments) {
  vltest::EngineWorld world;
  struct Case {
    const char* html;
    const char* written;
  } cases[] = {
      {"<VELORID NAME=A/>", "[a]"},
      {"<velorid name = \"A\" />", "[a]"},
      {"x <velorid\tname=A>inner</velorid> y", "x [a] y"},
      {"<VeLoRiD name=A>in</VELORID >after", "[a]after"},
      // Templates saved with CR LF line ends.
      {"<velorid name=\r\n\"A\"/>", "[a]"},
      {"<velorid name=A\r\n/>", "[a]"},
      {"<velorid\r\nname=A\r\n>\r\n</velorid>", "[a]"},
      {"<!DOCTYPE html>\n<p>a < b</p>", "<!DOCTYPE html>\n<p>a < b</p>"},
      {"<!doctype html><!-- note --><p>", "<!doctype html><p>"},
      {"<p><!-- note --></p>", "<p></p>"},
      {"<p><!-- open", "<p>"},
      {"\xc2\xa9 <b>", "\xc2\xa9 <b>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.html);
    id made = parse(c.html);
    ASSERT_NE(made, nil);
    EXPECT_EQ(vltest::rendered(made), c.written);
  }
  Comments on(true);
  EXPECT_EQ(vltest::rendered(parse("<!DOCTYPE html><p><!-- a --></p>")), "<!DOCTYPE html><p><!-- a --></p>");
}

TEST(VLHTMLTemplateParserTest, EmptyTextsAndAdjacentComments) {
  vltest::EngineWorld world;
  EXPECT_EQ(parse(""), nil);
  EXPECT_EQ(parse("", nullptr), nil);
  auto* comments = ks::as<VLHTMLStaticGroup>(parse("<!--a--><!--b-->"));
  ASSERT_NE(comments, nil);
  KSArray* children = comments->dynamicChildren();
  ASSERT_EQ(children->count(), 2u);
  for (uint32_t i = 0; i < 2; i++)
    EXPECT_TRUE(ks::rootFace(children->objectAtIndex(i))->isKindOfClass(VLHTMLCommentString::class_()));
  EXPECT_EQ(vltest::text(ks::rootFace(children->objectAtIndex(1))->description()), "<VLHTMLCommentString: <!--b-->>");
}

TEST(VLHTMLTemplateParserTest, ErrorsReachTheCallerWrapped) {
  vltest::EngineWorld world;
  const std::string html = "KSGenericException: <VLTemplateParser>: Errors parsing HTML string:\n";
  struct Case {
    const char* html;
    const char* declarations;
    std::string raised;
  } cases[] = {
      {"<velorid name=A>x", kDeclarations,
       html + "Did not find closing </velorid> tag for opening tag with name \"A\"."},
      {"<velorid id=A/>", kDeclarations,
       html + "Did not find \"name\" attribute for <velorid> tag.  Make sure all <velorid> tags have a \"name\" "
              "attribute."},
      // A stray closing tag would have dropped the text after it.
      {"a</velorid >b", kDeclarations, html + "Found closing tag \"</velorid >\" without an opening <velorid> tag."},
      {"<velorid name=A>x</velorid></velorid>", kDeclarations,
       html + "Found closing tag \"</velorid>\" without an opening <velorid> tag."},
      {"<velorid name=Zed/>", kDeclarations,
       html + "VLHTMLTemplateParser: No declaration for dynamic element named Zed."},
      {"<velorid name=A/>", nullptr, html + "VLHTMLTemplateParser: No declaration for dynamic element named A."},
      // Single quotes stay part of the name.
      {"<velorid name='A'/>", kDeclarations,
       html + "VLHTMLTemplateParser: No declaration for dynamic element named 'A'."},
      {"<velorid name=Text/>", kDeclarations,
       html + "Declaration named \"Text\" is of type \"KSString.\"  However, \"KSString\" is neither a VLComponent "
              "nor VLDynamicElement -- you possibly have a component named the same as a class, which causes a "
              "name space collision."},
      {"<velorid name=Missing/>", kDeclarations,
       html + "Unable to create component definition for NoSuchComponent."},
      {"<p>", "A: {", "KSGenericException: <VLTemplateParser>: Errors parsing declaration string:\n"},
      {nullptr, kDeclarations,
       "KSInvalidArgumentException: <VLTemplateParser>: No HTML string provided for template parsing."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.html ? c.html : "(nil)");
    std::string what = vltest::raised([&] { parse(c.html, c.declarations); });
    EXPECT_EQ(what.substr(0, c.raised.size()), c.raised);
  }
  std::string through = vltest::raised([] {
    ks::send<id>(ks::classAsObject(VLComponent::class_()),
                 ks::sel<"templateWithHTMLString:declarationString:languages:">(), S("<velorid name=A>"),
                 S("A: VLTemplateTestTag {};"), static_cast<KSArray*>(nil));
  });
  EXPECT_EQ(through.rfind("KSGenericException: Errors parsing template from HTML string '<velorid name=A>', "
                          "declarations string: 'A: VLTemplateTestTag {};':\n<VLTemplateParser>: Errors parsing "
                          "HTML string:\nDid not find closing",
                          0),
            0u)
      << through;
}

TEST(VLHTMLTemplateParserTest, WarnsOfStaticFormsWhileDebugging) {
  vltest::EngineWorld world;
  BOOL debugging = VLApplication::class_()->isDebuggingEnabled();
  struct Case {
    BOOL debugging;
    const char* html;
    bool warns;
  } cases[] = {{YES, "<p><FoRm action=x></form>", true}, {NO, "<form>", false}, {YES, "<p>formal</p>", false}};
  for (const Case& c : cases) {
    VLApplication::class_()->setDebuggingEnabled(c.debugging);
    vltest::LogCapture log;
    parse(c.html);
    std::vector<std::string> expected;
    // The log writes the line feed inside the message escaped.
    if (c.warns)
      expected = {std::string("** Warning:  Static <form> tag found -- all forms should be VLForms.  Found while "
                              "parsing:\\n") + c.html};
    EXPECT_EQ(log.captured, expected) << c.html;
  }
  VLApplication::class_()->setDebuggingEnabled(debugging);
}

TEST(VLHTMLTemplateParserTest, AComponentTheApplicationCannotFindIsNamed) {
  vltest::EngineWorld world;
  id engine = VLApp;
  // Made past the application class's alloc, which answers the tests' own class.
  id made = ks::sendSuper<id>(&VLApplication::_obrt_class,
                              ks::classAsObject(VLTemplateNoComponentsApplication::class_()), ks::sel<"alloc">());
  VLApp = ks::send<id>(made, ks::sel<"init">());
  std::string what = vltest::raised([] { parse("<velorid name=Missing/>"); });
  ks::as<VLApplication>(VLApp)->cancelInitialTimer();
  KSRelease(VLApp);
  VLApp = engine;
  EXPECT_EQ(what,
            "KSGenericException: <VLTemplateParser>: Errors parsing HTML string:\nCannot find class or component named "
            "NoSuchComponent in runtime or in a loadable bundle.");
}

// ---- Fixtures.

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(TARVO_SOURCE_DIR) + "/velora/pages/templates/tests/data/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each part of the map on a line: its code, then its string or its child.
std::string dump(id element) {
  auto* group = ks::as<VLHTMLStaticElement>(element);
  std::string map = vltest::mapOf(element), out;
  KSArray* strings = group->renderingStrings();
  KSArray* children = group->dynamicChildren();
  uint32_t s = 0, c = 0;
  for (char code : map) {
    out += code;
    out += " ";
    out += code == 'C' ? vltest::text(ks::rootFace(children->objectAtIndex(c++))->description())
                       : vltest::text(ks::as<KSString>(strings->objectAtIndex(s++)));
    out += "\n";
  }
  return out;
}

TEST(VLHTMLTemplateParserTest, FixturesRenderAndDumpAsCheckedIn) {
  vltest::EngineWorld world;
  for (const char* name : {"static", "dynamic", "crlf"}) {
    SCOPED_TRACE(name);
    std::string base = std::string("golden/") + name;
    id made = VLTemplateParser::class_()->templateWithHTMLString_declarationString_languages(
        S(fixture(base + ".html").c_str()), S(fixture(base + ".vld").c_str()), nil);
    ASSERT_NE(made, nil);
    EXPECT_EQ(vltest::rendered(made), fixture(base + ".out"));
    EXPECT_EQ(dump(made), fixture(base + ".map"));
  }
}

}  // namespace
