// Tests of the hashing engine: size classes, the linear and hashed modes,
// the probe path, matching, removal, counted values, owners, and the raises
// that keep a record whole. Words are small integers with chosen hashes, so
// every bucket position is known in advance.
#include <gtest/gtest.h>

#include "keelson/objects/tests/objects_fixtures.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "keelson/collections/KSCollectionRaise.h"
#include "keelson/collections/KSSimpleHashing.h"

namespace simple_hashing_test {

namespace {

const void* W(uintptr_t value) { return reinterpret_cast<const void*>(value); }
uintptr_t V(const void* word) { return ks::pointerBits(word); }

// Words are equal when their low bytes are: 0x101 and 0x201 are one
// element. The context counts the calls.
BOOL equalLowByte(void* context, const void* stored, const void* probe) {
  ++*static_cast<int*>(context);
  return (V(stored) & 0xFF) == (V(probe) & 0xFF);
}

// A set with helpers that keep the call sites short.
struct Set {
  KSSimpleSet* s;
  int equalCalls = 0;
  explicit Set(uint32_t capacity, bool withEquality = true)
      : s(KSCreateSimpleSet(capacity, withEquality ? equalLowByte : nullptr, nullptr)) {}
  ~Set() { KSFreeSimpleSet(s); }
  BOOL insert(uintptr_t word, uint32_t hash, bool replace = false, uintptr_t* out = nullptr) {
    const void* element = W(word);
    BOOL added = KSSimpleSetInsert(&s, &element, hash, &equalCalls, replace);
    if (out) *out = V(element);
    return added;
  }
  BOOL remove(uintptr_t word, uint32_t hash, uintptr_t* out = nullptr) {
    const void* element = W(word);
    BOOL removed = KSSimpleSetDelete(&s, &element, hash, &equalCalls);
    if (out) *out = V(element);
    return removed;
  }
  const void* find(uintptr_t word, uint32_t hash) {
    KSSimpleSetBucket* b = KSSimpleSetLookup(s, W(word), hash, &equalCalls);
    return b ? b->element : nullptr;
  }
  uintptr_t at(uint32_t index) { return V(s->buckets[index].element); }
  // The elements in walk order: highest bucket first.
  std::vector<uintptr_t> walk() {
    std::vector<uintptr_t> out;
    for (uint32_t i = KSSimpleSetNumBuckets(s); i-- > 0;)
      if (KSSimpleSetBucket* b = KSSimpleSetGetBucket(s, i)) out.push_back(V(b->element));
    return out;
  }
};

struct Dict {
  KSSimpleDictionary* d;
  int equalCalls = 0;
  explicit Dict(uint32_t capacity) : d(KSCreateSimpleDictionary(capacity, equalLowByte, nullptr)) {}
  ~Dict() { KSFreeSimpleDictionary(d); }
  BOOL insert(uintptr_t key, uint32_t hash, uintptr_t value, bool replace = true) {
    const void* k = W(key);
    const void* v = W(value);
    return KSSimpleDictionaryInsert(&d, &k, hash, &v, &equalCalls, replace);
  }
  KSSimpleDictionaryBucket* find(uintptr_t key, uint32_t hash) {
    return KSSimpleDictionaryLookup(d, W(key), hash, &equalCalls);
  }
};

TEST(SimpleHashing, SizeClassTables) {
  const uint32_t capacities[] = {3, 7, 11, 21, 43, 85, 171, 341, 683, 1365, 2731};
  for (uint32_t c = 0; c < std::size(capacities); c++) {
    EXPECT_EQ(_KSHashTableCapacities2[c], capacities[c]) << "class " << c;
    EXPECT_EQ(_KSHashTableNBuckets2[c], 4u << c) << "class " << c;
  }
  EXPECT_EQ(_KSHashTableCapacities2[27], 357913941u);
  EXPECT_EQ(_KSHashTableNBuckets2[27], 536870912u);
}

TEST(SimpleHashing, CapacityChoosesTheSmallestClassThatHoldsIt) {
  struct Case {
    uint32_t capacity, buckets;
  } cases[] = {{0, 4}, {3, 4}, {4, 8}, {7, 8}, {8, 16}, {11, 16}, {12, 32}, {43, 64}, {44, 128}};
  for (const Case& c : cases) {
    KSSimpleSet* set = KSCreateSimpleSet(c.capacity, nullptr, nullptr);
    KSSimpleDictionary* dict = KSCreateSimpleDictionary(c.capacity, nullptr, nullptr);
    EXPECT_EQ(KSSimpleSetNumBuckets(set), c.buckets) << "capacity " << c.capacity;
    EXPECT_EQ(KSSimpleDictionaryNumBuckets(dict), c.buckets) << "capacity " << c.capacity;
    EXPECT_EQ(KSSimpleSetCount(set), 0u);
    EXPECT_EQ(KSSimpleSetRetainCount(set), 1u);
    KSFreeSimpleSet(set);
    KSFreeSimpleDictionary(dict);
  }
}

TEST(SimpleHashing, CapacityBeyondTheLargestClassRaises) {
  {
    Raised e = raisedBy([&] { KSCreateSimpleSet(357913942, nullptr, nullptr); });
    EXPECT_EQ(e.name, "KSInvalidArgumentException");
    EXPECT_EQ(e.reason, "*** KSCreateSimpleSet(): absurd capacity: 357913942");
  }
}

TEST(SimpleHashing, LinearRecordsGrowReversedThenIntoHashedMode) {
  Set set(0);
  for (uintptr_t w = 1; w <= 3; w++) EXPECT_TRUE(set.insert(w, static_cast<uint32_t>(w)));
  EXPECT_EQ(KSSimpleSetNumBuckets(set.s), 4u);
  EXPECT_EQ((std::vector<uintptr_t>{set.at(0), set.at(1), set.at(2)}), (std::vector<uintptr_t>{1, 2, 3}));

  // The 4th lands in bucket 3, then the copy into 8 buckets reverses them.
  EXPECT_TRUE(set.insert(4, 4));
  EXPECT_EQ(KSSimpleSetNumBuckets(set.s), 8u);
  EXPECT_EQ(KSSimpleSetCount(set.s), 4u);
  EXPECT_EQ((std::vector<uintptr_t>{set.at(0), set.at(1), set.at(2), set.at(3)}),
            (std::vector<uintptr_t>{4, 3, 2, 1}));

  for (uintptr_t w = 5; w <= 7; w++) set.insert(w, static_cast<uint32_t>(w));
  EXPECT_EQ(KSSimpleSetNumBuckets(set.s), 8u);
  EXPECT_EQ(set.at(6), 7u);

  // The 8th makes 16 buckets, hashed: each hash h (below 16) starts at bucket h.
  EXPECT_TRUE(set.insert(8, 8));
  EXPECT_EQ(KSSimpleSetNumBuckets(set.s), 16u);
  EXPECT_EQ(KSSimpleSetCount(set.s), 8u);
  for (uint32_t h = 1; h <= 8; h++) {
    EXPECT_EQ(set.at(h), h);
    EXPECT_EQ(set.s->buckets[h].hashState, 0x80000000u | h);
  }
  EXPECT_EQ(set.walk(), (std::vector<uintptr_t>{8, 7, 6, 5, 4, 3, 2, 1}));
}

// A dictionary record grows out of its smallest class in place, a set by
// copying into a new record: both must leave the same buckets, whichever
// way the small record was reached. The set is the reference.
TEST(SimpleHashing, DictionariesLeaveTheSmallestClassAsSetsDo) {
  enum Road { made, copied, reset, removal };
  struct Case {
    const char* what;
    Road road;
    uintptr_t keys;  // 1..keys inserted, key k hashed k, after the road
  };
  const Case cases[] = {
      {"made empty, 4 keys", made, 4},     {"made empty, 8 keys", made, 8},
      {"a copy of 3 grown", copied, 5},    {"emptied, then 4", reset, 4},
      {"after removals in the small record", removal, 6},
  };
  for (const Case& c : cases) {
    Set set(0, false);
    KSSimpleDictionary* d = KSCreateSimpleDictionary(0, nullptr, nullptr);
    KSRetainSimpleDictionary(d);
    auto both = [&](uintptr_t k) {
      const void *key = W(k), *value = W(k + 100);
      KSSimpleDictionaryInsert(&d, &key, uint32_t(k), &value, nullptr, YES);
      set.insert(k, uint32_t(k));
    };
    auto removeBoth = [&](uintptr_t k) {
      const void *key = W(k), *value = nullptr;
      KSSimpleDictionaryDelete(&d, &key, uint32_t(k), &value, nullptr);
      set.remove(k, uint32_t(k));
    };
    uintptr_t first = 1;
    if (c.road == copied) {
      for (; first <= 3; first++) both(first);
      KSSimpleDictionary* copy = KSCopySimpleDictionary(d, nullptr);
      KSReleaseSimpleDictionary(d);
      KSFreeSimpleDictionary(d);
      d = copy;
      KSRetainSimpleDictionary(d);
    } else if (c.road == reset) {
      for (uintptr_t k = 11; k <= 13; k++) both(k);
      KSResetSimpleDictionary(d, nullptr, nullptr);
      KSResetSimpleSet(set.s, nullptr, nullptr);
    } else if (c.road == removal) {
      for (uintptr_t k = 11; k <= 13; k++) both(k);
      for (uintptr_t k = 13; k >= 11; k--) removeBoth(k);
    }
    for (uintptr_t k = first; k <= c.keys; k++) both(k);
    ASSERT_EQ(KSSimpleDictionaryNumBuckets(d), KSSimpleSetNumBuckets(set.s)) << c.what;
    EXPECT_EQ(KSSimpleDictionaryCount(d), KSSimpleSetCount(set.s)) << c.what;
    for (uint32_t i = 0; i < KSSimpleSetNumBuckets(set.s); i++) {
      KSSimpleDictionaryBucket* b = KSSimpleDictionaryGetBucket(d, i);
      KSSimpleSetBucket* e = KSSimpleSetGetBucket(set.s, i);
      ASSERT_EQ(b == nullptr, e == nullptr) << c.what << ", bucket " << i;
      if (!b) continue;
      EXPECT_EQ(b->hashState, e->hashState) << c.what << ", bucket " << i;
      EXPECT_EQ(V(b->key), V(e->element)) << c.what << ", bucket " << i;
      EXPECT_EQ(V(b->value), V(e->element) + 100) << c.what << ", bucket " << i;
    }
    EXPECT_EQ(KSSimpleDictionaryRetainCount(d), 2u) << c.what << ": the owners came along";
    KSFreeSimpleDictionary(d);
  }
}

TEST(SimpleHashing, CollisionsFollowTheDoubleHashingStep) {
  // In 16 buckets: the second word's hash meets the first's bucket and steps on.
  struct Case {
    uint32_t firstHash, secondHash, secondBucket;
  } cases[] = {
      {1, 17, 8},             // step (17>>1)&15 = 8, bit 1 clear: 7
      {17, 1, 0},             // step 0, bit 1 clear: -1 wraps to 15
      {3, 19, 12},            // bit 1 set: step 9
      {5, 5 | 0xC0000000, 6}, // bits 30 and 31 are dropped: hash 5, step 1
  };
  for (const Case& c : cases) {
    Set set(8, false);
    set.insert(0x1000, c.firstHash);
    set.insert(0x2000, c.secondHash);
    EXPECT_EQ(set.at(c.secondBucket), 0x2000u) << c.firstHash << " then " << c.secondHash;
    EXPECT_EQ(set.s->buckets[c.secondBucket].hashState, 0x80000000u | (c.secondHash & 0x3FFFFFFF));
    EXPECT_EQ(set.find(0x2000, c.secondHash), W(0x2000));
  }
}

TEST(SimpleHashing, MatchingAcrossModes) {
  for (uint32_t capacity : {0u, 8u}) {  // linear, hashed
    SCOPED_TRACE(capacity);
    Set set(capacity);
    EXPECT_TRUE(set.insert(0x101, 5));
    // Equal words whose hashes differ only in bits 30 and 31 are one element.
    uintptr_t out = 0;
    EXPECT_FALSE(set.insert(0x201, 5 | 0x80000000, false, &out));
    EXPECT_EQ(out, 0x101u);
    // Equal words with other hashes are never compared.
    set.equalCalls = 0;
    EXPECT_TRUE(set.insert(0x301, 6));
    EXPECT_EQ(set.equalCalls, 0);
    EXPECT_EQ(KSSimpleSetCount(set.s), 2u);
    // The identical word is found without asking the equality function.
    set.equalCalls = 0;
    EXPECT_EQ(set.find(0x101, 5), W(0x101));
    EXPECT_EQ(set.equalCalls, 0);
  }
  // Without an equality function, identical words are one element and
  // equal-looking ones are two.
  Set identity(0, false);
  identity.insert(0x101, 5);
  EXPECT_FALSE(identity.insert(0x101, 5));
  EXPECT_TRUE(identity.insert(0x201, 5));
  EXPECT_EQ(KSSimpleSetCount(identity.s), 2u);
}

TEST(SimpleHashing, LinearLookupTriesIdentityOverEveryElementFirst) {
  Set set(0);
  set.insert(0x101, 5);
  set.insert(0x102, 5);
  set.equalCalls = 0;
  EXPECT_EQ(set.find(0x102, 5), W(0x102));
  EXPECT_EQ(set.equalCalls, 0);
  // A hashed record compares bucket by bucket along the path.
  Set hashed(8);
  hashed.insert(0x101, 5);
  hashed.insert(0x102, 5);
  hashed.equalCalls = 0;
  EXPECT_EQ(hashed.find(0x102, 5), W(0x102));
  EXPECT_EQ(hashed.equalCalls, 1);
}

TEST(SimpleHashing, EmptyRecordAnswersNullWithoutComparing) {
  Set set(8);
  set.insert(0x101, 5);
  set.remove(0x101, 5);
  set.equalCalls = 0;
  EXPECT_EQ(set.find(0x201, 5), nullptr);
  EXPECT_FALSE(set.remove(0x201, 5));
  EXPECT_EQ(set.equalCalls, 0);
}

TEST(SimpleHashing, InsertHandsBackTheStoredWord) {
  Set set(0);
  set.insert(0x101, 5);
  uintptr_t out = 0;
  EXPECT_FALSE(set.insert(0x201, 5, false, &out));
  EXPECT_EQ(out, 0x101u);
  EXPECT_EQ(set.at(0), 0x101u);
  EXPECT_FALSE(set.insert(0x201, 5, true, &out));
  EXPECT_EQ(out, 0x101u);
  EXPECT_EQ(set.at(0), 0x201u);
  EXPECT_EQ(KSSimpleSetCount(set.s), 1u);

  // A dictionary replaces the value only and hands out the stored key.
  Dict dict(0);
  dict.insert(0x101, 5, 0xA);
  const void* key = W(0x201);
  const void* value = W(0xB);
  EXPECT_FALSE(KSSimpleDictionaryInsert(&dict.d, &key, 5, &value, &dict.equalCalls, YES));
  EXPECT_EQ(key, W(0x101));
  EXPECT_EQ(value, W(0xA));
  EXPECT_EQ(dict.find(0x101, 5)->key, W(0x101));
  EXPECT_EQ(dict.find(0x101, 5)->value, W(0xB));
}

TEST(SimpleHashing, LinearRemovalMovesTheLastElementIntoTheHole) {
  Set set(0);
  for (uintptr_t w = 1; w <= 3; w++) set.insert(w, static_cast<uint32_t>(w));
  uintptr_t out = 0;
  EXPECT_TRUE(set.remove(1, 1, &out));
  EXPECT_EQ(out, 1u);
  EXPECT_EQ(set.at(0), 3u);
  EXPECT_EQ(set.at(1), 2u);
  EXPECT_EQ(set.s->buckets[2].hashState, 0x40000000u);
  EXPECT_EQ(set.s->buckets[2].element, nullptr);
  EXPECT_EQ(KSSimpleSetCount(set.s), 2u);
  set.insert(4, 4);
  EXPECT_EQ(set.at(2), 4u);
}

TEST(SimpleHashing, HashedRemovalLeavesADeletedBucketThatInsertionReuses) {
  Set set(8, false);
  set.insert(0xA, 1);   // bucket 1
  set.insert(0xB, 17);  // bucket 8, past bucket 1
  EXPECT_TRUE(set.remove(0xA, 1));
  EXPECT_EQ(set.s->buckets[1].hashState, 0x40000000u);
  EXPECT_EQ(set.find(0xB, 17), W(0xB));  // the walk passes the deleted bucket
  // A present word past the deleted bucket is still found, not added again.
  EXPECT_FALSE(set.insert(0xB, 17));
  EXPECT_EQ(KSSimpleSetCount(set.s), 1u);
  EXPECT_EQ(set.s->buckets[1].hashState, 0x40000000u);
  // A new word on the same path takes the deleted bucket.
  EXPECT_TRUE(set.insert(0xC, 33));
  EXPECT_EQ(set.at(1), 0xCu);
  EXPECT_EQ(set.s->buckets[1].hashState, 0x80000000u | 33);
}

// A record that keeps taking elements in and out, never holding more than a
// few, must keep empty buckets: were they all turned into deleted markers,
// every miss would walk the whole record.
TEST(SimpleHashing, ChurnKeepsMissesShortAndTheSize) {
  for (bool dictionary : {false, true}) {
    SCOPED_TRACE(dictionary ? "dictionary" : "set");
    Set set(40, false);
    Dict dict(40);
    auto buckets = [&] { return dictionary ? KSSimpleDictionaryNumBuckets(dict.d) : KSSimpleSetNumBuckets(set.s); };
    auto state = [&](uint32_t i) { return dictionary ? dict.d->buckets[i].hashState : set.s->buckets[i].hashState; };
    // The buckets a miss with hash h visits: its probe path up to the first
    // empty bucket, or all of them.
    auto missWalk = [&](uint32_t h) {
      uint32_t mask = buckets() - 1, first = h & mask, step = KSSimpleHashProbeStep(h, mask), i = first, walked = 0;
      do {
        walked++;
        if (state(i) == 0) break;
        i = (i + step) & mask;
      } while (i != first);
      return walked;
    };
    ASSERT_EQ(buckets(), 64u);
    constexpr uintptr_t kLive = 16, kSteps = 20000;
    uint64_t walked = 0, misses = 0;
    for (uintptr_t w = 1; w <= kSteps; w++) {
      uint32_t hash = static_cast<uint32_t>(w * 2654435761u);
      if (dictionary)
        dict.insert(w << 8, hash, w);
      else
        set.insert(w << 8, hash);
      if (w > kLive) {
        uintptr_t old = w - kLive;
        uint32_t oldHash = static_cast<uint32_t>(old * 2654435761u);
        if (dictionary) {
          const void* k = W(old << 8);
          const void* v = nullptr;
          ASSERT_TRUE(KSSimpleDictionaryDelete(&dict.d, &k, oldHash, &v, &dict.equalCalls)) << old;
          EXPECT_EQ(V(v), old);
        } else {
          ASSERT_TRUE(set.remove(old << 8, oldHash)) << old;
        }
      }
      for (uint32_t probe = 0; probe < 8; probe++, misses++)
        walked += missWalk(static_cast<uint32_t>((w * 8 + probe) * 0x9E3779B9u) & KSSimpleHashHashMask);
    }
    EXPECT_EQ(buckets(), 64u);
    // A clean record holding 16 of 64 walks about 1.3 buckets a miss; one
    // without empty buckets walks all 64.
    EXPECT_LE(static_cast<double>(walked) / static_cast<double>(misses), 6.0);
    // The last elements are all there after the rebuilds.
    for (uintptr_t w = kSteps - kLive + 1; w <= kSteps; w++) {
      uint32_t hash = static_cast<uint32_t>(w * 2654435761u);
      if (dictionary) {
        KSSimpleDictionaryBucket* b = dict.find(w << 8, hash);
        ASSERT_NE(b, nullptr) << w;
        EXPECT_EQ(V(b->value), w);
      } else {
        EXPECT_EQ(set.find(w << 8, hash), W(w << 8)) << w;
      }
    }
  }
}

TEST(SimpleHashing, CountedValues) {
  Dict dict(0);
  const void* key = W(0x101);
  EXPECT_TRUE(KSSimpleDictionaryIncrementValue(&dict.d, &key, 5, &dict.equalCalls));
  EXPECT_EQ(dict.find(0x101, 5)->value, W(1));
  key = W(0x201);  // equal key
  EXPECT_FALSE(KSSimpleDictionaryIncrementValue(&dict.d, &key, 5, &dict.equalCalls));
  EXPECT_EQ(key, W(0x101));
  EXPECT_EQ(dict.find(0x101, 5)->value, W(2));

  key = W(0x201);
  EXPECT_FALSE(KSSimpleDictionaryDecrementValue(&dict.d, &key, 5, &dict.equalCalls));
  EXPECT_EQ(dict.find(0x101, 5)->value, W(1));
  EXPECT_EQ(KSSimpleDictionaryCount(dict.d), 1u);
  key = W(0x201);
  EXPECT_TRUE(KSSimpleDictionaryDecrementValue(&dict.d, &key, 5, &dict.equalCalls));
  EXPECT_EQ(key, W(0x101));
  EXPECT_EQ(KSSimpleDictionaryCount(dict.d), 0u);
  EXPECT_EQ(dict.find(0x101, 5), nullptr);
  key = W(0x101);
  EXPECT_FALSE(KSSimpleDictionaryDecrementValue(&dict.d, &key, 5, &dict.equalCalls));
}

TEST(SimpleHashing, DeleteEntriesWithValue) {
  for (uint32_t capacity : {7u, 20u}) {  // linear, hashed
    SCOPED_TRACE(capacity);
    Dict dict(capacity);
    const uintptr_t values[] = {0xA, 0xB, 0xA, 0xA, 0xB, 0xA};
    for (uintptr_t k = 0; k < std::size(values); k++) dict.insert(k + 1, static_cast<uint32_t>(k + 1), values[k]);
    KSSimpleDictionaryDeleteEntriesWithValue(&dict.d, W(0xA));
    EXPECT_EQ(KSSimpleDictionaryCount(dict.d), 2u);
    for (uintptr_t k = 0; k < std::size(values); k++) {
      KSSimpleDictionaryBucket* b = dict.find(k + 1, static_cast<uint32_t>(k + 1));
      if (values[k] == 0xA) {
        EXPECT_EQ(b, nullptr) << k;
      } else {
        ASSERT_NE(b, nullptr) << k;
        EXPECT_EQ(b->value, W(0xB));
      }
    }
  }
}

TEST(SimpleHashing, ResetHandsOverEveryElementAndKeepsTheSize) {
  Set set(0);
  for (uintptr_t w = 1; w <= 22; w++) set.insert(w * 0x10, static_cast<uint32_t>(w * 7));
  ASSERT_EQ(KSSimpleSetNumBuckets(set.s), 64u);
  std::vector<uintptr_t> expected = set.walk();
  std::vector<uintptr_t> handed;
  KSResetSimpleSet(
      set.s, [](void* argument, const void* e) { static_cast<std::vector<uintptr_t>*>(argument)->push_back(V(e)); },
      &handed);
  EXPECT_EQ(handed, expected);
  EXPECT_EQ(KSSimpleSetCount(set.s), 0u);
  EXPECT_EQ(KSSimpleSetNumBuckets(set.s), 64u);
  for (uint32_t i = 0; i < 64; i++) EXPECT_EQ(set.s->buckets[i].hashState, 0u) << i;
  EXPECT_TRUE(set.insert(0x10, 7));
}

TEST(SimpleHashing, ResetInterruptedByARaiseKeepsWhatWasNotHandedOver) {
  Set set(8, false);
  for (uintptr_t w = 1; w <= 6; w++) set.insert(w, static_cast<uint32_t>(w));
  int calls = 0;
  auto raiseOnThird = [](void* argument, const void*) {
    if (++*static_cast<int*>(argument) == 3) throw 3;
  };
  EXPECT_THROW(KSResetSimpleSet(set.s, raiseOnThird, &calls), int);
  // Highest first: 6, 5 and 4 were handed over, 1 to 3 are still members.
  EXPECT_EQ(KSSimpleSetCount(set.s), 3u);
  EXPECT_EQ(set.walk(), (std::vector<uintptr_t>{3, 2, 1}));
}

TEST(SimpleHashing, RetainAndRelease) {
  Set set(0);
  EXPECT_TRUE(KSReleaseSimpleSet(set.s));  // the only owner: free it
  EXPECT_EQ(set.s->references, 0u);
  EXPECT_FALSE(KSRetainSimpleSet(set.s));
  EXPECT_EQ(KSSimpleSetRetainCount(set.s), 2u);
  EXPECT_FALSE(KSReleaseSimpleSet(set.s));
  EXPECT_EQ(KSSimpleSetRetainCount(set.s), 1u);
  set.s->references = 0xFFFFFFFF;
  EXPECT_TRUE(KSRetainSimpleSet(set.s));
  EXPECT_FALSE(KSReleaseSimpleSet(set.s));
  EXPECT_EQ(set.s->references, 0xFFFFFFFFu);

  Dict dict(0);
  EXPECT_FALSE(KSRetainSimpleDictionary(dict.d));
  EXPECT_EQ(KSSimpleDictionaryRetainCount(dict.d), 2u);
  EXPECT_FALSE(KSReleaseSimpleDictionary(dict.d));
  EXPECT_TRUE(KSReleaseSimpleDictionary(dict.d));
}

TEST(SimpleHashing, GrowthCarriesTheReferencesWord) {
  Set set(0);
  KSRetainSimpleSet(set.s);
  for (uintptr_t w = 1; w <= 4; w++) set.insert(w, static_cast<uint32_t>(w));
  ASSERT_EQ(KSSimpleSetNumBuckets(set.s), 8u);
  EXPECT_EQ(KSSimpleSetRetainCount(set.s), 2u);
}

TEST(SimpleHashing, CopyIsByteForByteWithoutTheOwners) {
  Set set(8);
  for (uintptr_t w = 1; w <= 5; w++) set.insert(w, static_cast<uint32_t>(w * 3));
  set.remove(2, 6);
  KSRetainSimpleSet(set.s);
  KSSimpleSet* copy = KSCopySimpleSet(set.s, nullptr);
  EXPECT_EQ(copy->header, set.s->header);
  EXPECT_EQ(copy->isEqual, set.s->isEqual);
  EXPECT_EQ(copy->references, 0u);
  EXPECT_EQ(std::memcmp(copy->buckets, set.s->buckets, 16 * sizeof(KSSimpleSetBucket)), 0);
  KSFreeSimpleSet(copy);
}

TEST(SimpleHashing, GetBucketAnswersNullPastTheLastBucket) {
  Set set(0);
  set.insert(1, 1);
  EXPECT_NE(KSSimpleSetGetBucket(set.s, 0), nullptr);
  EXPECT_EQ(KSSimpleSetGetBucket(set.s, 1), nullptr);
  EXPECT_EQ(KSSimpleSetGetBucket(set.s, 4), nullptr);
  EXPECT_EQ(KSSimpleSetGetBucket(set.s, 0xFFFFFFFF), nullptr);
}

// A record that already holds the most elements a record can: its count
// is set directly, since building one takes gigabytes.
TEST(SimpleHashing, AddingPastTheCountLimitRaisesAndChangesNothing) {
  Set set(8);
  set.insert(0x101, 5);
  const uint32_t full = (set.s->header & ~0x07FFFFFFu) | 0x07FFFFFF;
  set.s->header = full;
  KSSimpleSet* before = set.s;
  {
    Raised e = raisedBy([&] { set.insert(0x102, 6); });
    EXPECT_EQ(e.name, "KSInvalidArgumentException");
    EXPECT_EQ(e.reason, "*** KSSimpleSetInsert(): a record holds at most 134217727 elements");
  }
  EXPECT_EQ(set.s, before);
  EXPECT_EQ(set.s->header, full);
  EXPECT_EQ(set.find(0x102, 6), nullptr);
  EXPECT_FALSE(set.insert(0x201, 5));  // a present element is still found
  set.s->header = (full & ~0x07FFFFFFu) | 1;

  Dict dict(8);
  dict.d->header |= 0x07FFFFFF;
  const void* key = W(0x101);
  EXPECT_FALSE(raisedBy([&] { KSSimpleDictionaryIncrementValue(&dict.d, &key, 5, &dict.equalCalls); }).name.empty());
  EXPECT_FALSE(raisedBy([&] { dict.insert(0x101, 5, 1); }).name.empty());
  dict.d->header &= ~0x07FFFFFFu;
}

// A zone whose allocations can be made to fail.
struct FailingZone {
  KSZone* zone = KXCreateChildZone(KXDefaultMallocZone(), 0, 0, 1);
  void* (*working)(KXZone*, size_t) = zone->malloc;
  ~FailingZone() { KXDestroyZone(zone); }
  void fail(bool on) {
    zone->malloc = on ? [](KXZone*, size_t) -> void* { return nullptr; } : working;
  }
};

// The zone functions never answer null: a record that cannot be made, or
// grown, ends the process with their message.
TEST(SimpleHashingDeathTest, AZoneWithoutMemoryEndsTheProcess) {
  FailingZone failing;
  KSSimpleSet* set = KSCreateSimpleSet(0, nullptr, failing.zone);
  for (uintptr_t w = 1; w <= 3; w++) {
    const void* e = W(w);
    KSSimpleSetInsert(&set, &e, static_cast<uint32_t>(w), nullptr, NO);
  }
  EXPECT_EQ(KXZoneFromPtr(set), failing.zone);
  failing.fail(true);
  EXPECT_DEATH(KSCreateSimpleDictionary(0, nullptr, failing.zone), "KSZoneMalloc: out of memory");
  const void* fourth = W(4);
  EXPECT_DEATH(KSSimpleSetInsert(&set, &fourth, 4, nullptr, NO), "KSZoneMalloc: out of memory");
  failing.fail(false);
  KSFreeSimpleSet(set);
}

}  // namespace

TEST(SimpleHashing, FreeingHandsOverAsAResetWouldTakingEachEntryOutFirst) {
  struct Case {
    const char* what;
    uintptr_t keys;   // keys 1..keys, key k hashed 7k
    uintptr_t removed;  // then removed, so a linear record moved a key and a hashed one has a marker
  };
  const Case cases[] = {{"linear", 6, 2}, {"hashed", 30, 11}};
  for (const Case& c : cases) {
    auto filled = [&] {
      KSSimpleDictionary* d = KSCreateSimpleDictionary(0, nullptr, nullptr);
      for (uintptr_t k = 1; k <= c.keys; k++) {
        const void *key = W(k), *value = W(k + 100);
        KSSimpleDictionaryInsert(&d, &key, uint32_t(k * 7), &value, nullptr, YES);
      }
      const void *key = W(c.removed), *value = nullptr;
      KSSimpleDictionaryDelete(&d, &key, uint32_t(c.removed * 7), &value, nullptr);
      return d;
    };
    using Handed = std::vector<std::pair<uintptr_t, uintptr_t>>;
    Handed reset, freed;
    KSSimpleDictionary* d = filled();
    KSResetSimpleDictionary(
        d,
        [](void* argument, const void* key, const void* value) {
          static_cast<Handed*>(argument)->emplace_back(V(key), V(value));
        },
        &reset);
    KSFreeSimpleDictionary(d);
    d = filled();
    KSFreeSimpleDictionaryHandingOver(d, [&](const void* key, const void* value) {
      freed.emplace_back(V(key), V(value));
      // Whatever the handing over reaches sees the record without the entry.
      EXPECT_EQ(KSSimpleDictionaryCount(d), uint32_t(c.keys - 1 - freed.size())) << c.what;
      EXPECT_EQ(KSSimpleDictionaryLookup(d, key, uint32_t(V(key) * 7), nullptr), nullptr) << c.what;
    });
    EXPECT_EQ(freed, reset) << c.what;
    ASSERT_EQ(reset.size(), size_t(c.keys - 1)) << c.what;

    d = filled();
    size_t calls = 0;
    EXPECT_THROW(KSFreeSimpleDictionaryHandingOver(d,
                                                   [&](const void*, const void*) {
                                                     if (++calls == 3) throw 3;
                                                   }),
                 int)
        << c.what;
    EXPECT_EQ(KSSimpleDictionaryCount(d), uint32_t(c.keys - 4)) << c.what << ": the raising entry was handed over";
    for (size_t i = 0; i < reset.size(); i++) {
      uintptr_t key = reset[i].first;
      KSSimpleDictionaryBucket* b = KSSimpleDictionaryLookup(d, W(key), uint32_t(key * 7), nullptr);
      if (i < 3)
        EXPECT_EQ(b, nullptr) << c.what << " key " << key;
      else
        EXPECT_TRUE(b && V(b->value) == key + 100) << c.what << " key " << key;
    }
    KSFreeSimpleDictionary(d);
  }
}

}  // namespace simple_hashing_test
