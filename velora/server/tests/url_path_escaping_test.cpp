// The percent-encoding of a request's URL path: what stays, what is
// encoded and as which bytes, and that a path needing nothing is answered
// itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keelson/text/KSString.h"
#include "velora/server/VLURLPathEscaping.h"
#include "velora/server/tests/velora_test_support.h"

namespace {

using vltest::text;

KSString* characters(std::vector<unichar> c) {
  return KSString::class_()->stringWithCharacters_length(c.data(), static_cast<uint32_t>(c.size()));
}

TEST(VLURLPathEscaping, OnlyWhatAURLMayHoldStays) {
  struct {
    std::vector<unichar> path;
    const char* encoded;
  } cases[] = {
      {{'/', 'a', '-', '.', '_', '~', '!', '$', '&', '\'', '(', ')', '*', '+', ',', ';', '=', ':', '@'},
       "/a-._~!$&'()*+,;=:@"},
      {{'/', '%', '4', '1', '%', '7', 'e'}, "/%41%7e"},         // encoded bytes stay
      {{'/', '%', 'z', 'z', '%', '4'}, "/%25zz%254"},            // a "%" that starts none is encoded
      {{'/', '"', '<', '>', '\\', '^', '`', '{', '|', '}', '[', ']', '?', '#', ' '},
       "/%22%3C%3E%5C%5E%60%7B%7C%7D%5B%5D%3F%23%20"},
      {{'/', 0x01, 0x7F, 0x00}, "/%01%7F%00"},                   // controls, a NUL too
      {{'/', 0xE9}, "/%E9"},                                     // up to U+00FF: the byte it was read from
      {{'/', 0x100, 0x20AC}, "/%C4%80%E2%82%AC"},                // beyond: its UTF-8 bytes
      {{'/', 0xD83D, 0xDE00}, "/%F0%9F%98%80"},                  // a pair as one character
      {{'/', 0xDC00, 'x'}, "/%ED%B0%80x"},                       // a lone half still only URL bytes
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.encoded);
    EXPECT_EQ(text(vl::percentEncodedURLPath(characters(c.path))), c.encoded);
  }
  KSString* plain = characters({'/', 'c', 'g', 'i', '/', 'V', 'e', 'l', 'o', 'r', 'a'});
  EXPECT_EQ(vl::percentEncodedURLPath(plain), plain);
  EXPECT_EQ(vl::percentEncodedURLPath(nil), nil);
}

}  // namespace
