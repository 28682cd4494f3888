// Tests of the dictionary operations built on the primitives: listing,
// value searches, reading many keys, sorting keys by value, compositing
// with the five operations, and the mutable removals and inversion, on the
// concrete classes and, where the general path differs, on a dictionary
// outside the cluster.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "collection_fixtures.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/tests/objects_fixtures.h"
#include "keelson/text/KSConstantString.h"
#include "operations_fixtures.h"

namespace {

// Counts the keyEnumerator messages it answers.
struct WatchedDictionary : WrappedDictionary {
  KS_CLASS_FACE(WatchedDictionary)
};
int keyWalks = 0;
id watchedKeyEnumerator(WatchedDictionary* self, SEL _cmd) {
  keyWalks++;
  return ks::sendSuper<id>(&WatchedDictionary::_obrt_class, self, _cmd);
}

// A value that refuses to be copied, so it can never become a key.
struct Uncopyable : KSObject {
  KS_CLASS_FACE(Uncopyable)
};
id uncopyableCopy(Uncopyable*, SEL, KSZone*) {
  ks::raise(KSInvalidArgumentException, "cannot be copied");
}

class DictionaryOperations : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
  std::vector<KSObject*> owned;
  ~DictionaryOperations() override {
    for (KSObject* o : owned) o->release();
  }
  id key(int value) {
    owned.push_back(newKey(value));
    return owned.back();
  }
  id value(int rank) {
    owned.push_back(newItem(rank));
    return owned.back();
  }
  // {key(k) = value(v)} for each pair, as an immutable dictionary.
  KSDictionary* dictionaryOf(std::vector<std::pair<int, int>> pairs) {
    std::vector<id> keys, values;
    for (auto [k, v] : pairs) {
      keys.push_back(key(k));
      values.push_back(value(v));
    }
    return KSDictionary::class_()->dictionaryWithObjects_forKeys_count(values.data(), keys.data(),
                                                                        uint32_t(keys.size()));
  }
  // The entries as key value -> value rank.
  static std::map<int, int> entries(KSDictionary* d) {
    std::map<int, int> all;
    KSEnumerator* keys = d->keyEnumerator();
    while (id k = keys->nextObject()) all[ks::as<TestKey>(k)->value] = ks::as<Item>(d->objectForKey(k))->rank;
    return all;
  }
  static std::vector<id> elements(KSArray* array) {
    std::vector<id> all(array->count());
    array->getObjects_range(all.data(), KSRange{0, uint32_t(all.size())});
    return all;
  }
};

TEST_F(DictionaryOperations, CompositingWithEachOperation) {
  KSDictionary* a1 = dictionaryOf({{1, 1}});
  KSDictionary* a2b3 = dictionaryOf({{1, 2}, {2, 3}});
  struct Case {
    KSString* operation;
    std::map<int, int> result;
  } cases[] = {
      {KSDictionaryAddComponents, {{1, 1}, {2, 3}}},
      {KSDictionaryReplaceComponents, {{1, 2}}},
      {KSDictionaryRemoveComponents, {}},
      {KSDictionarySetComponents, {{1, 2}, {2, 3}}},
      {KSDictionaryToggleComponents, {{2, 3}}},
  };
  for (const Case& c : cases) {
    KSDictionary* result = a1->dictionaryByCompositingWithDictionary_operation(a2b3, c.operation);
    EXPECT_EQ(entries(result), c.result) << cTextOrNil(c.operation);
    EXPECT_FALSE(result->isKindOfClass(KSMutableDictionary::class_()));
    // The name is compared by its text, not its address.
    KSString* sameText = KSString::class_()->stringWithString(c.operation);
    EXPECT_EQ(entries(a1->dictionaryByCompositingWithDictionary_operation(a2b3, sameText)), c.result);
  }
  EXPECT_EQ(entries(a1), (std::map<int, int>{{1, 1}})) << "the receiver stays";
}

TEST_F(DictionaryOperations, AnUnknownOperationRaisesBeforeAnyDictionaryIsMade) {
  WatchedDictionary* receiver = WatchedDictionary::class_()->alloc();
  receiver->inner = KSRetain(dictionaryOf({{1, 1}}));
  owned.push_back(receiver);
  keyWalks = 0;
  Raised raised =
      raisedBy([&] { receiver->dictionaryByCompositingWithDictionary_operation(receiver, ks::str<"Merge">()); });
  EXPECT_EQ(raised.name, "KSInvalidArgumentException");
  EXPECT_NE(raised.reason.find(": unknown operation 'Merge'"), std::string::npos) << raised.reason;
  EXPECT_EQ(keyWalks, 0) << "nothing was read to make a result";
  EXPECT_EQ(entries(receiver->dictionaryByCompositingWithDictionary_operation(dictionaryOf({{2, 2}}),
                                                                              KSDictionaryAddComponents)),
            (std::map<int, int>{{1, 1}, {2, 2}}));
}

