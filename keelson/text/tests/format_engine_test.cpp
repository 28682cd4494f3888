// The format engine: printf conversions read from typed argument slots, the
// object directive, positional arguments, widths and precisions from
// arguments, and the locale's decimal separator. Each row gives a format,
// its arguments and the exact text expected.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSLogText.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSFormatEngine.h"
#include "keelson/text/KSPlaceholderString.h"

// A locale: answers objectForKey: for the decimal separator only.
struct FormatTestLocale : KSObject {
  KS_CLASS_FACE(FormatTestLocale)
  KSString* separator;
};

// Describes itself differently with and without a locale.
struct FormatTestDescribed : KSObject {
  KS_CLASS_FACE(FormatTestDescribed)
};

// Its description is the text it was given.
struct FormatTestNamed : KSObject {
  KS_CLASS_FACE(FormatTestNamed)
  KSString* name;
};

namespace {

id localeObjectForKey(FormatTestLocale* self, SEL, id key) {
  if (ks::as<KSString>(key)->isEqualToString(ks::str<"KSDecimalSeparator">()))
    return self->separator;
  return nil;
}

KSString* describedWithLocale(FormatTestDescribed*, SEL, id locale) {
  return locale ? ks::str<"with locale">() : ks::str<"with nil">();
}
KSString* describedPlain(FormatTestDescribed*, SEL) { return ks::str<"plain">(); }

KSString* namedDescription(FormatTestNamed* self, SEL) { return self->name; }

}  // namespace

KS_CLASS_DEFINITION(FormatTestLocale, KSObject);
KS_REGISTER_CLASS(FormatTestLocale, {ks::method<localeObjectForKey>("objectForKey:")});
KS_CLASS_DEFINITION(FormatTestDescribed, KSObject);
KS_REGISTER_CLASS(FormatTestDescribed, {ks::method<describedWithLocale>("descriptionWithLocale:"),
                                        ks::method<describedPlain>("description")});
KS_CLASS_DEFINITION(FormatTestNamed, KSObject);
KS_REGISTER_CLASS(FormatTestNamed, {ks::method<namedDescription>("description")});

namespace {

using Args = std::vector<KSArg>;
template <class T>
KSArg arg(const T& value) {
  return ks::formatArg(value);
}

KSArgList listOf(const Args& args) { return KSArgList{args.data(), static_cast<uint32_t>(args.size())}; }

// The formatted text in UTF-8.
std::string formatted(KSString* format, const Args& args, id locale = nil) {
  ks::FormatBuffer text;
  ks::formatInto(text, format, locale, listOf(args));
  return text.utf8();
}

KSString* utf8String(const char* text) { return ks::stringFromText(text); }

// Objects whose description is the text given; they go with the test's pool.
id named(const char* text) {
  auto* object = FormatTestNamed::class_()->alloc();
  object->name = utf8String(text);
  return KSAutorelease(object);
}

id localeWithSeparator(KSString* separator) {
  auto* locale = FormatTestLocale::class_()->alloc();
  locale->separator = separator;
  return KSAutorelease(locale);
}

struct Row {
  const char* format;
  Args args;
  std::string expected;
};

void expectRows(const std::vector<Row>& rows) {
  for (const Row& row : rows) EXPECT_EQ(formatted(utf8String(row.format), row.args), row.expected) << row.format;
}

}  // namespace

