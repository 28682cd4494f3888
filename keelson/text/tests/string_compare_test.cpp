// Comparison, searching, prefixes and hashing. Every case runs over each
// kind of storage (8-bit inline, 8-bit external, 16-bit inline, 16-bit
// external, and a string that has nothing but the two primitives), since
// the concrete fast paths must answer exactly what the abstract walk does.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/tests/objects_fixtures.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSFirstDifference.h"
#include "keelson/text/KSPlaceholderString.h"
#include "keelson/text/KSSimpleString.h"

namespace string_compare_test {

// A string with nothing but the primitives, which records the largest
// number of characters asked for at once.
struct PrimitiveString : KSString {
  KS_CLASS_FACE(PrimitiveString)
  const unichar* chars;
  uint32_t count;
  uint32_t largestRequest;
};

namespace {

uint32_t primitiveLength(PrimitiveString* self, SEL) { return self->count; }

unichar primitiveCharacterAtIndex(PrimitiveString* self, SEL cmd, uint32_t index) {
  if (index >= self->count) ks::raiseOutOfBounds(self, cmd);
  return self->chars[index];
}

void primitiveGetCharacters(PrimitiveString* self, SEL cmd, unichar* buffer, KSRange range) {
  self->largestRequest = std::max(self->largestRequest, range.length);
  ks::sendSuper<void>(&PrimitiveString::_obrt_class, self, cmd, buffer, range);
}

}  // namespace

KS_CLASS_DEFINITION(PrimitiveString, KSString);
KS_REGISTER_CLASS(PrimitiveString, {
                                       ks::method<primitiveLength>("length"),
                                       ks::method<primitiveCharacterAtIndex>("characterAtIndex:"),
                                       ks::method<primitiveGetCharacters>("getCharacters:range:"),
                                   });

namespace {

const unichar* units(const std::u16string& text) { return reinterpret_cast<const unichar*>(text.data()); }
uint32_t size(const std::u16string& text) { return static_cast<uint32_t>(text.size()); }

// Each way of holding the same characters. The 8-bit kinds need every
// character in the internal encoding (Latin letters are).
enum class Kind { InlineC, ExternalC, InlineUnicode, ExternalUnicode, Primitive };
const Kind kAllKinds[] = {Kind::InlineC, Kind::ExternalC, Kind::InlineUnicode, Kind::ExternalUnicode,
                          Kind::Primitive};

const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::InlineC: return "8-bit inline";
    case Kind::ExternalC: return "8-bit external";
    case Kind::InlineUnicode: return "16-bit inline";
    case Kind::ExternalUnicode: return "16-bit external";
    case Kind::Primitive: return "primitives only";
  }
  return "";
}

// Kept alive for the primitive strings, which point into them.
std::deque<std::u16string>& keptTexts() {
  static std::deque<std::u16string> texts;
  return texts;
}

// An autoreleased string of the given kind holding text; nil for an 8-bit
// kind when the internal encoding lacks a character of text.
KSString* make(Kind kind, const std::u16string& text) {
  KSString* unicode = _KSNewInlineUnicodeString(units(text), size(text), nullptr);
  KSString* result = nullptr;
  if ((kind == Kind::InlineC || kind == Kind::ExternalC) && !unicode->canBeConvertedToEncoding(30)) {
    unicode->release();
    return nullptr;
  }
  switch (kind) {
    case Kind::InlineC:
      result = _KSNewInlineCStringFromString(unicode, nullptr);
      break;
    case Kind::ExternalC: {
      KSString* inlineCopy = _KSNewInlineCStringFromString(unicode, nullptr);
      result = 
          ks::newCString(ks::as<KSInlineCString>(inlineCopy)->inlineBytes(), size(text), nullptr);
      inlineCopy->release();
      break;
    }
    case Kind::InlineUnicode:
      result = KSRetain(unicode);
      break;
    case Kind::ExternalUnicode:
      result = 
          _KSPlaceholderStringFromZone(nullptr)->initWithCharacters_length(units(text), size(text));
      break;
    case Kind::Primitive: {
      keptTexts().push_back(text);
      auto* p = PrimitiveString::class_()->alloc();
      p->chars = units(keptTexts().back());
      p->count = size(text);
      result = p;
      break;
    }
  }
  unicode->release();
  return KSAutorelease(result);
}

