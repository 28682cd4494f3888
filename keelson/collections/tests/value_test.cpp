// Tests of KSValue: equality by type text and bytes, the one-byte hash, the
// text form, copying across zones, archiving (pointers refused, sizes from
// an archive bounded by the bytes left), typed getters that never read past
// the stored value, and the type-info table under eight threads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "keelson/collections/KSData.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/objects/tests/archive_test_classes.h"
#include "keelson/objects/tests/objects_fixtures.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSString.h"

namespace {

class ValueTest : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
  static KSValue* value(const void* bytes, const char* type) {
    return KSValue::class_()->valueWithBytes_obrtType(bytes, type);
  }
  static KSData* archive(id root) { return KSArchiver::class_()->archivedDataWithRootObject(root); }
  static id unarchive(KSData* data) { return KSUnarchiver::class_()->unarchiveObjectWithData(data); }
  static std::string text(KSString* s) { return s->lossyCString(); }
};

TEST_F(ValueTest, EqualityNeedsTheSameTypeTextAndBytes) {
  int32_t five = 5, six = 6;
  KSPoint point{1.5f, 2};
  KSSize size{1.5f, 2};
  struct Case {
    const char* what;
    KSValue* a;
    KSValue* b;
    bool equal;
  } cases[] = {
      {"same int", value(&five, "i"), value(&five, "i"), true},
      {"other int", value(&five, "i"), value(&six, "i"), false},
      {"same bytes as i and I", value(&five, "i"), value(&five, "I"), false},
      {"point and size of the same floats", KSValue::class_()->valueWithPoint(point),
       KSValue::class_()->valueWithSize(size), true},
      {"nil", value(&five, "i"), nil, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bool(c.a->isEqual(c.b)), c.equal) << c.what;
    EXPECT_EQ(bool(c.a->isEqualToValue(c.b)), c.equal) << c.what;
    if (c.equal) {
      EXPECT_EQ(c.a->hash(), c.b->hash()) << c.what;
    }
  }
}

TEST_F(ValueTest, HashIsTheFirstByteAndDescriptionTheBytes) {
  int32_t n = 16909060;  // 0x01020304, least significant byte first
  EXPECT_EQ(value(&n, "i")->hash(), 4u);
  EXPECT_EQ(value(&n, "{?=}")->hash(), 0u);
  EXPECT_EQ(value(&n, "[0i]")->hash(), 0u);
  EXPECT_EQ(text(KSValue::class_()->valueWithRange(KSMakeRange(1, 2))->description()), "<01000000 02000000 >");
}

TEST_F(ValueTest, ConstructorsStoreTheirRecordsUnderFixedTypes) {
  int anything = 0;
  KSRect rect = KSMakeRect(1, 2, 3, 4);
  struct Case {
    KSValue* value;
    const char* type;
    uint32_t flags;
  } cases[] = {
      {KSValue::class_()->valueWithPoint(KSMakePoint(1, 2)), "{?=ff}", 1},
      {KSValue::class_()->valueWithSize(KSMakeSize(1, 2)), "{?=ff}", 2},
      {KSValue::class_()->valueWithRect(rect), "{?={?=ff}{?=ff}}", 3},
      {KSValue::class_()->valueWithRange(KSMakeRange(1, 2)), "{?=II}", 4},
      {KSValue::class_()->valueWithPointer(&anything), "^v", 0},
      {KSValue::class_()->valueWithNonretainedObject(KSValue::class_()->valueWithPointer(nullptr)), "^v", 0},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(c.value->obrtType(), c.type);
    EXPECT_EQ(ks::as<KSConcreteValue>(c.value)->_specialFlags, c.flags) << c.type;
  }
  EXPECT_TRUE(KSEqualRects(cases[2].value->rectValue(), rect));
  EXPECT_EQ(cases[4].value->pointerValue(), &anything);
}

