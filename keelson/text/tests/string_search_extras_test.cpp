// Tests of the string search extras: splitting at a set, grouping
// separators, containment, copying out, deleting a set's characters and
// replacing first, last and every occurrence.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSCharacterSet.h"
#include "keelson/text/KSMutableString.h"

namespace {

KSString* text(const char* s) { return KSString::class_()->stringWithUTF8String(s); }
KSMutableString* mutableText(const char* s) { return KSMutableString::class_()->stringWithUTF8String(s); }
KSCharacterSet* setOf(const char* s) { return KSCharacterSet::class_()->characterSetWithCharactersInString(text(s)); }

std::vector<std::string> partsOf(KSArray* array) {
  std::vector<std::string> parts;
  for (uint32_t i = 0; i < array->count(); i++) parts.emplace_back(ks::as<KSString>(array->objectAtIndex(i))->UTF8String());
  return parts;
}

struct SearchExtrasTest : ::testing::Test {
  ks::AutoreleasePool pool;
};

TEST_F(SearchExtrasTest, SplittingAtASet) {
  struct Case {
    const char* text;
    const char* set;
    std::vector<std::string> parts;
  } cases[] = {
      {"a;b;c", ";", {"a", "b", "c"}}, {"a;;b", ";", {"a", "", "b"}}, {"a;", ";", {"a"}},
      {";a", ";", {"", "a"}},          {"", ";", {}},                 {"1,2.3", ",.", {"1", "2", "3"}},
  };
  for (const Case& c : cases) EXPECT_EQ(partsOf(text(c.text)->_componentsSeparatedBySet(setOf(c.set))), c.parts);
}

TEST_F(SearchExtrasTest, GroupingSeparators) {
  struct Case {
    const char* text;
    uint32_t frequency;
    const char* grouped;
  } cases[] = {{"1234", 3, "1,234"},   {"1234567", 3, "1,234,567"}, {"123", 3, "123"},
               {"", 3, ""},            {"123456", 2, "12,34,56"},   {"12", 0, "12"}};
  for (const Case& c : cases)
    EXPECT_STREQ(text(c.text)->_stringWithSeparator_atFrequency(',', c.frequency)->UTF8String(), c.grouped);
}

TEST_F(SearchExtrasTest, Containment) {
  KSString* s = text("#,##0.00");
  EXPECT_TRUE(s->_containsString(text(",")));
  EXPECT_FALSE(s->_containsString(text("_")));
  EXPECT_TRUE(s->_containsChar('.'));
  EXPECT_FALSE(s->_containsChar(0));
  EXPECT_TRUE(s->_containsCharFromSet(setOf("0")));
  EXPECT_FALSE(s->_containsCharFromSet(setOf("Red")));
}

TEST_F(SearchExtrasTest, CopyingToABuffer) {
  unichar* buffer = nullptr;
  uint32_t length = 9;
  text("abc")->_copyToUnicharBuffer_saveLength(&buffer, &length);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(buffer), 3), u"abc");
  // The previous block is freed and an empty text leaves no block.
  text("")->_copyToUnicharBuffer_saveLength(&buffer, &length);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(length, 0u);
}

TEST_F(SearchExtrasTest, DeletingAndReplacing) {
  // Members side by side, at both ends, alone, and throughout a long text.
  std::string longText, longKept;
  for (int i = 0; i < 2000; i++) {
    longText += i % 3 ? "a" : "]R";
    if (i % 3) longKept += "a";
  }
  struct Deletion {
    std::string text;
    std::string kept;
  } deletions[] = {
      {"[Red]#,##0.00 Rd", "#,##0.00 "}, {"RRRdde", ""}, {"x]]RRy[", "xy"}, {"abc", "abc"}, {"", ""},
      {longText, longKept},
  };
  for (const Deletion& d : deletions) {
    KSMutableString* format = mutableText(d.text.c_str());
    format->_deleteAllCharactersFromSet(setOf("[Red]"));
    EXPECT_EQ(std::string(format->UTF8String()), d.kept) << d.text.substr(0, 40);
  }

  enum Which { all, first, last };
  struct Case {
    const char* text;
    Which which;
    const char* target;
    const char* replacement;
    const char* result;
  } cases[] = {
      {"1.2.3", all, ".", "..", "1..2..3"},
      // Targets inside the marker text of a two-pass scheme, and the marker itself.
      {"a*b*c", all, "*", "+", "a+b+c"},
      {"x M*A*G*I*C y", all, "*", "-", "x M-A-G-I-C y"},
      {"M*A*G*I*C", all, "A", "a", "M*a*G*I*C"},
      {"aaa", all, "a", "", ""},
      {"abc", all, "", "x", "abc"},
      {"a.b.c", first, ".", ",", "a,b.c"},
      {"a.b.c", last, ".", ",", "a.b,c"},
      {"abc", last, "x", ",", "abc"},
  };
  for (const Case& c : cases) {
    KSMutableString* s = mutableText(c.text);
    switch (c.which) {
      case all: s->_replaceAllAppearancesOfString_withString(text(c.target), text(c.replacement)); break;
      case first: s->_replaceFirstAppearanceOfString_withString(text(c.target), text(c.replacement)); break;
      case last: s->_replaceLastAppearanceOfString_withString(text(c.target), text(c.replacement)); break;
    }
    EXPECT_STREQ(s->UTF8String(), c.result) << c.text;
  }
}

}  // namespace