TEST(StringCompare, OrdersByCharactersThenLength) {
  struct Case {
    std::u16string a, b;
    KSStringCompareOptions options;
    KSComparisonResult expected;
  } cases[] = {
      {u"abc", u"abcd", 0, -1},
      {u"abcd", u"abc", 0, 1},
      {u"abc", u"abc", 0, 0},
      {u"abd", u"abc", 0, 1},
      {u"", u"", 0, 0},
      {u"", u"a", 0, -1},
      {u"ABC", u"abc", KSCaseInsensitiveSearch, 0},
      {u"ABC", u"abc", 0, -1},
      // Folding goes to capitals: '[' (0x5B) sorts after a folded 'a' (0x41).
      {u"[", u"a", KSCaseInsensitiveSearch, 1},
      {u"[", u"a", 0, -1},
      // Only ASCII letters fold: É and é keep their code-point order.
      {u"\u00C9", u"\u00E9", KSCaseInsensitiveSearch, -1},
      {u"\u00E9", u"\u00C9", KSCaseInsensitiveSearch, 1},
      // Past the first 32-character window.
      {std::u16string(40, u'x') + u"a", std::u16string(40, u'x') + u"b", 0, -1},
      {std::u16string(64, u'x'), std::u16string(65, u'x'), 0, -1},
      {std::u16string(70, u'x') + u"A" + std::u16string(90, u'y'), std::u16string(70, u'x') + u"a" +
       std::u16string(90, u'y'), KSCaseInsensitiveSearch, 0},
      {std::u16string(70, u'x') + u"A" + std::u16string(90, u'y'), std::u16string(70, u'x') + u"a" +
       std::u16string(90, u'y'), 0, -1},
      {std::u16string(150, u'x') + u"b", std::u16string(150, u'x') + u"a", 0, 1},
      // The literal bit changes nothing.
      {u"abc", u"abd", KSLiteralSearch, -1},
      // Characters whose internal bytes order the other way (0xA0 is U+2020,
      // 0xE9 U+00C8), after a prefix longer than one vector step.
      {std::u16string(40, u'x') + u"\u2020", std::u16string(40, u'x') + u"\u00C8", 0, 1},
      {std::u16string(40, u'x') + u"\u00C8z", std::u16string(40, u'x') + u"\u2020", 0, -1},
  };
  for (Kind kind : kAllKinds)
    for (Kind argumentKind : {Kind::InlineC, Kind::InlineUnicode, Kind::Primitive})
      for (const Case& c : cases) {
        KSString* a = make(kind, c.a);
        KSString* b = make(argumentKind, c.b);
        EXPECT_EQ(a->compare_options(b, c.options), c.expected)
            << kindName(kind) << " vs " << kindName(argumentKind) << " case " << (&c - cases);
        if (c.options == 0) {
          EXPECT_EQ(a->compare(b), c.expected)
              << kindName(kind) << " vs " << kindName(argumentKind) << " case " << (&c - cases);
        }
      }
}

TEST(StringCompare, NamedComparisonsAndRanges) {
  for (Kind kind : kAllKinds) {
    KSString* s = make(kind, u"xxABCyy");
    EXPECT_EQ(make(kind, u"abc")->compare(make(kind, u"abcd")), -1) << kindName(kind);
    EXPECT_EQ(make(kind, u"ABC")->caseInsensitiveCompare(make(kind, u"abc")), 0) << kindName(kind);
    // The range restricts the receiver only.
    EXPECT_EQ(s->compare_options_range(make(kind, u"ABC"), 0, KSMakeRange(2, 3)), 0) << kindName(kind);
    EXPECT_EQ(s->compare_options_range(make(kind, u"abc"), KSCaseInsensitiveSearch, KSMakeRange(2, 3)), 0);
    EXPECT_EQ(s->compare_options_range(make(kind, u"ABCy"), 0, KSMakeRange(2, 3)), -1) << kindName(kind);
    // nil compares as the empty string.
    EXPECT_EQ(s->compare(nullptr), 1) << kindName(kind);
    EXPECT_EQ(make(kind, u"")->compare(nullptr), 0) << kindName(kind);
  }
}

