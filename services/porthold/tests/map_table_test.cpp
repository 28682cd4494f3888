// Map tables: the slot formula, growth past three quarters, removal inside
// probe runs, and the refused key.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "services/porthold/map_table.h"
#include "services/porthold/tests/log_capture.h"

namespace {

void* key(uintptr_t n) { return reinterpret_cast<void*>(n); }

// Tests choose the hash outright: every key of fixedSet hashes to
// fixedHash, every key of valueSet to its own value.
uint32_t fixedHash = 0;
uint32_t hashFixed(const void*, const void*) { return fixedHash; }
uint32_t hashValue(const void*, const void* k) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(k)); }

const table_callbacks fixedSet = {hashFixed, __pointer_equal, __no_free};
const table_callbacks valueSet = {hashValue, __pointer_equal, __no_free};

uint32_t slotOf(const map_table* t, const void* k) {
  for (uint32_t i = 0; i < t->bucketCount; i++) {
    if (t->slots[i].key == k) return i;
  }
  return UINT32_MAX;
}

}  // namespace

TEST(MapTable, HomeSlotIsComputedIn32BitArithmetic) {
  const struct {
    uint32_t hash, buckets, slot;
  } cases[] = {{0, 7, 0}, {5, 7, 3}, {3, 7, 6}, {0x10000, 7, 3}, {0xFFFFFFFFu, 7, 3}, {0xFFFF0000u, 7, 6}, {0xFFFF0000u, 15, 14}};
  for (const auto& c : cases) {
    map_table* t = __map_create(&fixedSet, c.buckets);
    ASSERT_EQ(t->bucketCount, c.buckets);
    fixedHash = c.hash;
    __map_insert(t, key(1), key(2));
    EXPECT_EQ(slotOf(t, key(1)), c.slot) << std::hex << c.hash;
    __map_free(t);
  }
}

TEST(MapTable, SevenBucketsHoldFivePairsAndGrowToFifteenOnTheSixth) {
  map_table* t = __map_create(&valueSet, 5);
  ASSERT_EQ(t->bucketCount, 7u);
  for (uintptr_t n = 1; n <= 5; n++) __map_insert(t, key(n), key(n * 10));
  EXPECT_EQ(t->bucketCount, 7u);
  __map_insert(t, key(6), key(60));
  EXPECT_EQ(t->bucketCount, 15u);
  for (uintptr_t n = 1; n <= 6; n++) EXPECT_EQ(__map_get(t, key(n)), key(n * 10));
  EXPECT_EQ(__map_insert(t, key(3), key(33)), key(30));  // an equal key: old value back
  EXPECT_EQ(__map_count(t), 6u);
  __map_free(t);
}

// A run of colliding keys starting at a chosen home slot; one is removed and
// every other must stay findable, the run re-packed behind its home.
TEST(MapTable, RemovalInsideAProbeRunKeepsTheRestFindable) {
  const struct {
    const char* name;
    uint32_t capacity, hash, keys, removed;
  } cases[] = {
      {"first of the run", 5, 0, 5, 1},   {"middle of the run", 5, 0, 5, 3}, {"last of the run", 5, 0, 5, 5},
      {"run wrapping the end", 5, 3, 4, 2}, {"run past the stack buffer", 64, 0, 20, 7},
  };
  LogCapture log;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixedHash = c.hash;
    map_table* t = __map_create(&fixedSet, c.capacity);
    for (uintptr_t n = 1; n <= c.keys; n++) __map_insert(t, key(n), key(n + 100));
    EXPECT_EQ(__map_remove(t, key(c.removed)), key(c.removed + 100));
    EXPECT_EQ(__map_count(t), c.keys - 1);
    for (uintptr_t n = 1; n <= c.keys; n++) {
      void* value = nullptr;
      if (n == c.removed) {
        EXPECT_EQ(__map_member(t, key(n), &value), MAP_EMPTY_KEY);
      } else {
        EXPECT_EQ(__map_member(t, key(n), &value), key(n)) << n;
        EXPECT_EQ(value, key(n + 100));
      }
    }
    EXPECT_EQ(__map_remove(t, key(c.removed)), nullptr);  // gone: nothing happens
    __map_free(t);
  }
  EXPECT_TRUE(log.taken().empty());
}

TEST(MapTable, TheEmptyKeyIsRefusedWithAWarning) {
  LogCapture log;
  map_table* t = __map_create(&valueSet, 3);
  __map_insert(t, key(1), key(2));
  EXPECT_EQ(__map_insert(t, MAP_EMPTY_KEY, key(9)), nullptr);
  EXPECT_EQ(__map_count(t), 1u);
  EXPECT_EQ(__map_get(t, MAP_EMPTY_KEY), nullptr);
  EXPECT_EQ(__map_get(t, key(1)), key(2));
  EXPECT_EQ(log.taken(), std::vector<std::string>{"warning: map_insert: invalid key: -1"});
  __map_free(t);
}

TEST(MapTable, CreationNeedsAllThreeCallbacks) {
  LogCapture log;
  table_callbacks partial = {hashValue, __pointer_equal, nullptr};
  EXPECT_EQ(__map_create(&partial, 4), nullptr);
  EXPECT_EQ(__map_create(nullptr, 4), nullptr);
  EXPECT_EQ(log.taken(), std::vector<std::string>(2, "warning: map_create: invalid creation parameters."));
}

TEST(MapTable, EnumerationResetAndCompare) {
  int freedKeys = 0;
  static int* counter;
  counter = &freedKeys;
  table_callbacks counting = {hashValue, __pointer_equal, [](const void*, void*) { (*counter)++; }};
  map_table* a = __map_create(&counting, 8);
  map_table* b = __map_create(&valueSet, 2);
  for (uintptr_t n = 1; n <= 9; n++) {
    __map_insert(a, key(n), key(n * 2));
    __map_insert(b, key(n), key(n * 2));
  }
  EXPECT_TRUE(__map_compare(a, b));
  __map_insert(b, key(9), key(0));
  EXPECT_FALSE(__map_compare(a, b));

  uint32_t state = __map_enumerator(a);
  void *k, *v;
  uintptr_t keySum = 0;
  uint32_t seen = 0;
  uint32_t lastSlot = 0;
  while (__map_next(a, &state, &k, &v)) {
    EXPECT_GE(state, lastSlot);  // slot order
    lastSlot = state;
    EXPECT_EQ(v, key(reinterpret_cast<uintptr_t>(k) * 2));
    keySum += reinterpret_cast<uintptr_t>(k);
    seen++;
  }
  EXPECT_EQ(seen, 9u);
  EXPECT_EQ(keySum, 45u);

  __map_reset(a);
  EXPECT_EQ(freedKeys, 9);
  EXPECT_EQ(__map_count(a), 0u);
  __map_free(a);
  __map_free(b);
}
