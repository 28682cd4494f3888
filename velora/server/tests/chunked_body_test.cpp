// The chunked body reader: what each coded body decodes to, or the status
// it is refused with, the same whether its bytes come at once or one at a
// time, and where a body ends when the next request's bytes follow it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "velora/server/VLChunkedBody.h"

namespace {

using State = velora::ChunkedBody::State;

struct ChunkedCase {
  const char* label;
  std::string coded;
  std::string decoded;  // for a body read whole
  int refusal;          // 0: read whole
};
void PrintTo(const ChunkedCase& c, std::ostream* out) { *out << c.label; }

class VLChunkedBody : public ::testing::TestWithParam<ChunkedCase> {};

constexpr uint64_t kLimit = 64;

std::string repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; i++) all += text;
  return all;
}

TEST_P(VLChunkedBody, DecodesOrRefusesAlikeInAnyPieces) {
  const ChunkedCase& c = GetParam();
  for (size_t piece : {c.coded.size(), size_t(1)}) {
    velora::ChunkedBody reader(kLimit);
    std::string decoded;
    size_t used = 0;
    while (used < c.coded.size() && reader.state() == State::Reading)
      used += reader.feed(c.coded.data() + used, std::min(piece, c.coded.size() - used), &decoded);
    EXPECT_EQ(reader.refusal(), c.refusal) << "pieces of " << piece;
    if (c.refusal) continue;
    EXPECT_EQ(reader.state(), State::Done) << "pieces of " << piece;
    EXPECT_EQ(decoded, c.decoded) << "pieces of " << piece;
    EXPECT_EQ(used, c.coded.size()) << "pieces of " << piece;
    EXPECT_EQ(reader.dataLength(), c.decoded.size());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, VLChunkedBody,
    ::testing::Values(
        ChunkedCase{"TwoChunks", "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", "hello world", 0},
        ChunkedCase{"NoData", "0\r\n\r\n", "", 0},
        ChunkedCase{"ExtensionsAreIgnored", "5;name=value;q=\"a;b\"\r\nhello\r\n0;last\r\n\r\n", "hello", 0},
        ChunkedCase{"BlanksBeforeAnExtension", "5 \t;x\r\nhello\r\n0\r\n\r\n", "hello", 0},
        ChunkedCase{"TrailerLinesAreDropped", "3\r\nabc\r\n0\r\nX-Sum: 1\r\nX-Other: 2\r\n\r\n", "abc", 0},
        ChunkedCase{"HexOfEitherCaseAndLeadingZeros", "00A\r\n0123456789\r\nb\r\n0123456789a\r\n0\r\n\r\n",
                    "01234567890123456789a", 0},
        ChunkedCase{"BareLineFeeds", "3\nabc\n0\n\n", "abc", 0},
        ChunkedCase{"DataHoldingLineEnds", "4\r\n\r\n\r\n\r\n0\r\n\r\n", "\r\n\r\n", 0},
        ChunkedCase{"ExactlyTheLimit", "40\r\n" + std::string(64, 'x') + "\r\n0\r\n\r\n", std::string(64, 'x'), 0},
        ChunkedCase{"OneChunkOverTheLimit", "41\r\n" + std::string(65, 'x') + "\r\n0\r\n\r\n", "", 413},
        ChunkedCase{"ChunksTogetherOverTheLimit", "20\r\n" + std::string(32, 'x') + "\r\n21\r\n", "", 413},
        ChunkedCase{"ASizeThatOverflows", "10000000000000001\r\nx\r\n0\r\n\r\n", "", 400},
        ChunkedCase{"TheLargestSizeIsTooLarge", "ffffffffffffffff\r\n", "", 413},
        ChunkedCase{"NoDigits", ";x\r\n0\r\n\r\n", "", 400},
        ChunkedCase{"ANegativeSize", "-1\r\nx\r\n0\r\n\r\n", "", 400},
        ChunkedCase{"TextAfterTheSize", "5x\r\nhello\r\n0\r\n\r\n", "", 400},
        ChunkedCase{"TwoSizesOnALine", "1 2\r\nx\r\n0\r\n\r\n", "", 400},
        ChunkedCase{"DataLongerThanItsSize", "3\r\nabcd\r\n0\r\n\r\n", "", 400},
        ChunkedCase{"ABareCarriageReturnInTheSizeLine", "3\rabc\r\n0\r\n\r\n", "", 400},
        ChunkedCase{"ASizeLineOverTheLineLength", "1;" + std::string(5000, 'e') + "\r\nx\r\n0\r\n\r\n", "", 400},
        // Coded bytes past twice the limit and 64 KiB, the data far below it.
        ChunkedCase{"ExtensionsThatWouldTakeRoomWithoutEnd",
                    repeated("1;" + std::string(4000, 'e') + "\r\nx\r\n", 20), "", 413}),
    [](const auto& info) { return std::string(info.param.label); });

// Bytes after the last chunk's trailer are the next request's.
TEST(VLChunkedBodyEnd, WhatFollowsTheBodyIsNotTaken) {
  std::string next = "GET / HTTP/1.1\r\n\r\n";
  std::string coded = "3\r\nabc\r\n0\r\n\r\n";
  velora::ChunkedBody reader(kLimit);
  std::string decoded;
  std::string both = coded + next;
  EXPECT_EQ(reader.feed(both.data(), both.size(), &decoded), coded.size());
  EXPECT_EQ(reader.state(), State::Done);
  EXPECT_EQ(decoded, "abc");
  // Read on without keeping the data: the listener's way.
  velora::ChunkedBody scan(kLimit);
  EXPECT_EQ(scan.feed(both.data(), 5, nullptr), 5u);
  EXPECT_EQ(scan.feed(both.data() + 5, both.size() - 5, nullptr), coded.size() - 5);
  EXPECT_EQ(scan.state(), State::Done);
}

}  // namespace