// A comparison answers from its first differing character, wherever a
// walk over the equal prefix stops: one difference at every position of
// every length to 70 (across the word and vector steps), each storage
// against each, over a prefix holding characters above 0x7F, and through a
// range of the receiver. Characters outside the internal 8-bit encoding
// are only held by the 16-bit kinds.
TEST(StringCompare, AnswersFromTheFirstDifferenceAtEveryPosition) {
  struct Pair {
    char16_t a, b;
    KSStringCompareOptions options;
    KSComparisonResult expected;
  } pairs[] = {
      {u'b', u'c', 0, -1},
      {u'c', u'b', 0, 1},
      // Their internal bytes (0xE9, 0xA0) order the other way.
      {u'\u00C8', u'\u2020', 0, -1},
      {u'\u2020', u'\u00C8', 0, 1},
      {u'x', u'\u00C9', 0, -1},
      // The 8-bit byte of È is 0xE9, the code of é.
      {u'\u00C8', u'\u00E9', 0, -1},
      {u'\u00E9', u'\u00C8', 0, 1},
      {u'\u0100', u'z', 0, 1},
      {u'\u00FF', u'\u0100', 0, -1},
      {u'\uFFFF', u'\u8000', 0, 1},
      {u'a', u'A', 0, 1},
      {u'A', u'a', KSCaseInsensitiveSearch, 0},
      {u'[', u'a', KSCaseInsensitiveSearch, 1},
  };
  const Kind kinds[] = {Kind::InlineC, Kind::InlineUnicode, Kind::Primitive};
  std::u16string base;
  for (uint32_t i = 0; i < 70; i++) base += i % 7 == 3 ? u'\u00E9' : static_cast<char16_t>(u'a' + i % 26);
  // Each kind of each side, made once; a ranged receiver holds the text
  // between two more characters. Nil entries are outside the 8-bit encoding.
  auto check = [&](const std::u16string& a, const std::u16string& b, KSStringCompareOptions options,
                   KSComparisonResult expected, const std::string& what) {
    KSString *plain[3], *framed[3], *argument[3];
    for (int k = 0; k < 3; k++) {
      plain[k] = make(kinds[k], a);
      framed[k] = make(kinds[k], u"#" + a + u"#");
      argument[k] = make(kinds[k], b);
    }
    for (int ka = 0; ka < 3; ka++)
      for (int kb = 0; kb < 3; kb++) {
        if (!plain[ka] || !argument[kb]) continue;
        ASSERT_EQ(plain[ka]->compare_options(argument[kb], options), expected)
            << kindName(kinds[ka]) << " vs " << kindName(kinds[kb]) << " " << what;
        ASSERT_EQ(framed[ka]->compare_options_range(argument[kb], options, KSMakeRange(1, size(a))), expected)
            << kindName(kinds[ka]) << " vs " << kindName(kinds[kb]) << " " << what << " ranged";
      }
  };
  for (uint32_t n = 1; n <= 70; n++)
    for (uint32_t at = 0; at < n; at++)
      for (const Pair& p : pairs) {
        std::u16string a = base.substr(0, n), b = a;
        a[at] = p.a;
        b[at] = p.b;
        check(a, b, p.options, p.expected,
              "length " + std::to_string(n) + " at " + std::to_string(at) + " pair " + std::to_string(&p - pairs));
        if (HasFatalFailure()) return;
      }
  // Equal up to the shorter: the length decides.
  for (uint32_t n = 0; n <= 70; n++)
    for (uint32_t m = 0; m <= 70; m++) {
      check(base.substr(0, n), base.substr(0, m), 0, n == m ? 0 : n < m ? -1 : 1,
            "lengths " + std::to_string(n) + ", " + std::to_string(m));
      if (HasFatalFailure()) return;
    }
}

TEST(StringCompare, CFunctionsWidenInternalBytes) {
  // 0x83 and 0x8E are É and é in the internal encoding.
  EXPECT_EQ(KSCompareCString("\x83", "\x8E", 1, 1, KSCaseInsensitiveSearch), -1);
  // Bytes whose characters order otherwise than the bytes do: 0xA0 is
  // U+2020 and 0xE9 U+00C8; 0xC4 is U+0192 and 0xCB U+00C0.
  EXPECT_EQ(KSCompareCString("\xA0", "\xE9", 1, 1, 0), 1);
  EXPECT_EQ(KSCompareCString("\xC4", "\xCB", 1, 1, 0), 1);
  // Past a stretch long enough for the vector walk: a zero byte against a
  // character that would narrow to zero as a signed word.
  std::string zeroAfter(40, 'x');
  zeroAfter += '\0';
  std::u16string wideAfter = std::u16string(40, u'x') + u"\u8000";
  EXPECT_EQ(KSCompareCStringWithCharacters(zeroAfter.data(), units(wideAfter), 41, 41, 0), -1);
  const unichar upper[] = {'A', 'B'}, lower[] = {'a', 'b'};
  EXPECT_EQ(KSCompareCharacters(upper, lower, 2, 2, KSCaseInsensitiveSearch), 0);
  EXPECT_EQ(KSCompareCharacters(upper, lower, 2, 1, KSCaseInsensitiveSearch), 1);
}

