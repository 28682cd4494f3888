// Tests of the number cluster: the class a value lands in, the generic
// conversions, cross-type comparison and hashing, the text forms, copying,
// archiving of every concrete class, the placeholder's refusal, and the
// saturated inline count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "keelson/collections/KSConcreteNumber.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/objects/KSAPData.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/objects/tests/objects_fixtures.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "runtime/ks_runtime.h"

namespace {

class NumberTest : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
  static KSNumber::Meta<KSNumber>* N() { return KSNumber::class_(); }
  static std::string text(KSString* s) { return s->lossyCString(); }
};

TEST_F(NumberTest, TheValueChoosesTheClass) {
  struct Case {
    const char* what;
    KSNumber* number;
    const char* type;
  } cases[] = {
      {"int 32767", N()->numberWithInt(32767), "s"},
      {"int 32768", N()->numberWithInt(32768), "i"},
      {"int -32768", N()->numberWithInt(-32768), "s"},
      {"int -32769", N()->numberWithInt(-32769), "i"},
      {"unsigned 65535", N()->numberWithUnsignedInt(65535), "S"},
      {"unsigned 65536", N()->numberWithUnsignedInt(65536), "I"},
      {"long long 0", N()->numberWithLongLong(0), "s"},
      {"long long 2147483647", N()->numberWithLongLong(2147483647LL), "i"},
      {"long long 2147483648", N()->numberWithLongLong(2147483648LL), "q"},
      {"long long -2147483649", N()->numberWithLongLong(-2147483649LL), "q"},
      {"unsigned long long 4294967295", N()->numberWithUnsignedLongLong(4294967295ULL), "I"},
      {"unsigned long long 4294967296", N()->numberWithUnsignedLongLong(4294967296ULL), "Q"},
      {"long 2^31", N()->numberWithLong(2147483648L), "q"},
      {"unsigned long 2^32", N()->numberWithUnsignedLong(4294967296UL), "Q"},
      {"bool", N()->numberWithBool(YES), "s"},
      {"char -1", N()->numberWithChar(-1), "s"},
      {"unsigned char 255", N()->numberWithUnsignedChar(255), "S"},
      {"float", N()->numberWithFloat(1.5f), "f"},
      {"double", N()->numberWithDouble(1.5), "d"},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.number->obrtType(), c.type) << c.what;
}

TEST_F(NumberTest, GettersConvertAsCDoes) {
  EXPECT_EQ(N()->numberWithLong(5000000000L)->longValue(), 5000000000L);
  EXPECT_EQ(N()->numberWithBool(YES)->intValue(), 1);
  EXPECT_EQ(N()->numberWithChar(-1)->unsignedIntValue(), 4294967295u);
  EXPECT_EQ(N()->numberWithInt(256)->boolValue(), NO);
  EXPECT_EQ(N()->numberWithDouble(2.9)->boolValue(), 2);
  EXPECT_EQ(N()->numberWithDouble(-2.9)->intValue(), -2);
  EXPECT_EQ(N()->numberWithInt(70000)->shortValue(), short(70000 - 65536));
  EXPECT_EQ(N()->numberWithUnsignedLongLong(18446744073709551615ULL)->doubleValue(), 18446744073709551615.0);
  EXPECT_EQ(N()->numberWithDouble(1e19)->unsignedLongLongValue(), 10000000000000000000ULL);
  // Beyond 64 bits and NaN give the machine's indefinite integer.
  EXPECT_EQ(N()->numberWithDouble(1e30)->longLongValue(), std::numeric_limits<long long>::min());
  EXPECT_EQ(N()->numberWithDouble(NAN)->intValue(), 0);
}

