// Tests of the text forms of hash and map tables and of their contents as
// arrays: exact texts, empty tables, words without a describe callback,
// walk order, and more elements than the stack buffer holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "collection_fixtures.h"
#include "keelson/collections/KSConcreteArray.h"
#include "keelson/collections/KSTableContents.h"
#include "keelson/text/KSConstantString.h"

namespace table_contents_test {

namespace {

std::string hex(const void* p) {
  char buffer[32];
  snprintf(buffer, sizeof buffer, "0x%lx", ks::pointerBits(p));
  return buffer;
}

const void* word(uintptr_t value) { return reinterpret_cast<const void*>(value); }

// The elements in the order the table's own walk gives them.
std::vector<id> walkOrder(KSHashTable* table) {
  std::vector<id> order;
  KSHashEnumerator e = KSEnumerateHashTable(table);
  while (void* element = KSNextHashEnumeratorItem(&e)) order.push_back(static_cast<id>(element));
  return order;
}

}  // namespace

TEST(TableText, HashTablesListTheirElementsInWalkOrder) {
  KSHashTable* table = KSCreateHashTable(KSObjectHashCallBacks, 0);
  std::string prefix = "<KSHashTable: " + hex(table) + "> (";
  EXPECT_EQ(cTextOrNil(KSStringFromHashTable(table)), prefix + ")");
  KSHashInsert(table, ks::str<"a">());
  KSHashInsert(table, ks::str<"b">());
  std::vector<id> order = walkOrder(table);
  std::string expected = prefix + cTextOrNil(ks::as<KSString>(order[0])) + ", " +
                         cTextOrNil(ks::as<KSString>(order[1])) + ")";
  EXPECT_EQ(cTextOrNil(KSStringFromHashTable(table)), expected);
  KSFreeHashTable(table);

  KSHashTable* integers = KSCreateHashTable(KSIntHashCallBacks, 0);
  KSHashInsert(integers, word(0x2a));
  EXPECT_EQ(cTextOrNil(KSStringFromHashTable(integers)), "<KSHashTable: " + hex(integers) + "> (0x2a)");
  KSFreeHashTable(integers);
}

TEST(TableText, MapTablesWriteOneLinePerEntry) {
  KSMapTable* table = KSCreateMapTable(KSObjectMapKeyCallBacks, KSObjectMapValueCallBacks, 0);
  std::string prefix = "<KSMapTable: " + hex(table) + "> {";
  EXPECT_EQ(cTextOrNil(KSStringFromMapTable(table)), prefix + "}");
  KSMapInsert(table, ks::str<"a">(), ks::str<"b">());
  EXPECT_EQ(cTextOrNil(KSStringFromMapTable(table)), prefix + "a = b;\n}");
  KSFreeMapTable(table);

  KSMapTable* mixed = KSCreateMapTable(KSIntMapKeyCallBacks, KSObjectMapValueCallBacks, 0);
  KSMapInsert(mixed, word(7), ks::str<"seven">());
  EXPECT_EQ(cTextOrNil(KSStringFromMapTable(mixed)), "<KSMapTable: " + hex(mixed) + "> {0x7 = seven;\n}");
  KSFreeMapTable(mixed);
}

TEST(TableContents, ElementsKeysAndValuesComeAsArraysInWalkOrder) {
  KSHashTable* empty = KSCreateHashTable(KSObjectHashCallBacks, 0);
  EXPECT_EQ(static_cast<id>(KSAllHashTableObjects(empty)), __KSEmptyArray);
  KSFreeHashTable(empty);
  KSMapTable* emptyMap = KSCreateMapTable(KSObjectMapKeyCallBacks, KSObjectMapValueCallBacks, 0);
  EXPECT_EQ(static_cast<id>(KSAllMapTableKeys(emptyMap)), __KSEmptyArray);
  EXPECT_EQ(static_cast<id>(KSAllMapTableValues(emptyMap)), __KSEmptyArray);
  KSFreeMapTable(emptyMap);

  // More elements than the stack buffer holds.
  const int n = 200;
  KSHashTable* table = KSCreateHashTable(KSObjectHashCallBacks, 0);
  KSMapTable* map = KSCreateMapTable(KSObjectMapKeyCallBacks, KSObjectMapValueCallBacks, 0);
  for (int i = 0; i < n; i++) {
    TestKey *k = newKey(i), *v = newKey(i + 1000);
    KSHashInsert(table, k);
    KSMapInsert(map, k, v);
    k->release();
    v->release();
  }
  KSArray* all = KSAllHashTableObjects(table);
  std::vector<id> order = walkOrder(table);
  ASSERT_EQ(all->count(), uint32_t(n));
  for (int i = 0; i < n; i++) EXPECT_EQ(all->objectAtIndex(i), order[i]);

  KSArray *keys = KSAllMapTableKeys(map), *values = KSAllMapTableValues(map);
  ASSERT_EQ(keys->count(), uint32_t(n));
  ASSERT_EQ(values->count(), uint32_t(n));
  for (int i = 0; i < n; i++)
    EXPECT_EQ(ks::as<TestKey>(values->objectAtIndex(i))->value,
              ks::as<TestKey>(keys->objectAtIndex(i))->value + 1000);
  KSFreeHashTable(table);
  KSFreeMapTable(map);
}

}  // namespace table_contents_test