// Every byte walk under every comparison, around each of their steps: a
// difference at every interesting position of runs of every length up to
// 600 must be found exactly where it is, and equal runs not at all. The
// vector walks step from the first run's alignment, so the runs start at
// several offsets, the two runs differently.
TEST(StringCompare, FirstDifferentByteAtEveryStep) {
  std::vector<uint32_t (*)(const void*, const void*, uint32_t)> walks = {ks::firstDifferentByteWithoutVectors};
  if (ks::canWalkWithVectors()) walks.push_back(ks::firstDifferentByteWithVectors);
  if (ks::canWalkWithWideVectors()) walks.push_back(ks::firstDifferentByteWithWideVectors);
  alignas(64) char a[680], b[680];
  memset(a, 'x', sizeof a);
  memset(b, 'x', sizeof b);
  for (auto walk : walks)
    for (uint32_t start : {0u, 1u, 17u, 31u, 33u, 63u}) {
      const char* pa = a + start;
      char* pb = b + (start + 5) % 64;
      for (uint32_t n = 0; n <= 600; n++) {
        ASSERT_EQ(walk(pa, pa, n), n);
        ASSERT_EQ(walk(pa, pb, n), n);
        for (uint32_t at : {0u, 1u, 7u, 8u, 31u, 32u, 33u, 63u, 64u, 65u, 127u, 128u, 129u, 200u, 255u, 256u, 257u,
                            319u, 320u, 321u, 383u, 384u, 511u, 512u, 513u, n - 64, n - 33, n - 32, n - 1}) {
          if (at >= n) continue;
          pb[at] = 'y';
          ASSERT_EQ(walk(pa, pb, n), at) << "length " << n << " start " << start;
          pb[at] = 'x';
        }
      }
    }
}

// The walks of 8-bit text against 16-bit characters stop at the first
// character that differs and at the first byte that is not ASCII, from
// starts at several alignments of either side.
TEST(StringCompare, FirstDifferentWidenedAtEveryStep) {
  std::vector<uint32_t (*)(const char*, const uint16_t*, uint32_t)> walks = {ks::firstDifferentWidenedWithoutVectors};
  if (ks::canWalkWithVectors()) walks.push_back(ks::firstDifferentWidenedWithVectors);
  if (ks::canWalkWithWideVectors()) walks.push_back(ks::firstDifferentWidenedWithWideVectors);
  alignas(64) char bytesBuffer[300];
  alignas(64) char16_t charsBuffer[300];
  std::fill(std::begin(bytesBuffer), std::end(bytesBuffer), 'q');
  std::fill(std::begin(charsBuffer), std::end(charsBuffer), u'q');
  for (auto widened : walks)
    for (uint32_t start : {0u, 1u, 9u, 15u, 17u, 31u}) {
      char* bytes = bytesBuffer + (start + 3) % 64;
      char16_t* chars = charsBuffer + start;
      auto walk = [&](uint32_t n) { return widened(bytes, reinterpret_cast<const uint16_t*>(chars), n); };
      for (uint32_t n = 0; n <= 220; n++) {
        ASSERT_EQ(walk(n), n);
        for (uint32_t at : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 63u, 64u, 95u, 96u, 127u, 128u, 160u, 191u, 192u,
                            n - 33, n - 32, n - 1}) {
          if (at >= n) continue;
          // 0x71 is 'q': each below keeps some of its bits; above 0xFF narrows to 0xFF.
          for (char16_t differing : {u'\u0171', u'\u00FF', u'r', u'\u00F1', u'\u8071'}) {
            chars[at] = differing;
            ASSERT_EQ(walk(n), at) << "length " << n << " start " << start;
          }
          bytes[at] = '\0';  // read as a signed word U+8000 would narrow to 0
          chars[at] = u'\u8000';
          ASSERT_EQ(walk(n), at) << "length " << n << " start " << start;
          bytes[at] = '\xF1';  // not ASCII: the walk stops though nothing differs yet
          chars[at] = u'\u00F1';
          ASSERT_EQ(walk(n), at) << "length " << n << " start " << start;
          bytes[at] = 'q';
          chars[at] = u'q';
        }
      }
    }
}

