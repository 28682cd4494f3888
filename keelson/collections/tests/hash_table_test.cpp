// Tests of hash tables: argument raises with their reasons, the order and
// number of retain, release, hash and isEqual: calls, comparison, copying,
// enumeration, loading ahead, and the freeing of owned pointers.
#include <gtest/gtest.h>

#include "keelson/objects/tests/objects_fixtures.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "hash_test_objects.h"
#include "keelson/collections/KSCollectionRaise.h"
#include "keelson/collections/KSHashTable.h"
#include "keelson/collections/KSMapTable.h"
#include "keelson/os/KSAllocationEvents.h"
#include "keelson/os/KSDebugSwitches.h"

namespace {

using Events = std::vector<std::string>;

const void* W(uintptr_t value) { return reinterpret_cast<const void*>(value); }

// Expects f to raise KSInvalidArgumentException with reason.
void expectRaise(const std::function<void()>& f, const std::string& reason) {
  Raised e = raisedBy(f);
  EXPECT_EQ(e.name, "KSInvalidArgumentException");
  EXPECT_EQ(e.reason, reason);
}

class HashTableObjects : public ::testing::Test {
 protected:
  void SetUp() override { hashTestLog().clear(); }
  const Events& events() { return hashTestLog().events; }
  // Two equal objects with one hash, and one that is neither.
  HashTestObject a{"a", 7, 1}, aTwin{"a2", 7, 1}, b{"b", 9, 2};
};

TEST(HashTable, IntegerZeroCannotBeStored) {
  KSHashTable* table = KSCreateHashTable(KSIntHashCallBacks, 0);
  expectRaise([&] { KSHashInsert(table, W(0)); }, "*** KSHashInsert(): attempt to insert NULL pointer");
  expectRaise([&] { KSHashInsertKnownAbsent(table, W(0)); },
              "*** KSHashInsertKnownAbsent(): attempt to insert NULL pointer");
  expectRaise([&] { KSHashInsertIfAbsent(table, W(0)); },
              "*** KSHashInsertIfAbsent(): attempt to insert NULL pointer");
  expectRaise([&] { KSHashRemove(table, W(0)); }, "*** KSHashRemove(): attempt to remove NULL pointer");
  EXPECT_EQ(KSCountHashTable(table), 0u);
  KSHashInsert(table, W(5));
  EXPECT_EQ(KSHashGet(table, W(0)), nullptr);
  EXPECT_EQ(KSHashGet(table, W(5)), W(5));
  KSFreeHashTable(table);
}

TEST(HashTable, KnownAbsentOfAPresentWordNamesItsValue) {
  KSHashTable* table = KSCreateHashTable(KSNonOwnedPointerHashCallBacks, 0);
  KSHashInsertKnownAbsent(table, W(0x1234abcd5678));
  expectRaise([&] { KSHashInsertKnownAbsent(table, W(0x1234abcd5678)); },
              "*** KSHashInsertKnownAbsent(): item already in table: 0x1234abcd5678");
  EXPECT_EQ(KSCountHashTable(table), 1u);
  KSFreeHashTable(table);
}

TEST_F(HashTableObjects, InsertKeepsTheNewElementAndReleasesTheOld) {
  KSHashTable* table = KSCreateHashTable(KSObjectHashCallBacks, 0);
  KSHashInsert(table, &a);
  KSHashInsert(table, &aTwin);
  EXPECT_EQ(events(), (Events{"retain a", "retain a2", "release a"}));
  EXPECT_EQ(KSHashGet(table, &a), &aTwin);
  EXPECT_EQ(KSCountHashTable(table), 1u);
  EXPECT_EQ(a.retains, 0);
  // The same word again: retained, then released as the element it replaced.
  hashTestLog().clear();
  KSHashInsert(table, &aTwin);
  EXPECT_EQ(events(), (Events{"retain a2", "release a2"}));
  EXPECT_EQ(aTwin.retains, 1);
  KSFreeHashTable(table);
  EXPECT_EQ(aTwin.retains, 0);
}

TEST_F(HashTableObjects, InsertIfAbsentKeepsAndAnswersThePresentElement) {
  KSHashTable* table = KSCreateHashTable(KSObjectHashCallBacks, 0);
  EXPECT_EQ(KSHashInsertIfAbsent(table, &a), nullptr);
  EXPECT_EQ(KSHashInsertIfAbsent(table, &aTwin), &a);
  EXPECT_EQ(events(), (Events{"retain a"}));
  EXPECT_EQ(KSHashGet(table, &aTwin), &a);
  KSFreeHashTable(table);
}

TEST_F(HashTableObjects, KnownAbsentOfAPresentElementRaisesAndChangesNothing) {
  KSHashTable* table = KSCreateHashTable(KSObjectHashCallBacks, 0);
  KSHashInsertKnownAbsent(table, &a);
  hashTestLog().clear();
  expectRaise([&] { KSHashInsertKnownAbsent(table, &aTwin); },
              "*** KSHashInsertKnownAbsent(): item already in table: a2");
  EXPECT_EQ(KSCountHashTable(table), 1u);
  EXPECT_EQ(a.retains, 1);
  EXPECT_EQ(aTwin.retains, 0);
  EXPECT_EQ(KSHashGet(table, &aTwin), &a);
  KSFreeHashTable(table);
}

TEST_F(HashTableObjects, TakeAnswersTheStoredElementAndLeavesItRetained) {
  KSHashTable* table = KSCreateHashTable(KSObjectHashCallBacks, 8);
  KSHashInsert(table, &a);
  KSHashInsert(table, &b);
  hashTestLog().clear();
  // Found by an equal element, in one look-up: one hash, one comparison.
  EXPECT_EQ(KSHashTake(table, &aTwin), &a);
  EXPECT_EQ(hashTestLog().hashSends, 1);
  EXPECT_EQ(hashTestLog().isEqualSends, 1);
  EXPECT_EQ(events(), Events{});
  EXPECT_EQ(a.retains, 1);
  EXPECT_EQ(KSCountHashTable(table), 1u);
  EXPECT_EQ(KSHashGet(table, &a), nullptr);
  EXPECT_EQ(KSHashTake(table, &a), nullptr);
  EXPECT_EQ(KSHashGet(table, &b), &b);
  expectRaise([&] { KSHashTake(table, nullptr); }, "*** KSHashTake(): attempt to take NULL pointer");
  KSFreeHashTable(table);
  // The caller holds what the table held.
  EXPECT_EQ(a.retains, 1);
  EXPECT_EQ(b.retains, 0);
}

TEST_F(HashTableObjects, EachOperationHashesOnceAndComparesOnlyEqualHashes) {
  KSHashTable* table = KSCreateHashTable(KSObjectHashCallBacks, 8);  // hashed mode
  KSHashInsert(table, &a);
  KSHashInsert(table, &b);
  EXPECT_EQ(hashTestLog().hashSends, 2);
  EXPECT_EQ(hashTestLog().isEqualSends, 0);
  EXPECT_EQ(KSHashGet(table, &aTwin), &a);
  EXPECT_EQ(hashTestLog().hashSends, 3);
  EXPECT_EQ(hashTestLog().isEqualSends, 1);
  KSHashRemove(table, &b);
  EXPECT_EQ(hashTestLog().hashSends, 4);
  EXPECT_EQ(hashTestLog().isEqualSends, 1);
  EXPECT_EQ(events(), (Events{"retain a", "retain b", "release b"}));
  // An empty table answers at once, hashing nothing.
  KSHashRemove(table, &a);
  hashTestLog().clear();
  EXPECT_EQ(KSHashGet(table, &a), nullptr);
  KSHashRemove(table, &a);
  EXPECT_EQ(hashTestLog().hashSends, 0);
  KSFreeHashTable(table);
}

// Loading ahead is a hint: it hashes the element once and compares,
// retains and changes nothing, in a linear store as in a hashed one; an
// empty table or a null element is not even hashed.
TEST_F(HashTableObjects, PrefetchHashesOnceAndChangesNothing) {
  for (uint32_t capacity : {2u, 64u}) {
    SCOPED_TRACE(capacity);
    KSHashTable* table = KSCreateHashTable(KSObjectHashCallBacks, capacity);
    hashTestLog().clear();
    KSHashTablePrefetch(table, &a);
    KSHashTablePrefetch(table, nullptr);
    EXPECT_EQ(hashTestLog().hashSends, 0);
    KSHashInsert(table, &a);
    KSHashInsert(table, &b);
    hashTestLog().clear();
    for (HashTestObject* probe : {&aTwin, &b}) KSHashTablePrefetch(table, probe);
    EXPECT_EQ(hashTestLog().hashSends, 2);
    EXPECT_EQ(hashTestLog().isEqualSends, 0);
    EXPECT_EQ(events(), Events{});
    EXPECT_EQ(KSCountHashTable(table), 2u);
    EXPECT_EQ(KSHashGet(table, &aTwin), &a);
    KSFreeHashTable(table);
  }
}

TEST_F(HashTableObjects, FreeReleasesEachElementOnceAndCopyRetainsEachOnceMore) {
  HashTestObject c{"c", 11, 3};
  KSHashTable* table = KSCreateHashTable(KSObjectHashCallBacks, 0);
  for (HashTestObject* o : {&a, &b, &c}) KSHashInsert(table, o);
  KSHashTable* copy = KSCopyHashTableWithZone(table, nullptr);
  EXPECT_EQ(KSCountHashTable(copy), 3u);
  for (HashTestObject* o : {&a, &b, &c}) {
    EXPECT_EQ(o->retains, 2) << o->name;
    EXPECT_EQ(KSHashGet(copy, o), o);
  }
  EXPECT_TRUE(KSCompareHashTables(table, copy));
  KSFreeHashTable(table);
  for (HashTestObject* o : {&a, &b, &c}) EXPECT_EQ(o->retains, 1) << o->name;
  KSResetHashTable(copy);
  for (HashTestObject* o : {&a, &b, &c}) EXPECT_EQ(o->retains, 0) << o->name;
  EXPECT_EQ(KSCountHashTable(copy), 0u);
  KSFreeHashTable(copy);
  EXPECT_EQ(a.retains, 0);
}

TEST_F(HashTableObjects, NonRetainingAndIdentityCallBacks) {
  KSHashTable* plain = KSCreateHashTable(KSNonRetainedObjectHashCallBacks, 0);
  KSHashInsert(plain, &a);
  EXPECT_EQ(KSHashGet(plain, &aTwin), &a);  // equal by isEqual:
  KSFreeHashTable(plain);
  EXPECT_TRUE(events().empty());

  hashTestLog().clear();
  KSHashTable* identity = KSCreateHashTable(KSOwnedObjectIdentityHashCallBacks, 0);
  KSHashInsert(identity, &a);
  KSHashInsert(identity, &aTwin);  // equal objects, different words: two elements
  EXPECT_EQ(KSCountHashTable(identity), 2u);
  EXPECT_EQ(hashTestLog().hashSends + hashTestLog().isEqualSends, 0);
  KSFreeHashTable(identity);
  EXPECT_EQ(a.retains + aTwin.retains, 0);
}

TEST(HashTable, Compare) {
  // Equality that never holds, to show which answers do not consult it.
  KSHashTableCallBacks never = KSNonOwnedPointerHashCallBacks;
  never.isEqual = [](KSHashTable*, const void*, const void*) -> BOOL { return NO; };
  KSHashTable* t1 = KSCreateHashTable(never, 0);
  KSHashTable* t2 = KSCreateHashTable(KSIntHashCallBacks, 0);
  EXPECT_TRUE(KSCompareHashTables(t1, t2));  // both empty
  KSHashInsert(t1, W(1));
  KSHashInsert(t1, W(2));
  EXPECT_TRUE(KSCompareHashTables(t1, t1));
  EXPECT_FALSE(KSCompareHashTables(t1, t2));  // counts differ
  KSHashInsert(t2, W(1));
  KSHashInsert(t2, W(3));
  EXPECT_FALSE(KSCompareHashTables(t1, t2));
  KSHashRemove(t2, W(3));
  KSHashInsert(t2, W(2));
  EXPECT_TRUE(KSCompareHashTables(t1, t2));
  KSFreeHashTable(t1);
  KSFreeHashTable(t2);
}

TEST(HashTable, EnumerationWalksFromTheHighestBucketDown) {
  KSHashTable* table = KSCreateHashTable(KSIntHashCallBacks, 8);
  for (uintptr_t i : {3, 12, 1, 7}) KSHashInsert(table, W(i));  // each hash its own bucket of 16
  KSHashEnumerator walk = KSEnumerateHashTable(table);
  std::vector<uintptr_t> seen;
  while (void* e = KSNextHashEnumeratorItem(&walk)) seen.push_back(ks::pointerBits(e));
  EXPECT_EQ(seen, (std::vector<uintptr_t>{12, 7, 3, 1}));
  EXPECT_EQ(walk.remaining, 0u);
  EXPECT_EQ(KSNextHashEnumeratorItem(&walk), nullptr);
  KSFreeHashTable(table);
}

uint32_t lowBitsHash(KSHashTable*, const void* element) { return static_cast<uint32_t>(ks::pointerBits(element)); }

// Tables found by address and tables found through a hash callback, with
// words 24 apart and words 16 apart (heap addresses), through growth and
// removal: every present element found, every removed one missed.
TEST(HashTable, GrowthKeepsEveryElement) {
  const KSHashTableCallBacks byHash = {lowBitsHash, nullptr, nullptr, nullptr, nullptr};
  const struct {
    const char* name;
    KSHashTableCallBacks callbacks;
  } kinds[] = {{"integers", KSIntHashCallBacks}, {"pointers", KSNonOwnedPointerHashCallBacks}, {"hashed", byHash}};
  for (const auto& kind : kinds)
    for (uintptr_t step : {24u, 16u}) {
      SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(step));
      KSHashTable* table = KSCreateHashTable(kind.callbacks, 0);
      for (uintptr_t i = 1; i <= 1000; i++) KSHashInsert(table, W(i * step));
      for (uintptr_t i = 1; i <= 1000; i += 2) KSHashRemove(table, W(i * step));
      EXPECT_EQ(KSCountHashTable(table), 500u);
      for (uintptr_t i = 1; i <= 1000; i++)
        ASSERT_EQ(KSHashGet(table, W(i * step)), i % 2 ? nullptr : W(i * step)) << i;
      KSFreeHashTable(table);
    }
}

