// The encoder and the C-string operations on string objects: Unicode data
// with its byte-order mark, non-lossy ASCII and UTF-8 round trips, lossy
// substitution, running out of room, range checks, U+FFFF inside a string,
// convertibility, and the default C-string encoding with its sources.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/tests/objects_fixtures.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSPlaceholderString.h"
#include "keelson/text/KSString+Encodings.h"

namespace encoding_string_test {

namespace {

KSString* u16(std::u16string_view text) {
  return KSAutorelease(_KSNewInlineUnicodeString(reinterpret_cast<const unichar*>(text.data()),
                                                 static_cast<uint32_t>(text.size()), nullptr));
}

struct Encoded {
  bool ok;
  std::string bytes;
  uint32_t filled;
  KSRange remaining;
};

Encoded getBytes(KSString* s, KSStringEncoding encoding, bool lossy = false, uint32_t maxLength = 1000,
                 KSRange range = {0, KSNotFound}) {
  if (range.length == KSNotFound) range.length = s->length() - range.location;
  std::string buffer(maxLength + 8, '\x7F');  // bytes past maxLength must stay untouched
  Encoded e{false, "", 0xDEADu, {0xDEADu, 0xDEADu}};
  e.ok = s->getBytes_maxLength_filledLength_encoding_allowLossyConversion_range_remainingRange(
      buffer.data(), maxLength, &e.filled, encoding, lossy, range, &e.remaining);
  for (size_t i = maxLength; i < buffer.size(); i++) EXPECT_EQ(buffer[i], '\x7F') << "wrote past maxLength";
  if (e.ok) e.bytes = buffer.substr(0, e.filled);
  return e;
}

std::u16string decoded(const std::string& bytes, KSStringEncoding encoding) {
  KSConvertedCharactersBuffer buffer;
  KSConvertedCharacters* r = &buffer.record;
  EXPECT_TRUE(_KSConvertToASCIIorUnicode2(bytes.data(), static_cast<uint32_t>(bytes.size()), encoding, YES, r,
                                          nullptr));
  std::u16string text(reinterpret_cast<char16_t*>(r->characters), r->count);
  if (r->isMalloced) KSZoneFree(nullptr, r->characters);
  return text;
}

// What a block raised, with the reason in UTF-8: a conversion failure's
// reason holds the very characters that have no C-string form.
Raised raisedUTF8(const std::function<void()>& block) {
  Raised raised;
  KS_DURING {
    block();
  }
  KS_HANDLER {
    raised.name = localException->name()->UTF8String();
    raised.reason = localException->reason()->UTF8String();
  }
  KS_ENDHANDLER
  return raised;
}

// Each test starts from the default code page and no resource file.
class EncodingString : public ::testing::Test {
 protected:
  void SetUp() override { useCodePage(1252); }
  void TearDown() override {
    ks::setAnsiCodePage(0);
    ks::forgetDefaultCStringEncoding();
  }
  void useCodePage(uint32_t codePage) {
    ks::setAnsiCodePage(codePage);
    ks::forgetDefaultCStringEncoding();
  }
};

TEST_F(EncodingString, UnicodeDataStartsWithTheMarkAndIsLittleEndian) {
  EXPECT_EQ(getBytes(u16(u""), KSUnicodeStringEncoding).bytes, "\xFF\xFE");
  EXPECT_EQ(getBytes(u16(u"AB"), KSUnicodeStringEncoding).bytes, std::string("\xFF\xFE\x41\x00\x42\x00", 6));
  EXPECT_EQ(getBytes(u16(u"\u20AC"), 0).bytes, "\xFF\xFE\xAC\x20");

  Encoded cut = getBytes(u16(u"AB"), KSUnicodeStringEncoding, false, 5);
  EXPECT_EQ(cut.bytes, std::string("\xFF\xFE\x41\x00", 4));
  EXPECT_EQ(cut.remaining.location, 1u);
  EXPECT_EQ(cut.remaining.length, 1u);
  // Too small for the mark itself: nothing is written.
  Encoded none = getBytes(u16(u"AB"), KSUnicodeStringEncoding, false, 1);
  EXPECT_TRUE(none.ok);
  EXPECT_EQ(none.filled, 0u);
  EXPECT_EQ(none.remaining.length, 2u);

  std::u16string text = u"x\U0001F600\u00E9";
  EXPECT_EQ(decoded(getBytes(u16(text), KSUnicodeStringEncoding).bytes, KSUnicodeStringEncoding), text);
}

TEST_F(EncodingString, NonLossyASCIIRoundTrip) {
  std::u16string text = u"a\u20AC\\\u00E9\n\t\u0001~";
  Encoded e = getBytes(u16(text), KSNonLossyASCIIStringEncoding);
  EXPECT_EQ(e.bytes, "a\\U20AC\\\\\\351\n\t\\001~");
  EXPECT_EQ(decoded(e.bytes, KSNonLossyASCIIStringEncoding), text);
  // An escape is written whole or not at all.
  Encoded cut = getBytes(u16(u"a\u20AC"), KSNonLossyASCIIStringEncoding, false, 6);
  EXPECT_EQ(cut.bytes, "a");
  EXPECT_EQ(cut.remaining.location, 1u);
}

TEST_F(EncodingString, UTF8RoundTripOutsideTheBasicPlane) {
  std::u16string text = u"x\U0001F600y\U0010FFFF";
  KSString* s = u16(text);
  Encoded e = getBytes(s, KSUTF8StringEncoding);
  EXPECT_EQ(e.bytes, "x\xF0\x9F\x98\x80y\xF4\x8F\xBF\xBF");
  EXPECT_EQ(e.remaining.location, s->length());
  EXPECT_EQ(e.remaining.length, 0u);
  EXPECT_STREQ(s->UTF8String(), e.bytes.c_str());
  EXPECT_EQ(decoded(s->UTF8String(), KSUTF8StringEncoding), text);
  // A pair that would not fit stays whole in the remaining range.
  Encoded cut = getBytes(s, KSUTF8StringEncoding, false, 4);
  EXPECT_EQ(cut.bytes, "x");
  EXPECT_EQ(cut.remaining.location, 1u);
  EXPECT_EQ(cut.remaining.length, 5u);
}

TEST_F(EncodingString, LossySubstitution) {
  Encoded strict = getBytes(u16(u"a\u00E9"), KSASCIIStringEncoding);
  EXPECT_FALSE(strict.ok);
  EXPECT_EQ(strict.filled, 0xDEADu);  // left untouched
  EXPECT_EQ(strict.remaining.location, 0xDEADu);
  EXPECT_EQ(getBytes(u16(u"a\u00E9\u00C6\u2026"), KSASCIIStringEncoding, true).bytes, "aeAE...");
  EXPECT_EQ(getBytes(u16(u"a\u20AC"), KSISOLatin2StringEncoding, true).bytes, "a_");
  EXPECT_EQ(getBytes(u16(u"\u03C0\u0416"), KSWindowsCP1252StringEncoding, true).bytes, "__");
  EXPECT_STREQ(u16(u"\u03C0 r\u00E9")->lossyCString(), "_ r\xE9");
}

TEST_F(EncodingString, RunningOutOfRoomIsNoFailure) {
  Encoded e = getBytes(u16(u"abcd"), KSASCIIStringEncoding, false, 3);
  EXPECT_TRUE(e.ok);
  EXPECT_EQ(e.bytes, "abc");
  EXPECT_EQ(e.remaining.location, 3u);
  EXPECT_EQ(e.remaining.length, 1u);
  // A multi-byte stand-in that does not fit is not split.
  Encoded lossy = getBytes(u16(u"a\u2026"), KSASCIIStringEncoding, true, 3);
  EXPECT_EQ(lossy.bytes, "a");
  EXPECT_EQ(lossy.remaining.location, 1u);
  // A range inside the string.
  Encoded part = getBytes(u16(u"abcdef"), KSASCIIStringEncoding, false, 100, {2, 3});
  EXPECT_EQ(part.bytes, "cde");
  EXPECT_EQ(part.remaining.location, 5u);
  EXPECT_EQ(part.remaining.length, 0u);
}

// The concrete strings encode from their storage; the character stream
// encoder over the same range is the reference. Every room from none to
// plenty, with and without a buffer, strict and lossy, so that a sequence
// cut by the room, a character the encoding lacks just past the room and a
// surrogate pair cut by the range all come out as the stream gives them.
TEST_F(EncodingString, StoredStringsEncodeAsTheStreamDoes) {
  auto mutableOf = [](KSString* text) {
    KSMutableString* m = KSMutableString::class_()->string();
    m->appendString(text);
    m->appendString(ks::str<"">());  // the contents are now the string's own gap buffer
    return static_cast<KSString*>(m);
  };
  std::vector<KSString*> strings;
  const std::u16string wide[] = {
      u"", u"abc", u"caf\u00E9", u"a\u263Ab", u"x\U0001F600y", u"a\xD83D" u"b", u"a\xDE00" u"b", u"ab\xD83D",
      u"\u03C0 r\u00E9\u2026\u20AC", std::u16string(40, u'a') + u"\u00E9\U0001F600"};
  for (const std::u16string& text : wide) {
    strings.push_back(u16(text));
    strings.push_back(mutableOf(u16(text)));
  }
  const std::string internal[] = {"", "abc", "caf\x8E!", "\xC9\xD0x", std::string(40, 'a') + "\x8E\xA5"};
  for (const std::string& bytes : internal) {
    KSString* s = KSAutorelease(_KSNewInlineCString(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr));
    strings.push_back(s);
    strings.push_back(mutableOf(s));
  }
  const KSStringEncoding encodings[] = {KSUTF8StringEncoding, KSASCIIStringEncoding, KSISOLatin1StringEncoding,
                                        KSWindowsCP1252StringEncoding, KSNorvikRomanStringEncoding,
                                        KSUnicodeStringEncoding, KSNonLossyASCIIStringEncoding};
  for (KSString* s : strings) {
    uint32_t n = s->length();
    std::vector<KSRange> ranges{{0, n}};
    if (n > 2) ranges.push_back({1, n - 2});
    for (KSRange range : ranges) {
      for (KSStringEncoding encoding : encodings) {
        for (bool lossy : {false, true}) {
          for (uint32_t room = 0; room <= 6 * n + 4; room++) {
            for (bool counting : {false, true}) {
              auto where = [&] {
                return std::string(s->isa->name) + " \"" + s->UTF8String() + "\" range " +
                       std::to_string(range.location) + " encoding " + std::to_string(encoding) +
                       (lossy ? " lossy" : "") + " room " + std::to_string(room) + (counting ? " counting" : "");
              };
              std::string expected(room + 1, '\x7F'), got(room + 1, '\x7F');
              uint32_t expectedFilled = 0xDEAD, expectedConverted = 0xDEAD;
              KSUnicharStream stream;
              _KSOpenUnicharStream(&stream, s, range.location, range.length);
              bool expectedOk = ks::encodeStream(&stream, range.length, encoding, lossy,
                                                 counting ? nullptr : reinterpret_cast<unsigned char*>(expected.data()),
                                                 room, &expectedFilled, &expectedConverted);
              uint32_t filled = 0xDEAD;
              KSRange remaining{0xDEAD, 0xDEAD};
              bool ok = s->getBytes_maxLength_filledLength_encoding_allowLossyConversion_range_remainingRange(
                  counting ? nullptr : got.data(), room, &filled, encoding, lossy, range, &remaining);
              ASSERT_EQ(ok, expectedOk) << where();
              if (!ok) continue;
              ASSERT_EQ(filled, expectedFilled) << where();
              ASSERT_EQ(remaining.location, range.location + expectedConverted) << where();
              ASSERT_EQ(remaining.length, range.length - expectedConverted) << where();
              ASSERT_EQ(got, expected) << where();
            }
          }
        }
      }
    }
  }
}

TEST_F(EncodingString, RangesAreCheckedWithoutWrapping) {
  KSString* s = u16(u"hello");
  struct Case {
    KSRange range;
    bool inside;
  } cases[] = {
      {{0, 5}, true},           {{5, 0}, true},           {{4, 1}, true},
      {{6, 0}, false},          {{0, 6}, false},          {{3, 3}, false},
      {{0xFFFFFFFF, 2}, false},  // location + length wraps to 1
      {{2, 0xFFFFFFFF}, false},  // likewise
  };
  for (const Case& c : cases) {
    Raised r = raisedBy([&] {
      uint32_t filled;
      char buffer[16];
      s->getBytes_maxLength_filledLength_encoding_allowLossyConversion_range_remainingRange(
          buffer, sizeof buffer, &filled, KSUTF8StringEncoding, NO, c.range, nullptr);
    });
    EXPECT_EQ(r.name, c.inside ? "" : "KSRangeException") << c.range.location << "," << c.range.length;
  }
}

// A character U+FFFF is converted or refused like any other; it never
// ends a conversion early.
TEST_F(EncodingString, UFFFFInsideAStringIsAnOrdinaryCharacter) {
  KSString* s = u16(std::u16string(u"a") + char16_t(0xFFFF) + u"b");
  EXPECT_STREQ(s->UTF8String(), "a\xEF\xBF\xBF" "b");
  Raised r = raisedUTF8([&] { s->cString(); });
  EXPECT_EQ(r.name, "KSCharacterConversionException");
  EXPECT_EQ(r.reason, "Conversion to encoding 12 failed for string \"a\xEF\xBF\xBF" "b\"");
  EXPECT_EQ(s->cStringLength(), 0u);
  EXPECT_FALSE(s->canBeConvertedToEncoding(KSWindowsCP1252StringEncoding));
  EXPECT_FALSE(s->canBeConvertedToEncoding(KSISOLatin1StringEncoding));
  EXPECT_FALSE(getBytes(s, KSISOLatin1StringEncoding).ok);
  EXPECT_STREQ(s->lossyCString(), "a_b");
  EXPECT_EQ(getBytes(s, KSNonLossyASCIIStringEncoding).bytes, "a\\UFFFFb");
}

TEST_F(EncodingString, CStrings) {
  KSString* cafe = u16(u"caf\u00E9 \u20AC");
  EXPECT_STREQ(cafe->cString(), "caf\xE9 \x80");
  EXPECT_EQ(cafe->cStringLength(), 6u);

  // Past the stack buffer's reach, through measuring first.
  std::u16string longText(300, u'x');
  longText += u"\u00E9";
  EXPECT_EQ(std::string(u16(longText)->cString()), std::string(300, 'x') + "\xE9");
  EXPECT_EQ(std::string(u16(longText + u"\u2026")->UTF8String()), std::string(300, 'x') + "\xC3\xA9\xE2\x80\xA6");
  std::u16string longLossy(600, u'\u03C0');
  EXPECT_EQ(std::string(u16(longLossy)->lossyCString()), std::string(600, '_'));

  Raised r = raisedUTF8([] { u16(std::u16string(22, u'x') + u"\u03C0yy")->cString(); });
  EXPECT_EQ(r.name, "KSCharacterConversionException");
  EXPECT_EQ(r.reason, "Conversion to encoding 12 failed for string \"xxxxxxxxxxxxxxxxxxxx...\"");
  r = raisedUTF8([] { u16(std::u16string(21, u'x') + u"\u03C0y")->cString(); });  // 23 characters: all shown
  EXPECT_EQ(r.reason, "Conversion to encoding 12 failed for string \"xxxxxxxxxxxxxxxxxxxxx\xCF\x80y\"");
  EXPECT_EQ(u16(u"")->lossyCString()[0], '\0');
  EXPECT_STREQ(u16(u"")->cString(), "");
}

TEST_F(EncodingString, GetCString) {
  KSString* s = u16(u"h\u00E9llo");
  char buffer[8];
  memset(buffer, '#', sizeof buffer);
  KSRange remaining{0, 0};
  s->getCString_maxLength_range_remainingRange(buffer, 3, KSMakeRange(0, 5), &remaining);
  EXPECT_STREQ(buffer, "h\xE9l");
  EXPECT_EQ(remaining.location, 3u);
  EXPECT_EQ(remaining.length, 2u);
  ks::getCString(s, buffer);
  EXPECT_STREQ(buffer, "h\xE9llo");
  ks::getCString_maxLength(s, buffer, 2);
  EXPECT_STREQ(buffer, "h\xE9");

  Raised r = raisedUTF8([&] { ks::getCString(u16(u"\u03C0"), buffer); });
  EXPECT_EQ(r.name, "KSCharacterConversionException");
  EXPECT_EQ(r.reason, "Conversion to cString failed for string \"\xCF\x80\"");
}

TEST_F(EncodingString, Convertibility) {
  struct Case {
    std::u16string text;
    KSStringEncoding encoding;
    bool convertible;
  } cases[] = {
      {u"\u00E9", KSASCIIStringEncoding, false},       {u"\u00E9", KSISOLatin1StringEncoding, true},
      {u"\u00E9", KSNorvikRomanStringEncoding, true},   {u"\u20AC", KSISOLatin1StringEncoding, false},
      {u"\u20AC", KSWindowsCP1252StringEncoding, true}, {u"\u2029", KSNorvikRomanStringEncoding, false},
      {u"\u2029", KSASCIIStringEncoding, true},         {u"A", KSSymbolStringEncoding, false},
      {u"\u0391", KSSymbolStringEncoding, true},        {u"abc", 99, false},
      {u"abc", KSJapaneseEUCStringEncoding, true},      {u"abc", KSShiftJISStringEncoding, true},
      {u"abc", KSISO2022JPStringEncoding, true},        {u"abc", KSProprietaryStringEncoding, false},
      {u"", KSASCIIStringEncoding, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(u16(c.text)->canBeConvertedToEncoding(c.encoding), c.convertible) << c.encoding;
  std::u16string odd = std::u16string(u"\u03C0") + char16_t(0xD800) + char16_t(0xFFFF);
  for (KSStringEncoding encoding : {0u, 4u, 7u, 10u}) EXPECT_TRUE(u16(odd)->canBeConvertedToEncoding(encoding));
}

TEST_F(EncodingString, SmallestAndFastestEncodings) {
  EXPECT_EQ(u16(u"abc")->smallestEncoding(), KSASCIIStringEncoding);
  EXPECT_EQ(u16(u"\u00E9")->smallestEncoding(), KSWindowsCP1252StringEncoding);
  EXPECT_EQ(u16(u"\u03C0")->smallestEncoding(), KSUnicodeStringEncoding);
  EXPECT_EQ(u16(u"\u03C0")->fastestEncoding(), KSUnicodeStringEncoding);
}

TEST_F(EncodingString, DefaultEncodingFollowsTheCodePage) {
  struct Case {
    uint32_t codePage;
    KSStringEncoding encoding;
  } cases[] = {{1252, 12}, {932, 8}, {1250, 15}, {1251, 11}, {1253, 13}, {1254, 14}, {437, 12}, {65001, 12}};
  for (const Case& c : cases) {
    useCodePage(c.codePage);
    EXPECT_EQ(_KSDefaultCStringEncoding(), c.encoding) << c.codePage;
    EXPECT_EQ(ks::defaultCStringEncoding(), c.encoding);
  }
}

TEST_F(EncodingString, CodePageOfTheLocaleCharacterSet) {
  struct Case {
    const char* name;
    uint32_t codePage;
  } cases[] = {{"ANSI_X3.4-1968", 1252}, {"UTF-8", 1252},      {"CP1251", 1251},   {"windows-1250", 1250},
               {"WINDOWS-1253", 1253},   {"cp1254", 1254},     {"SHIFT_JIS", 932}, {"SJIS", 932},
               {"CP932", 932},           {"ISO-8859-2", 1252}, {nullptr, 1252}};
  for (const Case& c : cases) EXPECT_EQ(ks::codePageOfCharacterSet(c.name), c.codePage) << (c.name ? c.name : "null");
  // The program has not chosen a locale: the C locale's set stands for code page 1252.
  ks::setAnsiCodePage(0);
  EXPECT_EQ(ks::ansiCodePage(), 1252u);
}

// A resource file "CStringEncoding" under a root of the test's own.
class EncodingResourceFile : public EncodingString {
 protected:
  void SetUp() override {
    EncodingString::SetUp();
    const char* old = getenv("TARVO_ROOT");
    hadRoot = old != nullptr;
    if (old) oldRoot = old;
    root = std::filesystem::temp_directory_path() / ("encoding_root_" + std::to_string(getpid()));
    resources = root / "Frameworks/Keelson.framework/Resources";
    std::filesystem::create_directories(resources);
    setenv("TARVO_ROOT", root.c_str(), 1);
  }
  void TearDown() override {
    if (hadRoot)
      setenv("TARVO_ROOT", oldRoot.c_str(), 1);
    else
      unsetenv("TARVO_ROOT");
    std::filesystem::remove_all(root);
    EncodingString::TearDown();
  }
  KSStringEncoding defaultWithFile(const std::string& text) {
    std::ofstream(resources / "CStringEncoding") << text;
    ks::forgetDefaultCStringEncoding();
    return _KSDefaultCStringEncoding();
  }
  bool hadRoot = false;
  std::string oldRoot;
  std::filesystem::path root, resources;
};

TEST_F(EncodingResourceFile, NamesTheEncoding) {
  useCodePage(932);
  struct Case {
    const char* text;
    KSStringEncoding encoding;
  } cases[] = {
      {"5", 5},     {" 0x1e\n", 30}, {"036", 30}, {"99", 99},  // an unknown number is kept
      {"0", 8},     {"-1", 8},       {"", 8},     {"junk", 8},  // not above 0: the code page decides
      {"65536", 5},  // the encoding module is missing: ISO Latin-1
  };
  for (const Case& c : cases) EXPECT_EQ(defaultWithFile(c.text), c.encoding) << '"' << c.text << '"';
  EXPECT_EQ(_myEncodingClass, nil);
}

TEST_F(EncodingString, AvailableEncodingsAndTheirNames) {
  const KSStringEncoding* list = ks::availableStringEncodings();
  std::vector<KSStringEncoding> encodings;
  for (const KSStringEncoding* p = list; *p; p++) encodings.push_back(*p);
  EXPECT_EQ(encodings, (std::vector<KSStringEncoding>{10, 2, 1, 5, 9, 3, 8, 4, 6, 7, 11, 12, 15, 13, 14, 21, 30}));

  struct Case {
    KSStringEncoding encoding;
    const char* name;
  } cases[] = {{1, "ASCII"},           {2, "TARVONA"},         {4, "UTF-8"},
               {10, "Unicode"},        {11, "Adobe Cyrillic"}, {12, "Windows Latin-1"},
               {13, "Windows Greek (Code Page 1253)"},          {30, "Norvik Roman"},
               {21, "JIS (ISO 2022 JP)"}, {0, ""},              {16, ""},
               {65536, ""}};
  for (const Case& c : cases) EXPECT_STREQ(ks::localizedNameOfStringEncoding(c.encoding)->cString(), c.name);
}

// ---- The proprietary encoding: a toy one that swaps letter case.

uint32_t toyDecode(const unsigned char** cursor, uint32_t remaining, unichar* out) {
  if (!remaining || **cursor == '!') return 0;  // "!" is invalid in it
  unsigned char b = *(*cursor)++;
  out[0] = isalpha(b) ? static_cast<unichar>(b ^ 0x20) : b;
  return 1;
}

uint32_t toyEncode(unichar c, unsigned char* out) {
  if (c >= 0x80) return 0;
  out[0] = static_cast<unsigned char>(isalpha(c) ? c ^ 0x20 : c);
  return 1;
}

TEST_F(EncodingString, ProprietaryEncodingOnceRegistered) {
  EXPECT_FALSE(_KSInitProprietaryCStringEncoding(toyDecode, nullptr, "Toy"));
  EXPECT_EQ(_UserEncodingToUnicode, nullptr);
  ASSERT_TRUE(_KSInitProprietaryCStringEncoding(toyDecode, toyEncode, "Toy"));

  EXPECT_EQ(decoded("aBc\xE9", KSProprietaryStringEncoding), u"AbC\u00E9");
  KSConvertedCharactersBuffer buffer;
  EXPECT_FALSE(_KSConvertToASCIIorUnicode2("a!", 2, KSProprietaryStringEncoding, YES, &buffer.record, nullptr));
  EXPECT_EQ(getBytes(u16(u"aBc"), KSProprietaryStringEncoding).bytes, "AbC");
  EXPECT_FALSE(getBytes(u16(u"a\u00E9"), KSProprietaryStringEncoding).ok);
  EXPECT_EQ(getBytes(u16(u"a\u00E9"), KSProprietaryStringEncoding, true).bytes, "A_");
  EXPECT_TRUE(u16(u"abc")->canBeConvertedToEncoding(KSProprietaryStringEncoding));
  EXPECT_STREQ(ks::localizedNameOfStringEncoding(KSProprietaryStringEncoding)->cString(), "Toy");

  _UserEncodingToUnicode = nullptr;
  _UnicodeToUserEncoding = nullptr;
  _UserEncodingName = nullptr;
}

}  // namespace

}  // namespace encoding_string_test
