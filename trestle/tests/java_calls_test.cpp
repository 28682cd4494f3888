// Calls into Java from runtime argument frames and from words: every
// result kind through instance and static methods, object arguments and
// results as runtime strings, constructors from packed and variadic words,
// strings both ways, and the errors bad calls raise.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "keelson/objects/KSException.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSLogText.h"
#include "keelson/text/KSString.h"
#include "runtime/obrt.h"
#include "trestle/TrestleCalls.h"
#include "trestle/TrestleConversions.h"
#include "trestle/TrestleSelectorRegistry.h"
#include "trestle/tests/TrestleFixture.h"

namespace {

using trestletest::raised;

// A runtime argument frame: one 8-byte slot per argument.
struct ArgumentFrame {
  alignas(16) uint64_t slots[8] = {};
  template <class T>
  ArgumentFrame& put(size_t index, T value) {
    std::memcpy(&slots[index], &value, sizeof value);
    return *this;
  }
};

template <class T>
T resultAs(uint64_t result) {
  T value;
  std::memcpy(&value, &result, sizeof value);
  return value;
}

class JavaCalls : public trestletest::BridgeTest {
 protected:
  jobject newCalls() {
    jobject made = JAVANewObject(env, callsClass(), "()V", YES, nullptr);
    EXPECT_NE(made, nullptr);
    return made;
  }
};

TEST_F(JavaCalls, EveryResultKindThroughInstanceAndStaticMethods) {
  struct Case {
    const char* selector;  // the static form is "static" + the name capitalized
    ArgumentFrame frame;
    bool (*check)(uint64_t);
  };
  std::vector<Case> cases = {
      {"isOdd:", ArgumentFrame().put(0, 3), [](uint64_t r) { return (r & 0xff) == 1; }},
      {"negatedByte:", ArgumentFrame().put(0, 5), [](uint64_t r) { return resultAs<int8_t>(r) == -5; }},
      {"nextChar:", ArgumentFrame().put(0, int('a')), [](uint64_t r) { return resultAs<uint16_t>(r) == 'b'; }},
      {"doubledShort:", ArgumentFrame().put(0, 300), [](uint64_t r) { return resultAs<int16_t>(r) == 600; }},
      {"plusOne:", ArgumentFrame().put(0, -2), [](uint64_t r) { return resultAs<int32_t>(r) == -1; }},
      {"shifted:", ArgumentFrame().put(0, 3), [](uint64_t r) { return resultAs<int64_t>(r) == (int64_t{3} << 40); }},
      {"halfFloat:", ArgumentFrame().put(0, 3.0f), [](uint64_t r) { return resultAs<float>(r) == 1.5f; }},
      {"halfDouble:", ArgumentFrame().put(0, 5.0), [](uint64_t r) { return resultAs<double>(r) == 2.5; }},
  };
  jobject calls = newCalls();
  for (Case& c : cases) {
    ArgumentFrame instanceFrame = c.frame, staticFrame = c.frame;
    uint64_t instanceResult = 0, staticResult = 0;
    EXPECT_EQ(raised([&] {
                instanceResult = _KSInvokeJavaMethod(calls, sel_registerName(c.selector), instanceFrame.slots,
                                                     nullptr, NO);
              }),
              "")
        << c.selector;
    EXPECT_TRUE(c.check(instanceResult)) << c.selector << " gave " << std::hex << instanceResult;
    std::string name = c.selector;
    name = "static" + std::string(1, char(std::toupper(name[0]))) + name.substr(1);
    EXPECT_EQ(raised([&] {
                staticResult = _KSInvokeStaticJavaMethod(callsClass(), sel_registerName(name.c_str()),
                                                         staticFrame.slots, nullptr, NO);
              }),
              "")
        << name;
    EXPECT_TRUE(c.check(staticResult)) << name << " gave " << std::hex << staticResult;
  }
}

TEST_F(JavaCalls, DoubleFillsBothResultWordsAndTheTypedFormsAgree) {
  jclass cls = callsClass();
  const javavm::Method* half = _JAVAMethodLookup(env, cls, "staticHalfDouble", "(D)D", NO, YES);
  ASSERT_NE(half, nullptr);
  double in = 1e300;
  javavm::Word words[1];
  std::memcpy(&words[0], &in, 8);
  javavm::Word high = 0;
  javavm::Word low = __JAVAMethodInvoke(env, cls, half, YES, YES, words, &high);
  double expected = 5e299;
  uint64_t bits;
  std::memcpy(&bits, &expected, 8);
  EXPECT_EQ(low, bits);
  EXPECT_EQ(high, bits >> 32);
  EXPECT_EQ(JAVAStaticMethodInvokeDouble(env, cls, half, YES, words), expected);

  const javavm::Method* shifted = _JAVAMethodLookup(env, cls, "shifted", "(I)J", YES, NO);
  ASSERT_NE(shifted, nullptr);
  javavm::Word seven[] = {7};
  EXPECT_EQ(JAVAMethodInvokeLong(env, newCalls(), shifted, YES, seven), int64_t{7} << 40);
}

TEST_F(JavaCalls, AFrameOfStringIntAndDoubleBecomesThreeWordsAndAStringResultARuntimeString) {
  ArgumentFrame frame;
  frame.put(0, ks::stringFromText("abc")).put(1, 7).put(2, 2.5);
  EXPECT_EQ(_BRIDGEMorphObrtArgumentsForJava("(Ljava/lang/String;ID)Ljava/lang/String;", ArgumentFrame(frame).slots),
            24u);
  // Calls has two describe methods of three parameters: the signature says
  // which, since the machine's order of a class's methods is its own (it
  // changed once the bridge's start loaded more classes).
  KSSetOverloadedJavaMethodForObrtSelector("describe", "(Ljava/lang/String;ID)",
                                           sel_registerName("describe:count:amount:"));
  uint64_t result = 0;
  EXPECT_EQ(raised([&] {
              result = _KSInvokeJavaMethod(newCalls(), sel_registerName("describe:count:amount:"), frame.slots,
                                           nullptr, NO);
            }),
            "");
  auto* text = resultAs<KSString*>(result);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text->UTF8String(), "abc/7/2.5");