// The walks are chosen on their first call, which several threads may make
// at once (each test runs in a process of its own): every thread gets the
// same answers.
TEST(StringCompareThreads, FirstComparisonsFromSeveralThreads) {
  std::string a(100, 'k'), b = a;
  b[70] = 'm';
  std::u16string wide(b.begin(), b.end());
  std::atomic<int> wrong{0};
  onThreads(4, [&](int) {
    for (int i = 0; i < 20; i++) {
      if (KSCompareCString(a.data(), b.data(), 100, 100, 0) != KSOrderedAscending) wrong++;
      if (KSCompareCStringWithCharacters(a.data(), units(wide), 100, 100, 0) != KSOrderedAscending) wrong++;
    }
  });
  EXPECT_EQ(wrong.load(), 0);
}

TEST(StringHash, GivenValues) {
  EXPECT_EQ(KSHashCString("abc", 3), 516202353u);
  EXPECT_EQ(KSHashCString("", 0), 0u);
  EXPECT_EQ(KSHashCString("abcdefghijklmnopq", 17), 3136215713u);
  EXPECT_EQ(KSHashCString("abcdefghXjklmnopq", 17), 3136215713u);
  EXPECT_NE(KSHashCString("Xbcdefghijklmnopq", 17), 3136215713u);  // the first eight count
  EXPECT_NE(KSHashCString("abcdefghijklmnopX", 17), 3136215713u);  // and the last eight
  EXPECT_NE(KSHashCString("abcdefghijklmnop", 16), KSHashCString("abcdefghijklmnoX", 16));
  for (Kind kind : kAllKinds) {
    EXPECT_EQ(make(kind, u"abc")->hash(), 516202353u) << kindName(kind);
    EXPECT_EQ(KSHashString(make(kind, u"abc")), 516202353u) << kindName(kind);
    EXPECT_EQ(make(kind, u"")->hash(), 0u) << kindName(kind);
    EXPECT_EQ(make(kind, u"abcdefghijklmnopq")->hash(), 3136215713u) << kindName(kind);
    EXPECT_EQ(make(kind, u"abcdefghXjklmnopq")->hash(), 3136215713u) << kindName(kind);
  }
  EXPECT_EQ(ks::str<"abc">()->hash(), 516202353u);
  EXPECT_EQ(KSHashString(nullptr), 0u);
}

// The hash is defined as a chain over the characters; it is computed in
// another form, so every length around the 16-character limit is checked
// against the chain, with characters above 0x7F and above 0xFF.
TEST(StringHash, EqualsTheChainAtEveryLength) {
  auto chain = [](const std::u16string& s) {
    uint32_t n = static_cast<uint32_t>(s.size()), h = n;
    auto add = [&](uint32_t from, uint32_t to) {
      for (uint32_t i = from; i < to; i++) h = h + (h << 8) + s[i];
    };
    if (n <= 16) {
      add(0, n);
    } else {
      add(0, 8);
      add(n - 8, n);
    }
    return h + (h << (n % 32));
  };
  std::u16string text;
  std::string bytes;
  for (uint32_t n = 0; n <= 40; n++) {
    EXPECT_EQ(KSHashCharacters(reinterpret_cast<const unichar*>(text.data()), n), chain(text)) << n;
    EXPECT_EQ(KSHashString(make(Kind::Primitive, text)), chain(text)) << n;
    // 0xE9 is U+00C8 in the internal encoding.
    std::u16string widened(bytes.size(), u'\0');
    for (size_t i = 0; i < bytes.size(); i++) widened[i] = bytes[i] == '\xE9' ? u'\u00C8' : char16_t(bytes[i]);
    EXPECT_EQ(KSHashCString(bytes.data(), n), chain(widened)) << n;
    text.push_back(static_cast<char16_t>(n % 3 == 0 ? 0x4E00 + n : 'a' + n % 26));
    bytes.push_back(n % 4 == 0 ? '\xE9' : static_cast<char>('A' + n % 26));
  }
  // ASCII bytes take a path of their own: every length, every value below 0x80.
  for (int start = 0; start < 128; start += 7) {
    std::string ascii;
    for (uint32_t n = 0; n <= 40; n++) {
      ASSERT_EQ(KSHashCString(ascii.data(), n), chain(std::u16string(ascii.begin(), ascii.end())))
          << "length " << n << " from " << start;
      ascii.push_back(static_cast<char>((start + 37 * n) % 128));
    }
  }
}

