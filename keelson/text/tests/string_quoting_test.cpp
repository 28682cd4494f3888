// The forms strings take in text property lists (bare or quoted with
// escapes) and their displayable form.
#include <gtest/gtest.h>

#include <string>

#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString+Quoting.h"
#include "keelson/text/KSStringEncoding.h"
#include "keelson/text/tests/text_test_support.h"

namespace string_quoting_test {

namespace {

KSString* u16(const std::u16string& text) {
  return KSString::class_()->stringWithCharacters_length(reinterpret_cast<const unichar*>(text.data()),
                                                         static_cast<uint32_t>(text.size()));
}

std::string bytesOf(KSString* s) { return std::string(s->cString(), s->cStringLength()); }

using StringQuoting = CodePage1252Test;

TEST_F(StringQuoting, BareWhenTheReaderTakesItSo) {
  struct Case {
    std::u16string text;
    std::string written;
  };
  const Case cases[] = {
      {u"abc", "abc"},          {u"a.b", "a.b"},           {u"$x_1", "$x_1"},          {u"/usr/lib", "/usr/lib"},
      {u"a//b", "\"a//b\""},    {u"a b", "\"a b\""},       {u"a-b", "\"a-b\""},        {u"a+b", "\"a+b\""},
      {u"\u00e9", "\"\\335\""}, {u"", "\"\""},             {u"//", "\"//\""},          {u"a/b/", "a/b/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bytesOf(u16(c.text)->_stringRepresentation()), c.written);
  }
  // The bare form is a copy: it does not follow later edits of a mutable string.
  KSMutableString* m = KSMutableString::class_()->stringWithString(u16(u"abc"));
  KSString* written = m->_stringRepresentation();
  m->appendString(ks::str<"d">());
  EXPECT_EQ(bytesOf(written), "abc");
}

TEST_F(StringQuoting, QuotedForms) {
  struct Case {
    std::u16string text;
    std::string quoted;
  };
  const Case cases[] = {
      {u"\n", "\"\\n\""},
      {u"\r", "\"\\015\""},
      {std::u16string(1, u'\0'), "\"\\000\""},
      {u"\a\b\t\v\f", "\"\\a\\b\\t\\v\\f\""},
      {u"say \"hi\" \\o/", "\"say \\\"hi\\\" \\\\o/\""},
      {u"\u00e9", "\"\\335\""},
      {u"\u263a", "\"\\U263a\""},
      {u"\u00ff\u0101\x7f", "\"\\375\\U0101\\177\""},
      {u"plain", "\"plain\""},
      {u"", "\"\""},
  };
  for (const Case& c : cases) {
    KSString* quoted = u16(c.text)->quotedStringRepresentation();
    EXPECT_EQ(bytesOf(quoted), c.quoted);
    EXPECT_EQ(quoted->length(), c.quoted.size());  // ASCII only: one byte per character
  }
  // Longer than any window of characters read at once.
  std::u16string many(100, u'\n');
  EXPECT_EQ(bytesOf(u16(many)->quotedStringRepresentation()), "\"" + [] {
    std::string s;
    for (int i = 0; i < 100; i++) s += "\\n";
    return s;
  }() + "\"");
}

TEST_F(StringQuoting, DisplayableForms) {
  KSString* printable = u16(u"plain text\twith\r\nends");
  EXPECT_EQ(printable->displayableString(), printable);
  KSString* empty = u16(u"");
  EXPECT_EQ(empty->displayableString(), empty);

  struct Case {
    std::u16string text;
    std::u16string shown;
  };
  const Case cases[] = {
      {u"a\u0001b", u"a\\001b"},
      {u"\u007f", u"\\177"},
      {u"caf\u00e9", u"caf\\U00e9"},
      {u"\u263a\n", u"\\U263a\n"},
  };
  for (const Case& c : cases) {
    KSString* shown = u16(c.text)->displayableString();
    std::u16string characters(shown->length(), u'\0');
    shown->getCharacters_range(reinterpret_cast<unichar*>(characters.data()), KSMakeRange(0, shown->length()));
    EXPECT_EQ(characters, c.shown);
  }
}

TEST_F(StringQuoting, WhatTheDefaultEncodingCanShow) {
  struct Case {
    unichar character;
    signed char shown;
  };
  const Case cases[] = {{u'a', 'a'}, {u' ', ' '}, {u'~', '~'}, {u'\t', '\t'}, {u'\n', '\n'}, {u'\r', '\r'},
                        {0x00, 0},   {0x1B, 0},   {0x7F, 0},   {0xE9, 0},     {0x263A, 0}};
  for (const Case& c : cases) EXPECT_EQ(canBeDisplayedUsingCStringEncoding(c.character), c.shown) << c.character;
}

}  // namespace

}  // namespace string_quoting_test