  ArgumentFrame echo;
  echo.put(0, ks::stringFromText("back"));
  auto* back = resultAs<KSString*>(
      _KSInvokeStaticJavaMethod(callsClass(), sel_registerName("staticEcho:"), echo.slots, nullptr, NO));
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(back->UTF8String(), "back");
}

TEST_F(JavaCalls, FloatAndIntConstructorFromPackedAndFromVariadicWords) {
  jclass cls = callsClass();
  const javavm::Method* f = _JAVAMethodLookup(env, cls, "f", "()F", YES, NO);
  const javavm::Method* i = _JAVAMethodLookup(env, cls, "i", "()I", YES, NO);
  ASSERT_TRUE(f && i);
  float single = 1.25f;
  double widened = 1.25;
  uint32_t singleBits;
  std::memcpy(&singleBits, &single, 4);
  javavm::Word packed[] = {singleBits, 7};
  javavm::Word variadic[] = {0, 7};
  std::memcpy(&variadic[0], &widened, 8);
  for (auto [words, isPacked] : {std::pair{packed, YES}, std::pair{variadic, NO}}) {
    jobject made = JAVANewObject(env, cls, "(FI)V", isPacked, words);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(JAVAMethodInvokeFloat(env, made, f, YES, nullptr), 1.25f) << (isPacked ? "packed" : "variadic");
    EXPECT_EQ(__JAVAMethodInvoke(env, made, i, NO, YES, nullptr, nullptr), 7u) << (isPacked ? "packed" : "variadic");
  }
}

TEST_F(JavaCalls, LongStringOutsideLatin1CrossesBothWaysAndTheEmptyStringIsShared) {
  std::vector<unichar> characters;
  for (int n = 0; n < 512; n++) characters.push_back(n % 3 == 0 ? unichar(0x3b1 + n % 20) : unichar('a' + n % 26));
  characters[100] = 0x20ac;  // outside Latin-1 and the Greek block both
  KSString* text = KSString::class_()->stringWithCharacters_length(characters.data(), 512);
  jstring java = _KSStringToJavaString(text);
  ASSERT_NE(java, nullptr);
  ASSERT_EQ(env->GetStringLength(java), 512);
  std::vector<jchar> seen(512);
  env->GetStringRegion(java, 0, 512, seen.data());
  EXPECT_EQ(std::memcmp(seen.data(), characters.data(), 512 * sizeof(jchar)), 0);
  KSString* back = _JavaStringToKSString(java);
  EXPECT_TRUE(back->isEqualToString(text));

  jstring one = _KSStringToJavaString(ks::stringFromText(""));
  jstring two = _KSStringToJavaString(KSString::class_()->string());
  ASSERT_TRUE(one && two);
  EXPECT_TRUE(env->IsSameObject(one, two));
  EXPECT_EQ(env->GetStringLength(one), 0);
  EXPECT_EQ(_KSStringToJavaString(nullptr), nullptr);
  EXPECT_EQ(_JavaStringToKSString(nullptr), nullptr);
}