// The methods named for callers that read a number's field in their stead
// are the ones each concrete class runs: its own getter and obrtType, and
// KSNumber's converting getter of every type; other types name none.
TEST_F(NumberTest, TheMethodsNamedForStandInsAreTheOnesTheClassesRun) {
  struct Case {
    char type;
    KSNumber* number;
    const char* getter;
  } cases[] = {
      {'s', N()->numberWithShort(-3), "shortValue"},
      {'S', N()->numberWithUnsignedShort(65535), "unsignedShortValue"},
      {'i', N()->numberWithInt(70000), "intValue"},
      {'I', N()->numberWithUnsignedInt(4000000000u), "unsignedIntValue"},
      {'q', N()->numberWithLongLong(5000000000LL), "longLongValue"},
      {'Q', N()->numberWithUnsignedLongLong(18446744073709551615ULL), "unsignedLongLongValue"},
      {'f', N()->numberWithFloat(1.5f), "floatValue"},
      {'d', N()->numberWithDouble(2.5), "doubleValue"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.getter);
    Class cls = c.number->isa;
    ASSERT_EQ(c.number->obrtType()[0], c.type);
    SEL getter = sel_registerName(c.getter);
    EXPECT_EQ(class_lookupMethod(cls, getter), ks::concreteNumberGetterMethod(c.type));
    EXPECT_EQ(class_lookupMethod(cls, sel_registerName("obrtType")), ks::concreteNumberTypeMethod(c.type));
    EXPECT_EQ(class_lookupMethod(KSNumber::class_(), getter), ks::numberConvertingGetterMethod(c.type));
  }
  for (char other : {'c', 'C', 'l', 'L', 'x'}) {
    EXPECT_EQ(ks::concreteNumberGetterMethod(other), nullptr) << other;
    EXPECT_EQ(ks::concreteNumberTypeMethod(other), nullptr) << other;
    EXPECT_EQ(ks::numberConvertingGetterMethod(other), nullptr) << other;
  }
}

TEST_F(NumberTest, EqualityAndHashAcrossTypes) {
  KSNumber* one = N()->numberWithInt(1);
  KSNumber* oneDouble = N()->numberWithDouble(1.0);
  EXPECT_TRUE(one->isEqual(oneDouble));
  EXPECT_TRUE(oneDouble->isEqual(one));
  EXPECT_FALSE(one->isEqual(KSString::class_()->stringWithCString("1")));
  EXPECT_FALSE(one->isEqualToNumber(nil));
  struct Case {
    const char* what;
    KSNumber* number;
    uint32_t hash;
  } cases[] = {
      {"1", one, 1},
      {"1.0", oneDouble, 1},
      {"2.5", N()->numberWithDouble(2.5), 2},
      {"-1 int", N()->numberWithInt(-1), 4294967295u},
      {"-1 long long", N()->numberWithLongLong(-1), 4294967295u},
      {"-1.0", N()->numberWithDouble(-1.0), 4294967295u},
      {"-1 as 64 bits", N()->numberWithLongLong(-3000000000LL), 17},
      {"5000000000", N()->numberWithLongLong(5000000000LL), 17},
      {"4294967295 unsigned 64", N()->numberWithUnsignedLongLong(1ULL << 33), 17},
      {"1e20", N()->numberWithDouble(1e20), 17},
      {"-1e20", N()->numberWithDouble(-1e20), 17},
      {"70000 int", N()->numberWithInt(70000), 70000},
      {"70000.0 float", N()->numberWithFloat(70000.0f), 70000},
  };
  for (const Case& c : cases) EXPECT_EQ(c.number->hash(), c.hash) << c.what;
}