TEST_F(ValueTest, TypedGettersReadNoMoreThanTheValueHas) {
  // A one-byte value in an object of exactly its size: AddressSanitizer
  // sees any read past it.
  char c = 'x';
  KSValue* small = value(&c, "c");
  KSRect rect = small->rectValue();
  uint8_t first;
  memcpy(&first, &rect, 1);
  EXPECT_EQ(first, uint8_t('x'));
  EXPECT_EQ(rect.origin.y, 0);
  EXPECT_EQ(rect.size.width, 0);
  EXPECT_EQ(rect.size.height, 0);
  KSRange range = small->rangeValue();
  EXPECT_EQ(range.location, uint32_t('x'));
  EXPECT_EQ(range.length, 0u);
}

TEST_F(ValueTest, ALargeRecordIsCopiedComparedAndArchived) {
  std::vector<char> bytes(2000);
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = char(i * 7);
  KSValue* big = value(bytes.data(), "[2000c]");
  KSZone* zone = KSCreateZone(0, 0, YES);
  KSValue* copy = big->copyWithZone(zone);
  EXPECT_NE(copy, big);
  EXPECT_EQ(KSZoneFromPointer(copy), zone);
  EXPECT_TRUE(copy->isEqual(big));
  EXPECT_TRUE(big->isEqual(copy));
  std::vector<char> out(2000);
  copy->getValue(out.data());
  EXPECT_EQ(out, bytes);
  copy->release();
  KSRecycleZone(zone);
  // In its own zone a copy is the same value.
  KSValue* same = big->copyWithZone(nullptr);
  EXPECT_EQ(same, big);
  same->release();
  id back = unarchive(archive(big));
  ASSERT_NE(back, nil);
  EXPECT_TRUE(ks::as<KSValue>(back)->isEqual(big));
}

TEST_F(ValueTest, ARectangleArchivesAsItsTypeAndFourFloats) {
  KSRect rect = KSMakeRect(0.5f, 1, 10, 20);
  KSValue* v = KSValue::class_()->valueWithRect(rect);
  KSData* data = archive(v);
  std::string bytes(static_cast<const char*>(data->bytes()), data->length());
  EXPECT_NE(bytes.find("KSValue"), std::string::npos);
  // The type text, as the C string and (a shared string, by its label) as
  // the type the four floats are written with.
  EXPECT_NE(bytes.find("{?={?=ff}{?=ff}}"), std::string::npos);
  KSValue* back = ks::as<KSValue>(unarchive(data));
  EXPECT_STREQ(back->obrtType(), "{?={?=ff}{?=ff}}");
  EXPECT_TRUE(KSEqualRects(back->rectValue(), rect));
}

TEST_F(ValueTest, PointerValuesAreNotArchived) {
  int anything = 0;
  for (KSValue* v : {KSValue::class_()->valueWithPointer(&anything),
                     KSValue::class_()->valueWithNonretainedObject(KSString::class_()->string())}) {
    Raised raised = raisedBy([&] { archive(v); });
    EXPECT_EQ(raised.name, "KSInvalidArgumentException");
    EXPECT_EQ(raised.reason.rfind("cannot encode (void *) value: <", 0), 0u) << raised.reason;
  }
}

// A value archived with type and nothing after it: the size the type gives
// must be checked against the bytes left before any room is made.
TEST_F(ValueTest, ArchivedSizesAreBoundedByTheBytesLeft) {
  const Bytes objectType{0x84, 0x01, '@'};
  auto classNamed = [](const std::string& name) {
    return Bytes{0x84, 0x84} + counted(name) + Bytes{0x00, 0x84, 0x84} + counted("KSObject") + Bytes{0x00, 0x85};
  };
  struct Case {
    const char* className;
    const char* type;
  } cases[] = {
      {"KSValue", "[1000000000c]"},
      {"KSValue", "{?=[100000000i][100000000q]}"},
      {"KSValueDecoder", "[1000000000c]"},
      {"KSNumber", "[1000000000c]"},
  };
  for (const Case& c : cases) {
    // The type as a C string ("*"), then the value's own type and no value.
    Bytes prefix = header() + objectType + Bytes{0x84} + classNamed(c.className) + Bytes{0x84, 0x01, '*'} +
                   Bytes{0x84, 0x84} + counted(c.type);
    Bytes bytes = prefix + Bytes{0x84} + counted(c.type);
    Raised raised = raisedBy([&] {
      unarchive(KSData::class_()->dataWithBytes_length(bytes.data(), uint32_t(bytes.size())));
    });
    EXPECT_EQ(raised.name, "KSInconsistentArchiveException") << c.className << " " << c.type;
    // Raised before the value's own type was read.
    EXPECT_EQ(raised.reason, "*** End of archive encountered prematurely at " + std::to_string(prefix.size()))
        << c.className << " " << c.type;
  }
}

