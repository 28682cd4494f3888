// The byte hash over ASCII text, which is computed from whole words and
// vector multiply-adds: at every length around the 16 bytes it reads, and
// over every byte value below 0x80, it must equal the defining chain.
#include <gtest/gtest.h>

#include <string>

#include "keelson/text/KSString.h"

namespace {

uint32_t chain(const std::string& s) {
  uint32_t n = static_cast<uint32_t>(s.size()), h = n;
  auto add = [&](uint32_t from, uint32_t to) {
    for (uint32_t i = from; i < to; i++) h = h + (h << 8) + static_cast<unsigned char>(s[i]);
  };
  if (n <= 16) {
    add(0, n);
  } else {
    add(0, 8);
    add(n - 8, n);
  }
  return h + (h << (n % 32));
}

}  // namespace

TEST(StringHash, AsciiBytesEqualTheChainAtEveryLengthAndValue) {
  for (int start = 0; start < 128; start += 7) {
    std::string bytes;
    for (uint32_t n = 0; n <= 40; n++) {
      ASSERT_EQ(KSHashCString(bytes.data(), n), chain(bytes)) << "length " << n << " from " << start;
      bytes.push_back(static_cast<char>((start + 37 * n) % 128));
    }
  }
  // A byte above 0x7F anywhere the hash reads takes the widening path.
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
