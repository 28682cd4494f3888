// Tests of KSScanner: integer scans with their saturation and signs, digits
// of other scripts by their value, hexadecimal with its "0x" handling and
// saturation, doubles with a locale's separator and a cut exponent, string
// and set scans with and without case sensitivity, the location's bounds
// and the two operations the calendar-date parser uses.
#include <gtest/gtest.h>

#include <functional>

#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSCharacterSet.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSScanner.h"

namespace {

class Scanner : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
  static KSString* chars(std::u16string_view s) {
    return KSString::class_()->stringWithCharacters_length(reinterpret_cast<const unichar*>(s.data()),
                                                            uint32_t(s.size()));
  }
  static KSScanner* on(std::u16string_view s) { return KSScanner::class_()->scannerWithString(chars(s)); }
  static std::u16string text(KSString* s) {
    std::u16string out(s ? s->length() : 0, u'\0');
    if (s && s->length()) s->getCharacters_range(reinterpret_cast<unichar*>(out.data()), KSRange{0, s->length()});
    return out;
  }
};

TEST_F(Scanner, Integers) {
  struct Case {
    std::u16string_view input;
    bool ok;
    long long value;
    uint32_t location;
  } cases[] = {
      {u"  42", true, 42, 4},
      {u"2147483648", true, 2147483647, 10},
      {u"-2147483649", true, -2147483647 - 1, 11},
      {u"-2147483648x", true, -2147483647 - 1, 11},
      {u"99999999999999999999 ", true, 2147483647, 20},
      {u"-", false, 0, 0},
      {u"- 5", true, -5, 3},
      {u"+7", true, 7, 2},
      {u"  x", false, 0, 0},
      {u"\u0664\u0662", true, 42, 2},    // Arabic-Indic
      {u"1\u0967\u0e52", true, 112, 3},  // digits of three scripts
  };
  for (const Case& c : cases) {
    KSScanner* s = on(c.input);
    int value = -99;
    EXPECT_EQ(bool(s->scanInt(&value)), c.ok) << std::string(c.input.begin(), c.input.end());
    EXPECT_EQ(s->scanLocation(), c.location);
    EXPECT_EQ(value, c.ok ? c.value : -99);
  }
  long long big = 0;
  EXPECT_TRUE(on(u"-9223372036854775809")->scanLongLong(&big));
  EXPECT_EQ(big, (-9223372036854775807LL - 1));
  EXPECT_TRUE(on(u"9223372036854775808")->scanLongLong(&big));
  EXPECT_EQ(big, 9223372036854775807LL);
}

TEST_F(Scanner, Hexadecimal) {
  struct Case {
    std::u16string_view input;
    bool ok;
    unsigned value;
    uint32_t location;
  } cases[] = {
      {u"0x1F", true, 31, 4}, {u"0xG", true, 0, 1},         {u"FFFFFFFFF", true, 0xFFFFFFFF, 9},
      {u"ff", true, 255, 2},  {u"012", true, 0x12, 3},       {u" 0X10 ", true, 16, 5},
      {u"g", false, 0, 0},    {u"-1", false, 0, 0},          {u"0", true, 0, 1},
      {u"0x", true, 0, 1},    {u" 0X ", true, 0, 2},
  };
  for (const Case& c : cases) {
    KSScanner* s = on(c.input);
    unsigned value = 7;
    EXPECT_EQ(bool(s->scanHexInt(&value)), c.ok) << std::string(c.input.begin(), c.input.end());
    EXPECT_EQ(s->scanLocation(), c.location) << std::string(c.input.begin(), c.input.end());
    EXPECT_EQ(value, c.ok ? c.value : 7u) << std::string(c.input.begin(), c.input.end());
  }
}

TEST_F(Scanner, Doubles) {
  id comma = KSDictionary::class_()->dictionaryWithObject_forKey(ks::str<",">(), ks::str<"KSDecimalSeparator">());
  struct Case {
    std::u16string_view input;
    id locale;
    bool ok;
    double value;
    uint32_t location;
  } cases[] = {
      {u"3,5", comma, true, 3.5, 3},     {u"3.5", comma, true, 3, 1},  {u"3.5", nil, true, 3.5, 3},
      {u"1e+", nil, true, 1, 1},         {u" -2.5e2x", nil, true, -250, 7},
      {u"0.1", nil, true, 0.1, 3},       {u"abc", nil, false, 0, 0},   {u"inf", nil, false, 0, 0},
      {u"2.2250738585072011e-308", nil, true, 2.2250738585072011e-308, 23},
  };
  for (const Case& c : cases) {
    KSScanner* s = on(c.input);
    s->setLocale(c.locale);
    double value = -1;
    EXPECT_EQ(bool(s->scanDouble(&value)), c.ok) << std::string(c.input.begin(), c.input.end());
    EXPECT_EQ(s->scanLocation(), c.location) << std::string(c.input.begin(), c.input.end());
    if (c.ok) {
      EXPECT_EQ(value, c.value) << std::string(c.input.begin(), c.input.end());
    }
  }
  float f = 0;
  EXPECT_TRUE(on(u"0.5")->scanFloat(&f));
  EXPECT_EQ(f, 0.5f);
}

