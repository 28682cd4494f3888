// Hash tables, the registry of callback sets and the predefined callbacks.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "services/porthold/hash_table.h"
#include "services/porthold/tests/log_capture.h"
#include "services/porthold/tests/numbered_items.h"

namespace {

int freed = 0;
void countFree(const void*, void*) { freed++; }

}  // namespace

TEST(HashTable, CapacityZeroHasOneBucketAndGrowsToThreeOnACollision) {
  hash_table* t = __hash_create(nullptr, 0, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->bucketCount, 1u);
  __hash_insert(t, item(8));
  EXPECT_EQ(t->bucketCount, 1u);  // an empty bucket takes it without a growth check
  __hash_insert(t, item(16));     // same (only) bucket: count 2 > 1 bucket
  EXPECT_EQ(t->bucketCount, 3u);
  EXPECT_EQ(__hash_count(t), 2u);
  EXPECT_TRUE(__hash_member(t, item(8)));
  EXPECT_TRUE(__hash_member(t, item(16)));
  __hash_free(t);
}

TEST(HashTable, InitialBucketsFollowTheCapacity) {
  const struct {
    uint32_t capacity, buckets;
  } cases[] = {{0, 1}, {1, 1}, {2, 3}, {3, 3}, {4, 7}, {7, 7}, {8, 15}, {100, 127}, {0x80000000u, 0xFFFFFFFFu}};
  for (const auto& c : cases) EXPECT_EQ(__table_initial_buckets(c.capacity), c.buckets) << c.capacity;
}

TEST(HashTable, EqualInsertReplacesOrKeepsTheStoredElement) {
  table_callbacks strings = {__string_hash, __string_equal, nullptr};
  hash_table* t = __hash_create(&strings, 4, nullptr);
  char first[] = "abc", second[] = "abc", third[] = "abc";
  EXPECT_EQ(__hash_insert(t, first), nullptr);
  EXPECT_EQ(__hash_insert_if_absent(t, second), first);  // the stored one stays
  EXPECT_EQ(__hash_get(t, third), first);
  EXPECT_EQ(__hash_insert(t, second), first);  // replaced, the old one answered
  EXPECT_EQ(__hash_get(t, third), second);
  EXPECT_EQ(__hash_count(t), 1u);
  EXPECT_EQ(__hash_remove(t, third), second);
  EXPECT_EQ(__hash_count(t), 0u);
  EXPECT_EQ(__hash_remove(t, third), nullptr);
  __hash_free(t);
}

TEST(HashTable, RemovalFromArrayBucketsAndIterationFromTheLastBucket) {
  hash_table* t = __hash_create(nullptr, 8, nullptr);  // 15 buckets; item n lands in bucket n % 15
  ASSERT_EQ(t->bucketCount, 15u);
  for (uintptr_t n = 1; n <= 10; n++) __hash_insert(t, item(n));
  __hash_insert(t, item(16));  // bucket 1 again: an array of 16 then 1
  __hash_insert(t, item(31));  // and 31
  hash_state state;
  __hash_step_init(t, &state);
  std::vector<uintptr_t> seen;
  while (void* e = __hash_step_next(t, &state)) seen.push_back(reinterpret_cast<uintptr_t>(e));
  // Buckets from the last; within bucket 1 (31, 16, 1 newest first) from its last element.
  std::vector<uintptr_t> expected = {10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 16, 31};
  EXPECT_EQ(seen, expected);

  EXPECT_EQ(__hash_remove(t, item(16)), item(16));  // middle of an array of three
  EXPECT_EQ(__hash_remove(t, item(31)), item(31));  // an array of two becomes one element
  EXPECT_EQ(t->buckets[1].count, 1u);
  EXPECT_EQ(t->buckets[1].element, item(1));
  EXPECT_EQ(__hash_count(t), 10u);
  __hash_free(t);
}

TEST(HashTable, FreeResetCompareAndCopy) {
  table_callbacks counting = {nullptr, nullptr, countFree};
  hash_table* a = __hash_create(&counting, 2, nullptr);
  for (uintptr_t n = 1; n <= 5; n++) __hash_insert(a, item(n * 4));
  hash_table* b = __hash_copy(a);
  EXPECT_TRUE(__hash_compare(a, b));
  __hash_remove(b, item(4));
  EXPECT_FALSE(__hash_compare(a, b));
  __hash_insert(b, item(99));
  EXPECT_FALSE(__hash_compare(a, b));  // same count, one element not in a

  freed = 0;
  __hash_empty(b);  // drops without freeing
  EXPECT_EQ(freed, 0);
  EXPECT_EQ(__hash_count(b), 0u);
  __hash_reset(a);
  EXPECT_EQ(freed, 5);
  __hash_insert(a, item(7));
  __hash_free(a);
  EXPECT_EQ(freed, 6);
  __hash_free(b);
}

