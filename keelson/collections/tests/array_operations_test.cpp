// Tests of the array operations built on the primitives: searches by
// equality and identity, derived arrays, joining, enumerators and the bulk
// mutations, each on a concrete array and, where the general path differs,
// on an array outside the cluster.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "collection_fixtures.h"
#include "keelson/collections/KSArrayOperations.h"
#include "keelson/collections/KSConcreteArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/tests/objects_fixtures.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "operations_fixtures.h"

namespace {

using ArrayList = std::initializer_list<KSArray*>;

// Items 0..n-1 owned by the fixture, and arrays made of them.
class ArrayOperations : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
  std::vector<Item*> owned;
  ~ArrayOperations() override {
    for (Item* item : owned) item->release();
  }
  Item* item(int rank, int tag = 0) {
    owned.push_back(newItem(rank, tag));
    return owned.back();
  }
  static KSArray* arrayOf(std::vector<id> objects) {
    return KSArray::class_()->arrayWithObjects_count(objects.data(), uint32_t(objects.size()));
  }
  static KSMutableArray* mutableOf(std::vector<id> objects) {
    return KSMutableArray::class_()->arrayWithObjects_count(objects.data(), uint32_t(objects.size()));
  }
  // The same elements in an array outside the cluster (autoreleased).
  static KSMutableArray* vectorOf(std::vector<id> objects) {
    VectorArray* array = newVectorArray();
    for (id o : objects) array->addObject(o);
    return array->autorelease();
  }
  static std::vector<id> elements(KSArray* array) {
    std::vector<id> all(array->count());
    array->getObjects_range(all.data(), KSRange{0, uint32_t(all.size())});
    return all;
  }
};

TEST_F(ArrayOperations, IndexOfFromAStartIndexEitherWay) {
  id a = item(1), b = item(2);
  KSArray* concrete = arrayOf({a, b, a});
  KSArray* outside = vectorOf({a, b, a});
  struct Case {
    id object;
    uint32_t start;
    BOOL forward;
    uint32_t found;
  } cases[] = {
      {a, 2, NO, 2}, {a, 1, YES, 2}, {a, 0, YES, 0}, {a, 1, NO, 0}, {b, 2, NO, 1}, {b, 2, YES, KSNotFound},
      {nil, 0, YES, KSNotFound},
  };
  for (KSArray* array : {concrete, outside})
    for (const Case& c : cases)
      EXPECT_EQ(array->indexOf__(c.object, c.start, c.forward), c.found)
          << "start " << c.start << (c.forward ? " forward" : " backward");
  Raised past = raisedBy([&] { concrete->indexOf__(a, 3, YES); });
  EXPECT_EQ(past.name, "KSRangeException");
  EXPECT_NE(past.reason.find("index (3) beyond bounds (3)"), std::string::npos) << past.reason;
  EXPECT_EQ(KSArray::class_()->array()->indexOf__(a, 0, YES), KSNotFound);
}

TEST_F(ArrayOperations, SearchesTestIdentityAndEquality) {
  Item* a = item(1, 1);
  Item* twin = item(1, 2);  // equal to a, another object
  id b = item(2);
  for (KSArray* array : ArrayList{arrayOf({b, a}), vectorOf({b, a})}) {
    EXPECT_EQ(array->indexOfObject(twin), 1u);
    EXPECT_EQ(array->indexOfObjectIdenticalTo(twin), KSNotFound);
    EXPECT_EQ(array->indexOfObjectIdenticalTo(a), 1u);
    EXPECT_EQ(array->indexOfObject_inRange(a, KSRange{0, 1}), KSNotFound);
    EXPECT_EQ(array->indexOfObject_inRange(a, KSRange{1, 1}), 1u);
    EXPECT_EQ(array->indexOfObject(nil), KSNotFound);
    EXPECT_TRUE(array->containsObject(twin));
    EXPECT_FALSE(array->containsObjectIdenticalTo(twin));
    EXPECT_EQ(array->firstObjectCommonWithArray(arrayOf({twin})), a);
    EXPECT_EQ(array->indexOfAttributeBySelector_equalToObject(ks::sel<"self">(), twin), 1u);
    // A range past the end raises even when there is nothing to look for.
    Raised past = raisedBy([&] { array->indexOfObject_inRange(nil, KSRange{1, 2}); });
    EXPECT_EQ(past.name, "KSRangeException");
    EXPECT_NE(past.reason.find("index (2) beyond bounds (2)"), std::string::npos) << past.reason;
    // The end is computed without wrapping.
    EXPECT_EQ(raisedBy([&] { array->indexOfObject_inRange(a, KSRange{1, 0xFFFFFFFF}); }).name, "KSRangeException");
  }
}