// Room made ahead: a store that would grow, or could be rebuilt for its
// deleted markers, on the way to the capacity asked for is rebuilt at once, and
// adding up to that many elements then keeps the store; one with room
// enough is left as it is. Every element stays findable throughout.
TEST(HashTable, EnsureCapacityRebuildsOnceOnlyWhenTheWayThereCould) {
  const struct {
    const char* name;
    uint32_t created, inserted, removed, capacity;
    bool rebuilds;
  } cases[] = {
      {"an empty table grows", 0, 0, 0, 1000, true},
      {"a linear table grows", 3, 2, 0, 6, true},
      {"a linear table with room", 7, 2, 0, 7, false},
      {"a table with room", 1000, 10, 0, 500, false},
      {"a capacity below the count", 0, 100, 0, 10, false},
      {"deleted markers could force a rebuild", 1000, 1300, 1300, 1000, true},
      {"deleted markers leave room", 1000, 300, 300, 1000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KSHashTable* table = KSCreateHashTable(KSIntHashCallBacks, c.created);
    uintptr_t next = 1;
    for (uint32_t i = 0; i < c.inserted; i++) KSHashInsert(table, W(16 * next++));
    for (uintptr_t i = 1; i <= c.removed; i++) KSHashRemove(table, W(16 * i));
    KSSimpleSet* before = table->store;
    KSHashTableEnsureCapacity(table, c.capacity);
    EXPECT_EQ(table->store != before, c.rebuilds);
    KSSimpleSet* made = table->store;
    while (KSCountHashTable(table) < c.capacity) KSHashInsert(table, W(16 * next++));
    EXPECT_EQ(table->store, made);
    for (uintptr_t i = 1; i < next; i++)
      ASSERT_EQ(KSHashGet(table, W(16 * i)), i <= c.removed ? nullptr : W(16 * i)) << i;
    KSFreeHashTable(table);
  }
  KSHashTable* table = KSCreateHashTable(KSIntHashCallBacks, 0);
  KSHashInsert(table, W(16));
  expectRaise([&] { KSHashTableEnsureCapacity(table, 0xFFFFFFFF); },
              "*** KSSimpleSetEnsureCapacity(): absurd capacity: 4294967295");
  EXPECT_EQ(KSHashGet(table, W(16)), W(16));
  EXPECT_EQ(KSCountHashTable(table), 1u);
  KSFreeHashTable(table);
}

// Owned pointers are freed as they leave; the sanitizer reports a leak or a
// double free if one is missed or repeated.
TEST(HashTable, OwnedPointersAndStructuresAreFreedWhenTheyLeave) {
  KSHashTable* owned = KSCreateHashTable(KSOwnedPointerHashCallBacks, 0);
  for (int i = 0; i < 5; i++) KSHashInsert(owned, std::malloc(8));
  void* removed = std::malloc(8);
  KSHashInsert(owned, removed);
  KSHashRemove(owned, removed);
  KSFreeHashTable(owned);

  // Structures are equal when their first 32-bit words are.
  struct Record {
    uint32_t key;
    uint32_t payload;
  };
  KSHashTable* structs = KSCreateHashTable(KSPointerToStructHashCallBacks, 0);
  auto* first = static_cast<Record*>(std::malloc(sizeof(Record)));
  *first = {42, 1};
  KSHashInsert(structs, first);
  Record probe = {42, 2};
  EXPECT_EQ(KSHashGet(structs, &probe), first);
  auto* second = static_cast<Record*>(std::malloc(sizeof(Record)));
  *second = {42, 3};
  KSHashInsert(structs, second);  // replaces and frees first
  EXPECT_EQ(KSHashGet(structs, &probe), second);
  EXPECT_EQ(KSCountHashTable(structs), 1u);
  KSFreeHashTable(structs);
}

// The records and their stores come from the zone functions, so statistics
// see them made and freed.
TEST(HashTableZone, RecordsAreMadeAndFreedThroughTheZoneFunctions) {
  static std::vector<std::pair<uint32_t, uintptr_t>> seen;
  seen.clear();
  BOOL keep = KSKeepAllocationStatistics;
  KSKeepAllocationStatistics = YES;
  KSAllocationEventRecorder saved = _KSSetAllocationEventRecorder(
      [](uint32_t code, uintptr_t a, uintptr_t, uintptr_t, uintptr_t) { seen.push_back({code, a}); });
  KSHashTable* hashTable = KSCreateHashTableWithZone(KSIntHashCallBacks, 0, nullptr);
  KSMapTable* mapTable = KSCreateMapTableWithZone(KSIntMapKeyCallBacks, KSIntMapValueCallBacks, 0, nullptr);
  auto hashStore = reinterpret_cast<uintptr_t>(hashTable->store);
  auto mapStore = reinterpret_cast<uintptr_t>(mapTable->store);
  KSFreeHashTable(hashTable);
  KSFreeMapTable(mapTable);
  _KSSetAllocationEventRecorder(saved);
  KSKeepAllocationStatistics = keep;
  auto hashWord = reinterpret_cast<uintptr_t>(hashTable), mapWord = reinterpret_cast<uintptr_t>(mapTable);
  for (uintptr_t block : {hashWord, hashStore, mapWord, mapStore}) {
    EXPECT_EQ(std::count(seen.begin(), seen.end(), std::make_pair(uint32_t(ks::blockAllocated), block)), 1);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), std::make_pair(uint32_t(ks::blockFreed), block)), 1);
  }
}

using HashTableZoneDeathTest = HashTableObjects;

// The zone functions never answer null: a growth without memory ends the
// process with their message rather than leaving the table half grown.
TEST_F(HashTableZoneDeathTest, AGrowthWithoutMemoryEndsTheProcess) {
  KSZone* zone = KXCreateChildZone(KXDefaultMallocZone(), 0, 0, 1);
  KSHashTable* table = KSCreateHashTableWithZone(KSObjectHashCallBacks, 0, zone);
  HashTestObject c{"c", 11, 3}, d{"d", 13, 4};
  for (HashTestObject* o : {&a, &b, &c}) KSHashInsert(table, o);
  zone->malloc = [](KXZone*, size_t) -> void* { return nullptr; };
  EXPECT_DEATH(KSHashInsert(table, &d), "KSZoneMalloc: out of memory");
}

}  // namespace