TEST_F(Scanner, StringsAndSets) {
  KSString* got = nullptr;
  KSScanner* s = on(u"ABCdef");
  EXPECT_TRUE(s->scanString_intoString(ks::str<"abc">(), &got));
  EXPECT_EQ(text(got), u"ABC");
  EXPECT_EQ(s->scanLocation(), 3u);
  s = on(u"ABCdef");
  s->setCaseSensitive(YES);
  EXPECT_FALSE(s->scanString_intoString(ks::str<"abc">(), &got));
  EXPECT_EQ(s->scanLocation(), 0u);

  s = on(u"  key = value;");
  KSCharacterSet* letters = KSCharacterSet::class_()->letterCharacterSet();
  EXPECT_TRUE(s->scanCharactersFromSet_intoString(letters, &got));
  EXPECT_EQ(text(got), u"key");
  EXPECT_FALSE(s->scanCharactersFromSet_intoString(letters, &got));
  EXPECT_EQ(s->scanLocation(), 5u);
  EXPECT_TRUE(s->scanString_intoString(ks::str<"=">(), nullptr));
  EXPECT_TRUE(s->scanUpToString_intoString(ks::str<";">(), &got));
  EXPECT_EQ(text(got), u"value");
  EXPECT_FALSE(s->scanUpToString_intoString(ks::str<";">(), &got));
  EXPECT_TRUE(s->scanUpToCharactersFromSet_intoString(letters, &got));
  EXPECT_EQ(text(got), u";");
  EXPECT_TRUE(s->isAtEnd());
}

// A failed string scan leaves the location before the skipped blanks; a
// successful one ends after the text matched.
TEST_F(Scanner, StringScanLocations) {
  struct Case {
    const char* what;
    std::u16string_view input, wanted;
    bool upTo, ok;
    std::u16string_view got;
    uint32_t location;
  } cases[] = {
      {"anchored match", u"  abX", u"ab", false, true, u"ab", 4},
      {"not at the location", u"  abX", u"bX", false, false, u"", 0},
      {"longer than the rest", u"  abX", u"abXY", false, false, u"", 0},
      {"blanks only", u"   ", u"a", false, false, u"", 0},
      {"accented, either case", u"\u00c9T\u00c9!", u"\u00e9t\u00e9", false, true, u"\u00c9T\u00c9", 3},
      {"up to, found", u"  abX", u"X", true, true, u"ab", 4},
      {"up to, at the match", u"  abX", u"ab", true, false, u"", 0},
      {"up to, absent", u"  abX", u"zz", true, true, u"abX", 5},
      {"up to, either case", u"key=VALUE", u"value", true, true, u"key=", 4},
  };
  for (const Case& c : cases) {
    KSScanner* s = on(c.input);
    KSString* got = nullptr;
    BOOL ok = c.upTo ? s->scanUpToString_intoString(chars(c.wanted), &got)
                     : s->scanString_intoString(chars(c.wanted), &got);
    EXPECT_EQ(bool(ok), c.ok) << c.what;
    EXPECT_EQ(s->scanLocation(), c.location) << c.what;
    EXPECT_EQ(text(got), c.got) << c.what;
  }
}

// Case sensitivity reaches the string scans only: a set answers for the
// characters it holds whichever the scanner's mode.
TEST_F(Scanner, SetScansIgnoreTheCaseMode) {
  KSCharacterSet* lower = KSCharacterSet::class_()->characterSetWithCharactersInString(ks::str<"abc">());
  for (BOOL sensitive : {NO, YES}) {
    KSString* got = nullptr;
    KSScanner* s = on(u"ABCabc");
    s->setCaseSensitive(sensitive);
    EXPECT_FALSE(s->scanCharactersFromSet_intoString(lower, &got)) << int(sensitive);
    EXPECT_TRUE(s->scanUpToCharactersFromSet_intoString(lower, &got)) << int(sensitive);
    EXPECT_EQ(text(got), u"ABC");
    EXPECT_TRUE(s->scanCharactersFromSet_intoString(lower, &got)) << int(sensitive);
    EXPECT_EQ(text(got), u"abc");
    EXPECT_TRUE(s->isAtEnd());
  }
}

TEST_F(Scanner, LocationAndEnd) {
  EXPECT_TRUE(on(u" \n\t ")->isAtEnd());
  EXPECT_FALSE(on(u" x")->isAtEnd());
  KSScanner* s = on(u"abc");
  s->setScanLocation(3);
  EXPECT_EQ(s->scanLocation(), 3u);
  bool raised = false;
  KS_DURING
    s->setScanLocation(4);
  KS_HANDLER
    raised = localException->name()->isEqualToString(KSRangeException);
  KS_ENDHANDLER
  EXPECT_TRUE(raised);
  EXPECT_EQ(s->scanLocation(), 3u);

  // No skipping at all when the set is nil.
  s = on(u" 1");
  s->setCharactersToBeSkipped(nullptr);
  EXPECT_FALSE(s->scanInt(nullptr));
}

TEST_F(Scanner, CalendarDateOperations) {
  KSScanner* s = on(u"20261214rest");
  int value = 0;
  EXPECT_TRUE(s->_scanDecimal_into(4, &value));
  EXPECT_EQ(value, 2026);
  EXPECT_TRUE(s->_scanDecimal_into(9, &value));
  EXPECT_EQ(value, 1214);
  EXPECT_FALSE(s->_scanDecimal_into(2, &value));
  EXPECT_EQ(text(s->_remainingString()), u"rest");
}

}  // namespace