TEST_F(ArrayOperations, DerivedArrays) {
  id a = item(1), b = item(2), c = item(3);
  KSArray* abc = arrayOf({a, b, c});
  KSArray* empty = KSArray::class_()->array();
  EXPECT_EQ(elements(abc->arrayByAddingObject(a)), (std::vector<id>{a, b, c, a}));
  EXPECT_EQ(elements(abc->arrayByAddingObjectsFromArray(arrayOf({c, b}))), (std::vector<id>{a, b, c, c, b}));
  EXPECT_EQ(elements(abc->arrayByAddingObjectsFromArray(nullptr)), elements(abc));
  EXPECT_EQ(empty->arrayByAddingObjects_count(nullptr, 0), empty);
  EXPECT_EQ(raisedBy([&] { abc->arrayByAddingObject(nil); }).name, "KSInvalidArgumentException");
  EXPECT_EQ(elements(abc->arrayByExcludingObjectsInArray(arrayOf({item(2)}))), (std::vector<id>{a, c}));
  EXPECT_EQ(elements(abc->arrayByExcludingIdenticalObjectsInArray(arrayOf({item(2), c}))), (std::vector<id>{a, b}));
  EXPECT_EQ(elements(abc->arrayByExcludingToObjectsInArray(arrayOf({c, item(1)}))), (std::vector<id>{a, c}));
  EXPECT_EQ(elements(abc->arrayByExcludingToObjectsInArray(empty)), elements(abc));
  EXPECT_EQ(elements(abc->subarrayWithRange(KSRange{1, 2})), (std::vector<id>{b, c}));
  EXPECT_EQ(abc->subarrayWithRange(KSRange{3, 0}), empty);
  EXPECT_EQ(raisedBy([&] { abc->subarrayWithRange(KSRange{2, 2}); }).name, "KSRangeException");
  // Every element answering nil leaves nothing.
  EXPECT_EQ(abc->arrayByApplyingSelector(ks::sel<"isFault">())->count(), 0u);
  EXPECT_EQ(elements(abc->arrayByApplyingSelector(ks::sel<"self">())), elements(abc));
}

TEST_F(ArrayOperations, ComponentsJoinedByString) {
  KSString* separator = ks::str<", ">();
  struct Case {
    std::vector<int> ranks;
    const char* joined;
  } cases[] = {{{1, 2, 3}, "1, 2, 3"}, {{7}, "7"}, {{}, ""}};
  for (const Case& c : cases) {
    std::vector<id> objects;
    for (int r : c.ranks) objects.push_back(item(r));
    EXPECT_EQ(cTextOrNil(arrayOf(objects)->componentsJoinedByString(separator)), c.joined);
    EXPECT_EQ(cTextOrNil(vectorOf(objects)->componentsJoinedByString(separator)), c.joined);
  }
  EXPECT_EQ(KSArray::class_()->array()->componentsJoinedByString(separator), __KSEmptyString);
  // Past one batch of descriptions and the separator's stack buffer.
  std::vector<id> many;
  std::string expected;
  for (int i = 0; i < 200; i++) {
    many.push_back(item(i));
    expected += (i ? "--" : "") + std::to_string(i);
  }
  EXPECT_EQ(cTextOrNil(arrayOf(many)->componentsJoinedByString(ks::str<"--">())), expected);
}

TEST_F(ArrayOperations, EnumeratorsWalkBothWays) {
  id a = item(1), b = item(2), c = item(3);
  for (KSArray* array : ArrayList{arrayOf({a, b, c}), vectorOf({a, b, c})}) {
    EXPECT_EQ(elements(array->objectEnumerator()->allObjects()), (std::vector<id>{a, b, c}));
    EXPECT_EQ(elements(array->reverseObjectEnumerator()->allObjects()), (std::vector<id>{c, b, a}));
  }
  EXPECT_EQ(KSArray::class_()->array()->objectEnumerator()->nextObject(), nil);
}

TEST_F(ArrayOperations, RemoveObjectsFromIndicesCountsInTheArrayAsItWas) {
  std::vector<id> five = {item(0), item(1), item(2), item(3), item(4)};
  struct Case {
    std::vector<uint32_t> indices;
    std::vector<int> left;
  } cases[] = {{{3, 1}, {0, 2, 4}}, {{1, 3}, {0, 2, 4}}, {{4, 0, 2}, {1, 3}}, {{}, {0, 1, 2, 3, 4}},
               {{1, 1}, {0, 3, 4}},  // a repeated index removes once per occurrence
               {{0, 1, 2, 3, 4}, {}}};
  for (const Case& c : cases)
    for (KSMutableArray* array : {mutableOf(five), vectorOf(five)}) {
      array->removeObjectsFromIndices_numIndices(c.indices.data(), uint32_t(c.indices.size()));
      std::vector<id> expected;
      for (int r : c.left) expected.push_back(five[r]);
      EXPECT_EQ(elements(array), expected);
    }
  KSMutableArray* array = mutableOf(five);
  uint32_t outside[] = {5, 1};
  Raised raised = raisedBy([&] { array->removeObjectsFromIndices_numIndices(outside, 2); });
  EXPECT_NE(raised.reason.find("index (5) beyond bounds (5)"), std::string::npos) << raised.reason;
  EXPECT_EQ(elements(array), five) << "nothing removed";
}

