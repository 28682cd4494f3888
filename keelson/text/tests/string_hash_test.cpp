// The byte hash over ASCII text, which is computed from whole words and
// vector multiply-adds (its value at every length is checked against the
// chain with the other hash tests): a byte above 0x7F sends it the other
// way exactly where the hash reads.
#include <gtest/gtest.h>

#include <string>

#include "keelson/text/KSString.h"

TEST(StringHash, AByteAbove0x7FCountsExactlyWhereTheHashReads) {
  std::string text = "abcdefghijklmnopqrstuvwxyz";
  for (size_t n : {3u, 9u, 16u, 26u})
    for (size_t at = 0; at < n; at++) {
      std::string s = text.substr(0, n);
      uint32_t ascii = KSHashCString(s.data(), uint32_t(n));
      s[at] = '\xE9';
      bool read = n <= 16 || at < 8 || at >= n - 8;
      EXPECT_EQ(KSHashCString(s.data(), uint32_t(n)) != ascii, read) << n << " at " << at;
    }
}
