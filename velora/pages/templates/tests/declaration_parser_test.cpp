// Declarations files: what each form of text reads as, the messages of
// the errors, verbatim, reading from a file, and the binding log that
// "VLDebug = YES" switches on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSParser.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/pages/elements/VLAssociation.h"
#include "velora/pages/elements/tests/component_test_support.h"
#include "velora/pages/templates/VLDeclaration.h"
#include "velora/pages/templates/VLDeclarationParser.h"
#include "velora/server/VLApplication.h"
#include "velora/server/tests/engine_test_support.h"
#include "velora/server/tests/velora_test_support.h"

namespace {

using vltest::raised;
using vltest::S;
using vltest::text;

std::string hex(KSData* data) {
  std::string out;
  auto* bytes = static_cast<const uint8_t*>(data->bytes());
  for (uint32_t i = 0; i < data->length(); i++) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", bytes[i]);
    out += two;
  }
  return out;
}

// "kind(value)" of one binding's value.
std::string shown(id value) {
  KSObject* object = ks::rootFace(value);
  if (object->isKindOfClass(VLConstantValueAssociation::class_())) {
    id constant = ks::as<VLConstantValueAssociation>(value)->_value;
    return "const(" + (constant ? text(ks::rootFace(constant)->description()) : std::string("nil")) + ")";
  }
  if (object->isKindOfClass(VLAssociation::class_())) {
    // The path as the description shows it, "^" included.
    std::string description = text(object->description());
    size_t path = description.find("keyPath=") + 8;
    return std::string(class_getName(value->isa) + 2) + "(" + description.substr(path, description.size() - path - 1) +
           ")";
  }
  if (object->isKindOfClass(KSData::class_())) return "data(" + hex(ks::as<KSData>(value)) + ")";
  if (object->isKindOfClass(KSArray::class_()))
    return "array(" + std::to_string(ks::as<KSArray>(value)->count()) + ")";
  if (object->isKindOfClass(KSDictionary::class_()))
    return "dict(" + std::to_string(ks::as<KSDictionary>(value)->count()) + ")";
  return "?";
}

// "name:type{binding=kind(value) ...}" for each declaration, by name.
std::string shown(KSDictionary* declarations) {
  std::string out;
  KSArray* names = declarations->allKeys()->sortedArrayUsingSelector(ks::sel<"compare:">());
  for (uint32_t i = 0; i < names->count(); i++) {
    auto* declaration = ks::as<VLDeclaration>(declarations->objectForKey(names->objectAtIndex(i)));
    if (!out.empty()) out += " ";
    out += text(declaration->name()) + ":" + text(declaration->type()) + "{";
    KSDictionary* bindings = declaration->associations();
    KSArray* keys = bindings->allKeys()->sortedArrayUsingSelector(ks::sel<"compare:">());
    for (uint32_t k = 0; k < keys->count(); k++) {
      if (k) out += " ";
      auto* key = ks::as<KSString>(keys->objectAtIndex(k));
      out += text(key) + "=" + shown(bindings->objectForKey(key));
    }
    out += "}";
  }
  return out;
}

// What the text reads as, or "error: " and the reason of the parse error.
std::string read(const char* source) {
  std::string result;
  KS_DURING
    result = shown(VLDeclarationParser::class_()->declarationsWithString(S(source)));
  KS_HANDLER
    if (!localException->name()->isEqualToString(KSParseErrorException))
      result = "raised " + text(localException->name()) + ": ";
    result += "error: " + text(localException->reason());
  KS_ENDHANDLER
  return result;
}