TEST_F(ArrayOperations, ReplaceObjectsInRangeFromAnotherRange) {
  id a = item(1), b = item(2), c = item(3), x = item(10), y = item(11), z = item(12);
  KSArray* xyz = arrayOf({x, y, z});
  struct Case {
    KSRange range, other;
    std::vector<id> result;
  } cases[] = {
      {{0, 2}, {0, 3}, {x, y, z, c}},  // two replaced, the third inserted after them
      {{0, 3}, {0, 2}, {x, y}},        // two replaced, the third removed
      {{1, 0}, {2, 1}, {a, z, b, c}},
  };
  for (const Case& cs : cases)
    for (KSMutableArray* array : {mutableOf({a, b, c}), vectorOf({a, b, c})}) {
      array->replaceObjectsInRange_withObjectsFromArray_range(cs.range, xyz, cs.other);
      EXPECT_EQ(elements(array), cs.result);
    }
  KSMutableArray* abc = mutableOf({a, b, c});
  EXPECT_EQ(raisedBy([&] { abc->replaceObjectsInRange_withObjectsFromArray_range(KSRange{0, 1}, xyz, KSRange{2, 2}); })
                .name,
            "KSRangeException");
  EXPECT_EQ(elements(abc), (std::vector<id>{a, b, c})) << "a bad range changes nothing";
}

TEST_F(ArrayOperations, ExchangeObjects) {
  id a = item(1), b = item(2), c = item(3);
  for (KSMutableArray* array : {mutableOf({a, b, c}), vectorOf({a, b, c})}) {
    array->exchangeObjectAtIndex_withObjectAtIndex(1, 1);
    EXPECT_EQ(elements(array), (std::vector<id>{a, b, c}));
    array->exchangeObjectAtIndex_withObjectAtIndex(0, 2);
    EXPECT_EQ(elements(array), (std::vector<id>{c, b, a}));
    Raised first = raisedBy([&] { array->exchangeObjectAtIndex_withObjectAtIndex(5, 4); });
    EXPECT_NE(first.reason.find("index (5) beyond bounds (3)"), std::string::npos) << first.reason;
  }
}

// The element compared with may be held by nothing but the array, and an
// equal element may follow it: both go, and nothing touches freed memory.
TEST_F(ArrayOperations, RemoveObjectRemovesEveryMatchAndKeepsTheObjectAlive) {
  struct Case {
    const char* name;
    bool identical;
    std::function<KSMutableArray*()> make;
  } cases[] = {
      {"concrete, equality", false, [] { return KSMutableArray::class_()->array(); }},
      {"outside the cluster, equality", false, []() -> KSMutableArray* { return newVectorArray()->autorelease(); }},
      {"concrete, identity", true, [] { return KSMutableArray::class_()->array(); }},
      {"outside the cluster, identity", true, []() -> KSMutableArray* { return newVectorArray()->autorelease(); }},
  };
  for (const Case& c : cases) {
    KSMutableArray* array = c.make();
    Item* only = newItem(5);
    id keep = item(6);
    array->addObject(only);
    array->addObject(keep);
    array->addObject(c.identical ? static_cast<id>(only) : static_cast<id>(item(5)));
    array->addObject(keep);
    only->release();  // the array holds it alone now
    int freed = itemDeallocs;
    if (c.identical)
      array->removeObjectIdenticalTo(only);
    else
      array->removeObject(only);
    EXPECT_EQ(elements(array), (std::vector<id>{keep, keep})) << c.name;
    EXPECT_EQ(itemDeallocs, freed + 1) << c.name << ": the removed object is freed once, at the end";
  }
}

TEST_F(ArrayOperations, RemoveObjectsInRangeAndInArray) {
  std::vector<id> five = {item(0), item(1), item(2), item(3), item(4)};
  for (KSMutableArray* array : {mutableOf(five), vectorOf(five)}) {
    array->removeObjectsInRange(KSRange{1, 2});
    EXPECT_EQ(elements(array), (std::vector<id>{five[0], five[3], five[4]}));
    EXPECT_EQ(raisedBy([&] { array->removeObjectsInRange(KSRange{2, 0xFFFFFFFF}); }).name, "KSRangeException");
    array->removeObjectsInArray(arrayOf({item(4), item(0), item(9)}));
    EXPECT_EQ(elements(array), (std::vector<id>{five[3]}));
    array->removeObjectsInArray(arrayOf({item(3)}));
    EXPECT_EQ(array->count(), 0u);
  }
}

TEST_F(ArrayOperations, MakeObjectsPerformSelectorReachesEveryElement) {
  std::vector<id> three = {item(0), item(1), item(2)};
  for (KSArray* array : ArrayList{arrayOf(three), vectorOf(three)}) {
    uint32_t before = ks::as<Item>(three[1])->retainCount();
    array->makeObjectsPerformSelector(ks::sel<"retain">());
    for (id o : three) EXPECT_EQ(ks::as<Item>(o)->retainCount(), before + 1);
    array->makeObjectsPerform(ks::sel<"release">());
    for (id o : three) EXPECT_EQ(ks::as<Item>(o)->retainCount(), before);
  }
}

}  // namespace
