// The collation order: the generated tables (fixed rows, expansions, the
// generator's output being reproducible and the one built in), the
// comparison over a table of cases, its consistency over random words, and
// the localized comparisons reaching it with the user's defaults.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/tests/objects_fixtures.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/os/tests/os_test_support.h"
#include "keelson/text/KSCollationTables.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/tests/text_test_support.h"

// A string with only the primitives that notes the locale it is compared
// under, then compares as any string does.
struct LocaleNotingString : KSString {
  KS_CLASS_FACE(LocaleNotingString)
  KSString* text;
  id lastLocale;
};

namespace {

uint32_t notingLength(LocaleNotingString* self, SEL) { return self->text->length(); }

unichar notingCharacterAtIndex(LocaleNotingString* self, SEL, uint32_t index) {
  return self->text->characterAtIndex(index);
}

KSComparisonResult notingCompare(LocaleNotingString* self, SEL cmd, KSString* other, KSStringCompareOptions options,
                                 KSRange range, id locale) {
  self->lastLocale = locale;
  return ks::sendSuper<KSComparisonResult>(&LocaleNotingString::_obrt_class, self, cmd, other, options, range,
                                           locale);
}

}  // namespace

KS_CLASS_DEFINITION(LocaleNotingString, KSString);
KS_REGISTER_CLASS(LocaleNotingString, {
                                          ks::method<notingLength>("length"),
                                          ks::method<notingCharacterAtIndex>("characterAtIndex:"),
                                          ks::method<notingCompare>("compare:options:range:locale:"),
                                      });