TEST(FormatEngine, Conversions) {
  expectRows({
      {"Total: %d%%", {arg(5)}, "Total: 5%"},
      {"%5d|%-5d|%05d|%+d|% d", {arg(42), arg(42), arg(42), arg(5), arg(5)}, "   42|42   |00042|+5| 5"},
      {"%x %X %#o %u", {arg(255), arg(255), arg(8), arg(3000000000u)}, "ff FF 010 3000000000"},
      {"%c%c", {arg('o'), arg('k')}, "ok"},
      {"a%cb", {arg(0)}, "ab"},
      {"%5.2f|%e|%g|%G", {arg(3.14159), arg(12345.678), arg(0.0001), arg(1e-10)}, " 3.14|1.234568e+04|0.0001|1E-10"},
      {"%f %Lf %Lf", {arg(0.5f), arg(1.5L), arg(2.5)}, "0.500000 1.500000 2.500000"},
      {"%s|%.2s|%5s|%-4s|", {arg("abc"), arg("abc"), arg("ab"), arg("ab")}, "abc|ab|   ab|ab  |"},
      {"%s", {arg(static_cast<const char*>(nullptr))}, "(null)"},
      // A null string under a precision below 6 prints nothing, as the C library does.
      {"[%.3s|%.0s|%.6s|%.8s|%5.2s]",
       {arg(static_cast<const char*>(nullptr)), arg(static_cast<const char*>(nullptr)),
        arg(static_cast<const char*>(nullptr)), arg(static_cast<const char*>(nullptr)),
        arg(static_cast<const char*>(nullptr))},
       "[||(null)|(null)|     ]"},
      {"%p %p", {arg(nullptr), arg(reinterpret_cast<void*>(0x1234))}, "(nil) 0x1234"},
      // %p keeps the C library's sign, blank and zero flags and its precision.
      {"%+p|% p|%04p|%.6p|%8.6p|%-6p|",
       {arg(reinterpret_cast<void*>(1)), arg(reinterpret_cast<void*>(1)), arg(reinterpret_cast<void*>(5)),
        arg(reinterpret_cast<void*>(0x1234)), arg(reinterpret_cast<void*>(0x1234)), arg(reinterpret_cast<void*>(0xab))},
       "+0x1| 0x1|0x05|0x001234|0x001234|0xab  |"},
      {"%@ and %@", {arg(named("A")), arg(static_cast<id>(nil))}, "A and *nil*"},
      {"100%", {}, "100%"},
      {"[%5%]", {}, "[%]"},
      {"%*d|%-*d|%*d|", {arg(4), arg(7), arg(3), arg(7), arg(-3), arg(7)}, "   7|7  |7  |"},
      {"%.*f %.*f", {arg(2), arg(3.14159), arg(-1), arg(3.14159)}, "3.14 3.141590"},
      {"%*.*s|", {arg(4), arg(1), arg("xyz")}, "   x|"},
  });
}

// Every argument is read at the width its slot names, so a 64-bit value
// neither loses its high half nor shifts the arguments after it.
TEST(FormatEngine, ArgumentWidths) {
  expectRows({
      {"%ld", {arg(5000000000L)}, "5000000000"},
      {"%d %ld %hd %s", {arg(1), arg(1L << 40), arg(short(3)), arg("x")}, "1 1099511627776 3 x"},
      {"%lld %qd %llu", {arg(-5000000000LL), arg(6000000000LL), arg(~0ULL)}, "-5000000000 6000000000 18446744073709551615"},
      {"%ld", {arg(7)}, "7"},
      {"%d", {arg(5000000000L)}, "5000000000"},
      {"%x|%x|%lx", {arg(-1), arg(-1L), arg(-1)}, "ffffffff|ffffffffffffffff|ffffffffffffffff"},
      {"%hd %hhd %hx", {arg(70000), arg(300), arg(short(-1))}, "4464 44 ffff"},
      {"%u", {arg(short(-1))}, "4294967295"},
      {"0x%x", {arg(reinterpret_cast<void*>(0x123456789aUL))}, "0x123456789a"},
  });
}

// A missing argument or one of the wrong kind prints nothing and leaves the
// arguments after it where they were.
TEST(FormatEngine, WrongOrMissingArgumentsPrintNothing) {
  expectRows({
      {"[%s]", {arg(5)}, "[]"},
      {"[%s] %d", {arg(5), arg(6)}, "[] 6"},
      {"[%d][%d]", {arg(5)}, "[5][]"},
      {"[%f]", {arg(5)}, "[]"},
      {"[%d]", {arg(2.5)}, "[]"},
      {"[%@]", {arg("text")}, "[]"},
      {"[%s]", {arg(named("A"))}, "[]"},
      {"[%*d]", {arg("wide"), arg(3)}, "[]"},
      {"[%d]", {}, "[]"},
  });
}

TEST(FormatEngine, CountDirectiveWritesNothing) {
  int target = -1;
  EXPECT_EQ(formatted(ks::str<"ab%ncd%d">(), {arg(&target), arg(9)}), "abcd9");
  EXPECT_EQ(formatted(ks::str<"%2$d%1$n">(), {arg(&target), arg(3)}), "3");
  EXPECT_EQ(target, -1);
}