TEST(VLDeclarationParser, ReadsEveryForm) {
  ks::AutoreleasePool pool;
  struct Case {
    const char* source;
    const char* expected;
  } const cases[] = {
      {"", ""},
      {"// a comment\n/* and\n another */ ", ""},
      {"a : X { v = 1 } b : Y {}", "a:X{v=const(1)} b:Y{}"},
      {"a : X { v = 1; w = 2; }; b : Y { };", "a:X{v=const(1) w=const(2)} b:Y{}"},
      {"a : X { v = 1.5; w = .5; n = 007 }", "a:X{n=const(7) v=const(1) w=const(0)}"},
      {"a : X { v = 2147483647 }", "a:X{v=const(2147483647)}"},
      {"a : X { y = YES; n = NO; s = \"text\"; k = @\"at\"; }",
       "a:X{k=const(at) n=const(nil) s=const(text) y=const(1)}"},
      {"a : X { p = person.name; c = list.@count; u = ^item; r = ^item.name }",
       "a:X{c=ReadOnlyKeyValueAssociation(list.@count) p=KeyValueAssociation(person.name) "
       "r=BindingNameAssociation(^item.name) u=BindingNameAssociation(^item)}"},
      {"a : X { \"quoted name\" = 1 }", "a:X{quoted name=const(1)}"},
      {"a : X { d = { k = v; m = 2 }; l = (1, b, \"s\",); e = (); h = <0fab 12CD> }",
       "a:X{d=dict(2) e=array(0) h=data(0fab12cd) l=array(3)}"},
      {"a : X { v = 1 } a : Y { w = 2 }", "a:Y{w=const(2)}"},
      // Errors: the context lines outermost first, the line and the token.
      {"a : X { v = -1 }",
       "error: First declaration is incorrect\nError while parsing property for declaration with name 'a'\n"
       "Error while parsing property: 'v'\nLine #: 1\nNext token: '-'\n"},
      {"a : X { v = @count }",
       "error: First declaration is incorrect\nError while parsing property for declaration with name 'a'\n"
       "Error while parsing property: 'v'\nLine #: 1\nNext token: 'count'\n"},
      {"a : X { v = 2147483648 }",
       "error: First declaration is incorrect\nError while parsing property for declaration with name 'a'\n"
       "Error while parsing property: 'v'\nLine #: 1\nNext token: '2147483648'\n"},
      {"a : X { v = 4294967296 }",
       "error: First declaration is incorrect\nError while parsing property for declaration with name 'a'\n"
       "Error while parsing property: 'v'\nLine #: 1\nNext token: '4294967296'\n"},
      {"a : X { v = 1; v = 2 }",
       "error: First declaration is incorrect\nError while parsing property for declaration with name 'a'\n"
       "Duplicate definition of attribute \"v\"\nLine #: 1\nNext token: '}'\n"},
      {"a : X { v = 1; };\nb : Y {\n w = 2\n c = 3 }",
       "error: Last correctly parsed declaration: 'a'\nError while parsing property for declaration with name 'b'\n"
       "Missing '}'\nLine #: 4\nNext token: 'c'\n"},
      {"a : X { v = 1 }\n}", "error: Line #: 2\nNext token: '}'\n"},
      {"\"a\" : X {}", "error: Line #: 1\nNext token: 'a'\n"},
      {"a : \"X\" {}",
       "error: First declaration is incorrect\nMissing control name in declaration with name 'a'\nLine #: 1\n"
       "Next token: 'X'\n"},
      {"a X {}",
       "error: First declaration is incorrect\nMissing ':' in declaration with name 'a'\nLine #: 1\nNext token: 'X'\n"},
      {"a : X {} b : Y { v = 1 } \"open",
       "error: Last correctly parsed declaration: 'b'\nMissing ';' for declaration with name 'b'\nLine #: 1\n"
       "Next token: 'open'\n"},
      {"a : X { v }",
       "error: First declaration is incorrect\nError while parsing property for declaration with name 'a'\n"
       "Missing '}'\nLine #: 1\nNext token: '}'\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.source), c.expected) << c.source;
  EXPECT_EQ(VLDeclarationParser::class_()->declarationsWithString(nil), nil);
}

TEST(VLDeclarationParser, ReadsFiles) {
  ks::AutoreleasePool pool;
  char pattern[] = "/tmp/vldeclXXXXXX";
  std::string directory = mkdtemp(pattern);
  struct Case {
    const char* file;
    const char* contents;  // nullptr: no such file
    const char* expected;
  } const cases[] = {
      {"/Good.vld", "title : VLString { value = name; };\n", "title:VLString{value=KeyValueAssociation(name)}"},
      {"/Bad.vld", "title : VLString { value = name;\n", nullptr},
      {"/Missing.vld", nullptr, "nil"},
  };
  for (const Case& c : cases) {
    std::string path = directory + c.file;
    if (c.contents) std::ofstream(path) << c.contents;
    std::string got;
    KS_DURING
      KSDictionary* read = VLDeclarationParser::class_()->declarationsWithContentsOfFile(S(path.c_str()));
      got = read ? shown(read) : "nil";
    KS_HANDLER
      got = text(localException->name()) + ": " + text(localException->reason());
    KS_ENDHANDLER
    std::string expected =
        c.expected ? c.expected : "KSParseErrorException: Exception parsing declaration file '" + path + "'";
    EXPECT_EQ(got, expected) << c.file;
    unlink(path.c_str());
  }
  rmdir(directory.c_str());
}

class VLDeclarationDebugTest : public ::testing::Test {
 protected:
  vltest::EngineWorld world;
  ks::AutoreleasePool pool;
  BOOL debugging = VLApplication::class_()->isDebuggingEnabled();
  ~VLDeclarationDebugTest() override { VLApplication::class_()->setDebuggingEnabled(debugging); }
};

TEST_F(VLDeclarationDebugTest, VLDebugLogsEveryPullAndPushOfTheOtherBindings) {
  struct Case {
    BOOL debugging;
    const char* flag;
    bool logs;
  } const cases[] = {{YES, "YES", true}, {NO, "YES", false}, {YES, "NO", false}, {YES, "{ on = YES }", false}};
  for (const Case& c : cases) {
    VLApplication::class_()->setDebuggingEnabled(c.debugging);
    // A literal list is a value, not an association: it has nothing to log.
    std::string source =
        std::string("shop : VLString { value = title; caption = \"Hi\"; list = (a, b); VLDebug = ") + c.flag + "; }";
    auto* declaration = ks::as<VLDeclaration>(
        VLDeclarationParser::class_()->declarationsWithString(S(source.c_str()))->objectForKey(S("shop")));
    EXPECT_EQ(declaration->associations()->objectForKey(S("VLDebug")), nil) << source;
    EXPECT_EQ(declaration->associations()->count(), 3u) << source;

    VLBindingsTestComponent* main = vltest::component("Main");
    main->title = KSRetain(S("Shop"));
    auto* value = ks::as<VLAssociation>(declaration->associations()->objectForKey(S("value")));
    auto* caption = ks::as<VLAssociation>(declaration->associations()->objectForKey(S("caption")));
    vltest::LogCapture log;
    value->valueInComponent(main);
    value->setValue_inComponent(S("New"), main);
    caption->valueInComponent(main);
    std::vector<std::string> expected;
    if (c.logs) {
      std::string constantClass = class_getName(ks::as<VLConstantValueAssociation>(caption)->_value->isa);
      expected = {"[shop:VLString] value <== (title: \"Shop\")\n", "[shop:VLString] (value: title) ==> \"New\"\n",
                  "[shop:VLString] caption <== (" + constantClass + ": \"Hi\")\n"};
    }
    EXPECT_EQ(log.captured, expected) << source << (c.debugging ? " debugging" : "");
    EXPECT_EQ(text(main->title), "New");
  }
}

}  // namespace

namespace {

// The first parsers of the process race to make the shared grammar; each
// must read its own text whole.
TEST(VLDeclarationParserThreadTest, ParsersOnThreadsShareTheGrammar) {
  constexpr int kThreads = 4;
  std::string results[kThreads];
  vltest::onThreads(kThreads, [&](int i) {
    ks::AutoreleasePool pool;
    std::string number = std::to_string(i);
    std::string source = std::string("d") + number + " : X { v = " + number + "; }";
    results[i] = read(source.c_str());
  });
  for (int i = 0; i < kThreads; i++)
    EXPECT_EQ(results[i], std::string("d") + std::to_string(i) + ":X{v=const(" + std::to_string(i) + ")}");
}

}  // namespace
