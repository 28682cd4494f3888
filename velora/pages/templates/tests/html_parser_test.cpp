// The full HTML parser and the 3.5 template reader: tokens one by one,
// character references, the trees the tag rules build, the rules' answers
// and texts, the debugging warnings, and templates read through the
// factory with the 3.5 switch on.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSLog.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSScanner.h"
#include "velora/pages/templates/VLHTMLParser.h"
#include "velora/pages/templates/VLHTMLTemplateParser.h"
#include "velora/pages/templates/tests/template_test_support.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLApplicationGlobals.h"
#include "velora/server/tests/engine_test_support.h"
#include "velora/server/tests/velora_test_support.h"

// Builds each node as text, so a tree compares as one string:
// 'text', <NAME attributes>, NAME(children), !--(body), !(body).
struct VLHTMLTreeTextParser : VLHTMLParser {
  KS_CLASS_FACE(VLHTMLTreeTextParser)
};

namespace {

using vltest::S;
using vltest::text;

std::string shown(KSString* s) { return s ? text(s) : "(nil)"; }

id leafText(id, SEL, KSString* t) { return ks::format("'%@'", t); }
id leafComment(id, SEL, KSString* t) { return S(("!--(" + shown(t) + ")").c_str()); }
id leafNewer(id, SEL, KSString* t) { return S(("!(" + shown(t) + ")").c_str()); }
id leafMarker(id, SEL, KSString* marker, KSString* attributes) {
  return S(("<" + text(marker) + (attributes ? " " + text(attributes) : "") + ">").c_str());
}
id node(id, SEL, KSString* marker, KSString* attributes, KSArray* children) {
  std::string out = text(marker) + (attributes ? "[" + text(attributes) + "]" : "") + "(";
  for (uint32_t i = 0; i < children->count(); i++)
    out += (i ? "," : "") + text(ks::as<KSString>(children->objectAtIndex(i)));
  return S((out + ")").c_str());
}

}  // namespace

KS_CLASS_DEFINITION(VLHTMLTreeTextParser, VLHTMLParser);
KS_REGISTER_CLASS(VLHTMLTreeTextParser,
                  {ks::method<leafText>("leafElementWithText:"), ks::method<leafComment>("leafElementWithComment:"),
                   ks::method<leafNewer>("leafElementWithNewerComment:"),
                   ks::method<leafMarker>("leafElementWithMarker:attributes:"),
                   ks::method<node>("nodeElementWithMarker:attributes:children:")},
                  {});