TEST(StringHash, ReadsOnlyTheEnds) {
  std::u16string text(1000, u'q');
  KSString* s = make(Kind::Primitive, text);
  uint32_t h = s->hash();
  EXPECT_LE(ks::as<PrimitiveString>(s)->largestRequest, 16u);
  text[500] = u'z';
  EXPECT_EQ(make(Kind::InlineUnicode, text)->hash(), h);
}

TEST(StringHash, EqualStringsHashEquallyAcrossStorage) {
  std::u16string text = u"caf\u00E9 \u00C9t\u00E9";
  for (Kind kind : kAllKinds)
    for (Kind other : kAllKinds) {
      KSString* a = make(kind, text);
      KSString* b = make(other, text);
      EXPECT_TRUE(a->isEqual(b)) << kindName(kind) << " vs " << kindName(other);
      EXPECT_EQ(a->hash(), b->hash()) << kindName(kind) << " vs " << kindName(other);
      EXPECT_FALSE(a->isEqualToString(make(other, u"caf\u00E9 \u00C9t\u00E8")))
          << kindName(kind) << " vs " << kindName(other);
    }
}

TEST(StringEquality, NilAndOtherObjects) {
  Counted* notAString = newCounted();
  for (Kind kind : kAllKinds) {
    KSString* s = make(kind, u"abc");
    EXPECT_TRUE(s->isEqual(s));
    EXPECT_FALSE(s->isEqual(nullptr)) << kindName(kind);
    EXPECT_FALSE(s->isEqualToString(nullptr)) << kindName(kind);
    // Not a string: NO, and nothing is sent that a plain object cannot answer.
    Raised raised = raisedBy([&] { EXPECT_FALSE(s->isEqual(notAString)) << kindName(kind); });
    EXPECT_EQ(raised.name, "") << kindName(kind) << ": " << raised.reason;
    EXPECT_FALSE(s->isEqualToString(make(kind, u"ab"))) << kindName(kind);
    EXPECT_TRUE(s->isEqualToString(ks::str<"abc">())) << kindName(kind);
    EXPECT_TRUE(ks::str<"abc">()->isEqualToString(s)) << kindName(kind);
  }
  notAString->release();
}

