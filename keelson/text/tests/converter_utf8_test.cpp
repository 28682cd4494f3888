// UTF-8 in both directions at the level of single sequences: what the
// encoder writes for characters, pairs and lone surrogates, and which byte
// sequences the decoder takes or refuses (malformed, cut off, over-long).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "keelson/text/KSCharacterConversion.h"
#include "keelson/text/tests/text_test_support.h"

namespace {

// Every character of a short text through the encoder, as bytes.
std::string encode(std::u16string_view text) {
  KSUnicharStream stream = streamOf(text);
  std::string bytes;
  while (KSUnicharStreamHasCurrent(&stream)) {
    unsigned char out[40];
    uint32_t n = KSUnicodeToUTF8(&stream, out);
    EXPECT_GT(n, 0u);
    bytes.append(reinterpret_cast<char*>(out), n);
  }
  return bytes;
}

TEST(ConverterUTF8, Encodes) {
  struct Case {
    std::u16string text;
    std::string bytes;
  } cases[] = {
      {u"a", "a"},
      {u"\u00E9", "\xC3\xA9"},
      {u"\u20AC", "\xE2\x82\xAC"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {std::u16string(1, 0xFFFF), "\xEF\xBF\xBF"},  // a character like any other, not the end
      {std::u16string(1, 0xD83D) + u"a", "\xEF\xBF\xBD" "a"},  // lone high surrogate
      {std::u16string(1, 0xDE00), "\xEF\xBF\xBD"},              // lone low surrogate
      {std::u16string(1, 0xDE00) + std::u16string(1, 0xD83D), "\xEF\xBF\xBD\xEF\xBF\xBD"},  // reversed pair
  };
  for (const Case& c : cases) EXPECT_EQ(encode(c.text), c.bytes);
}

TEST(ConverterUTF8, APairIsConsumedWhole) {
  KSUnicharStream stream = streamOf(u"\U0001F600!");
  unsigned char out[40];
  EXPECT_EQ(KSUnicodeToUTF8(&stream, out), 4u);
  EXPECT_EQ(KSUnicharStreamPosition(&stream), 2u);
  EXPECT_EQ(stream.current, u'!');
}

struct Decoded {
  uint32_t count;            // 0: refused
  std::u16string text;       // the characters
  uint32_t consumed;         // bytes the cursor moved
};

Decoded decodeOne(const std::string& bytes) {
  const auto* start = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* cursor = start;
  unichar out[2] = {0, 0};
  uint32_t n = KSUTF8ToUnicode(&cursor, static_cast<uint32_t>(bytes.size()), out);
  return {n, std::u16string(out, out + n), static_cast<uint32_t>(cursor - start)};
}

TEST(ConverterUTF8, DecodesWellFormedSequences) {
  struct Case {
    std::string bytes;
    std::u16string text;
    uint32_t consumed;
  } cases[] = {
      {"/", u"/", 1},
      {std::string(1, '\0'), std::u16string(1, 0), 1},
      {"\xC3\xA9" "x", u"\u00E9", 2},
      {"\xEF\xBF\xBF", std::u16string(1, 0xFFFF), 3},
      {"\xF0\x9F\x98\x80", u"\U0001F600", 4},
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF", 4},
  };
  for (const Case& c : cases) {
    Decoded d = decodeOne(c.bytes);
    EXPECT_EQ(d.text, c.text);
    EXPECT_EQ(d.consumed, c.consumed);
  }
}

TEST(ConverterUTF8, RefusesMalformedSequencesAndLeavesTheCursor) {
  const char* cases[] = {
      "\xC3",                  // cut off by the end of the data
      "\xE2\x82",              // cut off
      "\xC0\xAF",              // over-long "/"
      "\xE0\x80\xAF",          // over-long "/"
      "\xF0\x80\x80\xAF",      // over-long "/"
      "\xE0\x80\x80",          // over-long U+0000
      "\xC1\xBF",              // over-long U+007F
      "\xE0\x9F\xBF",          // over-long U+07FF
      "\xF0\x8F\xBF\xBF",      // over-long U+FFFF
      "\xED\xA0\x80",          // an encoded surrogate
      "\xED\xBF\xBF",          // an encoded surrogate
      "\xF4\x90\x80\x80",      // beyond U+10FFFF
      "\xF8\x88\x80\x80\x80",  // five-byte form
      "\xFC\x84\x80\x80\x80\x80",  // six-byte form
      "\x80",                  // continuation byte without a lead
      "\xBF",                  // continuation byte without a lead
      "\xC3\x41",              // lead followed by a non-continuation byte
      "\xE2\x28\xA1",          // likewise in the middle
      "\xFE",
      "\xFF",
  };
  for (const char* bytes : cases) {
    Decoded d = decodeOne(bytes);
    EXPECT_EQ(d.count, 0u) << "accepted " << ::testing::PrintToString(std::string(bytes));
    EXPECT_EQ(d.consumed, 0u);
  }
}

// Every character beyond the surrogates, written and read back: the two
// directions agree on the whole code space and on the pair boundaries.
TEST(ConverterUTF8, EveryScalarValueRoundTrips) {
  for (uint32_t value = 0; value <= 0x10FFFF; value++) {
    if (value >= 0xD800 && value <= 0xDFFF) continue;
    std::u16string text;
    if (value > 0xFFFF) {
      text += static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10));
      text += static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF));
    } else {
      text += static_cast<char16_t>(value);
    }
    std::string bytes = encode(text);
    Decoded d = decodeOne(bytes);
    if (d.text != text || d.consumed != bytes.size()) {
      ADD_FAILURE() << "U+" << std::hex << value << " does not round-trip";
      break;
    }
  }
}

}  // namespace
