// Fast lists (holes reused before growth) and fast arrays (exact length).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "services/porthold/fast_list.h"
#include "services/porthold/tests/numbered_items.h"

namespace {

std::vector<uintptr_t> contents(const fast_list* list) {
  std::vector<uintptr_t> out;
  uint32_t position = 0;
  while (void* e = __fastlist_next(list, &position)) out.push_back(reinterpret_cast<uintptr_t>(e));
  return out;
}

}  // namespace

TEST(FastList, EmptiedFirstSlotStillYieldsEveryOtherElementFromPositionZero) {
  fast_list* list = __fastlist_alloc();
  for (uintptr_t n = 1; n <= 5; n++) __fastlist_add(list, item(n));
  EXPECT_TRUE(__fastlist_remove(list, item(1)));
  EXPECT_EQ(contents(list), (std::vector<uintptr_t>{2, 3, 4, 5}));
  EXPECT_EQ(__fastlist_count(list), 4u);
  EXPECT_FALSE(__fastlist_contains(list, item(1)));
  EXPECT_FALSE(__fastlist_remove(list, item(1)));
  __fastlist_free(list);
}

TEST(FastList, HolesAreFilledLowestFirstBeforeGrowingByEight) {
  fast_list* list = __fastlist_alloc();
  for (uintptr_t n = 1; n <= 8; n++) __fastlist_add(list, item(n));
  EXPECT_EQ(list->capacity, 8u);
  __fastlist_remove(list, item(6));
  __fastlist_remove(list, item(3));
  __fastlist_add(list, item(30));  // into slot 2
  __fastlist_add(list, item(60));  // into slot 5
  EXPECT_EQ(list->capacity, 8u);
  EXPECT_EQ(contents(list), (std::vector<uintptr_t>{1, 2, 30, 4, 5, 60, 7, 8}));
  __fastlist_add(list, item(9));
  EXPECT_EQ(list->capacity, 16u);
  __fastlist_add(list, nullptr);  // null is not an element
  EXPECT_EQ(__fastlist_count(list), 9u);
  EXPECT_FALSE(__fastlist_contains(list, nullptr));

  EXPECT_EQ(__fastlist_remove_first(list), item(1));
  EXPECT_EQ(__fastlist_remove_first(list), item(2));
  EXPECT_EQ(__fastlist_count(list), 7u);
  __fastlist_empty(list);
  EXPECT_EQ(list->capacity, 8u);
  EXPECT_EQ(__fastlist_count(list), 0u);
  EXPECT_EQ(__fastlist_remove_first(list), nullptr);
  __fastlist_free(list);
}

TEST(FastArray, AppendsRemovesFirstOccurrenceAndFreesWhenEmpty) {
  fast_array* array = __fastarray_alloc();
  __fastarray_add(array, nullptr);  // a placeholder is allowed
  for (uintptr_t n : {7, 8, 7, 9}) __fastarray_add(array, item(n));
  EXPECT_EQ(__fastarray_count(array), 5u);
  EXPECT_TRUE(__fastarray_remove(array, item(7)));
  ASSERT_EQ(__fastarray_count(array), 4u);
  EXPECT_EQ(array->elements[0], nullptr);
  EXPECT_EQ(array->elements[1], item(8));
  EXPECT_EQ(array->elements[2], item(7));
  EXPECT_EQ(array->elements[3], item(9));
  EXPECT_FALSE(__fastarray_remove(array, item(42)));
  EXPECT_TRUE(__fastarray_contains(array, item(9)));
  for (void* e : {item(8), item(7), item(9), static_cast<void*>(nullptr)}) EXPECT_TRUE(__fastarray_remove(array, e));
  EXPECT_EQ(__fastarray_count(array), 0u);
  EXPECT_EQ(array->elements, nullptr);
  __fastarray_free(array);

  fast_array held;
  __fastarray_init(&held);
  __fastarray_add(&held, item(1));
  __fastarray_empty(&held);
  EXPECT_EQ(held.elements, nullptr);
}
