// Tests of sends from scripts to compiled methods: a probe class with a
// method per type code echoes what it is given on the frame road and on
// the word road, variadic methods get their extra arguments in a list,
// records and large results are refused, the word limit holds, super
// sends of a module method start above the module's class, and one send
// node follows the classes of its receivers and methods changed meanwhile.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "evaluator_fixtures.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/collections/KSValue.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "lexorin/LXSDebugger.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"
#include "lexorin/LXSMessageSend.h"
#include "runtime/ks_runtime.h"

struct ProbePair {
  int a, b;
};
KS_ENCODE_STRUCT(ProbePair, "{ProbePair=ii}");
struct ProbeBig {
  char bytes[300];
};
KS_ENCODE_STRUCT(ProbeBig, "{ProbeBig=[300c]}");

struct LXSSendProbe : KSObject {
  KS_CLASS_FACE(LXSSendProbe)
};

namespace {

template <class T>
T echo(id, SEL, T value) {
  return value;
}
const char* nullCString(id, SEL) { return nullptr; }
void nothing(id, SEL, id) {}
ProbePair pairOf(id, SEL, int a, int b) { return ProbePair{a, b}; }
int takePair(id, SEL, ProbePair pair) { return pair.a + pair.b; }
ProbeBig big(id, SEL) { return ProbeBig{}; }
int sum21(id, SEL, int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8, int a9, int a10, int a11, int a12,
          int a13, int a14, int a15, int a16, int a17, int a18, int a19, int a20, int a21) {
  return a1 + a2 + a3 + a4 + a5 + a6 + a7 + a8 + a9 + a10 + a11 + a12 + a13 + a14 + a15 + a16 + a17 + a18 + a19 +
         a20 + a21;
}
int pairSum(id, SEL, int a, int b) { return a + b; }

}  // namespace

KS_CLASS_DEFINITION(LXSSendProbe, KSObject);
KS_REGISTER_CLASS(LXSSendProbe,
                  {ks::method<echo<char>>("echoChar:"), ks::method<echo<unsigned char>>("echoUChar:"),
                   ks::method<echo<short>>("echoShort:"), ks::method<echo<unsigned short>>("echoUShort:"),
                   ks::method<echo<int>>("echoInt:"), ks::method<echo<unsigned>>("echoUInt:"),
                   ks::method<echo<long long>>("echoLongLong:"),
                   ks::method<echo<unsigned long long>>("echoULongLong:"), ks::method<echo<float>>("echoFloat:"),
                   ks::method<echo<double>>("echoDouble:"), ks::method<echo<id>>("echoObject:"),
                   ks::method<echo<Class>>("echoClass:"), ks::method<echo<const char*>>("echoCString:"),
                   ks::method<echo<SEL>>("echoSelector:"), ks::method<echo<int*>>("echoPointer:"),
                   ks::method<nullCString>("nullCString"), ks::method<nothing>("nothing:"),
                   ks::method<pairOf>("pairOf:and:"), ks::method<takePair>("takePair:"), ks::method<big>("big"),
                   ks::method<sum21>("a:b:c:d:e:f:g:h:i:j:k:l:m:n:o:p:q:r:s:t:u:"),
                   ks::method<pairSum>("pairSum:")},
                  {});

