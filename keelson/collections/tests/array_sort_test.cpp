// Tests of stable sorting: the merge sort against std::stable_sort of the
// same pointers for every small input and for sizes around the order
// check, sorted copies and in-place sorts through both paths, and the
// hinted sort with foreign hints, colliding hashes and the hash the map
// cannot hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "collection_fixtures.h"
#include "keelson/collections/KSArrayOperations.h"
#include "keelson/collections/KSData.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "operations_fixtures.h"

namespace {

class ArraySort : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
  std::vector<Item*> owned;
  ~ArraySort() override {
    for (Item* item : owned) item->release();
  }
  // Items with the given ranks, tagged by position so equal ones differ.
  std::vector<id> items(const std::vector<int>& ranks) {
    std::vector<id> made;
    for (size_t i = 0; i < ranks.size(); i++) {
      owned.push_back(newItem(ranks[i], int(i)));
      made.push_back(owned.back());
    }
    return made;
  }
  static std::vector<id> stableSorted(std::vector<id> objects) {
    std::stable_sort(objects.begin(), objects.end(), [](id a, id b) { return compareItems(a, b, nullptr) < 0; });
    return objects;
  }
  static KSArray* arrayOf(const std::vector<id>& objects) {
    return KSArray::class_()->arrayWithObjects_count(objects.data(), uint32_t(objects.size()));
  }
  static std::vector<id> elements(KSArray* array) {
    std::vector<id> all(array->count());
    array->getObjects_range(all.data(), KSRange{0, uint32_t(all.size())});
    return all;
  }
  static std::vector<int> randomRanks(size_t n, int spread, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<int> ranks(n);
    for (int& r : ranks) r = int(random() % unsigned(spread));
    return ranks;
  }
};

TEST_F(ArraySort, EqualElementsKeepTheirOrder) {
  std::vector<id> b1ab2 = items({2, 1, 2});
  KSArray* sorted = arrayOf(b1ab2)->sortedArrayUsingFunction_context(compareItems, nullptr);
  EXPECT_EQ(elements(sorted), (std::vector<id>{b1ab2[1], b1ab2[0], b1ab2[2]}));
  EXPECT_EQ(elements(arrayOf(b1ab2)->sortedArrayUsingSelector(ks::sel<"compare:">())), elements(sorted));
}

// Every sequence of 0 to 5 ranks drawn from 0..n-1 (ties included), with
// the order check off and on.
TEST_F(ArraySort, MergeSortAgreesWithStableSortOnEverySmallInput) {
  for (int n = 0; n <= 5; n++) {
    int total = 1;
    for (int i = 0; i < n; i++) total *= n;
    for (int code = 0; code < total; code++) {
      std::vector<int> ranks;
      for (int i = 0, c = code; i < n; i++, c /= n) ranks.push_back(c % n);
      std::vector<id> source = items(ranks);
      std::vector<id> buffer(3 * size_t(n) + 1);
      std::copy(source.begin(), source.end(), buffer.begin());
      for (BOOL check : {NO, YES}) {
        id* run = _KSMergeSort(uint32_t(n), buffer.data(), buffer.data() + n, buffer.data() + 2 * n, compareItems,
                               nullptr, check);
        EXPECT_EQ(std::vector<id>(run, run + n), stableSorted(source)) << "n " << n << " code " << code;
        EXPECT_TRUE(std::equal(source.begin(), source.end(), buffer.begin())) << "the source is only read";
      }
    }
  }
}

TEST_F(ArraySort, SortedArraysAgreeWithStableSortAroundTheOrderCheck) {
  for (size_t n : {63u, 64u, 1000u})
    for (int spread : {5, 100000}) {
      std::vector<id> objects = items(randomRanks(n, spread, unsigned(n + spread)));
      EXPECT_EQ(elements(arrayOf(objects)->sortedArrayUsingFunction_context(compareItems, nullptr)),
                stableSorted(objects))
          << n << " elements";
      // Already in order, and reversed.
      std::vector<id> inOrder = stableSorted(objects);
      EXPECT_EQ(elements(arrayOf(inOrder)->sortedArrayUsingFunction_context(compareItems, nullptr)), inOrder);
      std::vector<id> reversed(inOrder.rbegin(), inOrder.rend());
      EXPECT_EQ(elements(arrayOf(reversed)->sortedArrayUsingFunction_context(compareItems, nullptr)),
                stableSorted(reversed));
    }
}

