// Tests of map tables: the not-a-key markers, null values, the retain and
// release order of the insert variants, comparison, copying, enumeration,
// owned pointers, and the reference-count side table's use of a map.
#include <gtest/gtest.h>

#include "keelson/objects/tests/objects_fixtures.h"

#include <climits>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "hash_test_objects.h"
#include "keelson/collections/KSCollectionRaise.h"
#include "keelson/collections/KSCStringTableCallBacks.h"
#include "keelson/collections/KSMapTable.h"
#include "keelson/collections/KSTableContents.h"
#include "keelson/text/KSString.h"

namespace map_table_test {

namespace {

using Events = std::vector<std::string>;

const void* W(intptr_t value) { return reinterpret_cast<const void*>(value); }
void* M(intptr_t value) { return reinterpret_cast<void*>(value); }  // for out references

void expectRaise(const std::function<void()>& f, const std::string& reason) {
  Raised e = raisedBy(f);
  EXPECT_EQ(e.name, "KSInvalidArgumentException");
  EXPECT_EQ(e.reason, reason);
}

// Raises of every function that refuses the marker, leaving the table empty.
void expectMarkerRefused(KSMapTable* table, const void* marker) {
  expectRaise([&] { KSMapInsert(table, marker, W(1)); }, "*** KSMapInsert(): attempt to insert notAKeyMarker");
  expectRaise([&] { KSMapInsertKnownAbsent(table, marker, W(1)); },
              "*** KSMapInsertKnownAbsent(): attempt to insert notAKeyMarker");
  expectRaise([&] { KSMapInsertIfAbsent(table, marker, W(1)); },
              "*** KSMapInsertIfAbsent(): attempt to insert notAKeyMarker");
  expectRaise([&] { KSMapRemove(table, marker); }, "*** KSMapRemove(): attempt to remove notAKeyMarker");
  EXPECT_EQ(KSMapGet(table, marker), nullptr);  // asking is fine
}

TEST(MapTable, IntegerKeysStoreZeroAndRefuseTheSmallestInt) {
  const void* marker = W(INT32_MIN);
  EXPECT_EQ(KSIntMapKeyCallBacks.notAKeyMarker, marker);
  EXPECT_EQ(ks::pointerBits(marker), 0xFFFFFFFF80000000u);
  KSMapTable* table = KSCreateMapTable(KSIntMapKeyCallBacks, KSIntMapValueCallBacks, 0);
  expectMarkerRefused(table, marker);
  KSMapInsert(table, W(0), W(10));
  KSMapInsert(table, W(-1), W(11));
  KSMapInsert(table, W(INT32_MAX), W(12));
  EXPECT_EQ(KSMapGet(table, W(0)), W(10));
  EXPECT_EQ(KSMapGet(table, W(-1)), W(11));
  EXPECT_EQ(KSMapGet(table, W(INT32_MAX)), W(12));
  EXPECT_EQ(KSMapGet(table, marker), nullptr);
  KSMapRemove(table, W(0));
  EXPECT_EQ(KSCountMapTable(table), 2u);
  KSFreeMapTable(table);
}

TEST(MapTable, PointerOrNullKeysStoreNullAndRefuseAllOnes) {
  const void* marker = reinterpret_cast<const void*>(UINTPTR_MAX);
  EXPECT_EQ(KSNonOwnedPointerOrNullMapKeyCallBacks.notAKeyMarker, marker);
  KSMapTable* table = KSCreateMapTable(KSNonOwnedPointerOrNullMapKeyCallBacks, KSNonOwnedPointerMapValueCallBacks, 0);
  expectMarkerRefused(table, marker);
  KSMapInsert(table, nullptr, W(5));
  void* key = M(1234);
  void* value = nullptr;
  EXPECT_TRUE(KSMapMember(table, nullptr, &key, &value));
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(value, W(5));
  KSFreeMapTable(table);

  // Plain pointer keys refuse null instead.
  KSMapTable* pointers = KSCreateMapTable(KSNonOwnedPointerMapKeyCallBacks, KSNonOwnedPointerMapValueCallBacks, 0);
  expectMarkerRefused(pointers, nullptr);
  KSFreeMapTable(pointers);
}

TEST(MapTable, MemberTellsANullValueFromAnAbsentKey) {
  KSMapTable* table = KSCreateMapTable(KSIntMapKeyCallBacks, KSIntMapValueCallBacks, 0);
  KSMapInsert(table, W(3), nullptr);
  void* key = M(99);
  void* value = M(99);
  EXPECT_EQ(KSMapGet(table, W(3)), nullptr);
  EXPECT_TRUE(KSMapMember(table, W(3), nullptr, &value));
  EXPECT_EQ(value, nullptr);
  value = M(99);
  EXPECT_FALSE(KSMapMember(table, W(4), &key, &value));
  EXPECT_EQ(key, W(99));
  EXPECT_EQ(value, W(99));
  KSFreeMapTable(table);
}

class MapTableObjects : public ::testing::Test {
 protected:
  void SetUp() override { hashTestLog().clear(); }
  const Events& events() { return hashTestLog().events; }
  HashTestObject k{"k", 7, 1}, kTwin{"k2", 7, 1}, v1{"v1", 1, 10}, v2{"v2", 2, 11};
};

TEST_F(MapTableObjects, InsertOfAPresentKeyReplacesOnlyTheValue) {
  KSMapTable* table = KSCreateMapTable(KSObjectMapKeyCallBacks, KSObjectMapValueCallBacks, 0);
  KSMapInsert(table, &k, &v1);
  EXPECT_EQ(events(), (Events{"retain v1", "retain k"}));
  hashTestLog().clear();
  KSMapInsert(table, &kTwin, &v2);
  // The new value is retained first; the old value is released; the new key
  // is neither stored nor retained.
  EXPECT_EQ(events(), (Events{"retain v2", "release v1"}));
  void* storedKey = nullptr;
  void* value = nullptr;
  EXPECT_TRUE(KSMapMember(table, &kTwin, &storedKey, &value));
  EXPECT_EQ(storedKey, &k);
  EXPECT_EQ(value, &v2);
  hashTestLog().clear();
  KSMapRemove(table, &kTwin);
  EXPECT_EQ(events(), (Events{"release k", "release v2"}));
  EXPECT_EQ(k.retains + kTwin.retains + v1.retains + v2.retains, 0);
  KSFreeMapTable(table);
}

TEST_F(MapTableObjects, InsertIfAbsentAnswersTheStoredKeyAndKeepsTheValue) {
  KSMapTable* table = KSCreateMapTable(KSObjectMapKeyCallBacks, KSObjectMapValueCallBacks, 0);
  EXPECT_EQ(KSMapInsertIfAbsent(table, &k, &v1), nullptr);
  EXPECT_EQ(events(), (Events{"retain k", "retain v1"}));
  hashTestLog().clear();
  EXPECT_EQ(KSMapInsertIfAbsent(table, &kTwin, &v2), &k);
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(KSMapGet(table, &k), &v1);
  KSFreeMapTable(table);
}

TEST_F(MapTableObjects, KnownAbsentOfAPresentKeyRaisesNamingIt) {
  KSMapTable* table = KSCreateMapTable(KSObjectMapKeyCallBacks, KSObjectMapValueCallBacks, 0);
  KSMapInsertKnownAbsent(table, &k, &v1);
  hashTestLog().clear();
  expectRaise([&] { KSMapInsertKnownAbsent(table, &kTwin, &v2); },
              "*** KSMapInsertKnownAbsent(): key already in table: k2");
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(KSMapGet(table, &k), &v1);
  KSFreeMapTable(table);

  KSMapTable* ints = KSCreateMapTable(KSIntMapKeyCallBacks, KSIntMapValueCallBacks, 0);
  KSMapInsertKnownAbsent(ints, W(255), W(1));
  expectRaise([&] { KSMapInsertKnownAbsent(ints, W(255), W(2)); },
              "*** KSMapInsertKnownAbsent(): key already in table: 0xff");
  KSFreeMapTable(ints);
}

TEST_F(MapTableObjects, CopyRetainsEveryKeyAndValueOnceAndFreeReleasesThem) {
  HashTestObject j{"j", 8, 2};
  KSMapTable* table = KSCreateMapTable(KSObjectMapKeyCallBacks, KSObjectMapValueCallBacks, 0);
  KSMapInsert(table, &k, &v1);
  KSMapInsert(table, &j, &v2);
  KSMapTable* copy = KSCopyMapTableWithZone(table, nullptr);
  for (HashTestObject* o : {&k, &j, &v1, &v2}) EXPECT_EQ(o->retains, 2) << o->name;
  EXPECT_EQ(KSMapGet(copy, &kTwin), &v1);
  KSFreeMapTable(table);
  // Reset releases each entry's key, then its value, in walk order.
  Events expected;
  KSMapEnumerator walk = KSEnumerateMapTable(copy);
  void* key;
  void* value;
  while (KSNextMapEnumeratorPair(&walk, &key, &value)) {
    expected.push_back(std::string("release ") + static_cast<HashTestObject*>(key)->name);
    expected.push_back(std::string("release ") + static_cast<HashTestObject*>(value)->name);
  }
  hashTestLog().clear();
  KSResetMapTable(copy);
  EXPECT_EQ(events(), expected);
  EXPECT_EQ(expected.size(), 4u);
  for (HashTestObject* o : {&k, &j, &v1, &v2}) EXPECT_EQ(o->retains, 0) << o->name;
  KSFreeMapTable(copy);
}

TEST_F(MapTableObjects, CompareLooksAtKeysOnly) {
  KSMapTable* t1 = KSCreateMapTable(KSObjectMapKeyCallBacks, KSNonOwnedPointerMapValueCallBacks, 0);
  KSMapTable* t2 = KSCreateMapTable(KSObjectMapKeyCallBacks, KSNonOwnedPointerMapValueCallBacks, 0);
  EXPECT_TRUE(KSCompareMapTables(t1, t2));
  KSMapInsert(t1, &k, &v1);
  EXPECT_FALSE(KSCompareMapTables(t1, t2));
  KSMapInsert(t2, &kTwin, &v2);
  EXPECT_TRUE(KSCompareMapTables(t1, t2));
  KSMapInsert(t1, &v1, nullptr);
  KSMapInsert(t2, &v2, nullptr);
  EXPECT_FALSE(KSCompareMapTables(t1, t2));
  KSFreeMapTable(t1);
  KSFreeMapTable(t2);
}

TEST(MapTable, EnumerationDeliversEveryPairOnce) {
  KSMapTable* table = KSCreateMapTable(KSIntMapKeyCallBacks, KSIntMapValueCallBacks, 0);
  for (intptr_t i = 0; i < 100; i++) KSMapInsert(table, W(i), W(i * i));
  KSMapEnumerator walk = KSEnumerateMapTable(table);
  void* key;
  void* value;
  std::vector<int> seen(100);
  while (KSNextMapEnumeratorPair(&walk, &key, &value)) {
    intptr_t i = reinterpret_cast<intptr_t>(key);
    ASSERT_TRUE(i >= 0 && i < 100);
    EXPECT_EQ(value, W(i * i));
    seen[i]++;
  }
  EXPECT_EQ(seen, std::vector<int>(100, 1));
  EXPECT_FALSE(KSNextMapEnumeratorPair(&walk, &key, &value));
  KSFreeMapTable(table);
}

TEST(MapTable, OwnedPointersAreFreedWhenTheyLeave) {
  KSMapTable* table = KSCreateMapTable(KSOwnedPointerMapKeyCallBacks, KSOwnedPointerMapValueCallBacks, 0);
  for (int i = 0; i < 5; i++) KSMapInsert(table, std::malloc(4), std::malloc(4));
  void* key = std::malloc(4);
  KSMapInsert(table, key, std::malloc(4));
  KSMapInsert(table, key, std::malloc(4));  // frees the first value
  KSMapRemove(table, key);
  KSFreeMapTable(table);
}

// Key callbacks that hash or compare on their own: the table must go by
// their answers, not by the address. One hash for every key puts them all
// on one probe path; the equality ignores bits 36 and up, which the word
// hash of a 64-bit address leaves out as well.
uint32_t oneHash(KSMapTable*, const void*) { return 0x2A; }
BOOL equalBelowBit36(KSMapTable*, const void* stored, const void* probe) {
  return ((ks::pointerBits(stored) ^ ks::pointerBits(probe)) & ((uintptr_t{1} << 36) - 1)) == 0;
}

// Every key found with its value, and every absent one missed, while the
// table grows through the linear classes into hashed ones and removals
// leave deleted buckets on the probe paths. Keys are scattered 16-byte
// aligned words below bit 36, so that some share home buckets (evenly
// spaced ones would not); a twin differs only in bit 36.
TEST(MapTable, GetFindsEachKeyThroughGrowthAndRemoval) {
  struct Case {
    const char* name;
    KSMapTableKeyCallBacks keys;
    bool twinsAreEqual;
  } cases[] = {
      {"integers", KSIntMapKeyCallBacks, false},
      {"pointers or null", KSNonOwnedPointerOrNullMapKeyCallBacks, false},
      {"a hash callback", {oneHash, nullptr, nullptr, nullptr, nullptr, W(-1)}, false},
      {"an equality callback", {nullptr, equalBelowBit36, nullptr, nullptr, nullptr, W(-1)}, true},
  };
  constexpr intptr_t kCount = 120;
  const uintptr_t twin = uintptr_t{1} << 36;
  auto key = [](intptr_t i) {
    return ks::pointerFromBits(static_cast<uintptr_t>(i) * 0x9E3779B97F4A7C15u & 0xFFFFFFFF0u);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KSMapTable* table = KSCreateMapTable(c.keys, KSIntMapValueCallBacks, 0);
    std::vector<intptr_t> values(kCount, 0);  // 0: absent
    auto expectContents = [&] {
      for (intptr_t i = 0; i < kCount; i++) {
        ASSERT_EQ(KSMapGet(table, key(i)), W(values[i])) << i;
        const void* other = ks::pointerFromBits(ks::pointerBits(key(i)) + twin);
        ASSERT_EQ(KSMapGet(table, other), c.twinsAreEqual ? W(values[i]) : nullptr) << i;
      }
    };
    for (intptr_t i = 0; i < kCount; i++) {
      KSMapInsert(table, key(i), W(i + 1));
      values[i] = i + 1;
      if (i < 16 || i % 10 == 0) expectContents();
    }
    for (intptr_t i = 0; i < kCount; i += 3) {
      KSMapRemove(table, key(i));
      values[i] = 0;
    }
    expectContents();
    for (intptr_t i = 0; i < kCount; i += 6) {
      KSMapInsert(table, key(i), W(1000 + i));
      values[i] = 1000 + i;
    }
    expectContents();
    KSFreeMapTable(table);
  }
}

// The null key hashes to bucket 0 and walks down from the top bucket; once
// the key that held bucket 0 is removed, the deleted bucket there holds a
// null word too, and must not pass for the null key's entry.
TEST(MapTable, NullKeyIsNotFoundInADeletedBucket) {
  KSMapTable* table = KSCreateMapTable(KSNonOwnedPointerOrNullMapKeyCallBacks, KSIntMapValueCallBacks, 11);
  ASSERT_EQ(KSSimpleDictionaryNumBuckets(table->store), 16u);
  const void* atBucketZero = W(0x100);  // 0x100 ^ 0x10 leaves the low four bits 0
  KSMapInsert(table, atBucketZero, W(1));
  KSMapInsert(table, nullptr, W(2));
  ASSERT_EQ(KSSimpleDictionaryGetBucket(table->store, 15)->key, nullptr);
  KSMapRemove(table, atBucketZero);
  EXPECT_EQ(KSMapGet(table, nullptr), W(2));
  EXPECT_EQ(KSMapGet(table, atBucketZero), nullptr);
  KSFreeMapTable(table);
}

// The extra reference counts of three and more: address + 1 to the count.
TEST(MapTable, ReferenceCountSideTableUse) {
  KSMapTable* counts = KSCreateMapTable(KSNonOwnedPointerMapKeyCallBacks, KSIntMapValueCallBacks, 42);
  EXPECT_EQ(KSSimpleDictionaryNumBuckets(counts->store), 64u);
  std::vector<uint64_t> objects(50);
  for (uint64_t& o : objects) KSMapInsertKnownAbsent(counts, reinterpret_cast<char*>(&o) + 1, W(3));
  EXPECT_EQ(KSSimpleDictionaryNumBuckets(counts->store), 128u);
  const void* first = reinterpret_cast<char*>(&objects[0]) + 1;
  KSMapInsert(counts, first, W(reinterpret_cast<intptr_t>(KSMapGet(counts, first)) + 1));
  EXPECT_EQ(KSMapGet(counts, first), W(4));
  KSMapRemove(counts, first);
  EXPECT_EQ(KSMapGet(counts, first), nullptr);
  EXPECT_EQ(KSCountMapTable(counts), 49u);
  KSFreeMapTable(counts);
}

}  // namespace

TEST(MapTable, CStringKeysFindEqualBytesAnywhere) {
  const KSMapTableKeyCallBacks cStringKeys = {_KSMapTableHashCString, _KSMapTableIsEqualCString, nullptr, nullptr,
                                              _KSMapTableDescribeCString, nullptr};
  KSMapTable* table = KSCreateMapTable(cStringKeys, KSIntMapValueCallBacks, 0);
  KSMapInsert(table, "alpha", reinterpret_cast<const void*>(1));
  KSMapInsert(table, "beta", reinterpret_cast<const void*>(2));
  char probe[] = "alpha";  // equal bytes at another address
  EXPECT_EQ(KSMapGet(table, probe), reinterpret_cast<void*>(1));
  EXPECT_EQ(KSMapGet(table, "alphabet"), nullptr);
  KSMapInsert(table, probe, reinterpret_cast<const void*>(3));
  EXPECT_EQ(KSCountMapTable(table), 2u);
  std::string text = KSStringFromMapTable(table)->cString();  // keys described by their bytes
  EXPECT_NE(text.find("alpha = 0x3;\n"), std::string::npos) << text;
  EXPECT_NE(text.find("beta = 0x2;\n"), std::string::npos) << text;
  KSFreeMapTable(table);

  struct Hash {
    const char* text;
    uint32_t hash;
  } hashes[] = {
      {nullptr, 0}, {"", 0}, {"a", 0x61}, {"ab", 0x6261}, {"\x01\x02\x03\x04\x05", 0x04030204},
      {"\xff", 0xFFFFFFFF},  // bytes are signed
  };
  for (const Hash& h : hashes) {
    EXPECT_EQ(_KSMapTableHashCString(nullptr, h.text), h.hash) << (h.text ? h.text : "nil");
    EXPECT_EQ(_KSHashTableHashCString(nullptr, h.text), h.hash);
  }
  std::string copy = "x";
  EXPECT_TRUE(_KSHashTableIsEqualCString(nullptr, "x", copy.c_str()));
  EXPECT_FALSE(_KSHashTableIsEqualCString(nullptr, "x", "xy"));
  EXPECT_STREQ(_KSHashTableDescribeCString(nullptr, "text")->cString(), "text");
}

}  // namespace map_table_test