// isEqual: between two of the cluster's integer numbers reads their fields;
// every pair of a table of kinds and edge values answers as the general
// road does (isEqualToNumber:, through compare: and the getters).
TEST_F(NumberTest, IntegerEqualityAnswersAsTheGeneralRoad) {
  KSNumber* numbers[] = {
      N()->numberWithInt(-1),
      N()->numberWithInt(65535),
      N()->numberWithInt(70000),
      N()->numberWithInt(-70000),
      N()->numberWithUnsignedShort(65535),
      N()->numberWithUnsignedInt(4294967295u),
      N()->numberWithUnsignedInt(70000),
      N()->numberWithLongLong(-1),
      N()->numberWithLongLong(4294967295LL),
      N()->numberWithLongLong(-4294967296LL),
      N()->numberWithLongLong(1LL << 40),
      N()->numberWithUnsignedLongLong(~0ULL),
      N()->numberWithUnsignedLongLong(1ULL << 63),
      N()->numberWithUnsignedLongLong(1ULL << 40),
      N()->numberWithBool(YES),
      N()->numberWithBool(NO),
      N()->numberWithInt(1),
      N()->numberWithInt(0),
      N()->numberWithDouble(1.0),
      N()->numberWithDouble(-1.0),
      N()->numberWithDouble(NAN),
      N()->numberWithFloat(70000.0f),
      KSDecimalNumber::class_()->decimalNumberWithString(ks::str<"70000">()),
      KSDecimalNumber::class_()->decimalNumberWithString(ks::str<"-1">()),
  };
  int equalPairs = 0;
  for (KSNumber* a : numbers)
    for (KSNumber* b : numbers) {
      BOOL general = a->compare(b) == 0;
      EXPECT_EQ(a->isEqual(b), general) << text(a->description()) << " " << a->obrtType() << " with "
                                       << text(b->description()) << " " << b->obrtType();
      if (general && a != b) equalPairs++;
    }
  EXPECT_GT(equalPairs, 10);  // the table holds equal numbers of different kinds
  EXPECT_TRUE(N()->numberWithInt(-1)->isEqual(N()->numberWithUnsignedInt(4294967295u)));
  EXPECT_TRUE(N()->numberWithLongLong(-1)->isEqual(N()->numberWithUnsignedLongLong(~0ULL)));
  EXPECT_FALSE(N()->numberWithInt(-1)->isEqual(N()->numberWithLongLong(4294967295LL)));
  EXPECT_FALSE(N()->numberWithInt(1)->isEqual(ks::str<"1">()));
  EXPECT_FALSE(N()->numberWithInt(1)->isEqual(nil));
}

int32_t lessBy4465(KSintNumber* self, SEL) { return self->value - 4465; }
long long shiftedBy20(KSintNumber* self, SEL) { return (long long)self->value << 20; }

