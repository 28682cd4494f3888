// Typed-stream archives byte for byte, and read back: labels, shared
// strings, numbers, self-references, conditional objects, substitution,
// type checks, byte-swapped streams, and archives from outside that must
// fail with an exception rather than reach freed or unbounded memory.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "archive_test_classes.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSArchiverClassNames.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "objects_fixtures.h"
#include "objects_test_support.h"

namespace archiver_test {

namespace {

Bytes bytesOf(KSData* data) {
  const auto* p = static_cast<const uint8_t*>(data->bytes());
  return Bytes(p, p + data->length());
}

KSData* dataOf(const Bytes& bytes) { return KSData::class_()->dataWithBytes_length(bytes.data(), uint32_t(bytes.size())); }

// An archiver writing into fresh data, released with the test's pool.
KSArchiver* newArchiver() {
  return KSArchiver::class_()->alloc()->initForWritingWithMutableData(KSMutableData::class_()->data())->autorelease();
}

KSUnarchiver* unarchiverFor(const Bytes& bytes) {
  return KSUnarchiver::class_()->alloc()->initForReadingWithData(dataOf(bytes))->autorelease();
}

id unarchive(const Bytes& bytes) { return KSUnarchiver::class_()->unarchiveObjectWithData(dataOf(bytes)); }

const Bytes kLeafClass = Bytes{0x84, 0x84} + counted("Leaf") + Bytes{0x00, 0x84, 0x84} + counted("KSObject") +
                         Bytes{0x00, 0x85};

}  // namespace

TEST(Archiver, NilRoot) {
  EXPECT_EQ(bytesOf(KSArchiver::class_()->archivedDataWithRootObject(nil)), (header() + Bytes{0x84, 0x01, '@', 0x85}));
  EXPECT_EQ(unarchive((header() + Bytes{0x84, 0x01, '@', 0x85})), nil);
}

TEST(Archiver, AnObjectWrittenTwiceIsWrittenOnceThenByItsLabel) {
  KSArchiver* archiver = newArchiver();
  Leaf* leaf = newLeaf(5)->autorelease();
  archiver->encodeObject(leaf);
  archiver->encodeObject(leaf);
  // The object takes label -110 (0x92) and its class -109; the type string
  // "@" is shared string -110, "Leaf" -109, "KSObject" -108, "i" -107.
  Bytes expected = header() + Bytes{0x84, 0x01, '@', 0x84} + kLeafClass + Bytes{0x84, 0x01, 'i', 0x05, 0x86} +
                   Bytes{0x92, 0x92};
  EXPECT_EQ(bytesOf(archiver->data()), expected);

  KSUnarchiver* unarchiver = unarchiverFor(expected);
  id first = unarchiver->decodeObject();
  id second = unarchiver->decodeObject();
  EXPECT_EQ(first, second);
  EXPECT_EQ(ks::as<Leaf>(first)->value, 5);
  EXPECT_TRUE(unarchiver->isAtEnd());
  EXPECT_EQ(unarchiver->versionForClassName(ks::str<"Leaf">()), 0u);
  EXPECT_EQ(unarchiver->versionForClassName(ks::str<"Missing">()), 0x7FFFFFFFu);
}

TEST(Archiver, ASelfReferenceDecodesToAnObjectThatRefersToItself) {
  Pair* pair = newPair(nil, nil)->autorelease();
  pair->first = pair;  // not retained: a cycle the test breaks itself
  KSData* archive = KSArchiver::class_()->archivedDataWithRootObject(pair);
  pair->first = nil;
  auto* decoded = ks::as<Pair>(unarchive(bytesOf(archive)));
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(decoded->first, decoded);
  decoded->first = nil;
  decoded->release();  // the reference the cycle held
}

TEST(Archiver, NumbersByteForByte) {
  struct Case {
    const char* type;
    double value;
    Bytes bytes;
  } cases[] = {
      {"f", 3.0, {0x03}},
      {"f", 3.5, {0x83, 0x00, 0x00, 0x60, 0x40}},
      {"d", -0.25, {0x83, 0, 0, 0, 0, 0, 0, 0xD0, 0xBF}},
      {"i", 200, {0x81, 0xC8, 0x00}},
      {"i", -111, {0x81, 0x91, 0xFF}},
      {"i", 70000, {0x82, 0x70, 0x11, 0x01, 0x00}},
      {"i", -110, {0x92}},
      {"s", 200, {0x81, 0xC8, 0x00}},
      {"q", 5e9, {0x87, 0x00, 0xF2, 0x05, 0x2A, 0x01, 0x00, 0x00, 0x00}},
      {"q", 70000, {0x82, 0x70, 0x11, 0x01, 0x00}},
  };
  for (const Case& c : cases) {
    alignas(8) unsigned char value[8] = {};
    switch (c.type[0]) {
      case 'f': { float f = float(c.value); memcpy(value, &f, 4); break; }
      case 'd': memcpy(value, &c.value, 8); break;
      case 'i': { int32_t i = int32_t(c.value); memcpy(value, &i, 4); break; }
      case 's': { int16_t s = int16_t(c.value); memcpy(value, &s, 2); break; }
      case 'q': { int64_t q = int64_t(c.value); memcpy(value, &q, 8); break; }
    }
    KSArchiver* archiver = newArchiver();
    archiver->encodeValueOfObrtType_at(c.type, value);
    Bytes expected = header() + Bytes{0x84, 0x01, uint8_t(c.type[0])} + c.bytes;
    EXPECT_EQ(bytesOf(archiver->data()), expected) << c.type << " " << c.value;
    alignas(8) unsigned char back[8] = {};
    unarchiverFor(expected)->decodeValueOfObrtType_at(c.type, back);
    EXPECT_EQ(memcmp(back, value, 8), 0) << c.type << " " << c.value;
  }
}

TEST(Archiver, AnEightByteIntegerDoesNotFitAnInt) {
  Raised raised = raisedBy([] {
    int32_t value = 0;
    unarchiverFor(header() + Bytes{0x84, 0x01, 'i', 0x87, 0, 0, 0, 0, 1, 0, 0, 0})->decodeValueOfObrtType_at("i", &value);
  });
  EXPECT_EQ(raised.name, "KSRangeException");
  EXPECT_EQ(raised.reason, "more data than room");
}

TEST(Archiver, ATypedstreamStreamIsReadByteSwapped) {
  Bytes stream = Bytes{0x04} + counted("typedstream") + Bytes{0x81, 0x03, 0xE8} +
                 Bytes{0x84, 0x01, 'i', 0x82, 0x00, 0x01, 0x11, 0x70} +
                 Bytes{0x84, 0x01, 's', 0x81, 0x01, 0x2C} +
                 Bytes{0x84, 0x01, 'd', 0x83, 0xBF, 0xD0, 0, 0, 0, 0, 0, 0};
  KSUnarchiver* unarchiver = unarchiverFor(stream);
  ASSERT_NE(unarchiver, nullptr);
  EXPECT_EQ(unarchiver->systemVersion(), 1000u);
  int32_t i = 0;
  int16_t s = 0;
  double d = 0;
  unarchiver->decodeValuesOfObrtTypes("isd", &i, &s, &d);
  EXPECT_EQ(i, 70000);
  EXPECT_EQ(s, 300);
  EXPECT_EQ(d, -0.25);
  EXPECT_TRUE(unarchiver->isAtEnd());
}

TEST(Archiver, NotAnArchive) {
  for (const Bytes& bytes : {Bytes{}, Bytes{0x05} + counted("streamtyped") + Bytes{0}, Bytes{0x04} + counted("streamtypes") + Bytes{0},
                             Bytes{0x04, 0x0B, 's'}}) {
    EXPECT_EQ(KSUnarchiver::class_()->alloc()->initForReadingWithData(dataOf(bytes)), nullptr);
    LogCapture log;
    EXPECT_EQ(unarchive(bytes), nil);
    EXPECT_EQ(log.count("*** +[KSUnarchiver unarchiveObjectWithData:]: extra data discarded"), 1u);
  }
  // A header cut before its system version: the premature end, and nothing left behind.
  Raised cut = raisedBy([] { unarchiverFor(Bytes{0x04} + counted("streamtyped") + Bytes{0x81, 0xE8}); });
  EXPECT_EQ(cut.reason, "*** End of archive encountered prematurely at 14");
  Raised raised = raisedBy([] { KSUnarchiver::class_()->alloc()->initForReadingWithData(nullptr); });
  EXPECT_EQ(raised.reason, "*** -initForReadingWithData: nil argument");
  raised = raisedBy([] { KSArchiver::class_()->alloc()->initForWritingWithMutableData(nullptr); });
  EXPECT_EQ(raised.reason, "*** -initForWritingWithMutableData: nil argument");
}

TEST(Archiver, ClassNamesAreSubstitutedBothWays) {
  KSArchiver* archiver = newArchiver();
  archiver->encodeClassName_intoClassName(ks::str<"Leaf">(), ks::str<"OldLeaf">());
  EXPECT_STREQ(archiver->classNameEncodedForTrueClassName(ks::str<"Leaf">())->cString(), "OldLeaf");
  archiver->encodeRootObject(newLeaf(8)->autorelease());
  Bytes archive = bytesOf(archiver->data());
  std::string text(archive.begin(), archive.end());
  EXPECT_NE(text.find("OldLeaf"), std::string::npos);

  Raised missing = raisedBy([&] { unarchive(archive); });
  EXPECT_EQ(missing.name, "KSInconsistentArchiveException");
  EXPECT_EQ(missing.reason, "*** class error for 'OldLeaf': class not loaded");

  KSUnarchiver::class_()->decodeClassName_asClassName(ks::str<"OldLeaf">(), ks::str<"Leaf">());
  EXPECT_STREQ(KSUnarchiver::class_()->classNameDecodedForArchiveClassName(ks::str<"OldLeaf">())->cString(), "Leaf");
  id decoded = unarchive(archive);
  KSUnarchiver::class_()->decodeClassName_asClassName(ks::str<"OldLeaf">(), nullptr);
  EXPECT_EQ(ks::as<Leaf>(decoded)->value, 8);

  // The process-wide table of the writer, and a reader's own map.
  KSArchiver::class_()->encodeClassName_intoClassName(ks::str<"Leaf">(), ks::str<"OtherLeaf">());
  Bytes other = bytesOf(KSArchiver::class_()->archivedDataWithRootObject(newLeaf(9)->autorelease()));
  KSArchiver::class_()->encodeClassName_intoClassName(ks::str<"Leaf">(), nullptr);
  KSUnarchiver* unarchiver = unarchiverFor(other);
  unarchiver->decodeClassName_asClassName(ks::str<"OtherLeaf">(), ks::str<"Leaf">());
  EXPECT_EQ(ks::as<Leaf>(unarchiver->decodeObject())->value, 9);
  EXPECT_STREQ(KSUnarchiver::class_()->classNameDecodedForArchiveClassName(ks::str<"KSMoneyFormatter">())->cString(),
               "KSNumberFormatter");
}

TEST(Archiver, AConditionalObjectIsWrittenOnlyWhenArchivedAnyway) {
  Leaf* leaf = newLeaf(3)->autorelease();
  Pair* onlyConditional = newPair(leaf, nil)->autorelease();
  onlyConditional->firstIsConditional = YES;
  auto* decoded = ks::as<Pair>(unarchive(bytesOf(KSArchiver::class_()->archivedDataWithRootObject(onlyConditional))));
  EXPECT_EQ(decoded->first, nil);

  Pair* alsoUnconditional = newPair(leaf, leaf)->autorelease();
  alsoUnconditional->firstIsConditional = YES;
  decoded = ks::as<Pair>(unarchive(bytesOf(KSArchiver::class_()->archivedDataWithRootObject(alsoUnconditional))));
  EXPECT_NE(decoded->first, nil);
  EXPECT_EQ(decoded->first, decoded->second);

  Raised raised = raisedBy([&] { newArchiver()->encodeConditionalObject(leaf); });
  EXPECT_EQ(raised.name, "KSInvalidArgumentException");
  EXPECT_EQ(raised.reason.rfind("*** encodeConditionalObject: -encodeRootObject: has not been previously done for 0x", 0), 0u);
}

TEST(Archiver, StoredTypesMustMatchAndQuestionMarkNamesMatchAny) {
  struct Point {
    int32_t x, y;
  } point{3, -4};
  struct Case {
    const char* written;
    const char* read;
    bool matches;
  } cases[] = {
      {"{?=ii}", "{Point=ii}", true}, {"{Point=ii}", "{?=ii}", true}, {"{Point=ii}", "{Size=ii}", false},
      {"i", "s", false},              {"[2i]", "{?=ii}", false},     {"{Point=ii}", "{Point=ii}", true},
  };
  for (const Case& c : cases) {
    KSArchiver* archiver = newArchiver();
    archiver->encodeValueOfObrtType_at(c.written, &point);
    Point back{0, 0};
    Raised raised = raisedBy([&] { unarchiverFor(bytesOf(archiver->data()))->decodeValueOfObrtType_at(c.read, &back); });
    if (c.matches) {
      EXPECT_EQ(raised.name, "") << c.written << " " << c.read;
      EXPECT_EQ(back.y, -4);
    } else {
      EXPECT_EQ(raised.reason, std::string("*** file inconsistency: read '") + c.written + "', expecting '" + c.read + "'");
    }
  }
  Raised excess = raisedBy([] {
    int32_t two[2] = {};
    newArchiver()->encodeValueOfObrtType_at("ii", two);
  });
  EXPECT_EQ(excess.name, "KSInconsistentArchiveException");
  EXPECT_EQ(excess.reason, "*** type descriptor error for 'i' in 'ii': excess characters in type descriptor");
  Raised unknown = raisedBy([] {
    int32_t one = 0;
    newArchiver()->encodeValueOfObrtType_at("{x=iv}", &one);
  });
  EXPECT_EQ(unknown.reason, "*** type descriptor error for 'v' in '{x=iv}': unknown type descriptor");
  Raised open = raisedBy([] {
    int32_t one = 0;
    newArchiver()->encodeValueOfObrtType_at("[2i", &one);
  });
  EXPECT_NE(open.reason.find("in '[2i': missing ']' in type descriptor"), std::string::npos) << open.reason;
}

TEST(Archiver, TwoRootsGiveTheFirstAndALogLine) {
  KSArchiver* archiver = newArchiver();
  archiver->encodeRootObject(newLeaf(1)->autorelease());
  archiver->encodeRootObject(newLeaf(2)->autorelease());
  LogCapture log;
  EXPECT_EQ(ks::as<Leaf>(unarchive(bytesOf(archiver->data())))->value, 1);
  EXPECT_EQ(log.count("*** +[KSUnarchiver unarchiveObjectWithData:]: extra data discarded"), 1u);
}

TEST(Archiver, ValuesStringsSelectorsAndBytes) {
  struct Record {
    char c;
    const char* string;
    const char* sameString;
    SEL selector;
    Class cls;
    uint8_t raw[3];
  } in{'z', "text", nullptr, sel_registerName("count"), Leaf::class_(), {1, 2, 3}};
  in.sameString = in.string;
  const char* type = "{Record=c**:#[3C]}";
  KSArchiver* archiver = newArchiver();
  archiver->encodeValueOfObrtType_at(type, &in);
  archiver->encodeBytes_length("abc", 3);
  archiver->encodeDataObject(KSData::class_()->dataWithBytes_length("xyz", 3));
  KSUnarchiver* unarchiver = unarchiverFor(bytesOf(archiver->data()));
  Record out{};
  unarchiver->decodeValueOfObrtType_at(type, &out);
  EXPECT_EQ(out.c, 'z');
  EXPECT_STREQ(out.string, "text");
  EXPECT_STREQ(out.sameString, "text");
  EXPECT_EQ(out.selector, sel_registerName("count"));
  EXPECT_EQ(out.cls, Leaf::class_());
  EXPECT_EQ(memcmp(out.raw, in.raw, 3), 0);
  uint32_t length = 0;
  const void* bytes = unarchiver->decodeBytesWithReturnedLength(&length);
  EXPECT_EQ(std::string(static_cast<const char*>(bytes), length), "abc");
  KSData* data = unarchiver->decodeDataObject();
  EXPECT_EQ(std::string(static_cast<const char*>(data->bytes()), data->length()), "xyz");
  EXPECT_TRUE(unarchiver->isAtEnd());
  KSZoneFree(nullptr, const_cast<char*>(out.string));
  KSZoneFree(nullptr, const_cast<char*>(out.sameString));
}

TEST(Archiver, TheLibrarysCollectionsStringsAndDataRoundTrip) {
  KSMutableArray* list = KSMutableArray::class_()->array();
  list->addObject(ks::str<"plain">());
  list->addObject(KSMutableString::class_()->stringWithCString("mutable"));
  list->addObject(KSData::class_()->dataWithBytes_length("\x00\x01\x02", 3));
  list->addObject(KSMutableData::class_()->dataWithLength(5));
  list->addObject(KSArray::class_()->array());
  KSMutableDictionary* root = KSMutableDictionary::class_()->dictionary();
  root->setObject_forKey(list, ks::str<"list">());
  root->setObject_forKey(KSDictionary::class_()->dictionaryWithObject_forKey(ks::str<"v">(), ks::str<"k">()),
                         ks::str<"nested">());
  id decoded = unarchive(bytesOf(KSArchiver::class_()->archivedDataWithRootObject(root)));
  ASSERT_NE(decoded, nil);
  EXPECT_TRUE(root->isEqual(decoded));
  EXPECT_TRUE(ks::asUnchecked<KSObject>(decoded)->isKindOfClass(KSMutableDictionary::class_()));
  auto* decodedList = ks::as<KSArray>(ks::as<KSDictionary>(decoded)->objectForKey(ks::str<"list">()));
  EXPECT_TRUE(decodedList->isKindOfClass(KSMutableArray::class_()));
  EXPECT_TRUE(ks::asUnchecked<KSObject>(decodedList->objectAtIndex(1))->isKindOfClass(KSMutableString::class_()));
  EXPECT_FALSE(ks::asUnchecked<KSObject>(decodedList->objectAtIndex(0))->isKindOfClass(KSMutableString::class_()));
  EXPECT_TRUE(ks::asUnchecked<KSObject>(decodedList->objectAtIndex(3))->isKindOfClass(KSMutableData::class_()));
  EXPECT_FALSE(ks::asUnchecked<KSObject>(decodedList->objectAtIndex(2))->isKindOfClass(KSMutableData::class_()));
}

TEST(Archiver, AVersion3StreamHasNoObjectTypeAndAnExtraIntegerAfterTheClass) {
  Bytes stream = Bytes{0x03} + counted("streamtyped") + Bytes{0x81, 0xE8, 0x03} + Bytes{0x84} + kLeafClass +
                 Bytes{0x00, 0x84, 0x01, 'i', 0x05, 0x86};
  KSUnarchiver* unarchiver = unarchiverFor(stream);
  EXPECT_EQ(ks::as<Leaf>(unarchiver->decodeObject())->value, 5);
  EXPECT_TRUE(unarchiver->isAtEnd());
}

TEST(Archiver, ReplacementsOnBothSides) {
  Leaf* original = newLeaf(1)->autorelease();
  Leaf* standIn = newLeaf(2)->autorelease();
  KSArchiver* archiver = newArchiver();
  archiver->replaceObject_withObject(original, standIn);
  archiver->encodeRootObject(newPair(original, original)->autorelease());
  KSUnarchiver* unarchiver = unarchiverFor(bytesOf(archiver->data()));
  auto* pair = ks::as<Pair>(unarchiver->decodeObject());
  EXPECT_EQ(ks::as<Leaf>(pair->first)->value, 2);
  EXPECT_EQ(pair->first, pair->second);

  // The reader's replacement stands for every later reference to the label.
  KSArchiver* twice = newArchiver();
  twice->encodeObject(original);
  twice->encodeObject(original);
  KSUnarchiver* reader = unarchiverFor(bytesOf(twice->data()));
  id first = reader->decodeObject();
  reader->replaceObject_withObject(first, standIn);
  EXPECT_EQ(reader->decodeObject(), standIn);
}

TEST(Archiver, FilesAndTheBridgeHook) {
  static std::vector<int> phases;
  phases.clear();
  _KSJavaArchiverCallout = [](int phase, id, uintptr_t, uintptr_t) { phases.push_back(phase); };
  char path[] = "/tmp/archiverXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  KSString* file = KSString::class_()->stringWithCString(path);
  {
    ks::AutoreleasePool pool;
    EXPECT_TRUE(KSArchiver::class_()->archiveRootObject_toFile(newLeaf(12)->autorelease(), file));
  }
  EXPECT_EQ(phases, (std::vector<int>{1, 2, 3}));
  {
    ks::AutoreleasePool pool;
    EXPECT_EQ(ks::as<Leaf>(KSUnarchiver::class_()->unarchiveObjectWithFile(file))->value, 12);
  }
  EXPECT_EQ(phases.back(), 3);
  _KSJavaArchiverCallout = nullptr;
  unlink(path);
}

namespace {
struct Rooter : KSObject {
  KS_CLASS_FACE(Rooter)
};
void rooterEncode(Rooter* self, SEL, KSCoder* coder) { coder->encodeRootObject(self); }
}  // namespace
KS_CLASS_DEFINITION(Rooter, KSObject);
KS_REGISTER_CLASS(Rooter, {ks::method<rooterEncode>("encodeWithCoder:")});

TEST(Archiver, ARootInsideTheDiscoveryPassRaises) {
  Rooter* rooter = Rooter::class_()->alloc()->init()->autorelease();
  Raised raised = raisedBy([&] { KSArchiver::class_()->archivedDataWithRootObject(rooter); });
  EXPECT_EQ(raised.name, "KSInvalidArgumentException");
  EXPECT_EQ(raised.reason.rfind("*** -encodeRootObject: already done for 0x", 0), 0u) << raised.reason;
}

}  // namespace archiver_test
