// The decoder from bytes in an encoding to 8-bit or 16-bit storage: the
// all-ASCII shortcut, byte-order marks, the tables, non-lossy ASCII
// escapes, where the result is stored, and that a failure leaves nothing.
#include <gtest/gtest.h>

#include <string>

#include "keelson/text/KSStringEncoding.h"

namespace {

struct Result {
  bool ok;
  bool isASCII;
  bool isMalloced;
  std::u16string text;  // the characters, or the bytes widened
};

Result decode(const std::string& bytes, KSStringEncoding encoding, bool forceUnicode = false) {
  KSConvertedCharactersBuffer buffer;
  KSConvertedCharacters* r = &buffer.record;
  Result result{};
  result.ok = _KSConvertToASCIIorUnicode2(bytes.data(), static_cast<uint32_t>(bytes.size()), encoding,
                                          forceUnicode, r, nullptr);
  result.isASCII = r->isASCII;
  result.isMalloced = r->isMalloced;
  if (!result.ok) {
    EXPECT_FALSE(r->isMalloced);
    EXPECT_EQ(r->bytes, nullptr);
    EXPECT_EQ(r->characters, nullptr);
    EXPECT_EQ(r->count, 0u);
    return result;
  }
  void* storage = r->isASCII ? static_cast<void*>(r->bytes) : static_cast<void*>(r->characters);
  if (r->count) {
    EXPECT_NE(storage, nullptr);
    bool inlineStorage = storage == static_cast<void*>(buffer.inlineBuffer);
    EXPECT_EQ(inlineStorage, !r->isMalloced);
  }
  for (uint32_t i = 0; i < r->count; i++)
    result.text += r->isASCII ? static_cast<char16_t>(r->bytes[i]) : static_cast<char16_t>(r->characters[i]);
  if (r->isMalloced) KSZoneFree(nullptr, storage);
  return result;
}

TEST(EncodingDecoder, UnicodeMarksAndByteOrder) {
  struct Case {
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {std::string("\x00\x41\x00\x42", 4), u"AB"},  // no mark: big-endian
      {std::string("\xFE\xFF\x00\x41", 4), u"A"},
      {std::string("\xFF\xFE\x41\x00", 4), u"A"},
      {std::string("\xFF\xFE\x41\x00\x42", 5), u"A"},  // a trailing odd byte is ignored
      {std::string("\xFF\xFE", 2), u""},
      {std::string("\x41", 1), u""},
      {std::string("\xD8\x3D\xDE\x00", 4), u"\U0001F600"},
  };
  for (const Case& c : cases) {
    for (KSStringEncoding encoding : {KSStringEncoding(0), KSStringEncoding(KSUnicodeStringEncoding)}) {
      Result r = decode(c.bytes, encoding);
      EXPECT_TRUE(r.ok);
      EXPECT_FALSE(r.isASCII);
      EXPECT_EQ(r.text, c.text);
    }
  }
}

TEST(EncodingDecoder, AllASCIIBytesStayBytesUnlessCharactersAreForced) {
  for (KSStringEncoding encoding : {1u, 2u, 4u, 5u, 9u, 11u, 12u, 13u, 14u, 15u, 30u}) {
    Result bytes = decode("plain", encoding);
    EXPECT_TRUE(bytes.ok && bytes.isASCII) << encoding;
    EXPECT_EQ(bytes.text, u"plain");
    Result characters = decode("plain", encoding, true);
    EXPECT_TRUE(characters.ok && !characters.isASCII) << encoding;
    EXPECT_EQ(characters.text, u"plain");
  }
  Result symbol = decode("A", KSSymbolStringEncoding);  // never taken as ASCII
  EXPECT_FALSE(symbol.isASCII);
  EXPECT_EQ(symbol.text, u"\u0391");
}

TEST(EncodingDecoder, EightBitTables) {
  struct Case {
    KSStringEncoding encoding;
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {KSASCIIStringEncoding, "\xE9", u"\u00E9"},  // bytes from 0x80 are taken as they are
      {KSISOLatin1StringEncoding, "caf\xE9", u"caf\u00E9"},
      {KSWindowsCP1252StringEncoding, "\x80" "5", u"\u20AC" "5"},
      {KSNorvikRomanStringEncoding, "caf\x8E", u"caf\u00E9"},
      {KSTarvonaStringEncoding, "\xFE", u"\uFFFD"},
      {KSISOLatin2StringEncoding, "\xA1", u"\u0104"},
      {KSWindowsCP1251StringEncoding, "\xC0", u"\u0410"},
      {KSWindowsCP1253StringEncoding, "\xC1", u"\u0391"},
      {KSWindowsCP1254StringEncoding, "\xD0", u"\u011E"},
      {KSWindowsCP1250StringEncoding, "\x8A", u"\u0160"},
  };
  for (const Case& c : cases) {
    Result r = decode(c.bytes, c.encoding);
    EXPECT_TRUE(r.ok && !r.isASCII) << c.encoding;
    EXPECT_EQ(r.text, c.text) << c.encoding;
  }
}

TEST(EncodingDecoder, UTF8) {
  Result r = decode("a\xC3\xA9\xF0\x9F\x98\x80", KSUTF8StringEncoding);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.text, u"a\u00E9\U0001F600");
  for (const char* bad : {"ab\xC3", "\xC0\xAF", "x\x80y", "\xED\xA0\x80"}) EXPECT_FALSE(decode(bad, 4).ok) << bad;
}