// A getter replaced in a concrete class is what equality reads (the class's
// own, or a converting one that promotion asks for), and the field again
// once the replacement is gone.
TEST_F(NumberTest, IntegerEqualityReadsThroughTheGettersTheClassRuns) {
  const struct {
    obrt_method getter;
    KSNumber* a;
    KSNumber* b;
  } cases[] = {
      {ks::method<lessBy4465>("intValue"), N()->numberWithInt(70000), N()->numberWithUnsignedShort(65535)},
      {ks::method<shiftedBy20>("longLongValue"), N()->numberWithInt(1 << 20), N()->numberWithLongLong(1LL << 40)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(sel_getName(c.getter.method_name));
    ASSERT_EQ(c.a->obrtType(), std::string("i"));
    ASSERT_NE(c.b->obrtType(), std::string("i"));
    EXPECT_FALSE(c.a->isEqual(c.b));
    obrt_method_list* replacement = ks::makeMethodList({c.getter});
    class_addMethods(KSintNumber::class_(), replacement);
    BOOL replaced = c.a->isEqual(c.b);
    BOOL replacedBack = c.b->isEqual(c.a);
    class_removeMethods(KSintNumber::class_(), replacement);
    free(replacement);
    EXPECT_TRUE(replaced);
    EXPECT_TRUE(replacedBack);
    EXPECT_FALSE(c.a->isEqual(c.b));
  }
}

TEST_F(NumberTest, CompareUsesThePromotionOrder) {
  struct Case {
    const char* what;
    KSNumber* a;
    KSNumber* b;
    int result;
  } cases[] = {
      {"-1 with 1U compares unsigned", N()->numberWithInt(-1), N()->numberWithUnsignedInt(70000), 1},
      {"-1 with 1U (short classes)", N()->numberWithInt(-1), N()->numberWithUnsignedInt(1), 1},
      {"NaN", N()->numberWithDouble(NAN), N()->numberWithInt(3), 0},
      {"NaN on the right", N()->numberWithInt(3), N()->numberWithDouble(NAN), 0},
      {"int and double", N()->numberWithInt(2), N()->numberWithDouble(2.5), -1},
      {"long long and float compare as float", N()->numberWithLongLong(16777217), N()->numberWithFloat(16777216.0f), 0},
      {"same", N()->numberWithInt(40000), N()->numberWithLongLong(40000), 0},
      {"large unsigned", N()->numberWithUnsignedLongLong(1ULL << 63), N()->numberWithLongLong(1), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.a->compare(c.b), c.result) << c.what;
  Raised raised = raisedBy([] { N()->numberWithInt(1)->compare(nil); });
  EXPECT_EQ(raised.name, "KSInvalidArgumentException");
}

TEST_F(NumberTest, Descriptions) {
  struct Case {
    KSNumber* number;
    const char* text;
  } cases[] = {
      {N()->numberWithFloat(1.5f), "1.5"},
      {N()->numberWithDouble(0.1), "0.1"},
      {N()->numberWithLongLong(std::numeric_limits<long long>::min()), "-9223372036854775808"},
      {N()->numberWithUnsignedLongLong(18446744073709551615ULL), "18446744073709551615"},
      {N()->numberWithInt(-32769), "-32769"},
      {N()->numberWithUnsignedInt(65535), "65535"},
      {N()->numberWithChar(-1), "-1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text(c.number->description()), c.text);
    EXPECT_EQ(text(c.number->stringValue()), c.text);
  }
  char buffer[21];
  _KSLongLongToCString(0, NO, buffer);
  EXPECT_STREQ(buffer, "0");
  _KSLongLongToCString(-1, YES, buffer);
  EXPECT_STREQ(buffer, "18446744073709551615");
}

TEST_F(NumberTest, CopiesInTheSameZoneAreTheSameNumber) {
  KSNumber* n = N()->numberWithInt(12345);
  KSNumber* same = n->copyWithZone(KSZoneFromPointer(n));
  EXPECT_EQ(same, n);
  same->release();
  same = n->copyWithZone(nullptr);
  EXPECT_EQ(same, n);
  same->release();
  KSZone* zone = KSCreateZone(0, 0, YES);
  KSNumber* other = n->copyWithZone(zone);
  EXPECT_NE(other, n);
  EXPECT_EQ(KSZoneFromPointer(other), zone);
  EXPECT_TRUE(other->isEqual(n));
  EXPECT_EQ(other->retainCount(), 1u);
  other->release();
  KSRecycleZone(zone);
}

TEST_F(NumberTest, EveryClassArchivesAndReadsBackEqual) {
  KSNumber* numbers[] = {
      N()->numberWithShort(-7),
      N()->numberWithUnsignedShort(65535),
      N()->numberWithInt(-100000),
      N()->numberWithUnsignedInt(4000000000u),
      N()->numberWithLongLong(-5000000000LL),
      N()->numberWithUnsignedLongLong(18446744073709551615ULL),
      N()->numberWithFloat(0.25f),
      N()->numberWithDouble(-1e300),
  };
  for (KSNumber* n : numbers) {
    KSData* data = KSArchiver::class_()->archivedDataWithRootObject(n);
    id back = KSUnarchiver::class_()->unarchiveObjectWithData(data);
    ASSERT_NE(back, nil) << n->obrtType();
    EXPECT_EQ(back->isa, n->isa);
    EXPECT_TRUE(n->isEqual(back)) << n->obrtType();
  }
}

TEST_F(NumberTest, APlaceholderAskedForItsTypeLogsAndRaises) {
  LogCapture log;
  KSNumber* placeholder = KSNumber::class_()->alloc();
  EXPECT_EQ(placeholder->isa, KSPlaceholderNumber::class_());
  Raised raised = raisedBy([&] { placeholder->obrtType(); });
  EXPECT_EQ(raised.name, "KSInvalidArgumentException");
  EXPECT_EQ(log.count("Did you forget to nest alloc and init?"), 1u);
  // The placeholder is shared and answers new numbers.
  KSNumber* made = placeholder->initWithInt(3);
  EXPECT_NE(made, placeholder);
  EXPECT_EQ(KSNumber::class_()->alloc(), placeholder);
  made->release();
}

id fortyTwo(Class, SEL, double) { return KSNumber::class_()->alloc()->initWithDouble(42)->autorelease(); }

// The numbers made for a caller that keeps them are those the class
// methods answer, with the one reference the caller's and nothing in the
// pool; a class method given at run time is obeyed at once.
TEST_F(NumberTest, OwnedNumbersAreTheClassMethodsWithoutTheAutorelease) {
  const struct {
    const char* what;
    KSNumber* (*owned)();
    KSNumber* answered;
  } cases[] = {
      {"int 7", [] { return ks::newNumberWithInt(7); }, N()->numberWithInt(7)},
      {"int 40000", [] { return ks::newNumberWithInt(40000); }, N()->numberWithInt(40000)},
      {"int -2147483648", [] { return ks::newNumberWithInt(INT32_MIN); }, N()->numberWithInt(INT32_MIN)},
      {"long long 5", [] { return ks::newNumberWithLongLong(5); }, N()->numberWithLongLong(5)},
      {"long long 2^40", [] { return ks::newNumberWithLongLong(1LL << 40); }, N()->numberWithLongLong(1LL << 40)},
      {"double 2.5", [] { return ks::newNumberWithDouble(2.5); }, N()->numberWithDouble(2.5)},
  };
  for (const auto& c : cases) {
    uint32_t pooled = KSAutoreleasePoolCount();
    KSNumber* number = c.owned();
    EXPECT_EQ(KSAutoreleasePoolCount(), pooled) << c.what;
    EXPECT_EQ(number->isa, c.answered->isa) << c.what;
    EXPECT_TRUE(number->isEqualToNumber(c.answered)) << c.what;
    EXPECT_EQ(number->retainCount(), 1u) << c.what;
    number->release();
  }
  obrt_method_list* replaced = ks::makeMethodList({ks::method<fortyTwo>("numberWithDouble:")});
  Class meta = reinterpret_cast<id>(N())->isa;
  class_addMethods(meta, replaced);
  KSNumber* number = ks::newNumberWithDouble(1.5);
  class_removeMethods(meta, replaced);
  free(replaced);
  EXPECT_EQ(number->doubleValue(), 42.0);
  EXPECT_EQ(number->retainCount(), 2u);  // the pool's and the caller's
  number->release();
  number = ks::newNumberWithDouble(1.5);
  EXPECT_EQ(number->doubleValue(), 1.5);
  number->release();
}

TEST_F(NumberTest, ASaturatedCountNeverFrees) {
  auto* n = static_cast<KSRefCountingNumber*>(N()->alloc()->initWithInt(9));
  n->_retainCount = 0xFFFFFFFEu;  // white box: one retain short of the limit
  n->retain();
  EXPECT_EQ(n->_retainCount, 0xFFFFFFFFu);
  n->retain();
  EXPECT_EQ(n->_retainCount, 0xFFFFFFFFu);
  for (int i = 0; i < 10; i++) n->release();
  EXPECT_EQ(n->_retainCount, 0xFFFFFFFFu);
  EXPECT_EQ(n->intValue(), 9);
  // Let it go, as a count that never saturated would.
  n->_retainCount = 0;
  n->release();
}

TEST(NumberThreads, CountsStayExactUnderEightThreads) {
  KSNumber* n = KSNumber::class_()->alloc()->initWithDouble(2.5);
  onThreads(8, [n](int) {
    for (int i = 0; i < 5000; i++) {
      n->retain();
      if (i % 2) n->release();
    }
  });
  EXPECT_EQ(n->retainCount(), 1u + 8 * 2500);
  for (int i = 0; i < 8 * 2500; i++) n->release();
  EXPECT_EQ(n->retainCount(), 1u);
  n->release();
}

}  // namespace
