// Tests of KSDecimalNumber: arithmetic through the default behavior and
// through handlers, rounding, the text and double forms, equality with
// other numbers, the count that moves units of 65536 to the side table,
// archives (well-formed and forged), out-of-range exponents, and the
// per-thread default behavior.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>

#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/objects/tests/decimal_test_support.h"
#include "keelson/objects/tests/objects_fixtures.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/text/KSConstantString.h"

namespace decimal_number_test {

// Writes the fields of a decimal number's archive as given, under the
// name a decimal number is archived with.
struct DecimalForgery : KSObject {
  KS_CLASS_FACE(DecimalForgery)
  int32_t exponent;
  uint16_t length;
  uint8_t negative, compact;
  uint32_t count;
  uint16_t words[12];
};

namespace {

void forgeryEncode(DecimalForgery* self, SEL, KSCoder* coder) {
  coder->encodeValueOfObrtType_at("i", &self->exponent);
  coder->encodeValueOfObrtType_at("S", &self->length);
  coder->encodeValueOfObrtType_at("C", &self->negative);
  coder->encodeValueOfObrtType_at("C", &self->compact);
  coder->encodeValueOfObrtType_at("I", &self->count);
  coder->encodeArrayOfObrtType_count_at("S", self->count, self->words);
}
Class forgeryClassForCoder(DecimalForgery*, SEL) { return KSDecimalNumberPlaceholder::class_(); }

}  // namespace

KS_CLASS_DEFINITION(DecimalForgery, KSObject);
KS_REGISTER_CLASS(DecimalForgery, {ks::method<forgeryEncode>("encodeWithCoder:"),
                                   ks::method<forgeryClassForCoder>("classForCoder")});

namespace {

using namespace decimal_test;

class DecimalNumberTest : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
  static KSDecimalNumber::Meta<KSDecimalNumber>* D() { return KSDecimalNumber::class_(); }
  static KSDecimalNumber* number(const char* text) {
    return D()->decimalNumberWithString(KSString::class_()->stringWithCString(text));
  }
  static std::string text(KSNumber* n) { return n->description()->lossyCString(); }
  static KSDecimalNumberHandler* handler(KSRoundingMode mode, short scale, BOOL raises) {
    return KSDecimalNumberHandler::class_()
        ->decimalNumberHandlerWithRoundingMode_scale_raiseOnExactness_raiseOnOverflow_raiseOnUnderflow_raiseOnDivideByZero(
            mode, scale, NO, raises, raises, raises);
  }
  static id roundTrip(id object) {
    return KSUnarchiver::class_()->unarchiveObjectWithData(KSArchiver::class_()->archivedDataWithRootObject(object));
  }
};

TEST_F(DecimalNumberTest, ArithmeticGoesThroughTheBehavior) {
  KSDecimalNumber *one = D()->one(), *three = number("3"), *zero = D()->zero();
  Raised raised = raisedBy([&] { one->decimalNumberByDividingBy(zero); });
  EXPECT_EQ(raised.name, "KSDecimalNumberDivideByZeroException");
  EXPECT_EQ(raised.reason, "KSDecimalNumber divide by zero exception");
  EXPECT_EQ(text(one->decimalNumberByDividingBy_withBehavior(zero, handler(KSRoundPlain, KSDecimalNoScale, NO))),
            "NaN");
  EXPECT_EQ(raisedBy([&] { D()->maximumDecimalNumber()->decimalNumberByMultiplyingByPowerOf10(1); }).name,
            "KSDecimalNumberOverflowException");

  struct Case {
    KSDecimalNumber* result;
    const char* text;
  } cases[] = {
      {one->decimalNumberByDividingBy_withBehavior(three, handler(KSRoundPlain, 2, YES)), "0.33"},
      {one->decimalNumberByDividingBy_withBehavior(three, handler(KSRoundPlain, KSDecimalNoScale, YES)),
       "0.333333333333333333333333333333333333333"},
      {number("2")->decimalNumberByDividingBy_withBehavior(three, handler(KSRoundUp, 3, YES)), "0.667"},
      {one->decimalNumberByDividingBy(number("1e-38")), "100000000000000000000000000000000000000"},
      {number("12.5")->decimalNumberByAdding(number("0.25")), "12.75"},
      {number("12.5")->decimalNumberBySubtracting(number("20")), "-7.5"},
      {number("12.5")->decimalNumberBySubstracting(number("2.5")), "10"},
      {number("-1.5")->decimalNumberByMultiplyingBy(number("4")), "-6"},
      {number("1.5")->decimalNumberByRaisingToPower(3), "3.375"},
      {number("-3")->decimalNumberByRaisingToPower(0), "1"},
      {number("1.5")->decimalNumberByMultiplyingByPowerOf10(-2), "0.015"},
      {number("2.675")->decimalNumberByRoundingAccordingToBehavior(handler(KSRoundBankers, 2, YES)), "2.68"},
  };
  for (const Case& c : cases) EXPECT_EQ(text(c.result), c.text);

  KSDecimalNumber* value = number("2.675");
  EXPECT_EQ(value->decimalNumberByRoundingAccordingToBehavior(handler(KSRoundPlain, KSDecimalNoScale, YES)), value);
}

TEST_F(DecimalNumberTest, TextDoubleAndTypeForms) {
  KSDecimalNumber* n = D()->decimalNumberWithMantissa_exponent_isNegative(12345, -2, YES);
  EXPECT_EQ(text(n), "-123.45");
  EXPECT_EQ(n->doubleValue(), -123.45);
  EXPECT_EQ(n->intValue(), -123);
  double stored = 0;
  n->getValue(&stored);
  EXPECT_EQ(stored, -123.45);
  EXPECT_EQ(std::string(n->obrtType()), "d");
  KSDecimalNumber* five = D()->numberWithInt(-5);
  EXPECT_TRUE(five->isKindOfClass(KSDecimalNumber::class_()));
  EXPECT_EQ(std::string(five->obrtType()), "d");
  EXPECT_EQ(text(five), "-5");
  EXPECT_TRUE(std::signbit(D()->notANumber()->doubleValue()));
  EXPECT_EQ(text(D()->numberWithDouble(0.1)), "0.1");
  EXPECT_EQ(show(KSNumber::class_()->numberWithDouble(2.5)->decimalValue()), "25e-1");
  EXPECT_EQ(text(number("twelve")), "NaN");
  KSDictionary* comma = KSDictionary::class_()->dictionaryWithObject_forKey(ks::str<",">(), ks::str<"KSDecimalSeparator">());
  KSDecimalNumber* local = D()->decimalNumberWithString_locale(ks::str<"7,5">(), comma);
  EXPECT_EQ(local->descriptionWithLocale(comma)->lossyCString(), std::string("7,5"));
}

TEST_F(DecimalNumberTest, EqualToOtherNumbersBothWays) {
  KSNumber* plain = KSNumber::class_()->numberWithInt(1);
  KSDecimalNumber* decimal = number("1.0");
  EXPECT_TRUE(decimal->isEqual(plain));
  EXPECT_TRUE(plain->isEqual(decimal));
  EXPECT_EQ(decimal->hash(), plain->hash());
  EXPECT_EQ(decimal->compare(KSNumber::class_()->numberWithDouble(1.5)), -1);
  EXPECT_EQ(decimal->compare(number("0.5")), 1);
  EXPECT_FALSE(decimal->isEqual(ks::str<"1">()));
}

// An exponent outside the record's range keeps the value where the
// mantissa can take the difference up, instead of wrapping to another value.
TEST_F(DecimalNumberTest, MantissaAndExponentBeyondTheRecordsRange) {
  struct Case {
    unsigned long long mantissa;
    short exponent;
    const char* value;
  } cases[] = {
      {5, 130, "5000e127"},
      {1000, -130, "1e-127"},
      {7, -130, "NaN"},
      {1, 200, "NaN"},
      {0, 300, "0"},
      {18446744073709551615ull, 127, "18446744073709551615e127"},
  };
  for (const Case& c : cases) {
    KSDecimalNumber* n = D()->decimalNumberWithMantissa_exponent_isNegative(c.mantissa, c.exponent, NO);
    EXPECT_EQ(show(n->decimalValue()), c.value) << c.mantissa << "e" << c.exponent;
  }
}

TEST_F(DecimalNumberTest, CountsBeyondSixteenBitsMoveToTheSideTable) {
  static id freed = nil;
  static BOOL (*previous)(id) = nullptr;
  previous = _KSDeallocateObjectHook;
  _KSDeallocateObjectHook = [](id object) -> BOOL {
    if (object->isa == KSDecimalNumber::class_()) freed = object;
    return previous ? previous(object) : NO;
  };
  KSDecimalNumber* n = KSDecimalNumber::class_()->alloc()->initWithString(ks::str<"4.5">());
  for (int i = 0; i < 70000; i++) n->retain();
  EXPECT_EQ(n->retainCount(), 70001u);
  EXPECT_EQ(text(n), "4.5");
  for (int i = 0; i < 70000; i++) n->release();
  EXPECT_EQ(freed, nil);
  EXPECT_EQ(n->retainCount(), 1u);
  n->release();
  EXPECT_EQ(freed, ks::toId(n));
  _KSDeallocateObjectHook = previous;
}

TEST_F(DecimalNumberTest, ArchivesComeBackThroughThePlaceholder) {
  for (KSDecimalNumber* n : {number("-123.45"), D()->maximumDecimalNumber(), D()->notANumber(), D()->zero()}) {
    EXPECT_EQ(n->classForCoder(), KSDecimalNumberPlaceholder::class_());
    id back = roundTrip(n);
    ASSERT_NE(back, nil);
    EXPECT_EQ(back->isa, KSDecimalNumber::class_());
    EXPECT_EQ(show(static_cast<KSDecimalNumber*>(back)->decimalValue()), show(n->decimalValue()));
  }
}

DecimalForgery* forgery(uint16_t length, uint32_t count, std::initializer_list<uint16_t> words, uint8_t compact = 0) {
  DecimalForgery* f = DecimalForgery::class_()->alloc()->init()->autorelease();
  f->length = length;
  f->count = count;
  f->compact = compact;
  std::copy(words.begin(), words.end(), f->words);
  return f;
}

TEST_F(DecimalNumberTest, ForgedArchivesAreRefusedOrNormalized) {
  for (DecimalForgery* f : {forgery(2, 9, {1, 2}), forgery(9, 8, {1, 2, 3, 4, 5, 6, 7, 8})}) {
    Raised raised = raisedBy([&] { roundTrip(f); });
    EXPECT_EQ(raised.name, "KSInconsistentArchiveException") << f->length << " " << f->count;
  }
  // Flagged compact with a zero top word: it must still divide.
  id divisor = roundTrip(forgery(2, 8, {3, 0}, 1));
  ASSERT_NE(divisor, nil);
  KSDecimalNumber* quotient = number("6")->decimalNumberByDividingBy(static_cast<KSDecimalNumber*>(divisor));
  EXPECT_EQ(text(quotient), "2");
}

// The count shares a word with the value's fields: threads that count
// and read one number at once see neither disturbed.
TEST_F(DecimalNumberTest, ThreadsCountAndReadASharedNumber) {
  KSDecimalNumber* shared = KSDecimalNumber::class_()->alloc()->initWithString(ks::str<"-1.25">());
  std::atomic<int> wrong{0};
  onThreads(4, [&](int) {
    for (int i = 0; i < 20000; i++) {
      shared->retain();
      if (shared->doubleValue() != -1.25) wrong++;
      shared->release();
      if (i % 1000 == 0) sched_yield();
    }
  });
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(shared->retainCount(), 1u);
  shared->release();
}

TEST_F(DecimalNumberTest, ThreadsKeepTheirOwnDefaultBehavior) {
  KSDecimalNumberHandler* mine = handler(KSRoundDown, 1, NO);
  D()->setDefaultBehavior(mine);
  std::string seen[2];
  id shared[2][2] = {};
  onThreads(2, [&](int t) {
    ks::AutoreleasePool threadPool;
    shared[t][0] = D()->zero();
    shared[t][1] = KSDecimalNumberHandler::class_()->defaultDecimalNumberHandler();
    if (t == 1) D()->setDefaultBehavior(handler(KSRoundUp, 2, NO));
    for (int i = 0; i < 50; i++) {
      seen[t] = text(number("2")->decimalNumberByDividingBy(number("3")));
      sched_yield();
    }
  });
  EXPECT_EQ(seen[0], "0." + std::string(37, '6') + "7");
  EXPECT_EQ(seen[1], "0.67");
  EXPECT_EQ(D()->defaultBehavior(), mine);
  EXPECT_EQ(text(number("2")->decimalNumberByDividingBy(number("3"))), "0.6");
  EXPECT_EQ(shared[0][0], shared[1][0]);
  EXPECT_EQ(shared[0][1], shared[1][1]);
  D()->setDefaultBehavior(nil);
  EXPECT_EQ(D()->defaultBehavior(), KSDecimalNumberHandler::class_()->defaultDecimalNumberHandler());
}

}  // namespace

}  // namespace decimal_number_test