TEST(FormatEngine, PositionalArguments) {
  expectRows({
      {"%2$@ %1$@", {arg(named("A")), arg(named("B"))}, "B A"},
      {"%1$*2$d", {arg(42), arg(5)}, "   42"},
      {"%1$*2$d|%2$d", {arg(42), arg(5)}, "   42|5"},
      {"%1$d %1$d", {arg(7)}, "7 7"},
      {"%3$d|", {arg(1), arg(2)}, "|"},
      // A width of -3 counts as 0; 2000000000 is clamped (shown on a precision).
      {"[%1$*2$s]", {arg("ab"), arg(-3)}, "[ab]"},
      {"[%1$.*2$s][%1$.*3$s]", {arg("abc"), arg(2000000000), arg(-3)}, "[abc][]"},
      {"[%1$.*2$s]", {arg("abc"), arg(4294967298L)}, "[abc]"},
      // Once positional, a directive without a number has no argument; once
      // sequential, a number is ignored.
      {"%1$d %d", {arg(7), arg(8)}, "7 "},
      {"%d %1$d", {arg(7), arg(8)}, "7 8"},
      {"[%1$*d]", {arg(7), arg(8)}, "[]"},
      {"%1$d%1$d%1$d%1$d%1$d%1$d%1$d%1$d%1$d%1$d%%", {arg(1)}, "111111111%1$d%%"},
  });
}

// The widths and precisions of a positional directive are kept as numbers,
// so many flags plus two argument-supplied numbers cannot overrun the
// directive's 31-character text; a directive reaching 31 characters ends there.
TEST(FormatEngine, LongPositionalDirectives) {
  EXPECT_EQ(formatted(ks::str<"%1$----------*2$.*3$d|">(), {arg(42), arg(5), arg(3)}), "042  |");
  EXPECT_EQ(formatted(ks::str<"%1$------------------------*2$d|">(), {arg(42), arg(5)}), "42   |");
  std::string cut = "%1$" + std::string(30, '-') + "*2$d";
  EXPECT_EQ(formatted(utf8String(cut.c_str()), {arg(42), arg(5)}), cut);
}

TEST(FormatEngine, DecimalSeparatorFromLocale) {
  id comma = localeWithSeparator(ks::str<",">());
  EXPECT_EQ(formatted(ks::str<"%5.2f">(), {arg(3.14159)}, comma), " 3,14");
  EXPECT_EQ(formatted(ks::str<"%5.2f">(), {arg(3.14159)}), " 3.14");
  EXPECT_EQ(formatted(ks::str<"%e %d.5">(), {arg(1.5e10), arg(3)}, comma), "1,500000e+10 3.5");
  EXPECT_EQ(formatted(ks::str<"%.1f">(), {arg(2.5)}, localeWithSeparator(nullptr)), "2.5");
  EXPECT_EQ(formatted(ks::str<"%.1f">(), {arg(2.5)}, localeWithSeparator(utf8String("\u066b"))), "2\u066b5");
}

// A plain "%f" of a double is written without the C formatter; whatever the
// value, rounding mode or locale, the text must be the one it would write.
TEST(FormatEngine, PlainFixedPointMatchesTheCFormatter) {
  auto c = [](double value) {
    char out[512];
    snprintf(out, sizeof out, "%f", value);
    return std::string(out);
  };
  std::vector<double> values = {0.0, -0.0, 5e-7, 1.5e-6, 2.5e-6, -5e-7, -1e-9, 0.1, 3.25, -2.5, 123.4567895,
                                999999999999.99995, 1e12, -1e12, 4.9e-324, 1e300, 1.0 / 0.0, -1.0 / 0.0, 0.0 / 0.0};
  std::mt19937_64 random(14);
  for (int i = 0; i < 20000; i++) {
    uint64_t bits = random();
    double any;
    memcpy(&any, &bits, sizeof any);
    values.push_back(any);
    values.push_back(std::ldexp(static_cast<double>(random() >> 11), -static_cast<int>(random() % 80)));
    values.push_back(static_cast<double>(random() % 100000000) / 1e6 + static_cast<double>(random() % 3) * 5e-7);
  }
  for (double value : values) ASSERT_EQ(formatted(ks::str<"%f">(), {arg(value)}), c(value)) << value;

  // Another rounding mode is the C formatter's to honour.
  ASSERT_EQ(fesetround(FE_UPWARD), 0);
  std::string up = formatted(ks::str<"%f">(), {arg(1e-7)}), upC = c(1e-7);
  fesetround(FE_TONEAREST);
  EXPECT_EQ(up, upC);
  EXPECT_EQ(formatted(ks::str<"%f">(), {arg(2.5)}, localeWithSeparator(ks::str<",">())), "2,500000");
}

