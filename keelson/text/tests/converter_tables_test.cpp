// The 8-bit converters in both directions and lossy ASCII, driven through a
// character stream filled by hand (no string object behind it), so the
// converters are tested on their own.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "keelson/text/KSCharacterConversion.h"
#include "keelson/text/tests/text_test_support.h"

namespace {

// The bytes convert gives the one character c, or "" when it fails; a
// failing converter must leave the stream where it was.
std::string convertOne(KSUnicodeToBytesFunction convert, unichar c) {
  KSUnicharStream stream = streamOf(std::u16string(1, c));
  unsigned char out[40];
  uint32_t n = convert(&stream, out);
  if (n == 0) {
    EXPECT_EQ(stream.index, 1u) << "failure moved the stream, U+" << std::hex << c;
    EXPECT_EQ(stream.current, c);
    return "";
  }
  EXPECT_FALSE(KSUnicharStreamHasCurrent(&stream)) << "the character was not consumed";
  return std::string(reinterpret_cast<char*>(out), n);
}

struct Encoding {
  const char* name;
  unichar (*toUnicode)(uint32_t);
  KSUnicodeToBytesFunction fromUnicode;
  uint32_t firstTableByte;  // bytes below it are their own characters
  bool paragraphToNewline;  // U+2029 encodes as 0x0A
};

const Encoding kEncodings[] = {
    {"Tarvona", KSTARVONAToPrecompUnicode, KSUnicodeToTARVONA, 0x80, true},
    {"ISO Latin-2", KSISOLatin2ToPrecompUnicode, KSUnicodeToISOLatin2, 0xA0, true},
    {"code page 1250", KSWinCodePage1250ToUnicode, KSUnicodeToWinCodePage1250, 0x80, true},
    {"code page 1251", KSAdobeStandardCyrillicToUnicode, KSUnicodeToAdobeStandardCyrillic, 0x80, true},
    {"code page 1252", KSWinLatin1ToUnicode, KSUnicodeToWinLatin1, 0x80, true},
    {"code page 1253", KSWinCodePage1253ToUnicode, KSUnicodeToWinCodePage1253, 0x80, true},
    {"code page 1254", KSWinCodePage1254ToUnicode, KSUnicodeToWinCodePage1254, 0x80, true},
    {"Norvik Roman", KSNorvikRomanToPrecompUnicode, KSUnicodeToNorvikRoman, 0x80, false},
    {"Adobe Standard", KSAdobeStandardToPrecompUnicode, KSUnicodeToAdobeStandard, 0xA0, true},
    {"Symbol", KSSymbolToPrecompUnicode, KSUnicodeToSymbol, 0x00, true},
    {"dingbats", KSOrlaneDingbatToPrecompUnicode, KSUnicodeToDingbat, 0x00, true},
    {"ISO Latin-1", KSISOLatin1ToPrecompUnicode, KSUnicodeToISOLatin1, 0x100, true},
    {"ASCII", KSASCIIToPrecompUnicode, KSUnicodeToASCII, 0x100, true},
};

// The byte a character of one of the tables encodes to when it is not the
// byte it was decoded from: characters that only decode, and the font
// tables' duplicates, which go to the later byte.
int expectedByte(const Encoding& e, uint32_t byte, unichar c) {
  std::string name = e.name;
  if (c == 0x2122 && (name == "code page 1250" || name == "code page 1251" || name == "code page 1252" ||
                      name == "code page 1254"))
    return -1;
  if (c == 0xF8FB && name == "code page 1253") return -1;
  if (name == "Symbol" && (byte == 0xD2 || byte == 0xD3 || byte == 0xD4)) return static_cast<int>(byte + 0x10);
  if (name == "ASCII" && byte >= 0x80) return -1;  // bytes from 0x80 decode, but only 7-bit characters encode
  if (name == "ISO Latin-2" && byte >= 0x80 && byte < 0xA0) return -1;  // likewise the C1 controls
  return static_cast<int>(byte);
}

TEST(ConverterTables, EveryDecodedCharacterEncodesBackToItsByte) {
  for (const Encoding& e : kEncodings) {
    for (uint32_t byte = 0; byte < 0x100; byte++) {
      unichar c = e.toUnicode(byte);
      if (byte < e.firstTableByte && byte < 0x80) {
        EXPECT_EQ(c, byte) << e.name;
      }
      if (c == 0xFFFD) continue;
      int expected = expectedByte(e, byte, c);
      std::string bytes = convertOne(e.fromUnicode, c);
      if (expected < 0) {
        EXPECT_EQ(bytes, "") << e.name << " byte 0x" << std::hex << byte;
      } else {
        ASSERT_EQ(bytes.size(), 1u) << e.name << " byte 0x" << std::hex << byte << " U+" << c;
        EXPECT_EQ(static_cast<unsigned char>(bytes[0]), expected) << e.name << " U+" << std::hex << c;
      }
    }
  }
}

TEST(ConverterTables, BytesToCharacters) {
  struct Case {
    unichar (*toUnicode)(uint32_t);
    uint32_t byte;
    unichar expected;
  } cases[] = {
      {KSTARVONAToPrecompUnicode, 0x80, 0x00A0},       {KSTARVONAToPrecompUnicode, 0xFE, 0xFFFD},
      {KSTARVONAToPrecompUnicode, 0xFF, 0xFFFD},       {KSISOLatin2ToPrecompUnicode, 0x80, 0x0080},
      {KSISOLatin2ToPrecompUnicode, 0xA1, 0x0104},     {KSWinCodePage1250ToUnicode, 0x99, 0x2122},
      {KSWinCodePage1250ToUnicode, 0x81, 0xFFFD},      {KSAdobeStandardCyrillicToUnicode, 0x99, 0x2122},
      {KSAdobeStandardCyrillicToUnicode, 0xC0, 0x0410}, {KSWinLatin1ToUnicode, 0x99, 0x2122},
      {KSWinLatin1ToUnicode, 0x80, 0x20AC},            {KSWinLatin1ToUnicode, 0x8E, 0xFFFD},
      {KSWinLatin1ToUnicode, 0xE9, 0x00E9},            {KSWinCodePage1253ToUnicode, 0xAA, 0xF8F9},
      {KSWinCodePage1253ToUnicode, 0xD2, 0xF8FA},      {KSWinCodePage1253ToUnicode, 0xFF, 0xF8FB},
      {KSWinCodePage1253ToUnicode, 0xC1, 0x0391},      {KSWinCodePage1254ToUnicode, 0x99, 0x2122},
      {KSWinCodePage1254ToUnicode, 0xD0, 0x011E},      {KSNorvikRomanToPrecompUnicode, 0x80, 0x00C4},
      {KSNorvikRomanToPrecompUnicode, 0x8E, 0x00E9},   {KSNorvikRomanToPrecompUnicode, 0xF0, 0xF8FF},
      {KSSymbolToPrecompUnicode, 0x41, 0x0391},        {KSSymbolToPrecompUnicode, 0x0A, 0xFFFD},
      {KSOrlaneDingbatToPrecompUnicode, 0x21, 0x2701}, {KSOrlaneDingbatToPrecompUnicode, 0x20, 0xFFFD},
      {KSAdobeStandardToPrecompUnicode, 0x41, 0x0041}, {KSAdobeStandardToPrecompUnicode, 0xE1, 0x00C6},
      {KSAdobeStandardToPrecompUnicode, 0xA0, 0xFFFD}, {KSISOLatin1ToPrecompUnicode, 0xE9, 0x00E9},
      {KSNorvikRomanToPrecompUnicode, 0x1E9, 0x00C8},  // only the low 8 bits count
  };
  for (const Case& c : cases) EXPECT_EQ(c.toUnicode(c.byte), c.expected) << "byte 0x" << std::hex << c.byte;
}

TEST(ConverterTables, ParagraphSeparatorIsNewlineEverywhereButNorvikRoman) {
  for (const Encoding& e : kEncodings)
    EXPECT_EQ(convertOne(e.fromUnicode, 0x2029), e.paragraphToNewline ? "\n" : "") << e.name;
}

TEST(ConverterTables, CharactersToBytes) {
  struct Case {
    KSUnicodeToBytesFunction convert;
    unichar c;
    std::string expected;  // "" for no representation
  } cases[] = {
      {KSUnicodeToISOLatin2, 0x0080, ""},           {KSUnicodeToISOLatin1, 0x0080, "\x80"},
      {KSUnicodeToISOLatin1, 0x0100, ""},           {KSUnicodeToTARVONA, 0xFFFD, "\xFF"},
      {KSUnicodeToSymbol, 'A', ""},                 {KSUnicodeToSymbol, 0x0391, "A"},
      {KSUnicodeToWinLatin1, 0x0081, ""},           {KSUnicodeToWinLatin1, 0x00E9, "\xE9"},
      {KSUnicodeToWinLatin1, 0x017D, ""},           {KSUnicodeToAdobeStandard, 0x0090, "\x90"},
      {KSUnicodeToASCII, 0x00E9, ""},               {KSUnicodeToNorvikRoman, 0xFFFF, ""},
      {KSUnicodeToWinCodePage1253, 0x2122, "\x99"},  // only code page 1253 keeps the trade mark
  };
  for (const Case& c : cases) EXPECT_EQ(convertOne(c.convert, c.c), c.expected) << "U+" << std::hex << c.c;
}

TEST(ConverterTables, LossyASCIIStandsInOrUnderscores) {
  struct Case {
    unichar c;
    const char* expected;
  } cases[] = {
      {'a', "a"},        {0x2029, "\n"}, {0x00C6, "AE"}, {0x2026, "..."}, {0x00BD, "12"},
      {0x00A7, "_"},     {0x20AC, "_"},  {0x00E9, "e"},  {0x00DF, "ss"},  {0xFFFF, "_"},
  };
  for (const Case& c : cases) EXPECT_EQ(convertOne(KSUnicodeToLossyASCII, c.c), c.expected) << "U+" << std::hex << c.c;
}

TEST(ConverterTables, TarvonaWithoutAStream) {
  struct Case {
    unichar c;
    int expected;  // -1: none
  } cases[] = {{'a', 'a'}, {0x00C0, 0x81}, {0x0085, -1}, {0xFFFE, -1}, {0xFFFF, -1}, {0xFFFD, 0xFF}, {0x20AC, -1}};
  for (const Case& c : cases) {
    unsigned char out = 0;
    uint32_t n = KSPrecompUnicodeToTARVONA(c.c, &out);
    EXPECT_EQ(n, c.expected < 0 ? 0u : 1u) << "U+" << std::hex << c.c;
    if (c.expected >= 0) {
      EXPECT_EQ(out, c.expected);
    }
  }
}

}  // namespace