namespace {

std::string tree(const std::string& html) {
  KSArray* nodes = VLHTMLTreeTextParser::class_()->elementsWithHTMLString(S(html.c_str()));
  std::string out;
  for (uint32_t i = 0; i < nodes->count(); i++) out += (i ? "," : "") + text(ks::as<KSString>(nodes->objectAtIndex(i)));
  return out;
}

VLHTMLParser* parserOver(const char* html) {
  VLHTMLParser* parser = KSAutorelease(VLHTMLTreeTextParser::class_()->alloc()->init());
  parser->_scanner = KSScanner::class_()->alloc()->initWithString(S(html));
  parser->_scanner->setCharactersToBeSkipped(nil);
  parser->_rewindLocation = -1;
  return parser;
}

std::string part(VLHTMLParser* parser, KSRange range) {
  return shown(parser->_subStringWithRange_unescape(range, NO));
}

// Each token as kind:text, joined by spaces.
std::string tokens(const char* html) {
  VLHTMLParser* parser = parserOver(html);
  std::string out;
  for (int kind; (kind = parser->scanToken());) {
    out += out.empty() ? "" : " ";
    switch (kind) {
      case VLHTMLTextToken: out += "T:" + part(parser, parser->_textRange); break;
      case VLHTMLElementToken:
        out += "E:" + part(parser, parser->_nameRange) + "|" + part(parser, parser->_attrRange);
        break;
      case VLHTMLClosingElementToken: out += "C:" + part(parser, parser->_nameRange); break;
      case VLHTMLCommentToken: out += "M:" + part(parser, parser->_attrRange); break;
      case VLHTMLNewerCommentToken: out += "N:" + part(parser, parser->_attrRange); break;
      default: out += "?" + std::to_string(kind);
    }
  }
  return out;
}

TEST(VLHTMLParserTest, Tokens) {
  struct Case {
    const char* html;
    const char* tokens;
  } cases[] = {
      {"a<b", "T:a<b"},
      {"<", "T:<"},
      {"<<b>", "T:< E:b|(nil)"},
      {"a<<b>", "T:a< E:b|(nil)"},
      {"text<b>x</b>", "T:text E:b|(nil) T:x C:b"},
      {"<!>", "M:(nil)"},
      {"<!---->", "N:----"},
      {"<!-- -->", "N:-- --"},
      {"<!--  note -->", "M:note "},
      {"<!DOCTYPE HTML>", "N:DOCTYPE HTML"},
      {"<!open", "N:open"},
      {"<b >", "E:b|(nil)"},
      {"<b x>", "E:b|x"},
      {"<b x=\"1\" >", "E:b|x=\"1\" "},
      {"<b", "T:<b"},
      {"<b x", "T:<b x"},
      {"</b junk>", "C:b"},
      {"</ b>", "T:</ b>"},
      {"</b", "T:</b"},
      {"a < b", "T:a < b"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(tokens(c.html), c.tokens) << c.html;
}

TEST(VLHTMLParserTest, TextIsDeliveredBeforeTheTagScannedWithIt) {
  VLHTMLParser* parser = parserOver("text<b>x</b>");
  EXPECT_EQ(parser->scanToken(), VLHTMLTextToken);
  EXPECT_EQ(parser->_nextToken, VLHTMLElementToken);
  EXPECT_EQ(parser->_rewindLocation, 4);
  EXPECT_EQ(parser->scanToken(), VLHTMLElementToken);
  EXPECT_EQ(parser->_nextToken, 0);
  // Rewinding scans the element again.
  parser->rewind();
  EXPECT_EQ(parser->_rewindLocation, -1);
  EXPECT_EQ(parser->scanToken(), VLHTMLElementToken);
  EXPECT_EQ(part(parser, parser->_nameRange), "b");
}

TEST(VLHTMLParserTest, CharacterReferences) {
  VLHTMLParser* parser = parserOver("");
  struct Case {
    const char* text;
    std::u16string decoded;
  } cases[] = {
      {"&amp;lt;", u"&lt;"},
      {"&lt x", u"<x"},
      {"&lt;x", u"<x"},
      {"&lt;;", u"<;"},
      {"&lt  x", u"< x"},
      {"&#65;", u"A"},
      {"&#321;", u"A"},
      {"&#65 b", u"Ab"},
      {"&#65a;", u"&#65a;"},
      {"&#x41;", u"&#x41;"},
      {"&#;", u"&#;"},
      {"&bogus;", u"&bogus;"},
      {"a & b", u"a & b"},
      {"a &", u"a &"},
      {"&ltfoo;", u"<"},
      {"&copy; &yuml;", u"\u00a9 \u00ff"},
      {"&times;", u"&times;"},
      {"&?;", u"\u00d7"},
      {"x&gt", u"x>"},
      {"no reference", u"no reference"},
  };
  for (const Case& c : cases) {
    KSString* decoded = parser->_unescapeString(S(c.text));
    std::u16string got(decoded->length(), u'\0');
    for (uint32_t i = 0; i < decoded->length(); i++) got[i] = decoded->characterAtIndex(i);
    EXPECT_EQ(got, c.decoded) << c.text;
  }
  // A text with neither ";" nor a blank is not decoded at all.
  struct Through {
    const char* html;
    const char* tree;
  } through[] = {
      {"a&b", "'a&b'"}, {"x&gt", "'x&gt'"}, {"x&gt;", "'x>'"}, {"<img x='&lt;'>", "<IMG x='<'>"},
      {"<!-- &lt; -->", "!--(< )"},
  };
  for (const Through& t : through) EXPECT_EQ(tree(t.html), t.tree) << t.html;
}

TEST(VLHTMLParserTest, EntityNamesMatchTheirTableByPrefix) {
  VLHTMLParser* parser = parserOver("");
  struct Case {
    const char* name;
    unsigned char code;
  } cases[] = {
      {"lt", 60},   {"LT", 60},      {"ltfoo", 60},  {"Lt", 0},        {"amp", 38},    {"QUOT", 34},
      {"nbsp", 160}, {"Agrave", 192}, {"Ouml", 214}, {"?", 215},        {"Oslash", 216}, {"szlig", 223},
      {"ouml", 246}, {"oslash", 248}, {"yuml", 255}, {"times", 0},     {"divide", 0},  {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(parser->characterForEscapedString(S(c.name)), c.code) << c.name;
}

TEST(VLHTMLParserTest, Trees) {
  struct Case {
    const char* html;
    const char* tree;
  } cases[] = {
      {"a</b>c", "'a','c'"},
      {"<b>x", "B('x')"},
      {"<B>x</b>y", "B('x'),'y'"},
      {"<ul><li>a<li>b</ul>", "UL(LI('a'),LI('b'))"},
      {"<p>a<div>b</div>", "P('a'),DIV('b')"},
      {"<table><tr><td>x<td>y<tr><td>z</table>w", "TABLE(TR(TD('x'),TD('y')),TR(TD('z'))),'w'"},
      {"<div><p>x</div>y", "DIV(P('x')),'y'"},
      {"<b><i>x</b>y</i>", "B(I('x','y'))"},
      {"<div><div>x</div></div>", "DIV(DIV('x'))"},
      {"a<br>b<img src=x>", "'a',<BR>,'b',<IMG src=x>"},
      {"<foo>x</FOO>", "FOO('x')"},
      {"<Foo a=1>x</fOo>", "FOO[a=1]('x')"},
      {"<foo>x", "<FOO>,'x'"},
      {"<foo>x</bar>", "<FOO>,'x'"},
      // "</FOO" stands in "</foobar>"; not in "</fo>".
      {"<foo>x</foobar>", "FOO('x')"},
      {"<foo>x</fo>", "<FOO>,'x'"},
      {"<foo>x</fo></foo2>", "FOO('x')"},
      {"<VeLoRiD name=A>x</velorid>", "VELORID[name=A]('x')"},
      {"<!DOCTYPE HTML><!-- c -->", "!(DOCTYPE HTML),!--(c )"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(tree(c.html), c.tree) << c.html;
}

std::string nested(int levels) {
  std::string html;
  for (int i = 0; i < levels; i++) html += "<div>";
  return html + "x";
}

TEST(VLHTMLParserTest, NestingPastTheBoundRaises) {
  EXPECT_EQ(vltest::raised([] { tree(nested(512)); }), "");
  EXPECT_EQ(vltest::raised([] { tree(nested(513)); }),
            "KSGenericException: HTML nested more than 512 containers deep at line #1");
  // Deep enough to run the thread out of stack, were every level a call.
  EXPECT_EQ(vltest::raised([] { tree(nested(100000)); }),
            "KSGenericException: HTML nested more than 512 containers deep at line #1");
}

TEST(VLHTMLParserTest, RulesAndTheirTexts) {
  VLHTMLParser* parser = parserOver("");
  struct Type {
    const char* marker;
    int type;
  } types[] = {
      {"TABLE", VLHTMLContainerElementType}, {"VELORID", VLHTMLContainerElementType},
      {"BR", VLHTMLEmptyElementType},        {"table", VLHTMLUnknownElementType},
      {"FOO", VLHTMLUnknownElementType},
  };
  for (const Type& t : types) EXPECT_EQ(parser->typeOfElementsWithMarker(S(t.marker)), t.type) << t.marker;
  struct Ends {
    const char* marker;
    const char* container;
    BOOL ends;
  } ends[] = {{"LI", "LI", YES}, {"TR", "TD", YES}, {"P", "LI", NO}, {"LI", "B", NO}, {"B", "FOO", NO}};
  for (const Ends& e : ends)
    EXPECT_EQ(parser->doElementsWithMarker_terminateElementsWithMarker(S(e.marker), S(e.container)), e.ends)
        << e.marker << " in " << e.container;
  EXPECT_EQ(vltest::raised([&] { parser->typeOfElementsWithMarker(nil); }),
            "KSInvalidArgumentException: *** nil argument sent to -typeOfElementsWithMarker:");
  for (auto pair : {std::pair<KSString*, KSString*>{nil, S("LI")}, {S("LI"), nil}})
    EXPECT_EQ(vltest::raised(
                  [&] { parser->doElementsWithMarker_terminateElementsWithMarker(pair.first, pair.second); }),
              "KSInvalidArgumentException: *** nil argument sent to -doElementsWithName:terminateElementsWithMarker:");
  // Known markers are the tables' own strings; a name is upper-cased
  // whatever its length.
  EXPECT_EQ(parser->_staticUppercaseName(S("table")), parser->_staticUppercaseName(S("TaBlE")));
  std::string longName(100, 'q');
  EXPECT_EQ(text(parser->_staticUppercaseName(S(longName.c_str()))), std::string(100, 'Q'));
}

TEST(VLHTMLParserTest, TheParserItselfBuildsNothing) {
  EXPECT_EQ(vltest::raised([] { VLHTMLParser::class_()->elementsWithHTMLString(S("x")); }),
            "KSInvalidArgumentException: *** VLHTMLParser: require concrete implementation for leafElementWithText:");
  EXPECT_EQ(vltest::raised([] { VLHTMLParser::class_()->elementsWithHTMLString(S("<br>")); }),
            "KSInvalidArgumentException: *** VLHTMLParser: require concrete implementation for "
            "leafElementWithMarker:attributes:");
  EXPECT_EQ(VLHTMLParser::class_()->elementsWithHTMLString(S(""))->count(), 0u);
}

TEST(VLHTMLParserTest, LinesNumberFromOne) {
  VLHTMLParser* parser = parserOver("a\nb\n\nc");
  struct Case {
    uint32_t location;
    int line;
  } cases[] = {{0, 1}, {1, 1}, {2, 2}, {4, 3}, {5, 4}, {6, 4}};
  for (const Case& c : cases) EXPECT_EQ(parser->_lineNumberAtLocation(c.location), c.line) << c.location;
}

TEST(VLHTMLParserTest, DiagnosticsWhileTheApplicationAsksForThem) {
  vltest::EngineWorld world;
  auto* app = ks::as<VLApplication>(VLApp);
  ASSERT_NE(app, nil);
  // The </ul> passes over the top-level LI, which has rules, and finds no
  // UL: it is dropped without a word.
  const char* html = "<div>\n<div><p>y\n</div>\n<b>x</i></b></div><li>z</ul>";
  for (BOOL on : {YES, NO}) {
    app->setPrintsHTMLParserDiagnostics(on);
    vltest::LogCapture log;
    EXPECT_EQ(tree(html), "DIV('\n',DIV(P('y\n')),'\n',B('x')),LI('z')");
    std::vector<std::string> expected;
    if (on)
      expected = {"*** Warning: a new container <DIV> is opened in parent container <DIV> at line #2",
                  "*** Warning: closing marker DIV terminated container P at line #3",
                  "*** Warning: closing marker I ignored in container B at line #4"};
    EXPECT_EQ(log.captured, expected) << (on ? "on" : "off");
  }
  // A substring that begins with "/" is noted too.
  for (BOOL on : {YES, NO}) {
    app->setPrintsHTMLParserDiagnostics(on);
    vltest::LogCapture log;
    EXPECT_EQ(tree("<b>\n/x</b>"), "B('\n/x')");
    EXPECT_EQ(tree("<b>/x</b>"), "B('/x')");
    EXPECT_EQ(log.captured, on ? std::vector<std::string>{"*** BAD /x at line:1"} : std::vector<std::string>{})
        << (on ? "on" : "off");
  }
}

// ---- The 3.5 reader through the factory.

struct With35Reader {
  BOOL saved = VLApplication::class_()->_requiresVLF35TemplateParser();
  With35Reader() { VLApplication::class_()->_setRequiresVLF35TemplateParser(YES); }
  ~With35Reader() { VLApplication::class_()->_setRequiresVLF35TemplateParser(saved); }
};

id read35(const char* html, const char* declarations = "A: VLTemplateTestTag { label = \"a\"; };") {
  return VLTemplateParser::class_()->templateWithHTMLString_declarationString_languages(S(html), S(declarations),
                                                                                        nil);
}

TEST(VL35HTMLTemplateParserTest, ReadsTemplatesThroughTheFactory) {
  vltest::EngineWorld world;
  With35Reader reader;
  struct Case {
    const char* html;
    const char* written;
  } cases[] = {
      {"<VELORID NAME=A>x</VELORID>", "[a]"},
      {"<velorid name=\"A\"></velorid>", "[a]"},
      // Text is decoded as read and written escaped again by its element.
      {"<p>1 &lt; 2<VELORID NAME=A></VELORID></p>", "<P>1 &lt; 2[a]</P>"},
  };
  for (const Case& c : cases) {
    id made = read35(c.html);
    ASSERT_NE(made, nil) << c.html;
    EXPECT_EQ(vltest::rendered(made), c.written) << c.html;
  }
  EXPECT_EQ(read35(""), nil);
}

TEST(VL35HTMLTemplateParserTest, ErrorsReachTheCallerWrapped) {
  vltest::EngineWorld world;
  With35Reader reader;
  const std::string deep = nested(600);
  const std::string wrapped = "KSGenericException: <VLTemplateParser>: Errors parsing HTML string:\n";
  struct Case {
    const char* html;
    std::string raised;
  } cases[] = {
      {"<VELORID id=A>x</VELORID>",
       wrapped + "VLHTMLTemplateParser: No NAME attribute in  <VELORID ...> Tag."},
      {"<VELORID>x</VELORID>", wrapped + "VLHTMLTemplateParser: No NAME attribute in  <VELORID ...> Tag."},
      {"<VELORID NAME=Zed></VELORID>",
       wrapped + "VLHTMLTemplateParser: No declaration for dynamic element named Zed."},
      {deep.c_str(), wrapped + "HTML nested more than 512 containers deep at line #1"},
  };
  for (const Case& c : cases) {
    std::string what = vltest::raised([&] { read35(c.html); });
    EXPECT_EQ(what.substr(0, c.raised.size()), c.raised) << c.html;
  }
}

}  // namespace

namespace {

// Parses on different threads take turns over the class-wide tables and
// the debugging flag, which one thread turns on and off meanwhile; each
// tree comes out as one thread alone builds it, and these trees give no
// warning to log either way.
std::atomic<int> logged{0};

TEST(VLHTMLParserThreadTest, FourThreadsBuildTheTreesOneThreadBuilds) {
  std::vector<std::string> templates = {
      "<table><tr><td>x<td>y<tr><td>z</td></tr></table>w", "<ul><li>a &lt; b<li>&#66;</li></ul>",
      "<div><p>x</p></div><foo>y</FOO><bar>", "<!DOCTYPE HTML><!-- c --><b><i>x</i>y</b>", ""};
  // As deep as the bound allows, on threads of the runtime's own.
  for (int i = 0; i < 256; i++) templates.back() += "<div><span>";
  std::vector<std::string> alone;
  for (const std::string& html : templates) alone.push_back(tree(html));
  KSLogCStringFunction saved = _KSLogCStringFunction();
  _KSSetLogCStringFunction([](const char*, uint32_t, BOOL) { logged++; });
  std::vector<int> differing(4, 0);
  vltest::onThreads(4, [&](int thread) {
    ks::AutoreleasePool pool;
    for (int round = 0; round < 8; round++) {
      if (thread == 0) VLHTMLParser::class_()->setDebugging(round % 2 ? NO : YES);
      for (size_t i = 0; i < templates.size(); i++) {
        size_t which = (i + static_cast<size_t>(thread)) % templates.size();
        if (tree(templates[which]) != alone[which]) differing[static_cast<size_t>(thread)]++;
      }
    }
  });
  VLHTMLParser::class_()->setDebugging(NO);
  _KSSetLogCStringFunction(saved);
  EXPECT_EQ(differing, std::vector<int>(4, 0));
  EXPECT_EQ(logged.load(), 0);
}

}  // namespace

// ---- The tag resource, missing or unreadable: the parser's class reads
// it once per process, so each case runs in a process of its own whose
// Velora library stands in a framework tree made for it.

namespace {

namespace fs = std::filesystem;

// In the child process only: what the first parse raises.
TEST(VLHTMLParserResourceTest, ChildReportsWhatTheFirstParseRaises) {
  if (!getenv("VL_TAGINFO_CHILD")) GTEST_SKIP() << "run by TagResourceFaults in a process of its own";
  std::printf("raised=[%s]\n", vltest::raised([] { tree("x"); }).c_str());
}

std::string runChild(const fs::path& root) {
  std::string command = "VL_TAGINFO_CHILD=1 TARVO_ROOT='" + root.string() + "' LD_LIBRARY_PATH='" +
                        (root / "Executables").string() + "' '" + fs::read_symlink("/proc/self/exe").string() +
                        "' --gtest_filter=VLHTMLParserResourceTest.ChildReportsWhatTheFirstParseRaises 2>&1";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
  }
  size_t from = out.find("raised=[");
  return from == std::string::npos ? out : out.substr(from + 8, out.find("]\n", from) - from - 8);
}

TEST(VLHTMLParserResourceTest, TagResourceFaults) {
  fs::path library = fs::path(TARVO_TEST_BUILD_DIR) / "Executables/libVelora.so";
  fs::path resources = fs::path(TARVO_TEST_BUILD_DIR) / "Frameworks/Velora.framework/Resources";
  ASSERT_TRUE(fs::exists(library));
  char pattern[] = "/tmp/vltaginfoXXXXXX";
  fs::path root = mkdtemp(pattern);
  fs::create_directories(root / "Executables");
  fs::copy_file(library, root / "Executables/libVelora.so");
  fs::path copied = root / "Frameworks/Velora.framework/Resources";
  fs::create_directories(copied);
  for (const auto& entry : fs::directory_iterator(resources))
    if (entry.path().filename() != "taginfo.plist") fs::copy_file(entry.path(), copied / entry.path().filename());
  EXPECT_EQ(runChild(root),
            "KSInternalInconsistencyException: VLHTMLParser: Problem locating taginfo.plist needed for TAG mapping");
  std::ofstream(copied / "taginfo.plist") << "{ containers = (A, B";
  EXPECT_EQ(runChild(root), "KSInternalInconsistencyException: VLHTMLParser: Problem reading TAG mapping file <" +
                                (copied / "taginfo.plist").string() + ">");
  fs::remove_all(root);
}

}  // namespace