TEST_F(ArraySort, SortedCopiesOfTinyArrays) {
  KSArray* one = arrayOf(items({4}));
  KSArray* sorted = one->sortedArrayUsingFunction_context(compareItems, nullptr);
  EXPECT_NE(sorted, one) << "a new array, not the receiver";
  EXPECT_EQ(elements(sorted), elements(one));
  EXPECT_EQ(KSArray::class_()->array()->sortedArrayUsingFunction_context(compareItems, nullptr),
            KSArray::class_()->array());
}

TEST_F(ArraySort, SortInPlaceThroughBothPaths) {
  std::vector<id> objects = items(randomRanks(300, 7, 3));
  KSMutableArray* concrete = KSMutableArray::class_()->arrayWithObjects_count(objects.data(), 300);
  VectorArray* outside = newVectorArray();
  for (id o : objects) outside->addObject(o);
  for (KSMutableArray* array : std::initializer_list<KSMutableArray*>{concrete, outside}) {
    array->sortUsingSelector(ks::sel<"compare:">());
    EXPECT_EQ(elements(array), stableSorted(objects));
  }
  EXPECT_EQ(ks::as<Item>(objects[0])->retainCount(), 3u) << "fixture, concrete array, vector array";
  outside->release();
}

// A hint only orders the input to the merge sort: whatever hint is given,
// the result is the sorted order.
TEST_F(ArraySort, HintedSortsAreSortedWhateverTheHint) {
  const size_t n = 500;
  std::vector<int> ranks = randomRanks(n, 1000000, 11);
  std::vector<id> objects = items(ranks);
  // Items whose hashes collide, and one with the map's not-a-key hash.
  for (int i = 0; i < 20; i++) {
    owned.push_back(newItemWithHash(int(i * 997 % 1000), 77, int(n) + i));
    objects.push_back(owned.back());
  }
  owned.push_back(newItemWithHash(500000, 0x80000000u, -1));
  objects.push_back(owned.back());
  std::vector<id> expected = stableSorted(objects);
  KSArray* array = arrayOf(objects);
  KSData* ownHint = array->sortedArrayHint();
  EXPECT_EQ(ownHint->length(), 4u * objects.size());
  std::vector<id> shuffled = objects;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
  struct Case {
    const char* name;
    KSData* hint;
  } cases[] = {
      {"its own hint", ownHint},
      {"the hint of the sorted order", arrayOf(expected)->sortedArrayHint()},
      {"a hint from another array", arrayOf(items(randomRanks(40, 50, 9)))->sortedArrayHint()},
      {"no hint", nullptr},
  };
  for (const Case& c : cases) {
    for (KSArray* input : {array, arrayOf(shuffled)}) {
      std::vector<id> result =
          elements(input->sortedArrayUsingFunction_context_hint(compareItems, nullptr, c.hint));
      ASSERT_EQ(result.size(), expected.size()) << c.name;
      for (size_t i = 0; i < result.size(); i++)
        ASSERT_EQ(compareItems(result[i], expected[i], nullptr), 0) << c.name << " at " << i;
      EXPECT_TRUE(std::is_permutation(result.begin(), result.end(), objects.begin())) << c.name;
    }
  }
  EXPECT_EQ(elements(arrayOf(items({3, 1, 2}))->sortedArrayUsingSelector_hint(ks::sel<"compare:">(), ownHint)).size(),
            3u);
}

// The hint of the sorted order makes re-sorting a few swaps away from it
// cost few comparisons.
TEST_F(ArraySort, AHintCutsTheComparisonsOfAnAlmostSortedInput) {
  std::vector<int> ranks(2000);
  for (int i = 0; i < 2000; i++) ranks[i] = i;
  std::vector<id> sorted = items(ranks);
  KSData* hint = arrayOf(sorted)->sortedArrayHint();
  std::vector<id> swapped = sorted;
  std::mt19937 random(1);
  for (int i = 0; i < 20; i++) std::swap(swapped[random() % 2000], swapped[random() % 2000]);
  uint64_t withHint = 0, without = 0;
  arrayOf(swapped)->sortedArrayUsingFunction_context_hint(compareItems, &withHint, hint);
  arrayOf(swapped)->sortedArrayUsingFunction_context(compareItems, &without);
  EXPECT_LT(withHint, 2 * 2000u) << "the hinted order is the sorted one: the order check merges nothing";
  EXPECT_GT(without, withHint);
}

}  // namespace
