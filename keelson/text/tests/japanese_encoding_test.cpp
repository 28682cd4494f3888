// The Japanese encodings: EUC with its escape for Tarvona characters, Shift
// JIS through EUC, ISO-2022-JP's escape sequences both ways, every table
// entry through all three, codes the table lacks, cut-off input, the tables
// missing from the resources, and their first load on several threads at
// once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "keelson/collections/KSData.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSLog.h"
#include "keelson/os/tests/own_process.h"
#include "keelson/text/KSJapaneseEncodings.h"
#include "keelson/text/KSString+Encodings.h"
#include "keelson/text/tests/text_test_support.h"

namespace japanese_encoding_test {

namespace {

struct Decoded {
  bool ok;
  std::u16string text;
};

Decoded decode(const std::string& bytes, KSStringEncoding encoding) {
  KSConvertedCharactersBuffer buffer;
  KSConvertedCharacters* r = &buffer.record;
  Decoded d{};
  d.ok = _KSConvertToASCIIorUnicode2(bytes.data(), static_cast<uint32_t>(bytes.size()), encoding, YES, r, nullptr);
  if (d.ok) d.text.assign(reinterpret_cast<char16_t*>(r->characters), r->count);
  if (r->isMalloced) KSZoneFree(nullptr, r->characters);
  return d;
}

struct Encoded {
  bool ok;
  std::string bytes;
};

Encoded encode(std::u16string_view text, KSStringEncoding encoding, bool lossy = false, uint32_t maxLength = 1000) {
  KSString* s = u16(text);
  std::string buffer(maxLength + 8, '\x7F');
  uint32_t filled = 0;
  KSRange remaining{0, 0};
  Encoded e{};
  e.ok = s->getBytes_maxLength_filledLength_encoding_allowLossyConversion_range_remainingRange(
      buffer.data(), maxLength, &filled, encoding, lossy, KSMakeRange(0, s->length()), &remaining);
  for (size_t i = maxLength; i < buffer.size(); i++) EXPECT_EQ(buffer[i], '\x7F') << "wrote past maxLength";
  if (e.ok && remaining.length == 0) e.bytes = buffer.substr(0, filled);
  if (e.ok && remaining.length) e.bytes = "(partial) " + buffer.substr(0, filled);
  return e;
}

std::vector<std::string> logged;

size_t count(const std::string& text) {
  size_t n = 0;
  for (const std::string& line : logged) n += line.find(text) != std::string::npos;
  return n;
}

class JapaneseEncoding : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
};

constexpr KSStringEncoding EUC = KSJapaneseEUCStringEncoding, SJIS = KSShiftJISStringEncoding,
                           JIS = KSISO2022JPStringEncoding;

TEST_F(JapaneseEncoding, CharactersAndBytes) {
  enum Way { both, toBytes, toCharacters };
  struct Case {
    const char* what;
    std::u16string_view text;
    KSStringEncoding encoding;
    bool lossy;
    std::string bytes;
    Way way;
  } cases[] = {
      {"half-width katakana in EUC", u"\uFF71", EUC, false, "\x8E\xB1", both},
      {"half-width katakana in Shift JIS", u"\uFF71", SJIS, false, "\xB1", both},
      {"e acute through EUC's escape", u"\u00E9", EUC, false, "\xA0\xDD", both},
      {"e acute in Shift JIS", u"\u00E9", SJIS, false, "?", toBytes},
      {"e acute in ISO-2022-JP", u"\u00E9", JIS, false, "e", toBytes},
      {"e acute in ISO-2022-JP, lossy", u"\u00E9", JIS, true, "", toBytes},
      {"first kanji in EUC", u"\u4E9C", EUC, false, "\xB0\xA1", both},
      {"first kanji in Shift JIS", u"\u4E9C", SJIS, false, "\x88\x9F", both},
      {"extended row in Shift JIS", u"\u2252", SJIS, false, "\x87\x90", toCharacters},
      {"two kanji in ISO-2022-JP", u"\u4E9C\u5516", JIS, false, "\x1B$B0!0\"\x1B(B", both},
      {"kanji between ASCII", u"a\u4E9Cb", JIS, false, "a\x1B$B0!\x1B(Bb", both},
      {"half-width katakana in ISO-2022-JP", u"\uFF71a", JIS, false, "\x1B(I1\x1B(Ba", both},
      {"ASCII in ISO-2022-JP", u"abc", JIS, false, "abc", both},
      {"unknown escape: only the escape byte goes", u"(Za", JIS, false, "\x1B(Za", toCharacters},
      {"ASCII in EUC", u"abc", EUC, false, "abc", both},
      {"paragraph separator in EUC", u"\u2029", EUC, false, "\n", toBytes},
      {"user-defined area of Shift JIS", u"?a", SJIS, false, "\xF0\x40" "a", toCharacters},
      // A code JIS X 0208 leaves empty is no character: not U+0000.
      {"EUC code absent from the table", u"\uFFFDa", EUC, false, "\xA9\xA1" "a", toCharacters},
      {"Shift JIS of an absent code", u"\uFFFDa", SJIS, false, "\x85\x40" "a", toCharacters},
      {"ISO-2022-JP of an absent code", u"\uFFFDa", JIS, false, "\x1B$B)!\x1B(B" "a", toCharacters},
  };
  for (const Case& c : cases) {
    if (c.way != toCharacters) {
      Encoded e = encode(c.text, c.encoding, c.lossy);
      EXPECT_TRUE(e.ok) << c.what;
      EXPECT_EQ(e.bytes, c.bytes) << c.what;
    }
    if (c.way != toBytes) {
      Decoded d = decode(c.bytes, c.encoding);
      EXPECT_TRUE(d.ok) << c.what;
      EXPECT_EQ(d.text, c.text) << c.what;
    }
  }
}

TEST_F(JapaneseEncoding, ShiftJISAndEUCByArithmetic) {
  struct Case {
    std::string sjis;
    std::string euc;
  } cases[] = {
      {"\x88\x9F", "\xB0\xA1"}, {"\x87\x90", "\xA2\xE2"}, {"\x87\x91", "\xA2\xE1"}, {"\x87\x96", "\xA2\xDD"},
      {"\x87\x41", "\xFE\xA2"}, {"\x87\x80", "\xFE\xE0"}, {"\x81\x40", "\xA1\xA1"}, {"\xEA\xA4", "\xF4\xA6"},
      {"\xB1", "\x8E\xB1"},     {"a", "a"},
  };
  for (const Case& c : cases) {
    unsigned char out[2];
    uint32_t consumed = 0;
    uint32_t n = KSShiftJISToEUC(reinterpret_cast<const unsigned char*>(c.sjis.data()),
                                 static_cast<uint32_t>(c.sjis.size()), out, &consumed);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), c.euc) << c.sjis;
    EXPECT_EQ(consumed, c.sjis.size());
    n = KSEUCToShiftJIS(reinterpret_cast<const unsigned char*>(c.euc.data()), static_cast<uint32_t>(c.euc.size()),
                        out, &consumed);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), c.sjis) << c.sjis;
    EXPECT_EQ(consumed, c.euc.size());
  }
  // Invalid Shift JIS: the extended row's gaps, a bad trail byte, a lead
  // byte the data ends after. Each fails the whole decoding.
  for (std::string bad : {"\x87\x4A", "\x87\x76", "\x88\x7F", "\x80\x40", "\xA0", "ab\x88"}) {
    unsigned char out[2];
    uint32_t consumed = 7;
    std::string lead = bad.substr(bad.size() > 2 ? 2 : 0);
    EXPECT_EQ(KSShiftJISToEUC(reinterpret_cast<const unsigned char*>(lead.data()),
                              static_cast<uint32_t>(lead.size()), out, &consumed),
              0u);
    EXPECT_EQ(consumed, 0u);
    EXPECT_FALSE(decode(bad, SJIS).ok) << bad;
  }
}