TEST_F(DictionaryOperations, ListingAndSearchingValues) {
  KSDictionary* concrete = dictionaryOf({{1, 10}, {2, 20}, {3, 10}});
  WrappedDictionary* outside = newWrappedDictionary(concrete);
  owned.push_back(outside);
  for (KSDictionary* d : std::initializer_list<KSDictionary*>{concrete, outside}) {
    std::vector<id> keys = elements(d->allKeys()), values = elements(d->allValues());
    ASSERT_EQ(keys.size(), 3u);
    for (size_t i = 0; i < 3; i++) EXPECT_EQ(values[i], d->objectForKey(keys[i])) << "the same order";
    EXPECT_EQ(elements(d->objectEnumerator()->allObjects()), values);
    Item* ten = newItem(10);
    owned.push_back(ten);
    EXPECT_EQ(d->countForObject(ten), 2u);
    EXPECT_TRUE(d->containsObject(ten));
    EXPECT_FALSE(d->containsObject(keys[0])) << "a key is not a value";
    EXPECT_TRUE(d->containsKey(keys[0]));
    EXPECT_EQ(d->allKeysForObject(ten)->count(), 2u);
    id marker = value(-1);
    KSArray* asked = KSArray::class_()->arrayWithObjects(key(3), key(9), key(1));
    EXPECT_EQ(elements(d->objectsForKeys_notFoundMarker(asked, marker)),
              (std::vector<id>{d->objectForKey(key(3)), marker, d->objectForKey(key(1))}));
    EXPECT_EQ(raisedBy([&] { d->objectsForKeys_notFoundMarker(asked, nil); }).name, "KSInvalidArgumentException");
    std::vector<id> byValue = elements(d->keysSortedByValueUsingSelector(ks::sel<"compare:">()));
    ASSERT_EQ(byValue.size(), 3u);
    EXPECT_EQ(ks::as<TestKey>(byValue[2])->value, 2);
  }
  KSDictionary* empty = KSDictionary::class_()->dictionary();
  EXPECT_EQ(empty->allKeysForObject(value(1)), KSArray::class_()->array());
  EXPECT_EQ(empty->allKeys(), KSArray::class_()->array());
  EXPECT_EQ(empty->objectEnumerator()->nextObject(), nil);
}

TEST_F(DictionaryOperations, InvertedDictionaries) {
  // Both keys hold the same value: one entry, whose value is the later key.
  id x = value(7);
  id a = key(1), b = key(2);
  KSMutableDictionary* d = KSMutableDictionary::class_()->dictionaryWithCapacity(0);
  d->setObject_forKey(x, a);
  d->setObject_forKey(x, b);
  id later = d->allKeys()->lastObject();
  EXPECT_EQ(d->invertedDictionary()->count(), 1u);
  EXPECT_EQ(d->invertedDictionary()->objectForKey(x), later);
  d->invert();
  EXPECT_EQ(d->count(), 1u);
  EXPECT_EQ(d->objectForKey(x), later);
}

// A value that cannot be a key leaves the dictionary as it was, instead of
// empty.
TEST_F(DictionaryOperations, InvertThatFailsLeavesTheDictionaryWhole) {
  Uncopyable* stubborn = Uncopyable::class_()->alloc();
  owned.push_back(stubborn);
  KSMutableDictionary* d = KSMutableDictionary::class_()->dictionaryWithCapacity(0);
  d->setObject_forKey(value(5), key(1));
  d->setObject_forKey(stubborn, key(2));
  EXPECT_EQ(raisedBy([&] { d->invert(); }).reason, "cannot be copied");
  EXPECT_EQ(d->count(), 2u);
  EXPECT_EQ(d->objectForKey(key(2)), stubborn);
}

TEST_F(DictionaryOperations, RemovalsByKeyListAndByValue) {
  Item* v = newItem(4);
  Item* twin = newItem(4);  // equal to v, another object
  owned.push_back(v);
  owned.push_back(twin);
  KSMutableDictionary* d = KSMutableDictionary::class_()->dictionaryWithCapacity(0);
  d->setObject_forKey(v, key(1));
  d->setObject_forKey(twin, key(2));
  d->setObject_forKey(v, key(3));
  d->setObject_forKey(value(9), key(4));
  d->removeKeysForObject(v);
  EXPECT_EQ(entries(d), (std::map<int, int>{{2, 4}, {4, 9}})) << "only identical values go";
  d->removeObjectsForKeys(KSArray::class_()->arrayWithObjects(key(4), key(8)));
  EXPECT_EQ(entries(d), (std::map<int, int>{{2, 4}}));
  d->removeObjectsForKeys(KSArray::class_()->array());
  EXPECT_EQ(d->count(), 1u);
}

}  // namespace

KS_CLASS_DEFINITION(WatchedDictionary, WrappedDictionary);
static ks::ClassRegistration<WatchedDictionary> watchedRegistration({
    ks::method<watchedKeyEnumerator>("keyEnumerator"),
});
KS_CLASS_DEFINITION(Uncopyable, KSObject);
static ks::ClassRegistration<Uncopyable> uncopyableRegistration({
    ks::method<uncopyableCopy>("copyWithZone:"),
});
