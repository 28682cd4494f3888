// Strings and data objects: a string's bytes in each kind of encoding, a
// character that does not convert, unknown encodings, strings made from
// data of a named or a guessed encoding, and the placeholder's shortcut for
// bytes that already are internal ones.
#include <gtest/gtest.h>

#include <string>

#include "keelson/collections/KSMutableData.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/tests/text_test_support.h"

namespace string_data_test {

namespace {

std::string bytesOf(KSData* data) {
  return data ? std::string(static_cast<const char*>(data->bytes()), data->length()) : "(nil)";
}

KSData* dataOf(const std::string& bytes) {
  return KSData::class_()->dataWithBytes_length(bytes.data(), uint32_t(bytes.size()));
}

struct StringData : CodePage1252Test {
  ks::AutoreleasePool pool;
};

}  // namespace

TEST_F(StringData, DataInEncodings) {
  struct Case {
    std::u16string text;
    KSStringEncoding encoding;
    BOOL lossy;
    std::string bytes;
  } cases[] = {
      {u"abc", KSUTF8StringEncoding, NO, "abc"},
      {u"\U0001F600", KSUTF8StringEncoding, NO, "\xF0\x9F\x98\x80"},
      {u"caf\u00e9", KSISOLatin1StringEncoding, NO, "caf\xE9"},
      {u"caf\u00e9", KSASCIIStringEncoding, NO, "(nil)"},
      {u"", KSUTF8StringEncoding, NO, ""},
      {u"A", KSUnicodeStringEncoding, NO, std::string("\xFF\xFE\x41\x00", 4)},
      {u"A", 0, NO, std::string("\xFF\xFE\x41\x00", 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.encoding));
    EXPECT_EQ(bytesOf(u16(c.text)->dataUsingEncoding_allowLossyConversion(c.encoding, c.lossy)), c.bytes);
  }
  EXPECT_EQ(bytesOf(u16(u"x\u263A")->dataUsingEncoding(KSASCIIStringEncoding)), "(nil)");
  EXPECT_NE(u16(u"x\u263A")->dataUsingEncoding_allowLossyConversion(KSASCIIStringEncoding, YES), nullptr);
}

// Texts whose room in UTF-8 (six bytes a character) falls either side of
// what is encoded on the stack: the same bytes or the same nil, in a
// mutable data object with a zero byte after the text either way.
TEST_F(StringData, DataOfShortAndLongTextsAlike) {
  for (size_t n : {size_t(340), size_t(341), size_t(342), size_t(400)}) {
    std::u16string ascii(n, u'q'), accented = std::u16string(n - 1, u'q') + u"\u00e9";
    SCOPED_TRACE(n);
    KSData* data = u16(ascii)->dataUsingEncoding(KSUTF8StringEncoding);
    EXPECT_EQ(bytesOf(data), std::string(n, 'q'));
    EXPECT_TRUE(data->isKindOfClass(KSMutableData::class_()));
    EXPECT_EQ(static_cast<const char*>(data->bytes())[n], '\0');  // past the length, as drivers read it
    EXPECT_EQ(bytesOf(u16(accented)->dataUsingEncoding(KSUTF8StringEncoding)), std::string(n - 1, 'q') + "\xC3\xA9");
    EXPECT_EQ(u16(accented)->dataUsingEncoding(KSASCIIStringEncoding), nullptr);
    EXPECT_EQ(bytesOf(u16(accented)->dataUsingEncoding_allowLossyConversion(KSASCIIStringEncoding, YES)),
              std::string(n, 'q').replace(n - 1, 1, "e"));
  }
}

TEST_F(StringData, AnUnknownEncodingIsLoggedAndGivesNil) {
  LogCapture log;
  EXPECT_EQ(u16(u"abc")->dataUsingEncoding(99), nullptr);
  EXPECT_EQ(log.count("Unknown encoding 99"), 1u);
}

TEST_F(StringData, StringsFromData) {
  KSString* utf8 = KSString::class_()->alloc()->initWithData_encoding(dataOf("\xC3\xA9t\xC3\xA9"), KSUTF8StringEncoding);
  EXPECT_EQ(charactersOf(utf8), u"\u00e9t\u00e9");
  utf8->release();
  struct Case {
    std::string bytes;
    std::u16string text;
  } guessed[] = {
      {"\xFF", u"\u00ff"},
      {std::string("\xFF\xFE\x41\x00", 4), u"A"},
      {std::string("\xFE\xFF\x00\x42", 4), u"B"},
  };
  for (const Case& c : guessed) {
    KSMutableString* s = KSMutableString::class_()->alloc()->_initWithDataOfUnknownEncoding(dataOf(c.bytes));
    EXPECT_EQ(charactersOf(s), c.text);
    s->release();
  }
  EXPECT_EQ(KSString::class_()->alloc()->_initWithDataOfUnknownEncoding(nullptr), nullptr);
}

// Bytes of the internal encoding make an inline 8-bit string at once.
TEST_F(StringData, ThePlaceholderKeepsInternalBytes) {
  KSString* s = KSString::class_()->alloc()->initWithData_encoding(dataOf("plain"), KSNorvikRomanStringEncoding);
  EXPECT_EQ(className(s), "KSInlineCString");
  EXPECT_EQ(charactersOf(s), u"plain");
  s->release();
}

}  // namespace string_data_test