TEST(StringSearch, FindsByPosition) {
  struct Case {
    std::u16string receiver, pattern;
    KSStringCompareOptions options;
    KSRange range;  // {0, 0xFFFFFFFF} stands for the whole receiver
    KSRange expected;
  } cases[] = {
      {u"abcabc", u"bc", 0, {0, ~0u}, {1, 2}},
      {u"abcabc", u"bc", KSBackwardsSearch, {0, ~0u}, {4, 2}},
      {u"abcabc", u"bc", KSAnchoredSearch, {0, ~0u}, {KSNotFound, 0}},
      {u"abcabc", u"ab", KSAnchoredSearch, {0, ~0u}, {0, 2}},
      {u"abcabc", u"bc", KSAnchoredSearch | KSBackwardsSearch, {0, ~0u}, {4, 2}},
      {u"abcabc", u"ab", KSAnchoredSearch | KSBackwardsSearch, {0, ~0u}, {KSNotFound, 0}},
      // Restricted ranges: "bcab" inside the receiver.
      {u"abcabc", u"ab", 0, {1, 4}, {3, 2}},
      {u"abcabc", u"ab", KSAnchoredSearch | KSBackwardsSearch, {1, 4}, {3, 2}},
      {u"abcabc", u"bc", KSAnchoredSearch | KSBackwardsSearch, {1, 4}, {KSNotFound, 0}},
      {u"abcabc", u"bc", KSAnchoredSearch, {1, 4}, {1, 2}},
      // Partial matches just before the match, a match at the range's very
      // end, one character, and a match cut off by the range.
      {u"aaab", u"aab", 0, {0, ~0u}, {1, 3}},
      {u"baaa", u"baa", KSBackwardsSearch, {0, ~0u}, {0, 3}},
      {u"abcabc", u"c", KSBackwardsSearch, {0, ~0u}, {5, 1}},
      {u"abcabc", u"c", 0, {3, 3}, {5, 1}},
      {u"abcabc", u"abc", KSBackwardsSearch, {0, 5}, {0, 3}},
      {u"abcab", u"ab", 0, {1, 4}, {3, 2}},
      {u"xéy", u"éy", 0, {0, ~0u}, {1, 2}},
      {u"xAb", u"ab", 0, {0, ~0u}, {KSNotFound, 0}},
      // Nothing to find.
      {u"abc", u"", 0, {0, ~0u}, {KSNotFound, 0}},
      {u"abc", u"abcd", 0, {0, ~0u}, {KSNotFound, 0}},
      {u"abcabc", u"abc", 0, {1, 4}, {KSNotFound, 0}},
      {u"abc", u"a", 0, {1, 0}, {KSNotFound, 0}},
      // Case-insensitive: ASCII, and accented letters through their lower case.
      {u"Hello World", u"WORLD", KSCaseInsensitiveSearch, {0, ~0u}, {6, 5}},
      {u"x\u00E9", u"\u00C9", KSCaseInsensitiveSearch, {0, ~0u}, {1, 1}},
      {u"x\u00C9", u"\u00E9", KSCaseInsensitiveSearch, {0, ~0u}, {1, 1}},
      {u"x\u00E9", u"\u00C9", 0, {0, ~0u}, {KSNotFound, 0}},
      {u"\u00FF", u"\u0178", KSCaseInsensitiveSearch, {0, ~0u}, {0, 1}},
      {u"x\u00D7", u"\u00F7", KSCaseInsensitiveSearch, {0, ~0u}, {KSNotFound, 0}},  // × and ÷ are no pair
  };
  for (Kind kind : kAllKinds)
    for (const Case& c : cases) {
      KSString* s = make(kind, c.receiver);
      KSRange range = c.range.length == ~0u ? KSMakeRange(0, s ? s->length() : 0) : c.range;
      for (Kind patternKind : {Kind::InlineC, Kind::Primitive}) {
        KSString* pattern = make(patternKind, c.pattern);
        if (!s || !pattern) continue;  // not in the internal encoding
        KSRange found = s->rangeOfString_options_range(pattern, c.options, range);
        EXPECT_EQ(found.location, c.expected.location) << kindName(kind) << " case " << (&c - cases);
        EXPECT_EQ(found.length, c.expected.length) << kindName(kind) << " case " << (&c - cases);
      }
    }
}

TEST(StringSearch, LongReceiversAndPatterns) {
  // The receiver is read 32 characters at a time, the window moving with
  // the candidate, and long patterns leave the stack buffer.
  std::u16string receiver;
  for (int i = 0; i < 300; i++) receiver += static_cast<char16_t>(u'a' + i % 7);
  std::u16string pattern = receiver.substr(150, 120);
  for (Kind kind : {Kind::InlineUnicode, Kind::Primitive}) {
    KSString* s = make(kind, receiver);
    KSRange forwards = s->rangeOfString_options(make(kind, pattern), 0);
    EXPECT_EQ(forwards.location, receiver.find(pattern)) << kindName(kind);
    EXPECT_EQ(forwards.length, 120u);
    KSRange backwards = s->rangeOfString_options(make(kind, pattern), KSBackwardsSearch);
    EXPECT_EQ(backwards.location, receiver.rfind(pattern)) << kindName(kind);
    KSRange shortOne = s->rangeOfString_options(make(kind, u"gab"), KSBackwardsSearch);
    EXPECT_EQ(shortOne.location, receiver.rfind(u"gab")) << kindName(kind);
  }
  KSString* primitive = make(Kind::Primitive, receiver);
  primitive->rangeOfString(make(Kind::Primitive, u"zzz"));
  primitive->compare(make(Kind::Primitive, receiver));
  EXPECT_EQ(ks::as<PrimitiveString>(primitive)->largestRequest, 32u);
}

