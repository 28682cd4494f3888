// The association table's map by address: what it finds after inserting
// and erasing in any order is what a standard map holds, also for
// addresses that crowd each other's probe runs (neighbours 16 bytes apart,
// as heap objects are) and across growing.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>

#include "trestle/TrestlePointerMap.h"

namespace {

id address(uintptr_t n) { return reinterpret_cast<id>(n); }

TEST(PointerMap, FindsWhatAStandardMapHoldsThroughInsertsAndErases) {
  trestle::PointerMap<int> map;
  std::map<uintptr_t, int> expected;
  // A fixed sequence of keys from a small range of neighbours, so runs
  // collide, wrap and are cut by erasing in the middle.
  uint64_t state = 12345;
  for (int step = 0; step < 20000; ++step) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    uintptr_t key = 0x10000 + ((state >> 33) % 3000) * 16;
    bool erase = (state >> 20) % 3 == 0;
    if (erase) {
      auto* entry = map.find(address(key));
      EXPECT_EQ(entry != nullptr, expected.count(key) == 1) << step;
      if (entry) map.erase(entry);
      expected.erase(key);
    } else {
      auto [entry, added] = map.emplace(address(key), step);
      EXPECT_EQ(added, expected.count(key) == 0) << step;
      expected.emplace(key, step);
      ASSERT_NE(entry, nullptr);
      EXPECT_EQ(entry->second, expected[key]) << step;
    }
    ASSERT_EQ(map.size(), expected.size()) << step;
  }
  for (uintptr_t n = 0; n < 3000; ++n) {
    uintptr_t key = 0x10000 + n * 16;
    auto* entry = map.find(address(key));
    auto it = expected.find(key);
    ASSERT_EQ(entry != nullptr, it != expected.end()) << key;
    if (entry) {
      EXPECT_EQ(entry->second, it->second) << key;
    }
  }
  EXPECT_EQ(map.find(nil), nullptr);
  EXPECT_FALSE(map.emplace(nil, 1).second);
}

}  // namespace
