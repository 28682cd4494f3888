// The hive file format: any tree survives encode and decode exactly and
// encodes back to the same bytes, and the decoder refuses every malformed
// file rather than answering part of it.
#include "platform/registry/HiveFormat.h"

#include <gtest/gtest.h>

using namespace registry;

namespace {

HiveKey sampleTree() {
  HiveKey root;
  root.keyClass = "";
  root.setValue("", 1, std::string("root default\0", 13));
  HiveKey& software = root.addSubkey("Software", "");
  HiveKey& brisen = software.addSubkey("Brisen", "");
  HiveKey& defaults = brisen.addSubkey("UserDefaults", "User Defaults");
  defaults.setValue("Version", 1, std::string("1\0", 2));
  defaults.addSubkey("a/b", "").setValue("\n", 0xFFFFFFFFu, std::string("k 9 9 9\ne 00000000\n\0", 20));
  defaults.addSubkey("..", "");
  software.addSubkey("\xE6\x97\xA5", "cls\n");
  root.addSubkey("Environment", "").setValue("TEMP", 2, "%TEMP%");
  return root;
}

void expectSameTree(const HiveKey& a, const HiveKey& b) {
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.keyClass, b.keyClass);
  ASSERT_EQ(a.values.size(), b.values.size()) << a.name;
  for (size_t i = 0; i < a.values.size(); i++) {
    EXPECT_EQ(a.values[i].name, b.values[i].name);
    EXPECT_EQ(a.values[i].type, b.values[i].type);
    EXPECT_EQ(a.values[i].data, b.values[i].data);
  }
  ASSERT_EQ(a.subkeys.size(), b.subkeys.size()) << a.name;
  for (size_t i = 0; i < a.subkeys.size(); i++) expectSameTree(*a.subkeys[i], *b.subkeys[i]);
}

TEST(HiveFormat, TreesRoundTripExactly) {
  HiveKey tree = sampleTree();
  std::string bytes = encodeHive(tree);
  HiveKey decoded;
  std::string reason;
  ASSERT_TRUE(decodeHive(bytes, decoded, reason)) << reason;
  expectSameTree(tree, decoded);
  EXPECT_EQ(encodeHive(decoded), bytes);

  ASSERT_TRUE(decodeHive("", decoded, reason));
  EXPECT_TRUE(decoded.subkeys.empty() && decoded.values.empty());
}

// A well-formed body with a correct checksum, so that only the fault under
// test makes the decoder refuse it.
std::string sealed(const std::string& body) {
  char end[16];
  std::snprintf(end, sizeof end, "e %08x\n", hiveChecksum(body));
  return body + end;
}

TEST(HiveFormat, MalformedFilesAreRefused) {
  const std::string head = "TarvoHive 1\nk 0 0 0\n\n";
  const struct {
    const char* fault;
    std::string bytes;
  } cases[] = {
      {"other header", sealed("TarvoHive 2\nk 0 0 0\n\n")},
      {"no root", sealed("TarvoHive 1\n")},
      {"root with a name", sealed("TarvoHive 1\nk 0 0 1\nr\n")},
      {"depth jump", sealed(head + "k 2 0 1\na\n")},
      {"second root", sealed(head + "k 0 0 0\n\n")},
      {"empty key name", sealed(head + "k 1 0 0\n\n")},
      {"backslash in a key name", sealed(head + "k 1 0 3\na\\b\n")},
      {"repeated key name", sealed(head + "k 1 0 1\na\nk 1 0 1\nA\n")},
      {"repeated value name", sealed(head + "v 1 1 0\nx\nv 1 1 0\nX\n")},
      {"zero byte in a value name", sealed(head + std::string("v 1 1 0\n\0\n", 10))},
      {"length past the end", sealed(head + "v 1 1 99\nx\n")},
      {"leading zero", sealed(head + "v 01 1 0\nx\n")},
      {"number above 32 bits", sealed(head + "v 4294967296 1 0\nx\n")},
      {"missing separator", sealed(head + "v 1 1 0\nxy")},
      {"unknown record", sealed(head + "z\n")},
      {"no end line", head},
      {"upper-case checksum", head + "e " + std::string("ABCDEF01") + "\n"},
      {"bytes after the end", sealed(head) + "x"},
  };
  for (const auto& c : cases) {
    HiveKey root;
    std::string reason;
    EXPECT_FALSE(decodeHive(c.bytes, root, reason)) << c.fault;
    EXPECT_FALSE(reason.empty()) << c.fault;
  }
}

// Every cut and every changed byte of a real hive is caught, so a torn or
// damaged file can never be read as a smaller hive.
TEST(HiveFormat, EveryTruncationAndByteChangeIsCaught) {
  std::string bytes = encodeHive(sampleTree());
  HiveKey root;
  std::string reason;
  for (size_t length = 1; length < bytes.size(); length++)
    EXPECT_FALSE(decodeHive(bytes.substr(0, length), root, reason)) << "cut at " << length;
  for (size_t at = 0; at < bytes.size(); at++) {
    for (unsigned char flip : {0x01u, 0x20u, 0x80u}) {
      std::string changed = bytes;
      changed[at] = static_cast<char>(changed[at] ^ flip);
      EXPECT_FALSE(decodeHive(changed, root, reason)) << "byte " << at << " ^ " << int(flip);
    }
  }
}

}  // namespace
