// Tests of the range functions: subtraction, intersection, union and the
// overlap test by table, ranges whose end passes 2^32, and the text form
// both ways.
#include <gtest/gtest.h>

#include <string>

#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSRange.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/text/KSString.h"

namespace range_test {

namespace {

std::string show(KSRange r) { return "{" + std::to_string(r.location) + ", " + std::to_string(r.length) + "}"; }

constexpr uint32_t kTop = 0xFFFFFFFF;

}  // namespace

TEST(RangeSubtract, TheFourCasesAndTheEmptyOnes) {
  struct Case {
    KSRange a, b, first, second;
  } cases[] = {
      {{0, 10}, {3, 4}, {0, 3}, {7, 3}},   // b strictly inside a
      {{0, 10}, {0, 4}, {4, 6}, {0, 0}},   // b covers a's start
      {{0, 10}, {8, 5}, {0, 8}, {0, 0}},   // b covers a's end
      {{0, 10}, {0, 10}, {10, 0}, {0, 0}}, // b covers all of a
      {{0, 10}, {20, 5}, {0, 0}, {0, 0}},  // b misses a
      {{5, 5}, {0, 5}, {0, 0}, {0, 0}},    // b only touches a
      {{5, 5}, {0, 20}, {20, 0}, {0, 0}},
      // b's end passes 2^32: it still covers a, it does not wrap around to miss it.
      {{10, 10}, {5, kTop}, {kTop, 0}, {0, 0}},
      {{kTop - 9, 9}, {kTop - 5, 2}, {kTop - 9, 4}, {kTop - 3, 3}},
  };
  for (const Case& c : cases) {
    KSRange first{99, 99}, second{99, 99};
    KSSubtractRange(c.a, c.b, &first, &second);
    EXPECT_EQ(show(first), show(c.first)) << show(c.a) << " - " << show(c.b);
    EXPECT_EQ(show(second), show(c.second)) << show(c.a) << " - " << show(c.b);
  }
}

TEST(RangeCombine, IntersectionUnionAndOverlap) {
  struct Case {
    KSRange a, b, intersection, unionRange;
    bool intersects;
  } cases[] = {
      {{0, 5}, {5, 5}, {0, 0}, {0, 10}, false},  // touching
      {{0, 10}, {5, 10}, {5, 5}, {0, 15}, true},
      {{5, 10}, {0, 10}, {5, 5}, {0, 15}, true},
      {{0, 0}, {10, 0}, {0, 0}, {0, 10}, false},  // empty ranges take part in a union
      {{5, 0}, {10, 2}, {0, 0}, {5, 7}, false},
      {{2, 3}, {0, 10}, {2, 3}, {0, 10}, true},
      // Ends past 2^32 are compared exactly; a union that long is cut to 2^32-1.
      {{kTop - 15, 32}, {kTop - 7, 4}, {kTop - 7, 4}, {kTop - 15, 32}, true},
      {{kTop - 15, 32}, {0, 1}, {0, 0}, {0, kTop}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(show(KSIntersectionRange(c.a, c.b)), show(c.intersection)) << show(c.a) << " & " << show(c.b);
    EXPECT_EQ(show(KSUnionRange(c.a, c.b)), show(c.unionRange)) << show(c.a) << " | " << show(c.b);
    EXPECT_EQ(KSIntersectsRange(c.a, c.b), c.intersects ? YES : NO) << show(c.a) << " ? " << show(c.b);
    EXPECT_EQ(KSIntersectsRange(c.b, c.a), c.intersects ? YES : NO) << show(c.b) << " ? " << show(c.a);
  }
}

TEST(RangeCheck, ALocationNearTheTopWithALengthIsOutOfBounds) {
  EXPECT_TRUE(ks::rangeWithin(KSRange{3, 0}, 3));
  EXPECT_TRUE(ks::rangeWithin(KSRange{1, 2}, 3));
  EXPECT_FALSE(ks::rangeWithin(KSRange{2, 2}, 3));
  EXPECT_FALSE(ks::rangeWithin(KSRange{kTop, 2}, 3)) << "the end wraps to 1 in 32 bits";
  EXPECT_FALSE(ks::rangeWithin(KSRange{1, kTop}, 3));
}

TEST(RangeText, FormsAndReadsBack) {
  EXPECT_EQ(cTextOrNil(KSStringFromRange(KSRange{3, 4})), "{3, 4}");
  EXPECT_EQ(cTextOrNil(KSStringFromRange(KSRange{kTop, 0})), "{4294967295, 0}");
  struct Case {
    const char* text;
    KSRange range;
  } cases[] = {
      {"{3, 4}", {3, 4}},     {"-3", {3, 0}},         {"{010, 0x10}", {8, 16}},
      {"", {0, 0}},           {"no numbers", {0, 0}}, {"location 12 then +5", {12, 5}},
      {"{4294967296, 1}", {kTop, 1}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(show(KSRangeFromString(ks::format("%s", c.text))), show(c.range)) << '"' << c.text << '"';
  std::string longText(3000, ' ');
  longText += "{7, 9}";
  EXPECT_EQ(show(KSRangeFromString(ks::format("%s", longText.c_str()))), "{7, 9}") << "past the 1024-byte buffer";
}

}  // namespace range_test