TEST_F(JapaneseEncoding, CutOffISO2022JPFails) {
  // Text that ends inside an escape sequence or a two-byte character has
  // lost its end: it fails as invalid Shift JIS does.
  for (std::string cut : {"\x1B", "ab\x1B$", "\x1B$B0", "\x1B$B0!0"}) EXPECT_FALSE(decode(cut, JIS).ok) << cut;
  EXPECT_TRUE(decode("\x1B$B0!", JIS).ok);
}

TEST_F(JapaneseEncoding, EveryTableEntryThroughAllThree) {
  ASSERT_TRUE(decode("\xB0\xA1", EUC).ok);
  ASSERT_EQ(_KSNumSlotsInJisUniTable, 6879u);
  ASSERT_EQ(_KSNumSlotsInUniJisTable, 6879u);
  std::u16string all;
  std::string euc, jis = "\x1B$B";
  for (uint32_t i = 0; i < _KSNumSlotsInJisUniTable; i++) {
    uint16_t code = _JIS0208_To_Uni_Table[2 * i], character = _JIS0208_To_Uni_Table[2 * i + 1];
    ASSERT_EQ(KS16To16BitEncoding(_Uni_to_JIS0208_Table, _KSNumSlotsInUniJisTable, character), code) << code;
    all += static_cast<char16_t>(character);
    euc += static_cast<char>(code >> 8);
    euc += static_cast<char>(code & 0xFF);
    jis += static_cast<char>((code >> 8) - 0x80);
    jis += static_cast<char>((code & 0xFF) - 0x80);
  }
  jis += "\x1B(B";
  EXPECT_EQ(encode(all, EUC, false, 20000).bytes, euc);
  EXPECT_EQ(decode(euc, EUC).text, all);
  EXPECT_EQ(encode(all, JIS, false, 20000).bytes, jis);
  EXPECT_EQ(decode(jis, JIS).text, all);
  Encoded sjis = encode(all, SJIS, false, 20000);
  ASSERT_TRUE(sjis.ok);
  EXPECT_EQ(sjis.bytes.size(), euc.size());
  EXPECT_EQ(decode(sjis.bytes, SJIS).text, all);
}