// Ten classes answering "value" each in its own way, for one send node.
#define SITE_PROBE(N)                   \
  struct LXSSiteProbe##N : KSObject {   \
    KS_CLASS_FACE(LXSSiteProbe##N)      \
  };                                    \
  KS_CLASS_DEFINITION(LXSSiteProbe##N, KSObject)
SITE_PROBE(0);
SITE_PROBE(1);
SITE_PROBE(2);
SITE_PROBE(3);
SITE_PROBE(4);
SITE_PROBE(5);
SITE_PROBE(6);
SITE_PROBE(7);
SITE_PROBE(8);
SITE_PROBE(9);
#undef SITE_PROBE

namespace {
template <int N>
int numbered(id, SEL) {
  return N;
}
double fraction(id, SEL) { return 1.5; }
id named(id, SEL) { return ks::str<"two">(); }
short negative(id, SEL) { return -3; }
int replaced(id, SEL) { return 100; }
}  // namespace

KS_REGISTER_CLASS(LXSSiteProbe0, {ks::method<numbered<0>>("value")}, {});
KS_REGISTER_CLASS(LXSSiteProbe1, {ks::method<fraction>("value")}, {});
KS_REGISTER_CLASS(LXSSiteProbe2, {ks::method<named>("value")}, {});
KS_REGISTER_CLASS(LXSSiteProbe3, {ks::method<negative>("value")}, {});
KS_REGISTER_CLASS(LXSSiteProbe4, {ks::method<numbered<4>>("value")}, {});
KS_REGISTER_CLASS(LXSSiteProbe5, {ks::method<numbered<5>>("value")}, {});
KS_REGISTER_CLASS(LXSSiteProbe6, {ks::method<numbered<6>>("value")}, {});
KS_REGISTER_CLASS(LXSSiteProbe7, {ks::method<numbered<7>>("value")}, {});
KS_REGISTER_CLASS(LXSSiteProbe8, {ks::method<numbered<8>>("value")}, {});
KS_REGISTER_CLASS(LXSSiteProbe9, {ks::method<numbered<9>>("value")}, {});

namespace {

std::string innermostOutcome(const std::string& answer) {
  return answer.rfind("raised: ", 0) == 0 ? "raised: " + innermost(answer) : answer;
}

// The probe is "p" in each body.
std::string withProbe(const std::string& body) {
  return innermostOutcome(run("id p = [[LXSSendProbe new] autorelease];\n" + body));
}

TEST(TindleSends, EachTypeCodeCrossesBothWays) {
  const struct {
    const char* body;
    std::string expected;
  } cases[] = {
      {"return [p echoChar:@\"65\"];", "65"},
      {"return [p echoChar:-3];", "-3"},
      {"return [p echoUChar:200];", "200"},
      {"return [p echoShort:-40000];", "25536"},
      {"return [p echoUShort:65535];", "65535"},
      {"return [p echoInt:@\"42\"];", "42"},
      {"return [p echoInt:2.9];", "2"},
      {"return [p echoUInt:-1];", "4294967295"},
      {"return [p echoLongLong:4000000000];", "4000000000"},
      {"return [p echoULongLong:nil];", "0"},
      {"return [p echoFloat:1.5];", "1.5"},
      {"return [p echoDouble:@\"2.25\"];", "2.25"},
      {"return [p echoObject:@\"o\"];", "o"},
      {"return [p echoClass:KSArray];", "KSArray"},
      {"return [p echoCString:12];", "12"},
      {"return [p echoCString:nil];", ""},
      {"return [[p nullCString] length];", "0"},
      {"return [p echoSelector:@\"aSelectorNoOneRegistered:\"];", "aSelectorNoOneRegistered:"},
      {"return [p echoSelector:nil];", ""},
      {"return [[p echoPointer:nil] isKindOfClass:KSValue];", "1"},
      {"return [p nothing:1];", "nil"},
      {"return [p pairOf:1 and:2];", "raised: Result can't be coerced to type '{ProbePair=ii}'"},
      {"return [p takePair:1];", "raised: Invalid argument type '{ProbePair=ii}'"},
      {"return [p missing:1];", "raised: Can't perform 'missing:' on '<LXSSendProbe: "},
      {"return [p a:1 b:2 c:3 d:4 e:5 f:6 g:7 h:8 i:9 j:10 k:11 l:12 m:13 n:14 o:15 p:16 q:17 r:18 s:19 t:20 u:21];",
       "231"},
  };
  for (const auto& c : cases) {
    ks::AutoreleasePool pool;
    std::string answer = withProbe(c.body);
    EXPECT_EQ(answer.substr(0, c.expected.size()), c.expected) << c.body;
    if (c.expected.empty()) {
      EXPECT_EQ(answer, "") << c.body;
    }
  }
  ks::AutoreleasePool pool;
  std::string big = withProbe("return [p big];");
  EXPECT_EQ(big.substr(0, 44), "raised: Can't complete invocation of <KSInvo") << big;
  EXPECT_NE(big.find("Returned value limited to 256 bytes in length"), std::string::npos) << big;
}

// Selectors are remembered by string: one string whose text changes, and
// strings of other texts, each get the selector their text names.
TEST(TindleSends, SelectorsFollowTheTextOfTheirString) {
  ks::AutoreleasePool pool;
  KSMutableString* name = KSMutableString::class_()->alloc()->initWithCapacity(16)->autorelease();
  for (const char* text : {"echoInt:", "echoDouble:", "echoInt:", "pairOf:and:"}) {
    name->setString(S(text));
    EXPECT_STREQ(sel_getName(LXSSelectorFromString(name)), text);
    EXPECT_STREQ(sel_getName(LXSSelectorFromString(S(text))), text);
  }
  // Strings freed between the calls, so that a later one may take an
  // earlier one's address.
  for (int i = 0; i < 200; i++) {
    const char* text = i % 2 ? "echoInt:" : "echoDouble:";
    ks::AutoreleasePool inner;
    EXPECT_STREQ(sel_getName(LXSSelectorFromString(KSString::class_()->stringWithCString(text))), text);
  }
  EXPECT_EQ(LXSSelectorFromString(nullptr), nullptr);
}

// The word road gives each type the same conversions as the frame road:
// the probe's methods sent one argument more than they take.
TEST(TindleSends, TheWordRoadConvertsLikeTheFrameRoad) {
  ks::AutoreleasePool pool;
  id probe = LXSSendProbe::class_()->alloc()->init()->autorelease();
  KSNumber::Meta<KSNumber>* n = KSNumber::class_();
  const struct {
    const char* selector;
    id argument;
    std::string expected;
  } cases[] = {
      {"echoChar:", n->numberWithInt(-3), "-3"},         {"echoUChar:", n->numberWithInt(200), "200"},
      {"echoShort:", S("-7"), "-7"},                     {"echoUShort:", n->numberWithInt(65535), "65535"},
      {"echoInt:", S("42"), "42"},                       {"echoUInt:", n->numberWithInt(-1), "4294967295"},
      {"echoLongLong:", n->numberWithLongLong(-5000000000), "-5000000000"},
      {"echoULongLong:", n->numberWithUnsignedLongLong(1ull << 63), "9223372036854775808"},
      {"echoFloat:", n->numberWithDouble(0.25), "0.25"}, {"echoDouble:", S("2.5"), "2.5"},
      {"echoObject:", S("o"), "o"},                      {"echoCString:", n->numberWithInt(12), "12"},
      {"echoSelector:", S("echoInt:"), "echoInt:"},
  };
  for (const auto& c : cases) {
    SEL sel = LXSSelectorFromString(S(c.selector));
    id one[] = {c.argument};
    id two[] = {c.argument, S("ignored")};
    EXPECT_EQ(describe(LXSPerformSelector(probe, sel, 1, one)), c.expected) << c.selector;
    EXPECT_EQ(describe(LXSPerformSelector(probe, sel, 2, two)), c.expected) << c.selector << " by words";
  }
  // A pointer travels in a value.
  int target = 0;
  id pointer[] = {KSValue::class_()->valueWithPointer(&target)};
  id back = LXSPerformSelector(probe, ks::sel<"echoPointer:">(), 1, pointer);
  EXPECT_EQ(ks::as<KSValue>(back)->pointerValue(), &target);

  // Fewer arguments than a method of fixed arguments reads is refused.
  id one[] = {n->numberWithInt(1)};
  EXPECT_EQ(raisedBy([&] { LXSPerformSelector(probe, ks::sel<"pairOf:and:">(), 1, one); }).reason,
            "pairOf:and:: 1 arguments instead of 2");
}

TEST(TindleSends, VariadicMethodsTakeTheWordRoad) {
  const struct {
    const char* body;
    std::string expected;
  } cases[] = {
      {"return [KSString stringWithFormat:@\"<%@>\", @\"a\"];", "<a>"},
      {"return [KSString stringWithFormat:@\"%@-%@-%@\", @\"a\", 2, @\"c\"];", "a-2-c"},
      {"return [KSString stringWithFormat:@\"%@\", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19];",
       "1"},
      {"return [KSString stringWithFormat:@\"%@\", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, "
       "20];",
       "raised: Illegal method: 'stringWithFormat:'. Velora cannot invoke methods with more than 20 arguments"},
      {"return [KSArray arrayWithObjects:@\"x\", @\"y\", nil, @\"z\"];", "(x, y)"},
  };
  for (const auto& c : cases) {
    ks::AutoreleasePool pool;
    EXPECT_EQ(innermostOutcome(run(c.body)), c.expected) << c.body;
  }
}

TEST(TindleSends, ArgumentsRunLastToFirstAndNotAtAllForNil) {
  const struct {
    const char* body;
    std::string expected;
  } cases[] = {
      {"id log = [KSMutableArray array]; [KSArray arrayWithObjects:[log addObject:@\"a\"], [log addObject:@\"b\"], "
       "[log addObject:@\"c\"]]; return log;",
       "(c, b, a)"},
      {"id log = [KSMutableArray array]; id n; id r = [n echo:[log addObject:@\"a\"]]; return [log count];", "0"},
      {"id n; return [n anything];", "nil"},
  };
  for (const auto& c : cases) {
    ks::AutoreleasePool pool;
    EXPECT_EQ(innermostOutcome(run(c.body)), c.expected) << c.body;
  }
  // Nine arguments and more come from the node's zone.
  ks::AutoreleasePool pool;
  EXPECT_EQ(innermostOutcome(run("return [KSArray arrayWithObjects:1, 2, 3, 4, 5, 6, 7, 8, 9, 10, nil];")),
            "(1, 2, 3, 4, 5, 6, 7, 8, 9, 10)");
}

TEST(TindleSends, ObrtMessagesAreTraced) {
  ks::AutoreleasePool pool;
  LXSDebugger* debugger = LXSDebugger::class_()->defaultDebugger();
  debugger->startTracingAspect(S("ObrtMessages"));
  std::vector<std::string> lines;
  {
    LogCapture log;
    run("id n; [n quiet]; return [KSArray array];");
    lines = log.captured;
  }
  debugger->stopTracingAspect(S("ObrtMessages"));
  EXPECT_EQ(lines, std::vector<std::string>{"Obrt expression: [KSArray array] Target: KSArray"});
}

TEST(TindleSends, CoercionTablesByTypeCode) {
  ks::AutoreleasePool pool;
  KSNumber::Meta<KSNumber>* n = KSNumber::class_();
  const struct {
    const char* type;
    id value;
    std::string expected;  // the value back through the result table
  } cases[] = {
      {"c", n->numberWithInt(-1), "-1"},          {"C", n->numberWithInt(255), "255"},
      {"s", S("-2"), "-2"},                       {"S", n->numberWithInt(65535), "65535"},
      {"i", S("7"), "7"},                         {"$", n->numberWithInt(8), "8"},
      {"I", n->numberWithInt(-1), "4294967295"},  {"l", n->numberWithInt(-9), "-9"},
      {"L", n->numberWithUnsignedInt(4000000000u), "4000000000"},
      {"q", n->numberWithLongLong(-1ll << 40), "-1099511627776"},
      {"Q", n->numberWithUnsignedLongLong(~0ull), "18446744073709551615"},
      {"f", S("0.5"), "0.5"},                     {"d", n->numberWithDouble(-2.75), "-2.75"},
      {"r*", n->numberWithInt(5), "5"},           {"%", S("unique"), "unique"},
      {"n:", S("doubleValue"), "doubleValue"},    {"Vv", S("x"), "nil"},
      {"@", nullptr, "nil"},                      {"*", nullptr, ""},
      // A double truncates to an int as the number's own intValue does.
      {"i", n->numberWithDouble(-2.9), "-2"},     {"i", n->numberWithDouble(2147483647.5), "2147483647"},
      {"i", n->numberWithDouble(3e9), std::to_string(n->numberWithDouble(3e9)->intValue())},
      {"i", n->numberWithDouble(-2147483648.9), std::to_string(n->numberWithDouble(-2147483648.9)->intValue())},
  };
  for (const auto& c : cases) {
    alignas(16) unsigned char buffer[16] = {};
    LXSCoerceArgument(c.value, c.type, buffer);
    EXPECT_EQ(describe(LXSCoerceResult(buffer, c.type)), c.expected) << c.type;
  }
  alignas(16) unsigned char buffer[16] = {};
  for (const char* type : {"{ProbePair=ii}", "[2i]", "(u=ic)", "b3", "B", "?"}) {
    EXPECT_EQ(raisedBy([&] { LXSCoerceArgument(S("1"), type, buffer); }).reason,
              std::string("Invalid argument type '") + type + "'");
    EXPECT_EQ(raisedBy([&] { LXSCoerceResult(buffer, type); }).reason,
              std::string("Result can't be coerced to type '") + type + "'");
  }
  // A unique string is the table's one copy.
  const char* first = nullptr;
  const char* second = nullptr;
  LXSCoerceArgument(S("same text"), "%", &first);
  LXSCoerceArgument(KSString::class_()->stringWithCString("same text"), "%", &second);
  EXPECT_EQ(first, second);
}

// One send node meets receivers of many classes, one class again after
// others, more classes than a node keeps plans for, and a class whose
// method is replaced and restored between two sends.
TEST(TindleSends, OneSendNodeFollowsItsReceiversClasses) {
  ks::AutoreleasePool pool;
  ScriptObject script("- valueOf:target\n{\n    return [target value];\n}\n");
  Class classes[] = {LXSSiteProbe0::class_(), LXSSiteProbe1::class_(), LXSSiteProbe2::class_(),
                     LXSSiteProbe3::class_(), LXSSiteProbe4::class_(), LXSSiteProbe5::class_(),
                     LXSSiteProbe6::class_(), LXSSiteProbe7::class_(), LXSSiteProbe8::class_(),
                     LXSSiteProbe9::class_()};
  const char* answers[] = {"0", "1.5", "two", "-3", "4", "5", "6", "7", "8", "9"};
  id probes[10];
  for (int i = 0; i < 10; i++) probes[i] = ks::send<id>(classes[i], ks::sel<"new">());
  for (int k : {0, 1, 0, 2, 3, 1, 4, 5, 6, 7, 8, 9, 0, 3, 9}) EXPECT_EQ(script.result("valueOf:", {probes[k]}), answers[k]) << k;

  obrt_method_list* replacement = ks::makeMethodList({ks::method<replaced>("value")});
  class_addMethods(classes[0], replacement);
  EXPECT_EQ(script.result("valueOf:", {probes[0]}), "100");
  class_removeMethods(classes[0], replacement);
  free(replacement);
  EXPECT_EQ(script.result("valueOf:", {probes[0]}), "0");
  for (id probe : probes) KSRelease(probe);
}

// A send by name after the receiver's class was given a method of other
// types, and after it lost it again, reads the result by the types of the
// method the class has then, not by those it had at an earlier send.
TEST(TindleSends, SendsByNameFollowAClassWhoseMethodsChange) {
  ks::AutoreleasePool pool;
  Class cls = LXSSiteProbe1::class_();
  id probe = KSAutorelease(ks::send<id>(cls, ks::sel<"new">()));
  SEL value = LXSSelectorFromString(ks::str<"value">());
  auto sent = [&] { return describe(LXSPerformSelector(probe, value, 0, nullptr)); };
  EXPECT_EQ(sent(), "1.5");
  EXPECT_EQ(sent(), "1.5");
  obrt_method_list* replacement = ks::makeMethodList({ks::method<named>("value")});
  class_addMethods(cls, replacement);
  EXPECT_EQ(sent(), "two");
  class_removeMethods(cls, replacement);
  free(replacement);
  EXPECT_EQ(sent(), "1.5");
}

// A module method of Mid run for a Leaf reaches Base's method and key,
// where a search from the receiver's superclass would find Mid's own.
TEST(TindleSends, SuperStartsAboveTheDefiningClass) {
  ks::AutoreleasePool pool;
  const char* text = "- hello\n{\n    return [super greet];\n}\n- key\n{\n    return super.name;\n}\n";
  const struct {
    id receiver;
    const char* className;
    const char* hello;
    const char* key;
  } cases[] = {
      {LXSSuperLeaf::class_()->alloc()->init()->autorelease(), "LXSSuperMid", "base", "base name"},
      {LXSSuperMid::class_()->alloc()->init()->autorelease(), "LXSSuperMid", "base", "base name"},
      // A scripted object's class name names no class: the receiver's own
      // superclass is where the search starts.
      {LXSSuperLeaf::class_()->alloc()->init()->autorelease(), nullptr, "mid", "mid name"},
  };
  for (const auto& c : cases) {
    ScriptObject script(text, c.receiver, c.className, c.className ? "LXSSuperBase" : nullptr);
    EXPECT_EQ(script.result("hello"), c.hello) << describe(c.receiver) << " " << (c.className ? c.className : "");
    EXPECT_EQ(script.result("key"), c.key) << describe(c.receiver);
  }
}

}  // namespace
