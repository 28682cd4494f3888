// Tests of OVHashAddTable and OVHashSubtractTable on object sets that
// retain their members by identity, as the editing context's change sets
// do: membership after each operation, and every member retained once per
// table that holds it.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSObject.h"
#include "ovcontrol/OVHashTableArithmetic.h"

namespace hash_table_arithmetic_test {

namespace {

struct Case {
  const char* name;
  std::vector<int> destination;  // indices into the fixture's objects
  std::vector<int> source;       // empty with sourceIsNull: no table at all
  bool sourceIsNull;
  bool add;
  std::vector<int> expected;
};

class HashTableArithmetic : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto*& o : objects) o = KSObject::class_()->new_();
  }
  void TearDown() override {
    for (auto* o : objects) o->release();
  }
  KSHashTable* tableOf(const std::vector<int>& members) {
    KSHashTable* table = KSCreateHashTable(KSOwnedObjectIdentityHashCallBacks, 0);
    for (int i : members) KSHashInsert(table, objects[i]);
    return table;
  }
  std::set<int> membersOf(KSHashTable* table) {
    std::set<int> found;
    for (int i = 0; i < 4; i++)
      if (KSHashGet(table, objects[i])) found.insert(i);
    return found;
  }
  KSObject* objects[4];
};

TEST_F(HashTableArithmetic, TableOfCases) {
  const Case cases[] = {
      {"add into empty", {}, {0, 1}, false, true, {0, 1}},
      {"add overlapping", {0, 1}, {1, 2}, false, true, {0, 1, 2}},
      {"add null source", {0}, {}, true, true, {0}},
      {"add empty source", {0}, {}, false, true, {0}},
      {"subtract overlapping", {0, 1, 2}, {1, 3}, false, false, {0, 2}},
      {"subtract all", {0, 1}, {0, 1}, false, false, {}},
      {"subtract null source", {0, 1}, {}, true, false, {0, 1}},
      {"subtract from empty", {}, {0}, false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KSHashTable* destination = tableOf(c.destination);
    KSHashTable* source = c.sourceIsNull ? nullptr : tableOf(c.source);
    if (c.add)
      OVHashAddTable(destination, source);
    else
      OVHashSubtractTable(destination, source);
    EXPECT_EQ(membersOf(destination), std::set<int>(c.expected.begin(), c.expected.end()));
    EXPECT_EQ(KSCountHashTable(destination), c.expected.size());
    // Each object: one reference of its own plus one per table holding it.
    for (int i = 0; i < 4; i++) {
      uint32_t held = (KSHashGet(destination, objects[i]) ? 1 : 0) + (source && KSHashGet(source, objects[i]) ? 1 : 0);
      EXPECT_EQ(objects[i]->retainCount(), 1 + held) << "object " << i;
    }
    KSFreeHashTable(destination);
    if (source) KSFreeHashTable(source);
  }
}

// The same table on both sides: adding changes nothing, subtracting empties
// it and gives every member's reference back.
TEST_F(HashTableArithmetic, ATableWithItself) {
  KSHashTable* table = tableOf({0, 1, 2});
  OVHashAddTable(table, table);
  EXPECT_EQ(membersOf(table), (std::set<int>{0, 1, 2}));
  EXPECT_EQ(objects[0]->retainCount(), 2u);
  OVHashSubtractTable(table, table);
  EXPECT_EQ(KSCountHashTable(table), 0u);
  EXPECT_EQ(objects[0]->retainCount(), 1u);
  KSFreeHashTable(table);
}

}  // namespace

}  // namespace hash_table_arithmetic_test
