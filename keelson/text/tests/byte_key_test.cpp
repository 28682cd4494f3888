// The byte comparison under 8-bit string keys, which reads short runs in
// overlapping pieces from both ends: it must agree with memcmp at every
// length where the pieces change and wherever the runs differ, and read
// nothing outside them (each run is its own block of exactly its length,
// so the address checker sees a read past either end).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "keelson/text/KSByteKey.h"

TEST(ByteKeyBytes, TheComparisonAgreesWithMemcmpAtEveryLengthAndPlace) {
  for (uint32_t n = 0; n <= 70; n++) {
    std::unique_ptr<char[]> a(new char[n]), b(new char[n]);
    for (uint32_t i = 0; i < n; i++) a[i] = b[i] = static_cast<char>('a' + i % 26);
    EXPECT_EQ(ks::bytekey::sameBytes(a.get(), b.get(), n), memcmp(a.get(), b.get(), n) == 0) << n;
    for (uint32_t at = 0; at < n; at++)
      for (char different : {'#', '\x80', '\xE1'}) {
        b[at] = different;
        EXPECT_EQ(ks::bytekey::sameBytes(a.get(), b.get(), n), memcmp(a.get(), b.get(), n) == 0)
            << n << " bytes differing at " << at;
        b[at] = a[at];
      }
  }
}
