// Tests of the string operations that need character sets and the case
// tables: set searches in each direction, composed character sequences
// (non-base marks, surrogate pairs, an unpaired surrogate at the end), the
// common prefix, case-insensitive search folding beyond ASCII while
// comparison does not, full case mapping and the numeric values.
#include <gtest/gtest.h>

#include <string>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSCharacterSet.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

class StringCharacterSets : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
  static KSString* u16(std::u16string_view s) {
    return KSString::class_()->stringWithCharacters_length(reinterpret_cast<const unichar*>(s.data()),
                                                            uint32_t(s.size()));
  }
  static std::u16string text(KSString* s) {
    std::u16string out(s->length(), u'\0');
    if (s->length()) s->getCharacters_range(reinterpret_cast<unichar*>(out.data()), KSRange{0, s->length()});
    return out;
  }
};

TEST_F(StringCharacterSets, SetSearch) {
  KSCharacterSet* digits = KSCharacterSet::class_()->decimalDigitCharacterSet();
  KSString* s = u16(u"ab1c2d");
  struct Case {
    uint32_t options;
    KSRange range;
    uint32_t location;
  } cases[] = {
      {0, {0, 6}, 2},          {KSBackwardsSearch, {0, 6}, 4},
      {KSAnchoredSearch, {0, 6}, KSNotFound}, {KSAnchoredSearch, {2, 3}, 2},
      {KSBackwardsSearch | KSAnchoredSearch, {0, 5}, 4}, {0, {3, 1}, KSNotFound},
      {0, {0, 0}, KSNotFound},
  };
  for (const Case& c : cases) {
    KSRange r = s->rangeOfCharacterFromSet_options_range(digits, KSStringCompareOptions(c.options), c.range);
    EXPECT_EQ(r.location, c.location) << c.options << " " << c.range.location;
    EXPECT_EQ(r.length, c.location == KSNotFound ? 0u : 1u);
  }
  bool raised = false;
  KS_DURING
    s->rangeOfCharacterFromSet_options_range(digits, KSStringCompareOptions(0), KSRange{4, 3});
  KS_HANDLER
    raised = true;
  KS_ENDHANDLER
  EXPECT_TRUE(raised);
}

TEST_F(StringCharacterSets, ComposedSequencesAndCommonPrefix) {
  KSString* s = u16(u"e\u0301\u0302x\U0001F600y\xD800");
  struct Case {
    uint32_t index, location, length;
  } cases[] = {{0, 0, 3}, {2, 0, 3}, {3, 3, 1}, {4, 4, 2}, {5, 4, 2}, {6, 6, 1}, {7, 7, 1}};
  for (const Case& c : cases) {
    KSRange r = s->rangeOfComposedCharacterSequenceAtIndex(c.index);
    EXPECT_EQ(r.location, c.location) << c.index;
    EXPECT_EQ(r.length, c.length) << c.index;
  }
  struct Prefix {
    std::u16string_view a, b;
    uint32_t options;
    std::u16string_view prefix;
  } prefixes[] = {
      {u"abc", u"abd", 0, u"ab"},
      {u"abc", u"xyz", 0, u""},
      {u"ABc", u"abd", KSCaseInsensitiveSearch, u"AB"},
      {u"e\u0301z", u"e\u0302z", 0, u""},  // the mark belongs to its base
      {u"\u00c9t\u00e9", u"\u00e9T\u00c9!", KSCaseInsensitiveSearch, u"\u00c9t\u00e9"},
  };
  for (const Prefix& p : prefixes)
    EXPECT_EQ(text(u16(p.a)->commonPrefixWithString_options(u16(p.b), KSStringCompareOptions(p.options))), p.prefix);
}

TEST_F(StringCharacterSets, CaseFoldingAndMapping) {
  KSRange r = u16(u"CAF\u00c9")->rangeOfString_options(u16(u"\u00e9"), KSCaseInsensitiveSearch);
  EXPECT_EQ(r.location, 3u);
  r = u16(u"x\u0101")->rangeOfString_options(u16(u"\u0100"), KSCaseInsensitiveSearch);
  EXPECT_EQ(r.location, 1u);
  EXPECT_EQ(u16(u"\u00c9")->caseInsensitiveCompare(u16(u"\u00e9")), -1);
  EXPECT_EQ(text(u16(u"stra\u00dfe")->uppercaseString()), u"STRASSE");
  EXPECT_EQ(text(u16(u"\u0101\u03c3 \u01c6x")->uppercaseString()), u"\u0100\u03a3 \u01c4X");
  EXPECT_EQ(text(u16(u"\u0100\u03a3")->lowercaseString()), u"\u0101\u03c3");
  EXPECT_EQ(text(u16(u"\u00e9t\u00e9 \u01c6a")->capitalizedString()), u"\u00c9t\u00e9 \u01c5a");
}

TEST_F(StringCharacterSets, NumericValues) {
  struct Case {
    std::u16string_view text;
    int i;
    double d;
  } cases[] = {
      {u"  42abc", 42, 42},      {u"-7.5e1", -7, -75},    {u"\u0664\u0662", 42, 0},
      {u"99999999999", 2147483647, 99999999999}, {u"x1", 0, 0}, {u"\u00a01.25", 1, 1.25},
  };
  for (const Case& c : cases) {
    KSString* s = u16(c.text);
    EXPECT_EQ(s->intValue(), c.i);
    EXPECT_EQ(s->doubleValue(), c.d);
  }
}

}  // namespace