TEST(HashTable, BrokenInvariantWarnsOnRehash) {
  LogCapture log;
  // Hash is the value, but elements of the same hundred are "equal": 100
  // and 107 sit in different buckets of 3 and in the same bucket of 7.
  table_callbacks broken = {
      [](const void*, const void* e) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(e)); },
      [](const void*, const void* a, const void* b) {
        return static_cast<int>(reinterpret_cast<uintptr_t>(a) / 100 == reinterpret_cast<uintptr_t>(b) / 100);
      },
      nullptr};
  hash_table* t = __hash_create(&broken, 2, nullptr);
  ASSERT_EQ(t->bucketCount, 3u);
  for (uintptr_t n : {100, 107, 3}) __hash_insert(t, item(n));
  EXPECT_TRUE(log.taken().empty());
  __hash_insert(t, item(201));  // bucket 0 beside 3: count 4 > 3, rehash to 7
  EXPECT_EQ(t->bucketCount, 7u);
  EXPECT_EQ(__hash_count(t), 3u);
  std::vector<std::string> lines = log.taken();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "warning: *** hashtable: count differs after rehashing; probably indicates a broken invariant: there "
            "are x and y such as is_equal(x, y) is 1 but hash(x) != hash (y)");
  __hash_free(t);
}

TEST(HashTable, CallbackSetsAreSharedAndMissingOnesMeanPointers) {
  table_callbacks strings = {__string_hash, __string_equal, nullptr};
  hash_table* a = __hash_create(&strings, 1, nullptr);
  hash_table* b = __hash_create(&strings, 1, nullptr);
  hash_table* c = __hash_create(nullptr, 1, nullptr);
  EXPECT_EQ(a->callbacks, b->callbacks);
  EXPECT_NE(a->callbacks, &strings);  // the registry's copy
  EXPECT_EQ(a->callbacks->free, __no_free);
  EXPECT_EQ(c->callbacks->hash, __pointer_hash);
  EXPECT_EQ(c->callbacks->isEqual, __pointer_equal);
  table_callbacks pointers = {__pointer_hash, __pointer_equal, __no_free};
  EXPECT_EQ(__table_callbacks_register(&pointers), c->callbacks);
  __hash_free(a);
  __hash_free(b);
  __hash_free(c);
}

TEST(TableCallbacks, StringHashAndEquality) {
  char abc[] = "abc", abc2[] = "abc", empty[] = "";
  EXPECT_EQ(__string_hash(nullptr, nullptr), 0u);
  EXPECT_EQ(__string_hash(nullptr, empty), 0u);
  EXPECT_EQ(__string_hash(nullptr, "abcde"),
            uint32_t{'a'} ^ (uint32_t{'b'} << 8) ^ (uint32_t{'c'} << 16) ^ (uint32_t{'d'} << 24) ^ uint32_t{'e'});
  EXPECT_EQ(__string_hash(nullptr, abc), __string_hash(nullptr, abc2));

  const struct {
    const char *a, *b;
    int equal;
  } cases[] = {{abc, abc2, 1}, {abc, abc, 1},       {nullptr, empty, 1}, {empty, nullptr, 1},
               {nullptr, nullptr, 1}, {nullptr, abc, 0}, {abc, "abd", 0},    {abc, "ab", 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(__string_equal(nullptr, c.a, c.b), c.equal) << (c.a ? c.a : "null") << " vs " << (c.b ? c.b : "null");
  }
}

TEST(TableCallbacks, PointerHashKeepsThe64BitValueMixedInto32Bits) {
  uintptr_t high = 0x123456789ABCDEF0u;
  EXPECT_EQ(__pointer_hash(nullptr, item(high)), static_cast<uint32_t>(high ^ (high >> 16)));
  EXPECT_EQ(__pointer_hash(nullptr, item(0x10001)), 0x10001u ^ 1u);
  char key1[] = "key", key2[] = "key";
  struct Holder {
    const char* text;
  } one{key1}, other{key2}, same{key1};
  EXPECT_TRUE(__struct_string_equal(nullptr, &one, &other));
  EXPECT_EQ(__struct_string_hash(nullptr, &one), __string_hash(nullptr, "key"));
  EXPECT_FALSE(__struct_pointer_equal(nullptr, &one, &other));
  EXPECT_TRUE(__struct_pointer_equal(nullptr, &one, &same));
  EXPECT_EQ(__struct_pointer_hash(nullptr, &one), __pointer_hash(nullptr, key1));
}
