// The binary property-list form: the exact words written, what reading
// gives (mutable or not, lazily or not), nil entries dropped in order with
// lazy and fired containers agreeing, malformed input refused, the sniffing
// readers and files in either form, and coders' property lists.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSConcreteArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSFault.h"
#include "keelson/objects/KSPropertyListParser.h"
#include "keelson/objects/KSSerializer.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/os/KSMemoryPages.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"
#include "objects_fixtures.h"
#include "objects_test_support.h"

namespace binary_property_list_test {

namespace {

KSString* S(const char* text) { return KSString::class_()->stringWithUTF8String(text); }
id plist(const char* text) { return S(text)->propertyList(); }
std::string describe(id object) { return object ? ks::rootFace(object)->description()->UTF8String() : "nil"; }

std::vector<uint8_t> bytesOf(KSData* data) {
  auto* p = static_cast<const uint8_t*>(data->bytes());
  return std::vector<uint8_t>(p, p + data->length());
}
KSData* dataOf(const std::vector<uint8_t>& bytes) {
  return KSData::class_()->dataWithBytes_length(bytes.data(), uint32_t(bytes.size()));
}
// Little-endian words, then raw bytes.
std::vector<uint8_t> words(std::initializer_list<uint32_t> ws, std::initializer_list<uint8_t> tail = {}) {
  std::vector<uint8_t> out;
  for (uint32_t w : ws)
    for (int i = 0; i < 4; i++) out.push_back(uint8_t(w >> (8 * i)));
  out.insert(out.end(), tail);
  return out;
}
std::vector<uint8_t> serialized(id object) { return bytesOf(KSSerializer::class_()->serializePropertyList(object)); }
id deserialize(const std::vector<uint8_t>& bytes, BOOL mutableContainers = NO) {
  return KSDeserializer::class_()->deserializePropertyListFromData_mutableContainers(dataOf(bytes), mutableContainers);
}
id lazily(KSData* data) {
  uint32_t cursor = 0;
  return KSDeserializer::class_()->deserializePropertyListLazilyFromData_atCursor_length_mutableContainers(
      data, &cursor, data->length(), NO);
}
bool isFault(id object) { return KSFault::class_()->isFault(object); }

struct BinaryPList : ::testing::Test {
  ks::AutoreleasePool pool;
  void TearDown() override { KSDeserializer::class_()->_setLazyThreshold(128); }
};

TEST_F(BinaryPList, WordsWritten) {
  unichar noncharacter[] = {'x', 0xFFFF};
  struct Case {
    const char* what;
    id object;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty array", KSArray::class_()->array(), words({2, 0})},
      {"empty dictionary", KSDictionary::class_()->dictionary(), words({7, 0})},
      {"nil", nil, words({8})},
      {"one character", S("a"), words({6, 4}, {0xFF, 0xFE, 'a', 0})},
      {"two characters", S("ab"), words({6, 6}, {0xFF, 0xFE, 'a', 0, 'b', 0, 0, 0})},
      {"U+FFFF whole", KSString::class_()->stringWithCharacters_length(noncharacter, 2),
       words({6, 6}, {0xFF, 0xFE, 'x', 0, 0xFF, 0xFF, 0, 0})},
      {"data", KSData::class_()->dataWithBytes_length("xyz", 3), words({4, 3}, {'x', 'y', 'z', 0})},
      {"array with its length table", plist("(a)"), words({2, 1, 12, 6, 4}, {0xFF, 0xFE, 'a', 0})},
      {"dictionary: keys, table, values", plist("{k = v;}"),
       words({7, 1, 6, 4}, {0xFF, 0xFE, 'k', 0, 12, 0, 0, 0, 6, 0, 0, 0, 4, 0, 0, 0, 0xFF, 0xFE, 'v', 0})},
      {"a number is nil", KSNumber::class_()->numberWithInt(3), words({8})},
  };
  LogCapture log;
  for (const Case& c : cases) EXPECT_EQ(serialized(c.object), c.bytes) << c.what;
  EXPECT_EQ(log.count("Cannot serialize object '3' of class"), 1u);
}

TEST_F(BinaryPList, PageSizedBlocksStartOnAPage) {
  uint32_t page = uint32_t(KSPageSize());
  std::vector<uint8_t> big(page, 0xAB);
  id array = KSArray::class_()->arrayWithObjects(S("a"), KSData::class_()->dataWithBytes_length(big.data(), page));
  std::vector<uint8_t> bytes = serialized(array);
  ASSERT_EQ(bytes.size() % 4, 0u);
  size_t at = 0;
  while (at < bytes.size() && bytes[at] != 0xAB) at++;
  EXPECT_EQ(at % page, 0u);
  EXPECT_TRUE(ks::rootFace(deserialize(bytes))->isEqual(array));
}

TEST_F(BinaryPList, ReadsBack) {
  struct Case {
    std::vector<uint8_t> bytes;
    const char* text;
  } cases[] = {
      {words({0, 6, 4}, {0xFF, 0xFE, 'a', 0}), "a"},  // a leading zero word is skipped
      {words({5, 3}, {'Y', 'E', 'S', 0}), "YES"},
      {words({5, 1}, {'0', 0, 0, 0}), "0"},
      {serialized(plist("{a = (x, <0102>, {k = v;}); b = \"\";}")), "{a = (x, <0102>, {k = v; }); b = \"\"; }"},
      {words({2, 3, 12, 4, 12}, {}), ""},  // filled below: (a, nil, b)
  };
  cases[4].bytes = words({2, 3, 12, 4, 12, 6, 4}, {0xFF, 0xFE, 'a', 0, 8, 0, 0, 0, 6, 0, 0, 0, 4, 0, 0, 0, 0xFF, 0xFE, 'b', 0});
  cases[4].text = "(a, b)";
  LogCapture log;
  for (const Case& c : cases) EXPECT_EQ(describe(deserialize(c.bytes)), c.text);
  EXPECT_EQ(log.count("*** Attempt to enter nil in an array while deserializing; item skipped"), 1u);
  // Dropping keeps the order of the rest.
  id numbered = KSArray::class_()->arrayWithObjects(S("a"), KSNumber::class_()->numberWithInt(1), S("b"), S("c"));
  EXPECT_EQ(describe(deserialize(serialized(numbered))), "(a, b, c)");
}

TEST_F(BinaryPList, CommonEightBitTextsAreShared) {
  for (const char* text : {"0", "4", "NO", "Yes"}) {
    uint32_t n = uint32_t(strlen(text));
    std::vector<uint8_t> bytes = words({5, n}, {});
    bytes.insert(bytes.end(), text, text + n);
    bytes.resize((bytes.size() + 3) & ~size_t(3), 0);
    EXPECT_EQ(deserialize(bytes), deserialize(bytes)) << text;
    EXPECT_EQ(describe(deserialize(bytes)), text);
  }
}

TEST_F(BinaryPList, MutableContainersAtEveryLevelWithImmutableKeys) {
  id read = deserialize(serialized(plist("{a = (x, {k = v;}); }")), YES);
  KSMutableDictionary* top = ks::as<KSMutableDictionary>(read);
  ASSERT_TRUE(ks::rootFace(read)->isKindOfClass(KSMutableDictionary::class_()));
  id key = top->allKeys()->objectAtIndex(0);
  EXPECT_FALSE(ks::rootFace(key)->isKindOfClass(KSMutableString::class_()));
  id inner = top->objectForKey(S("a"));
  ASSERT_TRUE(ks::rootFace(inner)->isKindOfClass(KSMutableArray::class_()));
  id innermost = ks::as<KSArray>(inner)->objectAtIndex(1);
  EXPECT_TRUE(ks::rootFace(innermost)->isKindOfClass(KSMutableDictionary::class_()));
  EXPECT_FALSE(ks::rootFace(deserialize(serialized(plist("(x)"))))->isKindOfClass(KSMutableArray::class_()));
}

KSArray* arrayOf(uint32_t n) {
  KSMutableArray* array = KSMutableArray::class_()->array();
  for (uint32_t i = 0; i < n; i++) array->addObject(KSString::class_()->stringWithFormat(ks::str<"e%u">(), i));
  return array;
}

TEST_F(BinaryPList, LazyThreshold) {
  struct Case {
    uint32_t count;
    BOOL mutableContainers;
    bool fault;
  } cases[] = {{32, NO, true}, {31, NO, false}, {32, YES, false}, {1000, YES, false}};
  for (const Case& c : cases) {
    KSData* data = KSSerializer::class_()->serializePropertyList(arrayOf(c.count));
    uint32_t cursor = 0;
    id read = KSDeserializer::class_()->deserializePropertyListLazilyFromData_atCursor_length_mutableContainers(
        data, &cursor, 0, c.mutableContainers);
    EXPECT_EQ(isFault(read), c.fault) << c.count;
    EXPECT_EQ(cursor, data->length());
    EXPECT_TRUE(ks::rootFace(read)->isEqual(arrayOf(c.count))) << c.count;  // fires when lazy
    EXPECT_FALSE(isFault(read));
  }
  // The eager readers are never lazy.
  EXPECT_FALSE(isFault(deserialize(serialized(arrayOf(100)))));
}

TEST_F(BinaryPList, LazyFaultAnswersWithoutFiringAndWritesItsBytesBack) {
  KSData* data = KSSerializer::class_()->serializePropertyList(arrayOf(40));
  id read = lazily(data);
  ASSERT_TRUE(isFault(read));
  KSArray* array = ks::as<KSArray>(read);
  EXPECT_EQ(array->count(), 40u);
  EXPECT_STREQ(ks::as<KSString>(array->objectAtIndex(39))->UTF8String(), "e39");
  EXPECT_EQ(serialized(read), bytesOf(data));
  EXPECT_TRUE(isFault(read));
  // A face with fields to read makes it real first.
  EXPECT_NE(ks::as<KSConcreteArray>(read), nullptr);
  EXPECT_FALSE(isFault(read));
  read = lazily(data);
  array = ks::as<KSArray>(read);
  Raised r = raisedBy([&] { array->objectAtIndex(40); });
  EXPECT_EQ(r.name, "KSRangeException");
  EXPECT_NE(r.reason.find("objectAtIndex:]: index (40) beyond bounds (40)"), std::string::npos) << r.reason;
  EXPECT_TRUE(isFault(read));
  Raised nilData = raisedBy([] { lazily(nullptr); });
  EXPECT_EQ(nilData.reason, "*** deserializePropertyListLazilyFromData:atCursor:length:mutableContainers:: nil data parameter");
}

// (a, number, b): the number is written as nil and dropped when read, the
// order kept, and a lazy read agrees with the fired container.
TEST_F(BinaryPList, NilEntriesDroppedInOrderLazilyAndEagerly) {
  LogCapture log;
  KSData* arrayData = KSSerializer::class_()->serializePropertyList(
      KSArray::class_()->arrayWithObjects(S("a"), KSNumber::class_()->numberWithInt(1), S("b")));
  KSMutableDictionary* dictionary = KSMutableDictionary::class_()->dictionary();
  dictionary->setObject_forKey(S("1"), S("one"));
  dictionary->setObject_forKey(KSNumber::class_()->numberWithInt(2), S("two"));
  dictionary->setObject_forKey(S("3"), S("three"));
  KSData* dictionaryData = KSSerializer::class_()->serializePropertyList(dictionary);
  EXPECT_EQ(describe(KSDeserializer::class_()->deserializePropertyListFromData_mutableContainers(arrayData, NO)),
            "(a, b)");
  KSDeserializer::class_()->_setLazyThreshold(4);
  id lazyArray = lazily(arrayData);
  ASSERT_TRUE(isFault(lazyArray));
  EXPECT_EQ(ks::as<KSArray>(lazyArray)->count(), 2u);
  EXPECT_EQ(describe(ks::as<KSArray>(lazyArray)->objectAtIndex(1)), "b");
  EXPECT_TRUE(isFault(lazyArray));
  EXPECT_EQ(ks::rootFace(lazyArray)->self(), lazyArray);  // fires
  EXPECT_FALSE(isFault(lazyArray));
  EXPECT_EQ(describe(lazyArray), "(a, b)");
  EXPECT_EQ(describe(ks::as<KSArray>(lazyArray)->objectAtIndex(1)), "b");
  EXPECT_GE(log.count("*** Attempt to enter nil in an array while deserializing; item skipped"), 2u);

  id lazyDictionary = lazily(dictionaryData);
  ASSERT_TRUE(isFault(lazyDictionary));
  KSDictionary* d = ks::as<KSDictionary>(lazyDictionary);
  EXPECT_EQ(d->count(), 2u);
  EXPECT_EQ(d->allKeys()->count(), 2u);
  EXPECT_EQ(describe(d->objectForKey(S("three"))), "3");
  EXPECT_EQ(d->objectForKey(S("two")), nil);
  EXPECT_TRUE(isFault(lazyDictionary));
  EXPECT_EQ(ks::rootFace(lazyDictionary)->self(), lazyDictionary);
  EXPECT_EQ(describe(lazyDictionary), "{one = 1; three = 3; }");
  EXPECT_EQ(d->count(), 2u);
  EXPECT_GE(log.count("*** Attempt to enter nil in a dictionary while deserializing; skipping"), 1u);

  // A repeated key keeps its last value, lazily and fired: {k = a; k = b; x = c;}
  std::vector<uint8_t> repeated = words({7, 3, 6, 4}, {0xFF, 0xFE, 'k', 0, 6, 0, 0, 0, 4, 0, 0, 0, 0xFF, 0xFE, 'k', 0,
                                                      6, 0, 0, 0, 4, 0, 0, 0, 0xFF, 0xFE, 'x', 0, 12, 0, 0, 0, 12, 0,
                                                      0, 0, 12, 0, 0, 0});
  for (char value : {'a', 'b', 'c'}) {
    std::vector<uint8_t> element = words({6, 4}, {0xFF, 0xFE, uint8_t(value), 0});
    repeated.insert(repeated.end(), element.begin(), element.end());
  }
  EXPECT_EQ(describe(deserialize(repeated)), "{k = b; x = c; }");
  id lazyRepeated = lazily(dataOf(repeated));
  ASSERT_TRUE(isFault(lazyRepeated));
  EXPECT_EQ(ks::as<KSDictionary>(lazyRepeated)->count(), 2u);
  EXPECT_EQ(describe(ks::as<KSDictionary>(lazyRepeated)->objectForKey(S("k"))), "b");
  KSArray* heldKeys = ks::as<KSDictionary>(lazyRepeated)->allKeys();
  EXPECT_EQ(describe(heldKeys), "(k, x)");
  EXPECT_TRUE(isFault(lazyRepeated));
  ks::rootFace(lazyRepeated)->self();
  EXPECT_EQ(heldKeys->count(), 2u);  // the keys answered outlive the handler
  EXPECT_EQ(describe(lazyRepeated), "{k = b; x = c; }");
}

TEST_F(BinaryPList, MalformedInputIsRefused) {
  std::vector<uint8_t> deep;
  for (int i = 0; i < 300; i++) {
    std::vector<uint8_t> outer = words({2, 1, uint32_t(deep.size() ? deep.size() : 4)});
    if (deep.empty()) deep = words({8});
    outer.insert(outer.end(), deep.begin(), deep.end());
    deep = outer;
  }
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"count beyond the bytes", words({2, 0x40000000, 4, 8})},
      {"dictionary count beyond the bytes", words({7, 0x10000000, 8, 8})},
      {"table sum wrapping", words({2, 2, 0xFFFFFFFC, 8, 8, 8})},
      {"element beyond its table length", words({2, 1, 4, 6, 4}, {0xFF, 0xFE, 'a', 0})},
      {"string length beyond the bytes", words({6, 0xFFFFFFF0}, {0xFF, 0xFE, 'a', 0})},
      {"page marker with a gap beyond the bytes", words({4, 0x80000000, 4, 0xFFFFFFF0, 1})},
      {"truncated", words({2, 1})},
      {"nesting too deep", deep},
  };
  for (const Case& c : cases) {
    Raised r = raisedBy([&] { deserialize(c.bytes); });
    EXPECT_EQ(r.name, "KSRangeException") << c.what;
    EXPECT_EQ(_KSParseObjectFromASCIIPropertyListOrSerialization(dataOf(c.bytes)), nil) << c.what;
  }
}