TEST_F(JapaneseEncoding, StringsAndDataObjects) {
  KSString* text = u16(u"\u65E5\u672C\u8A9E abc");
  for (KSStringEncoding encoding : {EUC, SJIS, JIS}) {
    KSData* data = text->dataUsingEncoding(encoding);
    ASSERT_NE(data, nullptr) << encoding;
    KSString* back = KSString::class_()->alloc()->initWithData_encoding(data, encoding)->autorelease();
    EXPECT_EQ(charactersOf(back), u"\u65E5\u672C\u8A9E abc") << encoding;
    EXPECT_TRUE(text->canBeConvertedToEncoding(encoding));
  }
  // A string of bytes converts as one of characters does.
  KSString* bytes = KSString::class_()->stringWithUTF8String("caf\xC3\xA9");
  KSData* euc = bytes->dataUsingEncoding(EUC);
  ASSERT_NE(euc, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(euc->bytes()), euc->length()), "caf\xA0\xDD");
  KSData* jis = bytes->dataUsingEncoding(JIS);
  ASSERT_NE(jis, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(jis->bytes()), jis->length()), "cafe");
  // Only EUC's escape holds e acute.
  EXPECT_TRUE(u16(u"\u00E9")->canBeConvertedToEncoding(EUC));
  EXPECT_FALSE(u16(u"\u00E9")->canBeConvertedToEncoding(SJIS));
  EXPECT_FALSE(u16(u"\u00E9")->canBeConvertedToEncoding(JIS));
  // A character none of them holds.
  for (KSStringEncoding encoding : {EUC, SJIS, JIS}) {
    EXPECT_FALSE(encode(u"a\u0101", encoding).ok) << encoding;
    EXPECT_FALSE(u16(u"\u0101")->canBeConvertedToEncoding(encoding));
    EXPECT_EQ(encode(u"a\u0101", encoding, true).bytes, "a_") << encoding;
  }
}

TEST_F(JapaneseEncoding, ISO2022JPStopsWhereItsSwitchBackNoLongerFits) {
  // "a", then ESC $ B and two bytes per kanji, then ESC ( B to close.
  struct Case {
    uint32_t maxLength;
    std::string bytes;
  } cases[] = {
      {0, "(partial) "}, {1, "(partial) a"}, {8, "(partial) a"}, {9, "(partial) a\x1B$B0!\x1B(B"},
      {10, "(partial) a\x1B$B0!\x1B(B"}, {11, "a\x1B$B0!0\"\x1B(B"},
  };
  for (const Case& c : cases) EXPECT_EQ(encode(u"a\u4E9C\u5516", JIS, false, c.maxLength).bytes, c.bytes) << c.maxLength;
}