TEST(EncodingDecoder, NonLossyASCII) {
  Result r = decode("a\\U20AC\\\\\\351\\012", KSNonLossyASCIIStringEncoding);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.text, u"a\u20AC\\\u00E9\n");
  // Escapes cut off by the end or with digits outside their range.
  for (const char* bad : {"\\", "\\U20A", "\\35", "\\U20aC", "\\U2G00", "\\400", "\\38x"})
    EXPECT_FALSE(decode(bad, KSNonLossyASCIIStringEncoding).ok) << bad;
}

TEST(EncodingDecoder, UnknownEncodingsFail) {
  for (KSStringEncoding encoding : {16u, 99u, 65536u}) EXPECT_FALSE(decode("abc", encoding).ok) << encoding;
  // Empty input is an empty result whatever the encoding.
  Result empty = decode("", 99);
  EXPECT_TRUE(empty.ok);
  EXPECT_TRUE(empty.isASCII);
  EXPECT_EQ(decode("", 1, true).isASCII, false);
}

TEST(EncodingDecoder, InlineBufferUpToItsSizeThenZoneMemory) {
  struct Case {
    KSStringEncoding encoding;
    std::string bytes;
    bool malloced;
  } cases[] = {
      {KSISOLatin1StringEncoding, std::string(1008, 'a'), false},
      {KSISOLatin1StringEncoding, std::string(1009, 'a'), true},
      {KSISOLatin1StringEncoding, std::string(504, '\xE9'), false},
      {KSISOLatin1StringEncoding, std::string(505, '\xE9'), true},
      {KSUnicodeStringEncoding, std::string(1010, 'a'), true},  // 505 characters
      {KSUTF8StringEncoding, "\xC3\xA9" + std::string(503, 'a'), true},  // 505 bytes
  };
  for (const Case& c : cases) {
    Result r = decode(c.bytes, c.encoding);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.isMalloced, c.malloced) << c.bytes.size() << " bytes in " << c.encoding;
  }
  // A failure found after zone memory was taken frees it (the leak checker
  // sees it otherwise).
  EXPECT_FALSE(decode(std::string(2000, 'a') + "\xC3", KSUTF8StringEncoding).ok);
}

TEST(EncodingDecoder, CallerOwnedResult) {
  void* storage = nullptr;
  uint32_t count = 0;
  BOOL isASCII = NO;
  ASSERT_TRUE(_KSConvertToASCIIorUnicode("caf\xC3\xA9", 5, KSUTF8StringEncoding, &storage, &count, &isASCII, nullptr));
  EXPECT_FALSE(isASCII);
  EXPECT_EQ(std::u16string(static_cast<char16_t*>(storage), count), u"caf\u00E9");
  KSZoneFree(nullptr, storage);

  ASSERT_TRUE(_KSConvertToASCIIorUnicode("", 0, KSUTF8StringEncoding, &storage, &count, &isASCII, nullptr));
  EXPECT_EQ(storage, nullptr);
  EXPECT_EQ(count, 0u);
  EXPECT_FALSE(_KSConvertToASCIIorUnicode("\xFF", 1, KSUTF8StringEncoding, &storage, &count, &isASCII, nullptr));
}

}  // namespace
