// Tests of data objects as bit vectors: the set operations, compression and
// decompression, the operations that take a compressed argument (which must
// agree with the same operations on the plain form), and malformed
// compressed vectors, which are read as plain without leaving their bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keelson/collections/KSMutableData.h"
#include "keelson/objects/KSAutoreleasePool.h"

namespace bit_vector_test {

namespace {

using Bytes = std::vector<uint8_t>;

KSData* dataOf(const Bytes& bytes) {
  return KSData::class_()->dataWithBytes_length(bytes.data(), uint32_t(bytes.size()));
}

// The bytes in an exactly sized heap block, so that AddressSanitizer sees
// any read past the end.
KSData* exactDataOf(const Bytes& bytes) {
  void* block = malloc(bytes.size() ? bytes.size() : 1);
  if (!bytes.empty()) memcpy(block, bytes.data(), bytes.size());
  return KSData::class_()->dataWithBytesNoCopy_length(block, uint32_t(bytes.size()));
}

KSMutableData* mutableOf(const Bytes& bytes) {
  return KSMutableData::class_()->dataWithBytes_length(bytes.data(), uint32_t(bytes.size()));
}

Bytes bytesOf(KSData* data) {
  auto* p = static_cast<const uint8_t*>(data->bytes());
  return Bytes(p, p + data->length());
}

// A sparse vector: a few set bytes among long zero runs, of 5, 6, 300 and
// 1000 bytes.
Bytes sparse() {
  Bytes v;
  auto zeros = [&](size_t n) { v.insert(v.end(), n, 0); };
  v.push_back(0x11);
  zeros(5);
  v.push_back(0x22);
  zeros(6);
  v.push_back(0x44);
  zeros(300);
  v.push_back(0x88);
  v.push_back(0x01);
  zeros(1000);
  v.push_back(0x80);
  return v;
}

struct BitVectorTest : ::testing::Test {
  ks::AutoreleasePool pool;
};

}  // namespace

TEST_F(BitVectorTest, SetOperations) {
  EXPECT_TRUE(dataOf({1})->isEqualToBitVector(dataOf({1, 0, 0})));
  EXPECT_TRUE(dataOf({1, 0, 0})->isEqualToBitVector(dataOf({1})));
  EXPECT_FALSE(dataOf({1})->isEqualToBitVector(dataOf({1, 2})));
  EXPECT_TRUE(dataOf({})->isEqualToBitVector(dataOf({0, 0})));
  EXPECT_EQ(bytesOf(dataOf({1, 2})->intersectionWithBitVector(dataOf({3, 4, 5}))), (Bytes{1}));
  EXPECT_EQ(dataOf({2})->intersectionWithBitVector(dataOf({1}))->length(), 0u);
  EXPECT_EQ(bytesOf(dataOf({1})->unionWithBitVector(dataOf({2, 4}))), (Bytes{3, 4}));
  EXPECT_EQ(bytesOf(dataOf({2, 4})->unionWithBitVector(dataOf({1}))), (Bytes{3, 4}));
  EXPECT_TRUE(dataOf({0, 6})->intersectsBitVector(dataOf({0, 2, 1})));
  EXPECT_FALSE(dataOf({1, 6})->intersectsBitVector(dataOf({2, 1})));
  EXPECT_EQ(dataOf({0xFF, 0x01})->numberOfSetBits(), 9u);
  EXPECT_EQ(dataOf({})->numberOfSetBits(), 0u);

  KSMutableData* m = mutableOf({0xFF, 0x0F, 0x03});
  m->intersectBitVector(dataOf({0x0F, 0xFF}));
  EXPECT_EQ(bytesOf(m), (Bytes{0x0F, 0x0F}));
  m->unionBitVector(dataOf({0x10, 0x00, 0x07}));
  EXPECT_EQ(bytesOf(m), (Bytes{0x1F, 0x0F, 0x07}));
}

TEST_F(BitVectorTest, CompressionTable) {
  struct Case {
    const char* what;
    Bytes plain;
    Bytes compressed;
  } cases[] = {
      {"one run of 7", {1, 0, 0, 0, 0, 0, 0, 0, 2}, {1, 2, 1, 0, 7, 1, 0}},
      {"trailing zeros dropped", {1, 2, 0}, {1, 2}},
      {"a run of 5 is kept", {1, 0, 0, 0, 0, 0, 2, 3}, {1, 0, 0, 0, 0, 0, 2, 3}},
      {"a run of 6 is taken out", {9, 0, 0, 0, 0, 0, 0, 3, 4, 5, 6, 7, 8}, {9, 3, 4, 5, 6, 7, 8, 1, 0, 6, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KSData* compressed = dataOf(c.plain)->_compressIfNeeded();
    EXPECT_EQ(bytesOf(compressed), c.compressed);
    Bytes stripped = c.plain;
    while (!stripped.empty() && stripped.back() == 0) stripped.pop_back();
    EXPECT_EQ(bytesOf(compressed->_decompressIfNeeded()), stripped);
  }
  KSData* small = dataOf({1, 2, 3});
  EXPECT_EQ(small->_compressIfNeeded(), small);
  EXPECT_EQ(small->_decompressIfNeeded(), small);
}

// A run of 300 zero bytes is recorded as 255 and 45 at one offset.
TEST_F(BitVectorTest, LongRunsSplitAt255) {
  Bytes plain = {7, 7, 7, 7, 7, 7, 7, 7};
  plain.insert(plain.end(), 300, 0);
  plain.insert(plain.end(), {5, 5, 5, 5, 5, 5, 5, 5});
  Bytes compressed = bytesOf(dataOf(plain)->_compressIfNeeded());
  Bytes expected = {7, 7, 7, 7, 7, 7, 7, 7, 5, 5, 5, 5, 5, 5, 5, 5, 8, 0, 255, 8, 0, 45, 2, 0};
  EXPECT_EQ(compressed, expected);
  EXPECT_EQ(bytesOf(dataOf(compressed)->_decompressIfNeeded()), plain);
}

// Whatever the receiver, a compressed argument gives what its plain form gives.
TEST_F(BitVectorTest, CompressedArgumentsAgreeWithPlainOnes) {
  Bytes plain = sparse();
  KSData* compressed = dataOf(plain)->_compressIfNeeded();
  ASSERT_LT(compressed->length(), plain.size());
  std::vector<Bytes> receivers = {{}, {0x01}, {0xEE}, {0, 0, 0, 0, 0, 0, 0, 0x40}, Bytes(320, 0), sparse(),
                                  Bytes(2000, 0)};
  receivers[4][314] = 0x80;  // meets the byte after the 300 run
  receivers[6][1999] = 0x01;  // past the vector's end
  for (size_t i = 0; i < receivers.size(); i++) {
    SCOPED_TRACE(i);
    KSData* receiver = dataOf(receivers[i]);
    EXPECT_EQ(receiver->_intersectsBitVectorMaybeCompressed(compressed), receiver->intersectsBitVector(dataOf(plain)));
    KSMutableData* viaCompressed = mutableOf(receivers[i]);
    viaCompressed->_unionBitVectorMaybeCompressed(compressed);
    KSMutableData* viaPlain = mutableOf(receivers[i]);
    viaPlain->unionBitVector(dataOf(plain));
    EXPECT_TRUE(viaCompressed->isEqualToBitVector(viaPlain));
  }
  EXPECT_FALSE(dataOf({1})->_intersectsBitVectorMaybeCompressed(dataOf({})));
}

// Vectors ending in 0 whose trailing bytes do not describe a compressed
// form are plain vectors, in decompression and in both operations.
TEST_F(BitVectorTest, MalformedCompressedVectorsReadAsPlain) {
  Bytes cases[] = {
      {0},                                  // too short to hold a count
      {0xFF, 0},                            // 255 entries claimed in 2 bytes
      {1, 2, 3, 5, 0},                      // 3n + 2 = 17 > 5
      {1, 2, 0x40, 0, 7, 1, 0},             // offset 64 beyond 2 literal bytes
      {1, 2, 3, 2, 0, 7, 1, 0, 7, 2, 0},    // offsets 2 then 1: decreasing
      {1, 0xFF, 0xFF, 9, 1, 0},             // offset 0xFFFF
  };
  for (const Bytes& bytes : cases) {
    SCOPED_TRACE(::testing::PrintToString(bytes));
    KSData* vector = exactDataOf(bytes);
    EXPECT_EQ(vector->_decompressIfNeeded(), vector);
    KSData* receiver = dataOf(Bytes(64, 0xFF));
    EXPECT_EQ(receiver->_intersectsBitVectorMaybeCompressed(vector), receiver->intersectsBitVector(vector));
    KSMutableData* united = mutableOf({0x10});
    united->_unionBitVectorMaybeCompressed(vector);
    KSMutableData* plain = mutableOf({0x10});
    plain->unionBitVector(vector);
    EXPECT_EQ(bytesOf(united), bytesOf(plain));
  }
  // Well formed: two entries at one offset, and an entry at the literals' end.
  KSData* sameOffset = exactDataOf({1, 2, 1, 0, 3, 1, 0, 4, 2, 0});
  EXPECT_EQ(bytesOf(sameOffset->_decompressIfNeeded()), (Bytes{1, 0, 0, 0, 0, 0, 0, 0, 2}));
  KSData* atEnd = exactDataOf({5, 1, 0, 2, 1, 0});
  EXPECT_EQ(bytesOf(atEnd->_decompressIfNeeded()), (Bytes{5, 0, 0}));
}

}  // namespace bit_vector_test