TEST_F(ValueTest, AValueDecoderAnswersANumberOrAValue) {
  // Archives read with their class taken as KSValueDecoder.
  int64_t big = 5000000000LL;
  struct Case {
    const char* what;
    KSValue* archived;
    bool number;
  } cases[] = {
      {"an int", KSNumber::class_()->numberWithInt(70000), true},
      {"a double", KSNumber::class_()->numberWithDouble(0.5), true},
      {"a q value", value(&big, "q"), true},
      {"a range", KSValue::class_()->valueWithRange(KSMakeRange(3, 4)), false},
  };
  for (const Case& c : cases) {
    KSUnarchiver* reader = KSUnarchiver::class_()->alloc()->initForReadingWithData(archive(c.archived))->autorelease();
    for (const char* name : {"KSValue", "KSNumber"})
      reader->decodeClassName_asClassName(KSString::class_()->stringWithCString(name),
                                          KSString::class_()->stringWithCString("KSValueDecoder"));
    KSValue* back = ks::as<KSValue>(reader->decodeObject());
    ASSERT_NE(back, nil) << c.what;
    EXPECT_EQ(bool(back->isKindOfClass(KSNumber::class_())), c.number) << c.what;
    EXPECT_TRUE(back->isEqual(c.archived) || c.archived->isEqual(back)) << c.what;
  }
}

TEST_F(ValueTest, AbstractAndPlaceholderUsesRaise) {
  LogCapture log;
  KSValue* placeholder = KSValue::class_()->alloc();
  EXPECT_EQ(placeholder, KSValue::class_()->alloc());
  EXPECT_EQ(placeholder->retainCount(), 0xFFFFFFFFu);
  Raised raised = raisedBy([&] { placeholder->obrtType(); });
  EXPECT_EQ(raised.name, "KSInvalidArgumentException");
  EXPECT_EQ(log.count("Did you forget to nest alloc and init?"), 1u);
  int n = 3;
  KSValue* made = placeholder->initWithBytes_obrtType(&n, "i");
  EXPECT_EQ(made->isa, KSConcreteValue::class_());
  made->release();
}

TEST(ValueThreads, EightThreadsMakeValuesOfNewTypes) {
  // Each thread makes types of its own and types all share; a type text
  // must map to one record everywhere.
  std::vector<CachedObrtTypeInfo*> shared(8 * 50), own(8 * 50);
  onThreads(8, [&](int t) {
    ks::AutoreleasePool pool;
    for (int i = 0; i < 50; i++) {
      std::string mine = "{ThreadType" + std::to_string(t) + "x" + std::to_string(i) + "=ii}";
      std::string common = "{SharedType" + std::to_string(i) + "=cc}";
      int64_t bytes = t * 1000 + i;
      KSValue* a = KSValue::class_()->valueWithBytes_obrtType(&bytes, mine.c_str());
      KSValue* b = KSValue::class_()->valueWithBytes_obrtType(&bytes, common.c_str());
      own[t * 50 + i] = ks::as<KSConcreteValue>(a)->typeInfo;
      shared[t * 50 + i] = ks::as<KSConcreteValue>(b)->typeInfo;
      EXPECT_EQ(std::string(a->obrtType()), mine);
      EXPECT_EQ(b->hash(), uint32_t(uint8_t(bytes)));
    }
  });
  for (int t = 0; t < 8; t++)
    for (int i = 0; i < 50; i++) {
      EXPECT_EQ(shared[t * 50 + i], shared[i]);
      EXPECT_EQ(own[t * 50 + i], _KSCachedObrtTypeInfo(own[t * 50 + i]->type));
      EXPECT_EQ(own[t * 50 + i]->size, 8u);
    }
}

}  // namespace