TEST_F(BinaryPList, SniffedAsBinary) {
  // Eight bytes, first 5 then three zeros: an empty 8-bit string, not text.
  id empty = _KSParseObjectFromASCIIPropertyListOrSerialization(dataOf(words({5, 0})));
  ASSERT_TRUE(ks::rootFace(empty)->isKindOfClass(KSString::class_()));
  EXPECT_EQ(ks::as<KSString>(empty)->length(), 0u);
  EXPECT_EQ(describe(_KSParseObjectFromASCIIPropertyListOrSerialization(dataOf(serialized(plist("(a, {b = c;})"))))),
            "(a, {b = c; })");
}

TEST_F(BinaryPList, FilesInEitherFormReadEqual) {
  id original = plist("{list = (a, \"b c\", <00ff>); nested = {k = v;}; }");
  std::string base = "/tmp/ks_binary_plist_" + std::to_string(getpid());
  KSString* binaryPath = S((base + ".bin").c_str());
  KSString* textPath = S((base + ".txt").c_str());
  ASSERT_TRUE(KSSerializer::class_()->serializePropertyList(original)->writeToFile_atomically(binaryPath, YES));
  ASSERT_TRUE(ks::as<KSDictionary>(original)->writeToFile_atomically(textPath, YES));
  KSDictionary* fromBinary = KSDictionary::class_()->dictionaryWithContentsOfFile(binaryPath);
  KSDictionary* fromText = KSDictionary::class_()->dictionaryWithContentsOfFile(textPath);
  ASSERT_NE(fromBinary, nullptr);
  ASSERT_NE(fromText, nullptr);
  EXPECT_TRUE(fromBinary->isEqual(fromText));
  EXPECT_EQ(describe(fromBinary), describe(fromText));
  EXPECT_TRUE(ks::rootFace(_KSParseStringsFile(binaryPath, NO))->isEqual(original));
  // A malformed binary file reads as nil, as bad text does.
  dataOf(words({2, 9, 9}))->writeToFile_atomically(binaryPath, YES);
  EXPECT_EQ(KSArray::class_()->arrayWithContentsOfFile(binaryPath), nullptr);
  EXPECT_EQ(_KSParseStringsFile(binaryPath, NO), nil);
  unlink((base + ".bin").c_str());
  unlink((base + ".txt").c_str());
}

TEST_F(BinaryPList, CodersCarryPropertyLists) {
  id original = plist("{a = (x, <01>); }");
  KSMutableData* archive = KSMutableData::class_()->data();
  KSArchiver* archiver = KSArchiver::class_()->alloc()->initForWritingWithMutableData(archive);
  archiver->encodePropertyList(original);
  archiver->release();
  KSUnarchiver* unarchiver = KSUnarchiver::class_()->alloc()->initForReadingWithData(archive);
  EXPECT_TRUE(ks::rootFace(unarchiver->decodePropertyList())->isEqual(original));
  unarchiver->release();
}

}  // namespace

}  // namespace binary_property_list_test