TEST(FormatEngine, ObjectsDescribeThemselvesWithTheLocale) {
  id described = KSAutorelease(FormatTestDescribed::class_()->alloc());
  EXPECT_EQ(formatted(ks::str<"%@">(), {arg(described)}), "with nil");
  EXPECT_EQ(formatted(ks::str<"%-20.2@|">(), {arg(described)}, localeWithSeparator(ks::str<",">())), "with locale|");
  EXPECT_EQ(formatted(ks::str<"%@">(), {arg(FormatTestNamed::class_())}), "FormatTestNamed");
}

// 16-bit formats, 16-bit descriptions and C-string bytes from 0x80 on.
TEST(FormatEngine, Characters) {
  EXPECT_EQ(formatted(utf8String("\u03c0=%.2f \u2192 %@"), {arg(3.14159), arg(named("\u263a"))}), "\u03c0=3.14 \u2192 \u263a");
  // A character from 0x80 on ends a directive and is text.
  EXPECT_EQ(formatted(utf8String("%5\u00e9%d"), {arg(1)}), "%5\u00e91");

  // Past the in-place storage, then turned 16-bit.
  std::string many(300, 'x');
  EXPECT_EQ(formatted(ks::str<"%s%@">(), {arg(many.c_str()), arg(named("\u263a"))}), many + "\u263a");

  // %s bytes are decoded as the string cluster decodes C strings.
  KSString* decoded = 
      KSAutorelease(_KSPlaceholderStringFromZone(nullptr)->initWithCString_length("\xe9", 1));
  ks::FormatBuffer text;
  ks::formatInto(text, ks::str<"<%s>">(), nil, ks::FormatArgs<const char*>("\xe9").list());
  ASSERT_EQ(text.length(), 3u);
  EXPECT_EQ(text.characterAt(1), decoded->characterAtIndex(0));
}

TEST(FormatEngine, NewStrings) {
  KSString* ascii = KSAutorelease(
      ks::newStringWithFormat(ks::str<"%d-%s">(), nil, ks::FormatArgs<int, const char*>(7, "up").list(), nullptr));
  EXPECT_TRUE(ascii->isEqualToString(ks::str<"7-up">()));
  KSString* wide = KSAutorelease(
      ks::newStringWithFormat(ks::str<"[%@]">(), nil, ks::FormatArgs<id>(named("\u263a")).list(), nullptr));
  ASSERT_EQ(wide->length(), 3u);
  EXPECT_EQ(wide->characterAtIndex(1), 0x263a);
  EXPECT_EQ(ks::newStringWithFormat(ks::str<"">(), nil, KSArgList{nullptr, 0}, nullptr), __KSEmptyString);
  EXPECT_EQ(formatted(nullptr, {arg(1)}), "");
}

TEST(FormatEngine, UTF8Text) {
  KSString* s = utf8String("h\u00e9 \U0001F600");
  ASSERT_EQ(s->length(), 5u);
  EXPECT_EQ(s->characterAtIndex(3), 0xD83D);
  EXPECT_EQ(s->characterAtIndex(4), 0xDE00);
  EXPECT_EQ(formatted(ks::str<"%@">(), {arg(s)}), "h\u00e9 \U0001F600");
  // Malformed and overlong sequences, and an unpaired surrogate, become U+FFFD.
  EXPECT_EQ(formatted(utf8String("a\xff" "b\xc0\xaf" "c\xed\xa0\x80"), {}), "a\ufffdb\ufffd\ufffdc\ufffd\ufffd\ufffd");
}