// Java strings arrive with every unit they had, whichever form the runtime
// holds them in (ASCII ones take the 8-bit form), and equal and hash as the
// same text made in the runtime does.
TEST_F(JavaCalls, JavaStringsArriveUnitForUnitInEitherForm) {
  struct Case {
    const char* what;
    std::vector<unichar> units;
  };
  std::vector<unichar> longASCII(1500), longWide(1500);
  for (size_t n = 0; n < 1500; n++) longASCII[n] = longWide[n] = unichar('a' + n % 26);
  longWide[1499] = 0xe9;
  const Case cases[] = {
      {"empty", {}},
      {"short ASCII", {'H', 'e', 'l', 'l', 'o'}},
      {"the last ASCII unit", {'a', 0x7f}},
      {"the first unit past ASCII", {'a', 0x80}},
      {"Latin-1", {'c', 'a', 'f', 0xe9}},
      {"outside Latin-1", {0x20ac, '1'}},
      {"ASCII longer than the stack buffer", longASCII},
      {"a wide unit at the end of a long string", longWide},
  };
  for (const Case& c : cases) {
    jstring java = env->NewString(reinterpret_cast<const jchar*>(c.units.data()), jsize(c.units.size()));
    ASSERT_NE(java, nullptr) << c.what;
    KSString* arrived = _JavaStringToKSString(java);
    ASSERT_EQ(arrived->length(), c.units.size()) << c.what;
    for (uint32_t i = 0; i < c.units.size(); i++)
      ASSERT_EQ(arrived->characterAtIndex(i), c.units[i]) << c.what << " " << i;
    KSString* made = KSString::class_()->stringWithCharacters_length(c.units.data(), uint32_t(c.units.size()));
    EXPECT_TRUE(arrived->isEqualToString(made)) << c.what;
    EXPECT_EQ(ks::rootFace(arrived)->hash(), ks::rootFace(made)->hash()) << c.what;
    env->DeleteLocalRef(java);
  }
}

TEST_F(JavaCalls, BadCallsRaiseTheirTextsAndLeaveNothingPending) {
  jobject calls = newCalls();
  jclass cls = callsClass();
  ArgumentFrame frame;
  frame.put(0, ks::stringFromText("not an array"));
  javavm::Word words[2] = {};
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* expected;
  } cases[] = {
      {"missing method", [&] { _KSInvokeJavaMethod(calls, sel_registerName("noSuchMethod:"), frame.slots, nullptr, NO); },
       "KSInvalidArgumentException: _KSInvokeJavaMethod: java class trestletest.Calls doesn't implement noSuchMethod:"},
      {"missing static method",
       [&] { _KSInvokeStaticJavaMethod(cls, sel_registerName("plusOne:"), frame.slots, nullptr, NO); },
       "KSInvalidArgumentException: _KSInvokeStaticJavaMethod: java class trestletest.Calls doesn't implement "
       "plusOne:"},
      {"array argument", [&] { _KSInvokeJavaMethod(calls, sel_registerName("length:"), frame.slots, nullptr, NO); },
       "KSInvalidArgumentException: _BRIDGEMorphObrtArgumentsForJava: can't convert argument to Java array"},
      {"signature without parenthesis", [&] { JAVANewObject(env, cls, "FI)V", YES, words); },
       "KSInvalidArgumentException: can't invoke constructor `FI)V' on class trestletest.Calls -- signature is "
       "malformed"},
      {"unknown letter", [&] { JAVANewObject(env, cls, "(FQ)V", YES, words); },
       "KSInvalidArgumentException: can't invoke constructor `(FQ)V' on class trestletest.Calls -- signature is "
       "malformed"},
      {"null class name", [&] { JAVAFindClass(env, nullptr); },
       "KSInternalInconsistencyException: JAVAFindClass() called with a NULL java class name"},
      {"unknown frame letter", [&] { _BRIDGEMorphObrtArgumentsForJava("(Q)V", frame.slots); },
       "KSInvalidArgumentException: _BRIDGEMorphObrtArgumentsForJava: unknown Java type 'Q'"},
      {"runtime object that is no string",
       [&] {
         ArgumentFrame object;
         object.put(0, ks::classAsObject(KSException::class_()));
         _KSInvokeStaticJavaMethod(cls, sel_registerName("staticEcho:"), object.slots, nullptr, NO);
       },
       nullptr},
  };
  for (const Case& c : cases) {
    std::string text = raised(c.call);
    if (c.expected) {
      EXPECT_EQ(text, c.expected) << c.what;
    } else {
      EXPECT_EQ(text, "KSInvalidArgumentException: _BRIDGEMorphObrtArgumentsForJava: argument 0 does not convert "
                      "to a java/lang/String")
          << c.what;
    }
    EXPECT_FALSE(env->ExceptionCheck()) << c.what;
  }
}

