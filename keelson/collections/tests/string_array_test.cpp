// Tests of KSStringArray: splitting, the buffer check, building from arrays,
// the word readers, the byte-string hash, matching as bit vectors, merging
// vocabularies, selection, and the elements' shared lifetime.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/collections/KSStringArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/tests/objects_fixtures.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/text/KSConstantString.h"

namespace string_array_test {

namespace {

using Words = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;
using namespace ks::stringarray;

KSString* text(const std::string& s) { return KSString::class_()->stringWithUTF8String(s.c_str()); }

KSData* dataOf(const std::string& s) {
  return KSData::class_()->dataWithBytes_length(s.data(), static_cast<uint32_t>(s.size()));
}

// The elements, read through objectAtIndex: as strings.
Words wordsOf(KSArray* array) {
  Words words;
  if (!array) return words;
  for (uint32_t i = 0; i < array->count(); i++)
    words.emplace_back(ks::as<KSString>(array->objectAtIndex(i))->UTF8String());
  return words;
}

KSStringArray* arrayOf(const Words& words) {
  std::string bytes;
  for (const std::string& w : words) bytes.append(w).push_back('\0');
  return KSStringArray::class_()->stringArrayWithUTF8Data(dataOf(bytes));
}

Bytes bytesOf(KSData* data) {
  if (!data) return {};
  auto* p = static_cast<const uint8_t*>(data->bytes());
  return Bytes(p, p + data->length());
}

struct StringArrayTest : ::testing::Test {
  ks::AutoreleasePool pool;
};

TEST_F(StringArrayTest, ComponentsSplitLikeTheStringDoes) {
  KSStringArray* a = KSStringArray::class_()->stringArrayWithComponents_separatedByString(text("a,b,,c"), text(","));
  EXPECT_EQ(wordsOf(a), (Words{"a", "b", "", "c"}));
  EXPECT_EQ(bytesOf(a->UTF8Data()), (Bytes{'a', 0, 'b', 0, 0, 'c', 0}));

  struct Case {
    const char* text;
    const char* separator;
  } cases[] = {{"x→y→→z", "→"}, {"größe,klein,", ","}, {"", ","}, {"abc", ", "}};
  for (const Case& c : cases) {
    KSStringArray* split =
        KSStringArray::class_()->stringArrayWithComponents_separatedByString(text(c.text), text(c.separator));
    EXPECT_EQ(wordsOf(split), wordsOf(text(c.text)->componentsSeparatedByString(text(c.separator)))) << c.text;
  }
}

TEST_F(StringArrayTest, ABufferNotEndingInZeroRaisesOnFirstUse) {
  for (bool element : {false, true}) {
    KSStringArray* a = KSStringArray::class_()->stringArrayWithUTF8Data(dataOf(std::string("ab\0cd", 5)));
    Raised r = raisedBy([&] { element ? (void)a->objectAtIndex(0) : (void)a->count(); });
    EXPECT_EQ(r.name, "KSInternalInconsistencyException");
    EXPECT_NE(r.reason.find("]: Incorrect UTF8 buffer"), std::string::npos) << r.reason;
  }
}

TEST_F(StringArrayTest, FromAnArraySkipsNonStringsAndKeepsAStringArray) {
  LogCapture log;
  KSArray* mixed = KSArray::class_()->arrayWithObjects(text("one"), KSNumber::class_()->numberWithInt(7), text("two"));
  KSStringArray* a = KSStringArray::class_()->stringArrayWithArray(mixed);
  EXPECT_EQ(wordsOf(a), (Words{"one", "two"}));
  EXPECT_EQ(log.count("skipping non string at 1: '7'"), 1u);

  KSStringArray* words = arrayOf({"x", "y"});
  KSStringArray* again = KSStringArray::class_()->alloc()->initWithArray(words);
  EXPECT_EQ(again, words);
  again->release();

  // Longer than the stack area, with characters of two and three bytes.
  KSArray* long_ = KSArray::class_()->arrayWithObjects(text(std::string(600, 'e') + "é"), text("€"));
  EXPECT_EQ(wordsOf(KSStringArray::class_()->stringArrayWithArray(long_)), (Words{std::string(600, 'e') + "é", "€"}));
}

TEST_F(StringArrayTest, WordReaders) {
  enum Reader { plain, rtf, html, string };
  struct Case {
    Reader reader;
    std::string input;
    uint32_t convertCase;
    Words words;
  } cases[] = {
      {plain, "Hello hello _x 9lives a2b", toLower, {"hello", "_x", "lives", "a2b"}},
      {plain, "Hello hello _x 9lives a2b", 0, {"Hello", "hello", "_x", "lives", "a2b"}},
      {plain, "up UP Up", toUpper, {"UP"}},
      // Words separated by underscores alone: more output than input.
      {plain, "a_b_c_d_e", 0, {"a", "_b", "_c", "_d", "_e"}},
      {rtf, "{\\rtf1\\ansi \\par Hello\\fs24 world\\par}", 0, {"Hello", "world"}},
      {html, "<p class=\"big\">Hi</p> there <b", 0, {"Hi", "there"}},
      {plain, "", 0, {}},
      {string, "Straße strasse 9ß Été", toLower, {"straße", "strasse", "été"}},
  };
  for (const Case& c : cases) {
    KSStringArray* a = KSStringArray::class_()->alloc();
    switch (c.reader) {
      case plain: a = a->initWithWordsOfData_convertCase_locale(dataOf(c.input), c.convertCase, nil); break;
      case rtf: a = a->initWithWordsOfRTFData_convertCase(dataOf(c.input), c.convertCase); break;
      case html: a = a->initWithWordsOfHTMLData_convertCase(dataOf(c.input), c.convertCase); break;
      case string: a = a->initWithWordsOfString_convertCase_locale(text(c.input), c.convertCase, nil); break;
    }
    EXPECT_EQ(wordsOf(a), c.words) << c.input;
    a->release();
  }
}

TEST_F(StringArrayTest, ByteStringHash) {
  EXPECT_EQ(hashStr1("abc"), 4035153471u);
  EXPECT_EQ(hashStr1(""), 0u);
}

TEST_F(StringArrayTest, MatchingAnswersBitVectors) {
  KSStringArray* ten = arrayOf({"cat", "dog", "", "b", "c", "d", "e", "f", "g", "catalog"});
  struct Case {
    const char* pattern;
    uint32_t option;
    Bytes vector;
  } cases[] = {
      {"cat", equals, {0x01}},
      {"", equals, {0x04}},
      {"", contains, {}},
      {"cat", beginsWith, {0x01, 0x02}},
      // The pattern is longer than some candidates and shorter than others.
      {"catalogue", beginsWith, {}},
      {"cat", contains, {0x01, 0x02}},
      {"log", contains, {0x00, 0x02}},
      {"og", contains, {0x02, 0x02}},
      {"zebra", contains, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bytesOf(ten->bitVectorMatchingString_option(text(c.pattern), c.option)), c.vector) << c.pattern;
    EXPECT_EQ(ten->matchesString_option(text(c.pattern), c.option), c.vector.empty() ? NO : YES) << c.pattern;
  }
  EXPECT_FALSE(arrayOf({"a"})->matchesString_option(text(""), equals));

  KSStringArray* patterns = arrayOf({"og", "zz"});
  EXPECT_EQ(bytesOf(ten->bitVectorMatchingStringArray_option(patterns, contains)), (Bytes{0x02, 0x02}));
  EXPECT_TRUE(ten->matchesStringArray_option_eachMustBeMatched(patterns, contains, NO));
  EXPECT_FALSE(ten->matchesStringArray_option_eachMustBeMatched(patterns, contains, YES));
  EXPECT_TRUE(ten->matchesStringArray_option_eachMustBeMatched(arrayOf({"og", "at"}), contains, YES));
  EXPECT_FALSE(KSStringArray::class_()->stringArray()->matchesStringArray_option_eachMustBeMatched(patterns, 0, NO));
  EXPECT_TRUE(ten->containsObject(text("catalog")));
  EXPECT_FALSE(ten->containsObject(text("cata")));
}

TEST_F(StringArrayTest, MergingVocabularies) {
  KSArray* vectors = nil;
  KSArray* documents = KSArray::class_()->arrayWithObjects(arrayOf({"x", "y"}), arrayOf({"y", "z"}),
                                                           KSStringArray::class_()->stringArray());
  KSStringArray* vocabulary = KSStringArray::class_()->stringArray()->stringArrayByAppendingStringArrays_resultingBitVectors(
      documents, &vectors);
  EXPECT_EQ(wordsOf(vocabulary), (Words{"x", "y", "z"}));
  ASSERT_EQ(vectors->count(), 3u);
  EXPECT_EQ(bytesOf(ks::as<KSData>(vectors->objectAtIndex(0))), (Bytes{0x03}));
  EXPECT_EQ(bytesOf(ks::as<KSData>(vectors->objectAtIndex(1))), (Bytes{0x06}));
  EXPECT_EQ(bytesOf(ks::as<KSData>(vectors->objectAtIndex(2))), (Bytes{}));

  // A vocabulary holding a word twice: the new word still gets an index of its own.
  KSStringArray* twice = arrayOf({"a", "a"});
  KSStringArray* merged = twice->stringArrayByAppendingStringArrays_resultingBitVectors(
      KSArray::class_()->arrayWithObject(arrayOf({"b", "a"})), &vectors);
  EXPECT_EQ(wordsOf(merged), (Words{"a", "a", "b"}));
  EXPECT_EQ(bytesOf(ks::as<KSData>(vectors->objectAtIndex(0))), (Bytes{0x05}));

  // Nothing new: the receiver itself.
  EXPECT_EQ(twice->stringArrayByAppendingStringArrays_resultingBitVectors(
                KSArray::class_()->arrayWithObject(arrayOf({"a"})), nullptr),
            twice);
}

TEST_F(StringArrayTest, SelectingByBitVector) {
  KSStringArray* abc = arrayOf({"a", "b", "c"});
  struct Case {
    Bytes vector;
    Words selected;
  } cases[] = {{{}, {}}, {{0x00, 0x00}, {}}, {{0x05}, {"a", "c"}}, {{0xF8}, {}}, {{0x02, 0xFF}, {"b"}}};
  for (const Case& c : cases) {
    KSStringArray* s =
        abc->stringArrayWithBitVector(KSData::class_()->dataWithBytes_length(c.vector.data(), uint32_t(c.vector.size())));
    if (c.selected.empty())
      EXPECT_EQ(s, nil);
    else
      EXPECT_EQ(wordsOf(s), c.selected);
  }
}

TEST_F(StringArrayTest, ElementsShareTheArraysLifetime) {
  std::string bytes("ascii\0gr\xC3\xBC\xC3\x9F\0", 13);
  KSData* data = dataOf(bytes);
  KSStringArray* a = KSStringArray::class_()->alloc()->initWithUTF8Data(data);
  auto* ascii = ks::as<KSString>(a->objectAtIndex(0));
  auto* other = ks::as<KSString>(a->objectAtIndex(1));
  EXPECT_EQ(ascii->getClass()->name, std::string("_KSUTF8ASCIIString"));
  EXPECT_EQ(other->getClass()->name, std::string("_KSUTF8NonASCIIString"));
  EXPECT_TRUE(ascii->isEqual(text("ascii")));
  EXPECT_EQ(ascii->hash(), text("ascii")->hash());
  EXPECT_EQ(other->hash(), text("grüß")->hash());
  EXPECT_EQ(other->length(), 4u);

  Raised r = raisedBy([&] { ascii->characterAtIndex(5); });
  EXPECT_EQ(r.name, "KSRangeException");
  EXPECT_NE(r.reason.find("]: location 5 of bounds"), std::string::npos) << r.reason;

  ascii->retain();
  a->release();
  EXPECT_EQ(std::string(ascii->cString()), "ascii");
  EXPECT_TRUE(other->isEqual(text("grüß")));
  ascii->release();  // the array goes with its last reference
}

}  // namespace

namespace {

// Elements shared between threads count on their array: every retain has
// its release, and the count comes back to one.
TEST(StringArrayThreads, ElementsRetainedAndReleasedOnManyThreads) {
  ks::AutoreleasePool pool;
  KSStringArray* a = KSStringArray::class_()->alloc()->initWithUTF8Data(dataOf(std::string("x\0y\0", 4)));
  id element = a->objectAtIndex(1);  // counts and builds the block before the threads share it
  onThreads(4, [&](int) {
    for (int i = 0; i < 2000; i++) {
      ks::rootFace(element)->retain();
      ks::rootFace(element)->release();
    }
  });
  EXPECT_EQ(ks::rootFace(a)->retainCount(), 1u);
  a->release();
}

}  // namespace

}  // namespace string_array_test