TEST_F(JapaneseEncoding, ISO2022JPOfARange) {
  KSString* text = u16(u"xa\u4E9C\u00E9y");
  struct Case {
    KSRange range;
    bool lossy;
    std::string bytes;
  } cases[] = {
      {{1, 3}, false, "a\x1B$B0!\x1B(Be"}, {{1, 3}, true, "a\x1B$B0!\x1B(B"}, {{0, 0}, false, ""}, {{4, 1}, false, "y"},
  };
  for (const Case& c : cases) {
    std::string buffer(12 * c.range.length + 1, '\x7F');
    uint32_t used = 99;
    ks::send<void>(text, ks::sel<"_getBytesInJISEncoding:range:usedBytes:lossy:">(), buffer.data(), c.range, &used,
                   BOOL(c.lossy));
    EXPECT_EQ(buffer.substr(0, used), c.bytes) << c.range.location << " " << c.lossy;
  }
  uint32_t used = 99;
  char buffer[16];
  ks::send<void>(u16(u"\u0101"), ks::sel<"_getBytesInJISEncoding:range:usedBytes:lossy:">(), buffer, KSMakeRange(0, 1),
                 &used, NO);
  EXPECT_EQ(used, 0u);
}

// Both tables missing: every conversion that needs them fails, each
// failure is logged once, and the tables load once they are there.
TEST(JapaneseTables, MissingUntilTheFilesAreThere) {
  if (ostest::ranInOwnProcess()) return;
  ks::AutoreleasePool pool;
  const char* root = getenv("TARVO_ROOT");
  std::string savedRoot = root ? root : "";
  char emptyRoot[64] = "/tmp/japanese_test_XXXXXX";
  ASSERT_NE(mkdtemp(emptyRoot), nullptr);
  setenv("TARVO_ROOT", emptyRoot, 1);
  logged.clear();
  _KSSetLogCStringFunction([](const char* text, uint32_t length, BOOL) { logged.emplace_back(text, length); });
  for (int round = 0; round < 2; round++) {
    EXPECT_FALSE(decode("\xB0\xA1", EUC).ok);
    EXPECT_FALSE(decode("\x88\x9F", SJIS).ok);
    EXPECT_FALSE(decode("\x1B$B0!\x1B(B", JIS).ok);
    for (KSStringEncoding encoding : {EUC, SJIS, JIS}) {
      EXPECT_FALSE(encode(u"\u4E9C", encoding).ok) << encoding;
      EXPECT_FALSE(u16(u"\u4E9C")->canBeConvertedToEncoding(encoding)) << encoding;
    }
  }
  EXPECT_EQ(count("KSCharConversion: could not load EUCToUnicode conversion table.\n"), 1u);
  EXPECT_EQ(count("KSCharConversion: could not load UnicodeToEUC conversion table.\n"), 1u);
  setenv("TARVO_ROOT", savedRoot.c_str(), 1);
  rmdir(emptyRoot);
  EXPECT_EQ(decode("\xB0\xA1", EUC).text, u"\u4E9C");
  EXPECT_EQ(decode("\x88\x9F", SJIS).text, u"\u4E9C");
  EXPECT_EQ(encode(u"\u4E9C", JIS).bytes, "\x1B$B0!\x1B(B");
  _KSSetLogCStringFunction(nullptr);
  EXPECT_EQ(logged.size(), 2u);
}

// The first conversions of a process, on several threads at once, load
// each table once and all read it whole.
TEST(JapaneseTablesThread, FirstLoadOnSeveralThreads) {
  if (ostest::ranInOwnProcess()) return;
  std::vector<std::thread> threads;
  std::vector<int> right(8, 0);
  for (int t = 0; t < 8; t++)
    threads.emplace_back([t, &right] {
      ks::AutoreleasePool pool;
      bool ok = decode("\x88\x9F\xB1", SJIS).text == u"\u4E9C\uFF71" &&
                encode(u"\u4E9C", t % 2 ? EUC : JIS).bytes == (t % 2 ? "\xB0\xA1" : "\x1B$B0!\x1B(B");
      right[t] = ok;
    });
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 8; t++) EXPECT_TRUE(right[t]) << t;
}

}  // namespace

}  // namespace japanese_encoding_test