namespace {

using ks::collation::kBaseTable;
using ks::collation::kExpansionTable;
using ks::collation::keyOf;

const ks::collation::Entry* entryOf(unichar c) {
  int32_t key = keyOf(c);
  return key == ks::collation::kNoKey ? nullptr : &kBaseTable[key];
}

// The expansion of an expanding character, followed through its entries.
std::u16string expansionOf(unichar c) {
  std::u16string out;
  for (int32_t at = entryOf(c)->klass - 2;;) {
    const ks::collation::Expansion& e = kExpansionTable[at];
    out.append(reinterpret_cast<const char16_t*>(e.characters), e.count > 0 ? e.count : 4);
    if (e.count > 0) return out;
    at = -e.count;
  }
}

// Any non-nil dictionary selects the collation order.
id someLocale() { return KSDictionary::class_()->dictionary(); }

TEST(CollationTables, KeysCoverTheRangesInOrder) {
  uint32_t total = 0;
  for (const auto& range : ks::collation::kKeyRanges) {
    EXPECT_EQ(range.base, total);
    total += range.last - range.first + 1u;
  }
  EXPECT_EQ(total, ks::collation::kKeyCount);
  struct Case {
    unichar c;
    int32_t key;
  } cases[] = {
      {0x0000, 0}, {0x0217, 0x217}, {0x0218, -1}, {0x0250, 0x218}, {0x4E00, -1},
      {0xD800, -1}, {0xFFFD, 7771}, {0xFFFE, -1}, {0xFFFF, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(keyOf(c.c), c.key) << std::hex << c.c;
  // The rows reach the last key (a short table would leave it zero): the
  // replacement character orders after the kana.
  EXPECT_EQ(kBaseTable[ks::collation::kKeyCount - 1].klass, 0);
  EXPECT_GT(kBaseTable[ks::collation::kKeyCount - 1].primary, 3829);
}

// The rows whose values are fixed.
TEST(CollationTables, FixedRows) {
  struct Row {
    unichar c;
    int16_t klass, primary, secondary, tertiary;
  } rows[] = {
      {u'a', 0, 1753, 32, 2},    {u'A', 0, 1753, 32, 8},    {0x00E0, 0, 1753, 33, 2}, {0x00C0, 0, 1753, 33, 8},
      {0x00C5, 0, 1753, 43, 8},  {u'e', 0, 1850, 32, 2},    {0x00E9, 0, 1850, 34, 2}, {u'z', 0, 2300, 32, 2},
      {u'0', 0, 1743, 32, 2},    {u'9', 0, 1752, 32, 2},    {u'.', 0, 523, 32, 2},    {u' ', 1, 521, 32, 2},
      {u'-', 1, 546, 32, 2},     {u',', 1, 526, 32, 2},     {u'\t', 1, 513, 32, 2},   {0x0300, 0, 0, 33, 2},
      {0x3042, 0, 3829, 32, 2},
  };
  for (const Row& r : rows) {
    const auto* e = entryOf(r.c);
    ASSERT_NE(e, nullptr) << std::hex << r.c;
    EXPECT_EQ(e->klass, r.klass) << std::hex << r.c;
    EXPECT_EQ(e->primary, r.primary) << std::hex << r.c;
    EXPECT_EQ(e->secondary, r.secondary) << std::hex << r.c;
    EXPECT_EQ(e->tertiary, r.tertiary) << std::hex << r.c;
  }
  // Unassigned inside a range: no collation data.
  EXPECT_LT(entryOf(0x0378)->klass, 0);
}

TEST(CollationTables, Expansions) {
  struct Case {
    unichar c;
    int16_t klass;  // 0: any expanding class
    std::u16string letters;
  } cases[] = {
      {0x00C6, 2, u"AE"},
      {0x00E6, 0, u"ae"},
      {0x0152, 0, u"OE"},
      {0x00DF, 371, u"ss"},
      {0xFB01, 276, u"fi"},
      {0xFB03, 0, u"ffi"},
      {0x2026, 0, u"..."},
      {0x0132, 0, u"IJ"},
      {0x00BD, 0, u"1\u20442"},
      {0x3300, 0, u"\u30A2\u30D1\u30FC\u30C8"},
      // Longer than one entry.
      {0x3316, 0, u"\u30AD\u30ED\u30E1\u30FC\u30C8\u30EB"},
  };
  for (const Case& c : cases) {
    int16_t klass = entryOf(c.c)->klass;
    EXPECT_GE(klass, 2) << std::hex << c.c;
    if (c.klass) {
      EXPECT_EQ(klass, c.klass) << std::hex << c.c;
    }
    if (klass >= 2) {
      EXPECT_EQ(expansionOf(c.c), c.letters) << std::hex << c.c;
    }
  }
}

std::string contentsOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(CollationTables, TheGeneratorWritesTheSameBytesEachRun) {
  ostest::ScratchDirectory scratch;
  std::string outputs[2] = {scratch.path + "/first.cpp", scratch.path + "/second.cpp"};
  for (const std::string& out : outputs) {
    std::string command = std::string("python3 ") + KS_COLLATION_TOOL + " " + KS_COLLATION_KEYS + " " + out;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  std::string first = contentsOf(outputs[0]);
  EXPECT_GT(first.size(), 100000u);
  EXPECT_EQ(first, contentsOf(outputs[1]));
  // And the library holds what the generator writes.
  EXPECT_EQ(first, contentsOf(KS_COLLATION_TABLES));
}

// Each case is also tried the other way round, for the opposite answer.
struct CompareCase {
  std::u16string a, b;
  KSStringCompareOptions options;
  KSComparisonResult expected;
};

const std::u16string kLong(40, u'x');

const CompareCase kCompareCases[] = {
    // Accents decide after the letters, and only when the letters are equal.
    {u"r\u00E9sum\u00E9", u"resume", 0, 1},
    {u"r\u00E9sum\u00E9", u"resumes", 0, -1},
    {u"r\u00E8s", u"r\u00E9s", 0, -1},
    // Case after accents: lower before upper, nothing with the option.
    {u"abc", u"ABC", 0, -1},
    {u"abc", u"ABC", KSCaseInsensitiveSearch, 0},
    {u"Abc", u"\u00E0bc", 0, -1},
    {u"Abc", u"\u00E0bc", KSCaseInsensitiveSearch, -1},
    // Expansions, longer than one table entry too.
    {u"\u00C6sop", u"AEsop", 0, 0},
    {u"stra\u00DFe", u"strasse", 0, 0},
    {u"\uFB01le", u"file", 0, 0},
    {u"\uFB01le", u"fjle", 0, -1},
    {u"\u3316", u"\u30AD\u30ED\u30E1\u30FC\u30C8\u30EB", 0, 0},
    {u"\u00BDx", u"1\u20442x", 0, 0},
    // Ignorable characters are passed over, and only decide last.
    {u"a-b", u"ab", 0, 1},
    {u"a b", u"a-b", 0, -1},
    {u"a-c", u"ab", 0, 1},
    {u"a-bc", u"abc", 0, 1},
    {u"abc", u"a--bc", 0, -1},
    // Digits before letters.
    {u"9", u"a", 0, -1},
    {u"a1", u"a0", 0, 1},
    // Without collation data (an ideograph, an unassigned character): after
    // every character with data, by code point among themselves.
    {u"\u4E00", u"z", 0, 1},
    {u"\u4E00", u"\u3042", 0, 1},
    {u".", u"\u4E00", 0, -1},
    {u"\u4E00", u"\u4E01", 0, -1},
    {u"\u4E00", u"\u4E00", 0, 0},
    {u"\u0378", u"\u4E00", 0, -1},
    // Ends and lengths.
    {u"", u"", 0, 0},
    {u"", u"a", 0, -1},
    {u"-", u"", 0, 1},
    // Past the first window of characters.
    {kLong + u"\u00E9", kLong + u"e", 0, 1},
    {kLong + u"\u00DF" + kLong, kLong + u"ss" + kLong, 0, 0},
    {kLong + kLong + u"b", kLong + kLong + u"a", 0, 1},
};

KSString* mutableOf(const std::u16string& text) { return KSMutableString::class_()->stringWithString(u16(text)); }

TEST(LocaleCompare, OrdersByLettersThenAccentsThenCase) {
  ks::AutoreleasePool pool;
  id locale = someLocale();
  KSString* (*makers[])(const std::u16string&) = {[](const std::u16string& t) { return u16(t); }, mutableOf};
  for (auto make : makers) {
    for (const CompareCase& c : kCompareCases) {
      KSString* a = make(c.a);
      KSString* b = make(c.b);
      EXPECT_EQ(KSCompareStringsWithLocale(a, b, c.options, KSMakeRange(0, a->length()), locale), c.expected)
          << "case " << (&c - kCompareCases);
      EXPECT_EQ(a->compare_options_range_locale(b, c.options, KSMakeRange(0, a->length()), locale), c.expected)
          << "case " << (&c - kCompareCases);
      EXPECT_EQ(KSCompareStringsWithLocale(b, a, c.options, KSMakeRange(0, b->length()), locale), -c.expected)
          << "case " << (&c - kCompareCases) << " turned round";
      // The strings themselves are left as they were.
      EXPECT_EQ(charactersOf(a), c.a);
      EXPECT_EQ(charactersOf(b), c.b);
    }
  }
}

TEST(LocaleCompare, RangesAndTheLiteralOrder) {
  ks::AutoreleasePool pool;
  id locale = someLocale();
  KSString* s = u16(u"xxr\u00E9sum\u00E9yy");
  // The range restricts the receiver only.
  EXPECT_EQ(s->compare_options_range_locale(u16(u"resume"), 0, KSMakeRange(2, 6), locale), 1);
  EXPECT_EQ(s->compare_options_range_locale(u16(u"resumes"), 0, KSMakeRange(2, 6), locale), -1);
  EXPECT_EQ(s->compare_options_range_locale(u16(u"R\u00C9SUM\u00C9"), KSCaseInsensitiveSearch, KSMakeRange(2, 6),
                                            locale),
            0);
  // An expansion inside the range moves its end, not the characters after it.
  EXPECT_EQ(u16(u"x\u00DFy")->compare_options_range_locale(u16(u"ss"), 0, KSMakeRange(1, 1), locale), 0);

  // A range past the end raises, even where the first character decides
  // (one of 50 characters, past the first window's reach).
  KSString* fifty = u16(std::u16string(50, u'x'));
  for (KSRange range : {KSMakeRange(0, 51), KSMakeRange(51, 0), KSMakeRange(1, 0xFFFFFFFF)}) {
    Raised raised = raisedBy([&] { fifty->compare_options_range_locale(u16(u"a"), 0, range, locale); });
    EXPECT_EQ(raised.name, "KSRangeException") << range.location << " " << range.length;
  }

  // Without a locale: character by character.
  struct Case {
    std::u16string a, b;
    KSComparisonResult withLocale, without;
  } cases[] = {
      {u"r\u00E9sum\u00E9", u"resumes", -1, 1},
      {u"abc", u"ABC", -1, 1},
      {u"a-b", u"ab", 1, -1},
      {u"stra\u00DFe", u"strasse", 0, 1},
  };
  for (const Case& c : cases) {
    KSString* a = u16(c.a);
    KSRange whole = KSMakeRange(0, a->length());
    EXPECT_EQ(a->compare_options_range_locale(u16(c.b), 0, whole, locale), c.withLocale);
    EXPECT_EQ(a->compare_options_range_locale(u16(c.b), 0, whole, nil), c.without);
  }
}

// Random short words over accents, case, ligatures, punctuation, digits
// and kana: the comparison is antisymmetric and every triple transitive.
TEST(LocaleCompare, IsAConsistentOrder) {
  ks::AutoreleasePool pool;
  const std::u16string alphabet =
      u"aAeE\u00E9\u00C9\u00E8\u00E0\u00C5sSz\u00E6\u00C6\u00DF\uFB01\u0152\u2026- ,.09\u3042\u3041\u30A2\u4E00";
  std::mt19937 random(97);
  auto word = [&] {
    std::u16string w;
    for (int n = 1 + random() % 5; n > 0; n--) w += alphabet[random() % alphabet.size()];
    return w;
  };
  std::vector<KSString*> words;
  std::vector<std::u16string> texts;
  for (int i = 0; i < 150; i++) {
    texts.push_back(word());
    words.push_back(u16(texts.back()));
  }
  // A few words that differ only in what decides last.
  for (const char16_t* w : {u"ae", u"\u00E6", u"AE", u"\u00C6", u"a-e", u"a e", u"ss", u"\u00DF", u"S-s"}) {
    texts.push_back(w);
    words.push_back(u16(w));
  }
  id locale = someLocale();
  size_t n = words.size();
  std::vector<std::vector<int>> r(n, std::vector<int>(n));
  for (size_t i = 0; i < n; i++)
    for (size_t j = 0; j < n; j++)
      r[i][j] = KSCompareStringsWithLocale(words[i], words[j], 0, KSMakeRange(0, words[i]->length()), locale);
  auto name = [&](size_t i) { return std::string(words[i]->UTF8String()); };
  for (size_t i = 0; i < n; i++) {
    ASSERT_EQ(r[i][i], 0) << name(i);
    for (size_t j = 0; j < n; j++) ASSERT_EQ(r[i][j], -r[j][i]) << name(i) << " / " << name(j);
  }
  for (size_t i = 0; i < n; i++)
    for (size_t j = 0; j < n; j++) {
      if (r[i][j] > 0) continue;
      for (size_t k = 0; k < n; k++) {
        if (r[j][k] > 0) continue;
        // i <= j <= k: i <= k, and strictly when either step was.
        int expectedAtMost = (r[i][j] < 0 || r[j][k] < 0) ? -1 : 0;
        ASSERT_LE(r[i][k], expectedAtMost) << name(i) << " / " << name(j) << " / " << name(k);
        if (expectedAtMost == 0) {
          ASSERT_EQ(r[i][k], 0) << name(i) << " / " << name(j) << " / " << name(k);
        }
      }
    }
}

class LocalizedCompareTest : public ::testing::Test {
 protected:
  ostest::ScratchDirectory scratch;
  ostest::ScopedVariable registry{"TARVO_REGISTRY_DIR", scratch.path};
  ks::AutoreleasePool pool;

  void TearDown() override { KSUserDefaults::class_()->resetStandardUserDefaults(); }
};

TEST_F(LocalizedCompareTest, UsesTheUsersDefaultsAsTheLocale) {
  KSUserDefaults* defaults = KSUserDefaults::class_()->standardUserDefaults();
  KSDictionary* domain = KSDictionary::class_()->dictionaryWithObject_forKey(ks::str<"de">(), ks::str<"Language">());
  defaults->setVolatileDomain_forName(domain, KSArgumentDomain);

  EXPECT_EQ(u16(u"r\u00E9sum\u00E9")->localizedCompare(u16(u"resumes")), -1);
  EXPECT_EQ(u16(u"abc")->localizedCompare(u16(u"ABC")), -1);
  EXPECT_EQ(u16(u"abc")->localizedCaseInsensitiveCompare(u16(u"ABC")), 0);
  EXPECT_EQ(u16(u"\u00C6sop")->localizedCaseInsensitiveCompare(u16(u"aesop")), 0);

  // Both go through compare:options:range:locale: with the merged defaults.
  auto* noting = LocaleNotingString::class_()->alloc();
  noting->text = u16(u"abc");
  EXPECT_EQ(noting->localizedCompare(u16(u"ABC")), -1);
  KSDictionary* merged = defaults->dictionaryRepresentation();
  EXPECT_EQ(noting->lastLocale, merged);
  EXPECT_TRUE(ks::rootFace(ks::as<KSDictionary>(noting->lastLocale)->objectForKey(ks::str<"Language">()))
                  ->isEqual(ks::str<"de">()));
  noting->lastLocale = nil;
  EXPECT_EQ(noting->localizedCaseInsensitiveCompare(u16(u"ABC")), 0);
  EXPECT_EQ(noting->lastLocale, merged);
  noting->release();
}

}  // namespace