TEST_F(JavaCalls, LookupsAndRespondsToSelector) {
  jclass cls = callsClass();
  EXPECT_EQ(JAVAFindClass(env, "trestletest/Calls"), cls) << "a class is found once and kept";
  EXPECT_EQ(raised([&] { EXPECT_EQ(JAVAFindClass(env, "trestletest/Missing"), nullptr); }).rfind(
                "java/lang/NoClassDefFoundError: trestletest/Missing", 0),
            0u);
  EXPECT_NE(_JAVAMethodLookup(env, cls, "toString", nullptr, YES, NO), nullptr) << "inherited through the table";
  EXPECT_EQ(_JAVAMethodLookup(env, cls, "toString", nullptr, NO, NO), nullptr) << "not declared";
  EXPECT_EQ(_JAVAMethodLookup(env, cls, "plusOne", nullptr, NO, YES), nullptr) << "an instance method";
  EXPECT_NE(_JAVAMethodLookup(env, cls, "staticPlusOne", "(I)I", NO, YES), nullptr);
  EXPECT_EQ(_JAVAMethodLookup(env, cls, "staticPlusOne", "(J)I", NO, YES), nullptr);
  EXPECT_NE(JAVAConstructorLookup(env, cls, "(FI)"), nullptr);
  EXPECT_EQ(JAVAConstructorLookup(env, cls, "(I)"), nullptr);
  const javavm::Field* field = JAVAFieldLookup(env, cls, "thrown", nullptr);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->signature, "Ljava/lang/IllegalStateException;");
  EXPECT_EQ(JAVAFieldLookup(env, nullptr, "thrown", nullptr), nullptr);
  jthrowable npe = env->ExceptionOccurred();
  env->ExceptionClear();
  EXPECT_NE(npe, nullptr) << "a null class leaves NullPointerException pending";

  jclass throwable = JAVAFindClass(env, "java/lang/Throwable");
  jclass state = JAVAFindClass(env, "java/lang/IllegalStateException");
  EXPECT_TRUE(JAVAIsSubclassOf(env, state, throwable));
  EXPECT_TRUE(JAVAIsSubclassOf(env, state, state));
  EXPECT_FALSE(JAVAIsSubclassOf(env, throwable, state));

  jobject calls = newCalls();
  EXPECT_TRUE(_KSJavaObjectRespondsToSelector(calls, nil, sel_registerName("plusOne:")));
  EXPECT_FALSE(_KSJavaObjectRespondsToSelector(calls, nil, sel_registerName("staticMissing:")));
  EXPECT_TRUE(_KSJavaObjectRespondsToSelector(nullptr, ks::stringFromText("x"), sel_registerName("length")));
  EXPECT_TRUE(_KSJavaClassRespondsToSelector(cls, nil, sel_registerName("staticPlusOne:")));
  EXPECT_FALSE(_KSJavaClassRespondsToSelector(cls, nil, sel_registerName("plusOne:")));
  EXPECT_FALSE(_KSJavaClassRespondsToSelector(cls, nil, nullptr));
}

TEST_F(JavaCalls, ArraysOfEveryLetterAndABadLetterLeavesItsErrorPending) {
  for (char letter : std::string("BCDFIJSZ")) {
    jarray array = JAVANewScalarArray(env, 3, letter);
    ASSERT_NE(array, nullptr) << letter;
    EXPECT_EQ(env->GetArrayLength(array), 3) << letter;
  }
  EXPECT_EQ(JAVANewScalarArray(env, 3, 'Q'), nullptr);
  jthrowable pending = env->ExceptionOccurred();
  env->ExceptionClear();
  EXPECT_NE(pending, nullptr);
  jobjectArray objects = JAVANewObjectArray(env, 2, JAVAFindClass(env, "java/lang/String"));
  ASSERT_NE(objects, nullptr);
  EXPECT_EQ(env->GetArrayLength(objects), 2);
}

}  // namespace
