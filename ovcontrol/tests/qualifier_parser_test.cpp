// Tests of the qualifier text reader: the trees that formats give (checked
// by their descriptions), the nesting of and/or runs, literals, casts and
// the cast allow-list, directives from typed lists and from arrays, the
// parse errors with their frames, and parsing on several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSCalendarDate.h"
#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSParser.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVAndQualifier.h"
#include "ovcontrol/OVKeyComparisonQualifier.h"
#include "ovcontrol/OVKeyValueQualifier.h"
#include "ovcontrol/OVNotQualifier.h"
#include "ovcontrol/OVQualifier.h"
#include "ovcontrol/OVQualifierParser.h"
#include "ovcontrol/OVQualifierVariable.h"
#include "ovcontrol_fixtures.h"
#include "run_threads.h"
#include "runtime/ks_arglist_builder.h"

namespace qualifier_parser_test {

// A value class of an application's own: castable once registered.
struct QualifierTestMoney : KSObject {
  KS_CLASS_FACE(QualifierTestMoney)
  KSString* amount;
};
// Registered for casts, but has no initWithString:.
struct QualifierTestOpaque : KSObject {
  KS_CLASS_FACE(QualifierTestOpaque)
};

namespace {

KSString* s(const char* text) { return KSString::class_()->stringWithCString(text); }

OVQualifier* parse(const char* format) { return OVQualifier::class_()->qualifierWithQualifierFormat(s(format)); }

std::string described(const char* format) { return describe(parse(format)); }

// The reason of the parse error a format raises, or "" when it parses.
std::string parseError(const std::function<void()>& block) {
  Raised raised = raisedBy(block);
  if (raised.name.empty()) return "";
  EXPECT_EQ(raised.name, "KSParseErrorException");
  return raised.reason;
}
std::string parseError(const char* format) {
  return parseError([&] { parse(format); });
}

// The message of a parse-error reason, the text before its frame.
std::string messageOf(const std::string& reason) {
  size_t start = reason.rfind("*** ", 0) == 0 ? 4 : 0;
  size_t end = reason.find(";\nParse error line ");
  return end == std::string::npos ? reason : reason.substr(start, end - start);
}

TEST(QualifierParser, FormatsGiveTheTreesTheirDescriptionsShow) {
  ks::AutoreleasePool pool;
  struct Case {
    const char* format;
    const char* description;
  } cases[] = {
      // Runs of and/or: one operator gathers, a change of operator nests.
      {"a = 1 and b = 2 and c = 3", "((a = 1) and (b = 2) and (c = 3))"},
      {"a = 1 and b = 2 or c = 3", "((a = 1) and ((b = 2) or (c = 3)))"},
      {"a = 1 or b = 2 and c = 3", "((a = 1) or ((b = 2) and (c = 3)))"},
      {"a = 1 and b = 2 or c = 3 and d = 4", "((a = 1) and ((b = 2) or ((c = 3) and (d = 4))))"},
      {"not a = 1 and b = 2", "((not (a = 1)) and (b = 2))"},
      {"not (a = 1 or b = 2)", "(not ((a = 1) or (b = 2)))"},
      {"(a = 1 or b = 2) and c = 3", "(((a = 1) or (b = 2)) and (c = 3))"},
      {"a = 1 AND b = 2 Or c = 3", "((a = 1) and ((b = 2) or (c = 3)))"},
      // Literals and keys.
      {"name = nil", "(name = nil)"},
      {"name = NIL", "(name = nil)"},
      {"name = 'nil'", "(name = 'nil')"},
      {"name = \"Ann\"", "(name = 'Ann')"},
      {"name = 'O\\'Hara'", "(name = 'O\\'Hara')"},
      {"name = John", "(name = John)"},
      {"'first name' = 'Ann'", "(first name = 'Ann')"},
      {"department.name = 'Sales'", "(department.name = 'Sales')"},
      {"salary = 1000", "(salary = 1000)"},
      {"salary = -5", "(salary = -5)"},
      {"rate = .5", "(rate = 0.5)"},
      {"rate = 1.5e3", "(rate = 1500)"},
      {"name = $name", "(name = $name)"},
      // Operators.
      {"name LIKE 'Sm?th'", "(name like 'Sm?th')"},
      {"name caseInsensitiveLike 'sm?th'", "(name caseInsensitiveLike 'sm?th')"},
      {"a == 1", "(a = 1)"},
      {"a != 1", "(a <> 1)"},
      {"a <> 1", "(a <> 1)"},
      {"a >= 1 and a <= 2 and a < 3 and a > 0",
       "((a >= 1) and (a <= 2) and (a < 3) and (a > 0))"},
      // Comments and white space between tokens.
      {"/* lead */ a = 1 // trailing", "(a = 1)"},
      {"a\n=\t1", "(a = 1)"},
  };
  for (const Case& c : cases) EXPECT_EQ(described(c.format), c.description) << c.format;
}

TEST(QualifierParser, LeavesHoldTheValuesOfTheirLiterals) {
  ks::AutoreleasePool pool;
  auto* salary = ks::as<OVKeyValueQualifier>(parse("salary = 1000"));
  EXPECT_STREQ(ks::as<KSNumber>(salary->value())->obrtType(), "d");
  EXPECT_EQ(ks::as<KSNumber>(salary->value())->doubleValue(), 1000.0);
  EXPECT_EQ(ks::as<KSNumber>(ks::as<OVKeyValueQualifier>(parse("salary = -5"))->value())->doubleValue(), -5.0);
  EXPECT_EQ(ks::as<OVKeyValueQualifier>(parse("name = nil"))->value(), OVNull::class_()->null());
  EXPECT_TRUE(ks::rootFace(ks::as<OVKeyValueQualifier>(parse("name = $name"))->value())
                  ->isKindOfClass(OVQualifierVariable::class_()));
  EXPECT_TRUE(ks::rootFace(parse("name = John"))->isKindOfClass(OVKeyComparisonQualifier::class_()));
  auto* tags = ks::as<OVKeyValueQualifier>(
      OVQualifier::class_()->qualifierWithQualifierFormat(s("tags contains %@"), s("red")));
  EXPECT_EQ(tags->selector(), ks::sel<"doesContain:">());
  EXPECT_EQ(OVQualifier::class_()->qualifierWithQualifierFormat(s("")), nullptr);
  EXPECT_EQ(OVQualifier::class_()->qualifierWithQualifierFormat(nullptr), nullptr);
}

TEST(QualifierParser, SyntaxErrorsRaiseParseErrorsWithTheirMessages) {
  ks::AutoreleasePool pool;
  struct Case {
    const char* format;
    const char* message;  // the start of the message
  } cases[] = {
      {"a = 1 b = 2", "End of input expected"},
      {"name isEqualTo: 'x'", "isEqualTo: does not map to selector"},
      {"(a = 1", "In sequence"},
      {"()", "expected key"},
      {"= 1", "expected key"},
      // The relational expression, the last choice, reports the missing key.
      {"a = 1 and", "expected key"},
      {"not", "expected key"},
      {"a", "selector string expected"},
      {"a = ", "relational operator expressions must be key/value or key/key pairs"},
      {"a = 'x", "Unterminated string constant"},
      {"a = -b", "In sequence"},
      {"a = 1 or or b = 2", "b does not map to selector"},
  };
  for (const Case& c : cases) {
    std::string reason = parseError(c.format);
    EXPECT_EQ(messageOf(reason).rfind(c.message, 0), 0u) << c.format << ": " << reason;
  }
  // After a failure the next call starts afresh.
  EXPECT_EQ(described("a = 1"), "(a = 1)");
}

TEST(QualifierParser, ParseErrorsCarryTheParserFrame) {
  ks::AutoreleasePool pool;
  std::string reason = parseError("a = 1\n b = 2");
  EXPECT_EQ(reason, "*** End of input expected;\nParse error line 2 (position 8) for units: ();\nNext token is 'b'");
}

TEST(QualifierParser, CastsMakeValuesOfAllowedClasses) {
  ks::AutoreleasePool pool;
  auto value = [](const char* format) { return ks::as<OVKeyValueQualifier>(parse(format))->value(); };
  id decimal = value("price = (KSDecimalNumber)'12.50'");
  EXPECT_TRUE(ks::rootFace(decimal)->isKindOfClass(KSDecimalNumber::class_()));
  EXPECT_EQ(text(ks::as<KSNumber>(decimal)->stringValue()), "12.5");
  auto* three = ks::as<KSNumber>(value("n = (KSNumber)'3'"));
  EXPECT_FALSE(ks::rootFace(three)->isKindOfClass(KSDecimalNumber::class_()));
  EXPECT_NE(std::string("sSiIqQ").find(three->obrtType()[0]), std::string::npos) << three->obrtType();
  EXPECT_EQ(three->intValue(), 3);
  auto* half = ks::as<KSNumber>(value("n = (KSNumber)'3.5'"));
  EXPECT_STREQ(half->obrtType(), "d");
  EXPECT_EQ(half->doubleValue(), 3.5);
  // Text that neither an integer nor a double prints back as is a decimal.
  EXPECT_TRUE(ks::rootFace(value("n = (KSNumber)'12.50'"))->isKindOfClass(KSDecimalNumber::class_()));
  EXPECT_TRUE(ks::rootFace(value("s = (KSString)'x'"))->isKindOfClass(KSString::class_()));
  EXPECT_TRUE(ks::rootFace(value("s = (KSMutableString)'x'"))->isKindOfClass(KSMutableString::class_()));
  EXPECT_TRUE(ks::rootFace(value("d = (KSCalendarDate)'2001-02-03 04:05:06 +0000'"))
                  ->isKindOfClass(KSCalendarDate::class_()));
  EXPECT_EQ(described("price = (KSDecimalNumber)'12.50'"), "(price = (KSDecimalNumber)'12.5')");
}

TEST(QualifierParser, CastErrorsAndTheAllowList) {
  ks::AutoreleasePool pool;
  struct Case {
    const char* format;
    const char* message;
  } cases[] = {
      {"a = ('x')", "expected class name"},
      {"a = (KSString 'x'", "Separator ')' expected"},
      {"a = (NoSuchClassAnywhere)'x'", "Class NoSuchClassAnywhere is not in memory"},
      {"a = (KSString)x", "Quoted string value expected after cast to class KSString"},
      // Loaded classes that answer initWithString: but are no value classes.
      {"a = (KSPropertyListParser)'{}'", "Class KSPropertyListParser may not be used in a cast"},
      {"a = (KSMutableArray)'x'", "Class KSMutableArray may not be used in a cast"},
      // Private classes of the clusters, which are not made by alloc.
      {"a = (KSConstantString)'x'", "Class KSConstantString may not be used in a cast"},
      {"a = (KSInlineCString)'x'", "Class KSInlineCString may not be used in a cast"},
      {"a = (KSPlaceholderNumber)'1'", "Class KSPlaceholderNumber may not be used in a cast"},
      {"a = (KSConcreteDate)'x'", "Class KSConcreteDate may not be used in a cast"},
      {"a = (QualifierTestMoney)'12'", "Class QualifierTestMoney may not be used in a cast"},
  };
  for (const Case& c : cases) {
    std::string reason = parseError(c.format);
    EXPECT_EQ(messageOf(reason), c.message) << c.format << ": " << reason;
    EXPECT_NE(reason.find("\nParse error line 1 (position "), std::string::npos) << reason;
  }
  // An application's own value classes are castable once registered.
  OVQualifierParser::class_()->registerCastableClass(QualifierTestMoney::class_());
  OVQualifierParser::class_()->registerCastableClass(QualifierTestOpaque::class_());
  EXPECT_TRUE(OVQualifierParser::class_()->isCastableClass(QualifierTestMoney::class_()));
  EXPECT_FALSE(OVQualifierParser::class_()->isCastableClass(KSArray::class_()));
  auto* money = ks::as<QualifierTestMoney>(ks::as<OVKeyValueQualifier>(parse("a = (QualifierTestMoney)'12'"))->value());
  EXPECT_EQ(text(money->amount), "12");
  EXPECT_EQ(messageOf(parseError("a = (QualifierTestOpaque)'12'")),
            "Class QualifierTestOpaque does not respond to initWithString:");
}

TEST(QualifierParser, DirectivesTakeValuesFromTypedLists) {
  ks::AutoreleasePool pool;
  OVQualifier* both = OVQualifier::class_()->qualifierWithQualifierFormat(s("%@ = %@"), s("lastName"), s("Smith"));
  EXPECT_EQ(describe(both), described("lastName = 'Smith'"));
  auto* nilObject = ks::as<OVKeyValueQualifier>(
      OVQualifier::class_()->qualifierWithQualifierFormat(s("name = %@"), static_cast<id>(nil)));
  EXPECT_EQ(nilObject->value(), OVNull::class_()->null());
  // %A passes nil on as nothing: no value for the right side.
  EXPECT_EQ(messageOf(parseError([&] {
              OVQualifier::class_()->qualifierWithQualifierFormat(s("name = %A"), static_cast<id>(nil));
            })),
            "relational operator expressions must be key/value or key/key pairs");
  short small = -7;
  long long large = 5000000000LL;
  EXPECT_EQ(describe(OVQualifier::class_()->qualifierWithQualifierFormat(s("a = %d and b = %d"), small, large)),
            "((a = -7) and (b = 5000000000))");
  EXPECT_EQ(describe(OVQualifier::class_()->qualifierWithQualifierFormat(s("a = %f and b = %f"), 2.5, 3)),
            "((a = 2.5) and (b = 3))");
  EXPECT_EQ(describe(OVQualifier::class_()->qualifierWithQualifierFormat(s("name = %s"), "Ann")), "(name = 'Ann')");
  // More directives than values: the extra one gives nothing.
  EXPECT_EQ(messageOf(parseError([&] {
              OVQualifier::class_()->qualifierWithQualifierFormat(s("a = %d and b = %d"), 1);
            })),
            "relational operator expressions must be key/value or key/key pairs");
}

TEST(QualifierParser, NextArgReadsEachSlotByItsKindAndNeverPastTheList) {
  ks::AutoreleasePool pool;
  OVQualifierParser* parser = OVQualifierParser::class_()->alloc()->init()->autorelease();
  const char* cString = "text";
  ks::ArgListBuilder builder;
  builder.add(static_cast<id>(s("obj")));  // %d: another kind, taken, no value
  builder.add(int32_t(4));                 // %x takes nothing; %@ takes it: another kind
  builder.add(int16_t(9));                 // %d
  builder.add(2.5);                        // %f
  builder.add(int64_t(6));                 // %f reads any number
  builder.add(cString);                    // %s
  builder.add(static_cast<id>(nil));       // %A: nothing
  builder.add(static_cast<id>(nil));       // %@: the null object
  KSArgList list = builder.list();
  parser->setArgList(list);
  struct Step {
    unichar letter;
    const char* value;  // describe() of the value, "nil" for none
  } steps[] = {{'d', "nil"}, {'x', "nil"}, {'@', "nil"}, {'d', "9"},     {'f', "2.5"},
               {'f', "6"},   {'s', "text"}, {'A', "nil"}, {'@', "<null>"}, {'@', "nil"}, {'d', "nil"}};
  for (const Step& step : steps) {
    id value = parser->nextArg(step.letter);
    std::string shown = value == OVNull::class_()->null() ? "<null>" : describe(value);
    EXPECT_EQ(shown, step.value) << char(step.letter);
  }
  EXPECT_EQ(parser->_argList.count, 0u);
  // An array gives its elements to every directive, whatever the letter.
  parser->setArgArray(KSArray::class_()->arrayWithObjects(s("a"), s("b")));
  EXPECT_EQ(describe(parser->nextArg('x')), "a");
  EXPECT_EQ(describe(parser->nextArg('d')), "b");
  EXPECT_EQ(parser->nextArg('@'), nullptr);
}

TEST(QualifierParser, ArraysAndTypedListsGiveEqualTrees) {
  ks::AutoreleasePool pool;
  KSString* format = s("name = %@ and age > %d or %@ like %@");
  OVQualifier* fromList =
      OVQualifier::class_()->qualifierWithQualifierFormat(format, s("Ann"), 30, s("city"), s("B*"));
  OVQualifier* fromArray = OVQualifier::class_()->qualifierWithQualifierFormat_arguments(
      format, KSArray::class_()->arrayWithObjects(s("Ann"), KSNumber::class_()->numberWithInt(30), s("city"),
                                                  s("B*")));
  EXPECT_EQ(describe(fromList), "((name = 'Ann') and ((age > 30) or (city like 'B*')))");
  EXPECT_EQ(describe(fromArray), describe(fromList));
  ks::ArgListBuilder builder;
  builder.add(static_cast<id>(s("Ann")));
  builder.add(int32_t(30));
  builder.add(static_cast<id>(s("city")));
  builder.add(static_cast<id>(s("B*")));
  EXPECT_EQ(describe(OVQualifier::class_()->qualifierWithQualifierFormat_varargList(format, builder.list())),
            describe(fromList));
  // Too few elements in an array: the extra directive gives nothing.
  EXPECT_EQ(messageOf(parseError([&] {
              OVQualifier::class_()->qualifierWithQualifierFormat_arguments(
                  s("a = %@ and b = %@"), KSArray::class_()->arrayWithObject(s("x")));
            })),
            "relational operator expressions must be key/value or key/key pairs");
}

TEST(QualifierParserThreads, FourThreadsParsingAtOnceEachGetTheirOwnTree) {
  const char* formats[] = {"a = %d and b = 'x'", "name like 'Sm?th' or salary > %d", "not (c = %d)",
                           "d = $v and (e = %d or f = nil)"};
  const char* expected[] = {"((a = %d) and (b = 'x'))", "((name like 'Sm?th') or (salary > %d))",
                            "(not (c = %d))", "((d = $v) and ((e = %d) or (f = nil)))"};
  std::atomic<int> wrong{0};
  runOnThreads(4, [&](int t) {
    for (int i = 0; i < 200; i++) {
      ks::AutoreleasePool pool;
      OVQualifier* q = OVQualifier::class_()->qualifierWithQualifierFormat(s(formats[t]), t * 1000 + i);
      char want[128];
      snprintf(want, sizeof want, expected[t], t * 1000 + i);
      if (describe(q) != want) wrong++;
      // A failing parse on the way must not disturb the others.
      if (i % 50 == 0) raisedBy([] { parse("a = "); });
    }
  });
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_NE(_OVQualifierLock, nullptr);
}

}  // namespace

namespace {
id moneyInitWithString(QualifierTestMoney* self, SEL, KSString* amount) {
  self = ks::sendSuper<QualifierTestMoney*>(&QualifierTestMoney::_obrt_class, self, ks::sel<"init">());
  if (self) self->amount = amount->copy();
  return self;
}
void moneyDealloc(QualifierTestMoney* self, SEL) {
  self->amount->release();
  ks::sendSuper<void>(&QualifierTestMoney::_obrt_class, self, ks::sel<"dealloc">());
}
}  // namespace

KS_CLASS_DEFINITION(QualifierTestMoney, KSObject);
KS_REGISTER_CLASS(QualifierTestMoney,
                  {ks::method<moneyInitWithString>("initWithString:"), ks::method<moneyDealloc>("dealloc")}, {});
KS_CLASS_DEFINITION(QualifierTestOpaque, KSObject);
KS_REGISTER_CLASS(QualifierTestOpaque, {}, {});

}  // namespace qualifier_parser_test