TEST(StringSearch, PrefixesAndSuffixes) {
  struct Case {
    std::u16string receiver, argument;
    bool prefix, suffix;
  } cases[] = {
      {u"abcdef", u"abc", true, false},
      {u"abcdef", u"def", false, true},
      {u"abcdef", u"abcdef", true, true},
      {u"abcdef", u"", false, false},
      {u"abc", u"abcd", false, false},
      {u"abc", u"ABC", false, false},
      {u"", u"", false, false},
      {u"\u00E9t\u00E9", u"\u00E9", true, true},
  };
  for (Kind kind : kAllKinds)
    for (Kind argumentKind : {Kind::InlineC, Kind::Primitive})
      for (const Case& c : cases) {
        KSString* s = make(kind, c.receiver);
        KSString* a = make(argumentKind, c.argument);
        EXPECT_EQ(s->hasPrefix(a), c.prefix ? YES : NO) << kindName(kind) << " case " << (&c - cases);
        EXPECT_EQ(s->hasSuffix(a), c.suffix ? YES : NO) << kindName(kind) << " case " << (&c - cases);
      }
  for (Kind kind : kAllKinds) {
    KSString* s = make(kind, u"abc");
    EXPECT_FALSE(s->hasPrefix(nullptr)) << kindName(kind);
    EXPECT_FALSE(s->hasSuffix(nullptr)) << kindName(kind);
    EXPECT_EQ(s->rangeOfString(nullptr).location, uint32_t(KSNotFound)) << kindName(kind);
  }
}

TEST(StringRanges, ChecksDoNotWrap) {
  // Each range lies outside a 3-character string, two of them with an end
  // that wraps past 2^32 to land inside it.
  const KSRange outside[] = {{4, 0}, {1, 0xFFFFFFFF}, {2, 0xFFFFFFFE}, {0xFFFFFFFF, 2}, {0, 4}};
  struct Operation {
    const char* selector;
    std::function<void(KSString*, KSRange)> run;
  } operations[] = {
      {"compare:options:range:", [](KSString* s, KSRange r) { s->compare_options_range(ks::str<"a">(), 0, r); }},
      {"rangeOfString:options:range:",
       [](KSString* s, KSRange r) { s->rangeOfString_options_range(ks::str<"a">(), 0, r); }},
      {"getCharacters:range:",
       [](KSString* s, KSRange r) {
         unichar buffer[8];
         s->getCharacters_range(buffer, r);
       }},
  };
  for (Kind kind : kAllKinds)
    for (const Operation& op : operations)
      for (KSRange r : outside) {
        KSString* s = make(kind, u"abc");
        Raised raised = raisedBy([&] { op.run(s, r); });
        EXPECT_EQ(raised.name, "KSRangeException") << kindName(kind) << " " << op.selector << " {" << r.location
                                                   << ", " << r.length << "}";
        EXPECT_EQ(raised.reason, std::string("[") + s->isa->name + " " + op.selector + "]: Out of bounds");
      }
}

}  // namespace

TEST(StringSplit, ComponentsSeparatedByString) {
  struct Case {
    std::u16string text, separator;
    std::vector<std::u16string> pieces;
  } cases[] = {
      {u"a,,b,", u",", {u"a", u"", u"b", u""}},
      {u",a,", u",", {u"", u"a", u""}},  // at both ends
      {u"abc", u",", {u"abc"}},            // not found
      {u"abc", u"", {u"abc"}},             // an empty separator occurs nowhere
      {u"", u",", {u""}},
      {u",", u",", {u"", u""}},
      {u"one::two::::three", u"::", {u"one", u"two", u"", u"three"}},
      {u"\u0436-\u0436", u"-", {u"\u0436", u"\u0436"}},
  };
  for (const Case& c : cases) {
    KSString* text = KSString::class_()->stringWithCharacters_length(units(c.text), size(c.text));
    KSString* separator = KSString::class_()->stringWithCharacters_length(units(c.separator), size(c.separator));
    KSArray* pieces = text->componentsSeparatedByString(separator);
    std::vector<std::u16string> got;
    for (uint32_t i = 0; i < pieces->count(); i++) {
      auto* piece = ks::as<KSString>(pieces->objectAtIndex(i));
      std::u16string characters(piece->length(), u'\0');
      piece->getCharacters_range(reinterpret_cast<unichar*>(characters.data()), KSMakeRange(0, piece->length()));
      got.push_back(characters);
    }
    EXPECT_EQ(got, c.pieces) << std::string(c.text.begin(), c.text.end());
  }
  // Found nowhere, the answer is the receiver in an immutable array.
  KSString* abc = ks::str<"abc">();
  KSArray* alone = abc->componentsSeparatedByString(ks::str<",">());
  EXPECT_EQ(alone->objectAtIndex(0), static_cast<id>(abc));
  EXPECT_STRNE(alone->isa->name, "KSConcreteMutableArray");
  EXPECT_STREQ(abc->componentsSeparatedByString(ks::str<"b">())->isa->name, "KSConcreteMutableArray");
}

}  // namespace string_compare_test
