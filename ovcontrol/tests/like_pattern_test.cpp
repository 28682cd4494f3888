// Tests of like patterns: the syntax's edge cases, the shared pattern
// reader, agreement with a plain recursive matcher on short random cases,
// and the bound on steps that keeps many stars from backtracking without end.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSString.h"
#include "made_strings.h"
#include "ovcontrol/OVFPatternBuffer.h"
#include "ovcontrol_fixtures.h"

namespace like_pattern_test {

namespace {

bool like(const std::string& string, const std::string& pattern, bool caseInsensitive = false) {
  return stringOf(string.c_str())->matchesPattern_caseInsensitive(stringOf(pattern.c_str()), caseInsensitive);
}

TEST(LikePattern, EdgeCasesOfTheSyntax) {
  ks::AutoreleasePool pool;
  struct Case {
    const char* string;
    const char* pattern;
    bool caseInsensitive;
    bool matches;
  } cases[] = {
      {"", "", false, true},
      {"a", "", false, false},
      {"", "*", false, true},
      {"anything at all", "*", false, true},
      {"abc", "a?c", false, true},
      {"ac", "a?c", false, false},
      {"a*c", "a\\*c", false, true},
      {"abc", "a\\*c", false, false},
      {"a?", "a\\?", false, true},
      {"[", "\\[", false, true},
      {"a\\", "a\\\\", false, true},
      {"ABC", "a*c", true, true},
      {"abc", "*B*", true, true},
      {"abc", "*B*", false, false},
      {"\u00b5m", "\u039cM", true, true},  // micro sign and capital mu are one letter's two cases
      {"\u039cm", "\u00b5*", true, true},
      {"\u00b5m", "\u039cM", false, false},
      {"B", "[a-z]", true, false},
      {"b", "[a-z]", false, true},
      {"-", "[a-z]", false, true},
      {"x", "[]", false, false},
      {"]", "]", false, true},
      {"a]", "a]", false, true},
      {"-", "[-a]", false, true},   // a hyphen that opens the set stands for itself
      {"b", "[-c]", false, false},  // and forms no range
      {"-", "[a-]", false, true},
      {"b", "[a\\-c]", false, false},  // an escaped hyphen forms no range
      {"]", "[\\]]", false, true},
      {"aaa", "a**a", false, true},
      {"xaya2", "*a[0-9]", false, true},
      {"xaya", "*a[0-9]", false, false},
      {"a", "a\\", false, false},  // a trailing backslash matches nothing
      {"a\\", "a\\", false, false},
      {"xyz", "a[bc", false, false},  // the mismatch comes before the open bracket
  };
  for (const Case& c : cases) {
    EXPECT_EQ(like(c.string, c.pattern, c.caseInsensitive), c.matches) << c.string << " like " << c.pattern;
  }
}

TEST(LikePattern, WindowsOfThirtyTwoCharacters) {
  ks::AutoreleasePool pool;
  std::string as(40, 'a');
  EXPECT_TRUE(like(as + "b", "*a*a*a*b"));
  EXPECT_FALSE(like(as, "*a*a*a*b"));
  std::string mixed;
  for (int i = 0; i < 100; i++) mixed += static_cast<char>('a' + i % 26);
  EXPECT_TRUE(like(mixed, "*xyz*" + mixed.substr(90)));
  EXPECT_TRUE(like(mixed, mixed.substr(0, 50) + "*"));
  EXPECT_FALSE(like(mixed, mixed.substr(0, 50) + "?"));
  EXPECT_TRUE(like(mixed, "*" + mixed.substr(20, 40) + "*"));
}

TEST(LikePattern, ABracketNeverClosedRaisesWhenReached) {
  ks::AutoreleasePool pool;
  Raised raised = raisedBy([] { like("abc", "[abc"); });
  EXPECT_EQ(raised.name, "KSInternalInconsistencyException");
  EXPECT_EQ(raised.reason, "Bad pattern '[abc' for LIKE qualifier");
}

TEST(LikePattern, TheOperatorsAnswerNoForOtherObjects) {
  ks::AutoreleasePool pool;
  KSString* smith = stringOf("Smith");
  EXPECT_TRUE(smith->isLike(stringOf("Sm?th")));
  EXPECT_FALSE(smith->isLike(stringOf("sm?th")));
  EXPECT_TRUE(smith->isCaseInsensitiveLike(stringOf("sm?th")));
  EXPECT_FALSE(smith->isLike(KSObject::class_()->alloc()->init()->autorelease()));
  KSObject* plain = KSObject::class_()->alloc()->init()->autorelease();
  EXPECT_FALSE(plain->isLike(stringOf("*")));
  EXPECT_FALSE(plain->isCaseInsensitiveLike(stringOf("*")));
}

// The reader the database layer uses: escapes, specials and the end.
TEST(LikePattern, TheSharedReaderMarksSpecialsAndEscapes) {
  ks::AutoreleasePool pool;
  struct Step {
    unichar character;
    bool special;
  };
  struct Case {
    const char* pattern;
    std::vector<Step> steps;
  } cases[] = {
      {"", {{0, false}}},
      {"a*?", {{'a', false}, {'*', true}, {'?', true}, {0, false}}},
      {"[x]", {{'[', true}, {'x', false}, {']', true}, {0, false}}},
      {"\\*b", {{'*', false}, {'b', false}, {0, false}}},
      {"a\\", {{'a', false}, {0xFFFF, false}, {0, false}}},
  };
  for (const Case& c : cases) {
    OVFPatternBuffer buffer;
    OVFPatternBufferStart(&buffer, stringOf(c.pattern));
    for (const Step& step : c.steps) {
      unsigned char special = 7;
      EXPECT_EQ(_OVFNextCharacterInPattern(&buffer, &special), step.character) << c.pattern;
      EXPECT_EQ(special != 0, step.special) << c.pattern;
    }
  }
  // Across windows: every character of a long pattern in order.
  std::string long_(75, 'x');
  for (size_t i = 0; i < long_.size(); i++) long_[i] = static_cast<char>('a' + i % 26);
  OVFPatternBuffer buffer;
  OVFPatternBufferStart(&buffer, stringOf(long_.c_str()));
  unsigned char special;
  for (char expected : long_) EXPECT_EQ(_OVFNextCharacterInPattern(&buffer, &special), static_cast<unichar>(expected));
  EXPECT_EQ(_OVFNextCharacterInPattern(&buffer, &special), 0);
}

// A matcher written as directly from the rules as possible.
bool reference(const char* s, const char* p) {
  if (!*p) return !*s;
  if (*p == '*') return reference(s, p + 1) || (*s && reference(s + 1, p));
  if (!*s) return false;
  if (*p == '?') return reference(s + 1, p + 1);
  if (*p == '\\') return p[1] && *s == p[1] && reference(s + 1, p + 2);
  return *s == *p && reference(s + 1, p + 1);
}

TEST(LikePattern, AgreesWithARecursiveMatcherOnRandomCases) {
  ks::AutoreleasePool pool;
  std::mt19937 random(41);
  const char patternAlphabet[] = "ab*?\\";
  const char stringAlphabet[] = "ab*?";
  for (int round = 0; round < 4000; round++) {
    std::string pattern, string;
    for (int i = random() % 8; i > 0; i--) pattern += patternAlphabet[random() % 5];
    for (int i = random() % 10; i > 0; i--) string += stringAlphabet[random() % 4];
    EXPECT_EQ(like(string, pattern), reference(string.c_str(), pattern.c_str())) << string << " like " << pattern;
  }
}

TEST(LikePattern, ManyStarsStayWithinTheStepBound) {
  ks::AutoreleasePool pool;
  std::string pattern;
  for (int i = 0; i < 20; i++) pattern += "*a";
  pattern += "b";
  std::string as(10000, 'a');
  EXPECT_FALSE(like(as, pattern));
  uint64_t bound = as.size() * pattern.size();
  EXPECT_GT(ov::likeMatchSteps(), as.size());
  EXPECT_LE(ov::likeMatchSteps(), bound);
  EXPECT_TRUE(like(as + "b", pattern));
  EXPECT_LE(ov::likeMatchSteps(), bound);
  EXPECT_FALSE(like(as, "*a*a*a*a*a*b"));
  EXPECT_LE(ov::likeMatchSteps(), as.size() * 12);
}

}  // namespace

}  // namespace like_pattern_test
