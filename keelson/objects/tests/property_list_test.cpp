// The text property-list reader: what each text reads as, the reports of
// texts that are not property lists, the strings-file form, the readers
// of data and files, the property-list test, and the shared grammar made
// by threads racing for it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSSet.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSPropertyListParser.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "objects_fixtures.h"
#include "objects_test_support.h"

namespace property_list_test {

namespace {

KSString* S(const char* text) { return KSString::class_()->stringWithUTF8String(text); }

// The value read back in its own text form, or the exception's reason.
std::string readAs(const char* text, bool stringsFile = false) {
  id value = nil;
  Raised r = raisedBy([&] { value = stringsFile ? S(text)->propertyListFromStringsFileFormat() : S(text)->propertyList(); });
  if (!r.name.empty()) return "raised " + r.name + ": " + r.reason;
  return ks::rootFace(value)->description()->UTF8String();
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

KSData* dataOf(const std::vector<uint8_t>& bytes) {
  return KSData::class_()->dataWithBytes_length(bytes.data(), uint32_t(bytes.size()));
}

}  // namespace

TEST(PropertyList, TextsReadAsValues) {
  const std::pair<const char*, const char*> cases[] = {
      {"word", "word"},
      {"\"two words\"", "two words"},
      {"12", "12"},
      {"1.5", "1.5"},
      {"\"-1\"", "-1"},
      {"()", "()"},
      {"(a, b)", "(a, b)"},
      {"(a, b,)", "(a, b)"},
      {"{}", "{}"},
      {"{b = 2; a = 1}", "{a = 1; b = 2; }"},
      {"{b = 2; a = 1;}", "{a = 1; b = 2; }"},
      {"{a = 1; a = 2;}", "{a = 2; }"},
      {"<>", "<>"},
      {"<0001 0203>", "<00010203 >"},
      {" /* c */ { k = (<ab>, {x = \"\\n\";}); } // end", "{k = (<ab>, {x = \"\\n\"; }); }"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(readAs(text), expected) << text;
}

TEST(PropertyList, ValuesHaveTheirKinds) {
  EXPECT_TRUE(ks::rootFace(S("<00>")->propertyList())->isKindOfClass(KSData::class_()));
  EXPECT_TRUE(ks::rootFace(S("{a = ();}")->propertyList())->isKindOfClass(KSDictionary::class_()));
  EXPECT_FALSE(ks::rootFace(S("(a)")->propertyList())->isKindOfClass(KSMutableArray::class_()));
}

TEST(PropertyList, TextsThatAreNotPropertyLists) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "*** xObject expected;"},
      {"  // nothing\n", "*** xObject expected;"},
      {"-1", "*** xObject expected;"},
      {"'a'", "*** xObject expected;"},
      {"a b", "*** End of input expected;"},
      {"(a b)", "*** Separator ')' expected;"},
      {"(a", "*** Separator ')' expected;"},
      {"\"open", "*** Unterminated string constant;"},
      {"<abc>", "*** Data representation should always contain an even number of hex digits: 'abc';"},
      {"<zz>", "*** Incorrect hex digit: z;"},
      {"{\n a b; }", "*** Separator '=' expected;\nParse error line 2 (position 6) for units: (xObject, Dictionary, "
                     "parseDictionary);\nNext token is 'b'"},
      {"{a = ;}", "*** xObject expected;"},
  };
  for (const auto& [text, report] : cases) {
    std::string got = readAs(text);
    EXPECT_TRUE(contains(got, "raised KSParseErrorException: ")) << text << ": " << got;
    EXPECT_TRUE(contains(got, report)) << text << ": " << got;
  }
}

TEST(PropertyList, NestingDeeperThanTheBoundFails) {
  for (const char* open : {"(", "{a = ", "{a = ("}) {
    std::string text;
    for (int i = 0; i < 20000; i++) text += open;
    std::string got = readAs(text.c_str());
    EXPECT_TRUE(contains(got, "Units nested deeper than 512")) << open;
  }
  std::string fine = std::string(150, '(') + std::string(150, ')');
  EXPECT_EQ(readAs(fine.c_str()).substr(0, 1), "(");
}

// The token buffer keeps its size in bytes when a token changes width, so
// alternating wide and narrow tokens must not double it each time (it grew
// to gigabytes over a few dozen alternations).
TEST(PropertyList, AlternatingWideAndNarrowTokensKeepTheBufferSmall) {
  ks::AutoreleasePool pool;
  std::string text = "(";
  for (int i = 0; i < 24; i++) text += "\"\u00e9\", a, ";
  text += "z)";
  auto* parser = KSPropertyListParser::class_()->alloc()->initWithString(S(text.c_str()));
  KSArray* array = ks::as<KSArray>(parser->expect(ks::str<"xObject">()));
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(array->count(), 49u);
  EXPECT_TRUE(ks::as<KSString>(array->objectAtIndex(0))->isEqualToString(S("\u00e9")));
  EXPECT_LE(parser->_tokenMax, 1024u);
  parser->release();
}

TEST(PropertyList, StringsFileForm) {
  const char* entries = "\"greeting\" = \"hello\";\n\"lone\";\n";
  const std::pair<std::string, const char*> cases[] = {
      {entries, "{greeting = hello; lone = lone; }"},
      {std::string("{") + entries + "}", "{greeting = hello; lone = lone; }"},
      {"{}", "{}"},
      {"", "{}"},
      {"a = b; c = d", "{a = b; c = d; }"},
      {"a = {x; y = (1, 2);};", "{a = {x = x; y = (1, 2); }; }"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(readAs(text.c_str(), true), expected) << text;
  EXPECT_TRUE(contains(readAs(entries), "*** End of input expected;"));
  EXPECT_TRUE(contains(readAs("{a = b", true), "*** Separator '}' expected;"));
}

TEST(PropertyList, DataReader) {
  auto read = [](const std::vector<uint8_t>& bytes) -> std::string {
    id value = _KSParseObjectFromASCIIPropertyListOrSerialization(dataOf(bytes));
    return value ? ks::rootFace(value)->description()->UTF8String() : "nil";
  };
  auto bytesOf = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  EXPECT_EQ(read(bytesOf("(a, b)")), "(a, b)");
  // A strings file that is not a property list.
  EXPECT_EQ(read(bytesOf("a = b; c = d;")), "{a = b; c = d; }");
  EXPECT_EQ(read(bytesOf("(a, ")), "nil");
  // Empty text is an empty strings file.
  EXPECT_EQ(read({}), "{}");
  // The first word below 32 marks the binary form: the text after it is
  // not read as text, and a malformed serialization reads as nil.
  EXPECT_EQ(read({5, 0, 0, 0, 'a', 'b', 'c', 'd'}), "nil");
  // FF FE: Unicode text, little-endian.
  std::vector<uint8_t> unicode{0xFF, 0xFE};
  for (char c : std::string("(x, \"\\U00e9\", y)")) {
    unicode.push_back(uint8_t(c));
    unicode.push_back(0);
  }
  id value = _KSParseObjectFromASCIIPropertyListOrSerialization(dataOf(unicode));
  ASSERT_NE(value, nil);
  EXPECT_EQ(ks::as<KSString>(ks::as<KSArray>(value)->objectAtIndex(1))->characterAtIndex(0), 0xE9);
  unicode = {0xFF, 0xFE, '"', 0, 0xE9, 0x00, 0x3A, 0x26, '"', 0};
  value = _KSParseObjectFromASCIIPropertyListOrSerialization(dataOf(unicode));
  ASSERT_NE(value, nil);
  EXPECT_EQ(ks::as<KSString>(value)->length(), 2u);
  EXPECT_EQ(ks::as<KSString>(value)->characterAtIndex(1), 0x263A);
}

TEST(PropertyList, StringsFileReader) {
  char path[] = "/tmp/ks_strings_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  auto write = [&](const char* text) {
    FILE* f = fopen(path, "w");
    fputs(text, f);
    fclose(f);
  };
  write("\"a\" = \"b\";\n\"c\";");
  id value = _KSParseStringsFile(S(path), YES);
  ASSERT_NE(value, nil);
  EXPECT_STREQ(ks::rootFace(value)->description()->UTF8String(), "{a = b; c = c; }");

  write("\"a\" = ;");
  {
    LogCapture log;
    EXPECT_EQ(_KSParseStringsFile(S(path), YES), nil);
    EXPECT_EQ(log.count(std::string("Syntax error in strings file ") + path + ": *** xObject expected;"), 1u);
  }
  {
    LogCapture log;
    EXPECT_EQ(_KSParseStringsFile(S(path), NO), nil);
    EXPECT_EQ(log.captured.size(), 0u);
  }
  unlink(path);
  EXPECT_EQ(_KSParseStringsFile(S(path), YES), nil);
}

TEST(PropertyList, IsPListShallowAndDeep) {
  // A set is no property list, and copies, so it can be a key too.
  id notPList = KSSet::class_()->setWithObject(S("1"));
  KSArray* strings = KSArray::class_()->arrayWithObjects(S("a"), S("b"));
  KSArray* mixed = KSArray::class_()->arrayWithObjects(S("a"), notPList);
  KSDictionary* dict = KSDictionary::class_()->dictionaryWithObjectsAndKeys(strings, S("k"));
  KSDictionary* badValue = KSDictionary::class_()->dictionaryWithObjectsAndKeys(mixed, S("k"));
  KSDictionary* badKey = KSDictionary::class_()->dictionaryWithObjectsAndKeys(S("v"), notPList);
  const struct {
    id object;
    uint32_t shallow, deep;
  } cases[] = {
      {nil, 0, 0},
      {S("x"), 1, 1},
      {ks::str<"constant">(), 1, 1},
      {KSData::class_()->data(), 2, 2},
      {strings, 3, 3},
      {mixed, 3, 0},
      {dict, 4, 4},
      {badValue, 4, 0},
      {badKey, 4, 0},
      {notPList, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(_KSIsPList(c.object, NO), c.shallow);
    EXPECT_EQ(_KSIsPList(c.object, YES), c.deep);
  }
}

TEST(PropertyListThreads, FirstUseOnManyThreadsAtOnce) {
  // Each thread's first property list may be the one that makes the shared
  // grammar; all must read correctly.
  std::atomic<int> good{0};
  onThreads(4, [&](int) {
    ks::AutoreleasePool pool;
    for (int j = 0; j < 20; j++) {
      id value = S("{a = (b, c); d = <00ff>; }")->propertyList();
      if (ks::as<KSDictionary>(value)->count() == 2) good++;
    }
  });
  EXPECT_EQ(good.load(), 80);
}

}  // namespace property_list_test
