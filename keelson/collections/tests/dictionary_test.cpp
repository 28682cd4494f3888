// Tests of the dictionary cluster: the shared empty dictionary, key copies
// and duplicate keys, raises with their reasons, reference counts,
// equality, copying, mutation, growth through the hashing engine, key
// walks, subclasses outside the cluster, and archiving.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "collection_fixtures.h"
#include "keelson/collections/KSConcreteDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/tests/objects_fixtures.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSPlaceholderString.h"
#include "keelson/text/KSSimpleCString.h"

namespace dictionary_test {

namespace {

struct Pair {
  id value;
  id key;
};

KSDictionary* dictionaryOf(std::vector<Pair> pairs) {
  std::vector<id> values, keys;
  for (const Pair& p : pairs) {
    values.push_back(p.value);
    keys.push_back(p.key);
  }
  return KSDictionary::class_()->dictionaryWithObjects_forKeys_count(values.data(), keys.data(),
                                                                     static_cast<uint32_t>(pairs.size()));
}

KSMutableDictionary* mutableDictionary() {
  return KSMutableDictionary::class_()->dictionaryWithCapacity(0);
}

uint32_t retainCountOf(id object) { return ks::as<KSObject>(object)->retainCount(); }

// Keys released when the test ends; key(n) answers a key of value n.
struct Keys {
  std::vector<TestKey*> list;
  TestKey* operator()(int value, bool isMutable = false) {
    list.push_back(newKey(value, isMutable));
    return list.back();
  }
  ~Keys() {
    for (TestKey* k : list) k->release();
  }
};

std::vector<id> storedKeys(KSDictionary* d) {
  std::vector<id> keys;
  KSEnumerator* e = d->keyEnumerator();
  while (id k = e->nextObject()) keys.push_back(k);
  return keys;
}

}  // namespace

TEST(DictionaryEmpty, EveryEmptyImmutableResultIsTheSharedInstance) {
  id shared = __KSEmptyDictionary;
  ASSERT_NE(shared, nil);
  KSMutableDictionary* emptyMutable = mutableDictionary();
  auto count = [shared] { return retainCountOf(shared); };
  uint32_t before = count();
  EXPECT_EQ(static_cast<id>(KSDictionary::class_()->dictionary()), shared);
  EXPECT_EQ(count(), before) << "+dictionary neither retains nor autoreleases";
  struct Case {
    const char* how;
    std::function<id()> make;
    bool owned;
  } cases[] = {
      {"+dictionaryWithObjects:forKeys:count: of none", [] { return static_cast<id>(dictionaryOf({})); }, false},
      {"+dictionaryWithObjectsAndKeys: of nil",
       [] { return static_cast<id>(KSDictionary::class_()->dictionaryWithObjectsAndKeys(nil)); }, false},
      {"+dictionaryWithObjects:forKeys: of empty arrays",
       [] {
         KSArray* none = KSArray::class_()->array();
         return static_cast<id>(KSDictionary::class_()->dictionaryWithObjects_forKeys(none, none));
       },
       false},
      {"+dictionaryWithDictionary: of an empty mutable one",
       [&] { return static_cast<id>(KSDictionary::class_()->dictionaryWithDictionary(emptyMutable)); }, false},
      {"alloc, init", [] { return KSDictionary::class_()->alloc()->init(); }, true},
      {"copy of an empty mutable dictionary", [&] { return emptyMutable->copy(); }, true},
      {"decoded empty dictionary", [] { return archiveRoundTrip(KSDictionary::class_()->dictionary()); }, true},
  };
  for (const Case& c : cases) {
    before = count();
    id answer = c.make();
    EXPECT_EQ(answer, shared) << c.how;
    EXPECT_EQ(count(), before + 1) << c.how;
    if (c.owned) KSRelease(answer);
  }
  EXPECT_NE(static_cast<id>(KSMutableDictionary::class_()->dictionary()), shared);
}

TEST(DictionaryKeys, AKeyChangedAfterInsertionDoesNotChangeTheStoredCopy) {
  Keys key;
  TestKey* editable = key(1, true);
  KSMutableDictionary* d = mutableDictionary();
  d->setObject_forKey(key(100), editable);
  std::vector<id> stored = storedKeys(d);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_NE(stored[0], static_cast<id>(editable)) << "the dictionary keeps a copy of its own";
  editable->value = 2;
  EXPECT_EQ(ks::as<TestKey>(stored[0])->value, 1);
  EXPECT_NE(d->objectForKey(key(1)), nil);
  EXPECT_EQ(d->objectForKey(editable), nil);
}

TEST(DictionaryKeys, WithDuplicateKeysTheFirstKeyAndTheLastValueWin) {
  Keys key;
  TestKey *first = key(5), *twin = key(5), *v1 = key(101), *v2 = key(102);
  std::function<KSDictionary*()> makers[] = {
      [&] { return dictionaryOf({{v1, first}, {v2, twin}}); },
      [&] { return KSDictionary::class_()->dictionaryWithObjectsAndKeys(v1, first, v2, twin); },
      [&] {
        KSMutableDictionary* d = mutableDictionary();
        d->setObject_forKey(v1, first);
        d->setObject_forKey(v2, twin);
        return d;
      },
  };
  for (auto& make : makers) {
    uint32_t v1Count = retainCountOf(v1);
    ks::AutoreleasePool pool;
    KSDictionary* d = make();
    EXPECT_EQ(d->count(), 1u);
    EXPECT_EQ(storedKeys(d), std::vector<id>{first});
    EXPECT_EQ(d->objectForKey(twin), static_cast<id>(v2));
    EXPECT_EQ(retainCountOf(v1), v1Count) << "the replaced value was released";
  }
}

TEST(DictionaryRaises, ReasonsCarryTheMethodPrefixAndNothingLeaks) {
  Keys key;
  TestKey *k = key(1), *v = key(2);
  KSMutableDictionary* d = mutableDictionary();
  d->setObject_forKey(v, k);
  struct Case {
    std::function<void()> block;
    const char* reason;
  } cases[] = {
      {[&] { d->setObject_forKey(v, nil); },
       "*** -[KSConcreteMutableDictionary setObject:forKey:]: attempt to insert nil key"},
      {[&] { d->setObject_forKey(nil, k); },
       "*** -[KSConcreteMutableDictionary setObject:forKey:]: attempt to insert nil value"},
      {[&] { d->removeObjectForKey(nil); },
       "*** -[KSConcreteMutableDictionary removeObjectForKey:]: attempt to remove nil key"},
      {[&] { KSDictionary::class_()->dictionaryWithObjectsAndKeys(v, k, v); },
       "*** +[KSDictionary dictionaryWithObjectsAndKeys:]: second object of each pair must be non-nil"},
      {[&] {
         KSDictionary::class_()->alloc()->initWithObjectsAndKeys(v, k, v, id(nil));
       },
       "*** -[KSConcreteDictionary initWithObjectsAndKeys:]: second object of each pair must be non-nil"},
      {[&] {
         KSDictionary::class_()->alloc()
             ->initWithObjects_forKeys(KSArray::class_()->arrayWithObjects(v, v),
                                       KSArray::class_()->arrayWithObject(k));
       },
       "*** -[KSConcreteDictionary initWithObjects:forKeys:]: number of objects (2) not equal to number of keys (1)"},
      {[&] {
         KSMutableDictionary::class_()->alloc()->initWithCapacity(1u << 27);
       },
       "*** -[KSConcreteMutableDictionary initWithCapacity:]: absurd capacity: 134217728"},
      {[&] {
         id values[] = {v, v}, keys[] = {k, nil};
         KSDictionary::class_()->alloc()
             ->initWithObjects_forKeys_count(values, keys, 2);
       },
       "*** -[KSConcreteDictionary initWithObjects:forKeys:count:]: attempt to insert nil key"},
  };
  uint32_t vCount = retainCountOf(v), kCount = retainCountOf(k);
  for (const Case& c : cases) {
    ks::AutoreleasePool pool;  // for the arrays some cases make
    Raised r = raisedBy(c.block);
    EXPECT_EQ(r.name, "KSInvalidArgumentException");
    EXPECT_EQ(r.reason, c.reason);
  }
  EXPECT_EQ(retainCountOf(v), vCount) << "a failed initializer let go of the pairs it had taken";
  EXPECT_EQ(retainCountOf(k), kCount);
  EXPECT_EQ(d->count(), 1u);
  EXPECT_EQ(KSDictionary::class_()->dictionaryWithObjectsAndKeys(v, k)->count(), 1u)
      << "a list that ends at a pair boundary is fine";
}

TEST(DictionaryRetain, CountsUpToAPermanentValueThatNeverComesDown) {
  Keys key;
  auto* d = 
      KSMutableDictionary::class_()->alloc()->initWithObjectsAndKeys(key(2), key(1));
  d->retain();
  EXPECT_EQ(d->retainCount(), 2u);
  d->release();
  auto& count = ks::concreteDictionary(d)->_retainCount;
  count = 0xFFFFFFFE;
  d->retain();
  EXPECT_EQ(count, 0xFFFFFFFFu);
  EXPECT_EQ(d->retainCount(), 0xFFFFFFFFu) << "permanent, as objects that are never freed answer";
  d->release();
  d->retain();
  EXPECT_EQ(count, 0xFFFFFFFFu);
  count = 0;
  d->release();
}

TEST(DictionaryRetain, CountsChangedFromSeveralThreadsAddUp) {
  auto* d = 
      KSMutableDictionary::class_()->alloc()->initWithCapacity(0);
  retainFromThreads(d, 4, 1000);
  EXPECT_EQ(d->retainCount(), 1u + 2000);
  for (int i = 0; i < 2000; i++) d->release();
  EXPECT_EQ(d->retainCount(), 1u);
  d->release();
}

TEST(DictionaryEquality, SameEntriesAreEqualWhateverTheClassAndTheHashIsTheCount) {
  Keys key;
  TestKey *k1 = key(1), *k2 = key(2), *v1 = key(11), *v2 = key(12), *v1Twin = key(11);
  KSDictionary* immutable = dictionaryOf({{v1, k1}, {v2, k2}});
  KSMutableDictionary* mutable_ = mutableDictionary();
  mutable_->setObject_forKey(v1Twin, k1);
  mutable_->setObject_forKey(v2, k2);
  WrappedDictionary* wrapped = newWrappedDictionary(immutable);
  struct Case {
    KSDictionary* a;
    id b;
    bool equal;
  } cases[] = {
      {immutable, mutable_, true},        {mutable_, immutable, true},
      {immutable, wrapped, true},         {wrapped, mutable_, true},
      {immutable, dictionaryOf({{v1, k1}}), false},
      {immutable, dictionaryOf({{v1, k1}, {v1, k2}}), false},
      {immutable, dictionaryOf({{v1, k1}, {v2, key(3)}}), false},
      {immutable, KSArray::class_()->arrayWithObjects(v1, v2), false},
      {immutable, nil, false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.a->isEqual(c.b), c.equal ? YES : NO);
  EXPECT_EQ(immutable->hash(), 2u);
  EXPECT_EQ(mutable_->hash(), 2u);
  wrapped->release();
}

// Two concrete dictionaries compare entry by entry through the hashes their
// stores keep, so keys that are equal but not the same objects, in a linear
// and in a hashed store, of strings and of other objects, must still meet.
TEST(DictionaryEquality, EqualKeysThatAreOtherObjectsMeetInLinearAndHashedStores) {
  ks::AutoreleasePool pool;
  Keys key;
  auto build = [&](bool strings, int n, int changedValue, int changedKey, bool isMutable) {
    KSMutableDictionary* d = mutableDictionary();
    for (int i = 0; i < n; i++) {
      int k = i == changedKey ? n + 100 : i;
      id made = strings ? static_cast<id>(ks::format("key %d", k)) : static_cast<id>(key(k));
      d->setObject_forKey(ks::format("value %d", i == changedValue ? -1 : i), made);
    }
    return isMutable ? static_cast<KSDictionary*>(d) : ks::as<KSDictionary>(KSAutorelease(d->copy()));
  };
  for (bool strings : {true, false})
    for (int n : {3, 20})
      for (bool isMutable : {false, true}) {
        SCOPED_TRACE(std::string(strings ? "string" : "object") + " keys, " + std::to_string(n) +
                     (isMutable ? " entries, mutable" : " entries, immutable"));
        KSDictionary* a = build(strings, n, -1, -1, false);
        EXPECT_TRUE(a->isEqual(build(strings, n, -1, -1, isMutable)));
        EXPECT_FALSE(a->isEqual(build(strings, n, n / 2, -1, isMutable))) << "a value differs";
        EXPECT_FALSE(a->isEqual(build(strings, n, -1, n - 1, isMutable))) << "a key differs";
        EXPECT_FALSE(build(strings, n, -1, n - 1, isMutable)->isEqual(a)) << "a key differs";
      }
}

TEST(DictionaryCopy, ImmutableCopiesCopyValuesMutableCopiesRetainThem) {
  Keys key;
  TestKey *k = key(1), *value = key(7, true);
  KSMutableDictionary* d = mutableDictionary();
  d->setObject_forKey(value, k);
  WrappedDictionary* wrapped = newWrappedDictionary(d);
  struct Case {
    const char* how;
    std::function<id()> copy;
    Class cls;
    bool valueCopied;
  } cases[] = {
      {"copy of a mutable dictionary", [&] { return d->copy(); }, KSConcreteDictionary::class_(), true},
      {"mutableCopy of a mutable dictionary", [&] { return d->mutableCopy(); }, KSConcreteMutableDictionary::class_(),
       false},
      {"copy of another kind", [&] { return wrapped->copy(); }, KSConcreteDictionary::class_(), true},
      {"mutableCopy of another kind", [&] { return wrapped->mutableCopy(); }, KSConcreteMutableDictionary::class_(),
       false},
  };
  for (const Case& c : cases) {
    uint32_t before = retainCountOf(value);
    auto* copy = ks::as<KSDictionary>(c.copy());
    EXPECT_EQ(copy->getClass(), c.cls) << c.how;
    id copiedValue = copy->objectForKey(k);
    EXPECT_EQ(copiedValue != static_cast<id>(value), c.valueCopied) << c.how;
    EXPECT_TRUE(copy->isEqual(d)) << c.how;
    EXPECT_EQ(retainCountOf(value), before + (c.valueCopied ? 0 : 1)) << c.how;

    auto* again = copy->copy();
    if (c.cls == Class(KSConcreteDictionary::class_())) {
      EXPECT_EQ(again, copy) << "an immutable concrete dictionary copies by retaining";
    }
    auto* mutableAgain = copy->mutableCopy();
    EXPECT_EQ(mutableAgain->getClass(), Class(KSConcreteMutableDictionary::class_()));
    EXPECT_EQ(mutableAgain->objectForKey(k), copy->objectForKey(k)) << "mutable copies retain the values";
    mutableAgain->release();
    again->release();
    copy->release();
    EXPECT_EQ(retainCountOf(value), before) << c.how;
  }
  wrapped->release();
}

TEST(MutableDictionary, RemovingAddingAndSettingEntries) {
  Keys key;
  TestKey *k1 = key(1), *k2 = key(2), *k3 = key(3), *v1 = key(11), *v2 = key(12), *v3 = key(13);
  KSMutableDictionary* d = mutableDictionary();
  d->setObject_forKey(v1, k1);
  d->setObject_forKey(v2, k2);
  uint32_t k2Count = retainCountOf(k2), v2Count = retainCountOf(v2);
  d->removeObjectForKey(key(9));
  EXPECT_EQ(d->count(), 2u) << "removing an absent key does nothing";
  d->removeObjectForKey(key(2));  // an equal key removes the stored one
  EXPECT_EQ(d->count(), 1u);
  EXPECT_EQ(retainCountOf(k2), k2Count - 1);
  EXPECT_EQ(retainCountOf(v2), v2Count - 1);

  KSDictionary* more = dictionaryOf({{v3, k3}, {v2, k1}});
  WrappedDictionary* wrapped = newWrappedDictionary(dictionaryOf({{v1, k2}}));
  d->addEntriesFromDictionary(more);
  d->addEntriesFromDictionary(wrapped);
  d->addEntriesFromDictionary(d);
  EXPECT_EQ(d->count(), 3u);
  EXPECT_EQ(d->objectForKey(k1), static_cast<id>(v2)) << "an added entry replaces the value of a present key";
  EXPECT_EQ(d->objectForKey(k2), static_cast<id>(v1));
  d->setDictionary(d);
  EXPECT_EQ(d->count(), 3u) << "setting a dictionary to itself keeps its entries";
  d->setDictionary(wrapped);
  EXPECT_EQ(d->count(), 1u);
  EXPECT_EQ(d->objectForKey(k2), static_cast<id>(v1));
  d->removeAllObjects();
  EXPECT_EQ(d->count(), 0u);
  EXPECT_EQ(d->objectForKey(k2), nil);
  wrapped->release();
}

TEST(MutableDictionary, ManyEntriesGrowTheStoreAndStayFindable) {
  Keys key;
  KSMutableDictionary* d = mutableDictionary();
  const int n = 1000;
  for (int i = 0; i < n; i++) d->setObject_forKey(key(i + 10000), key(i));
  ASSERT_EQ(d->count(), uint32_t(n));
  for (int i = 0; i < n; i += 2) d->removeObjectForKey(key(i));
  EXPECT_EQ(d->count(), uint32_t(n / 2));
  std::set<int> seen;
  for (id k : storedKeys(d)) seen.insert(ks::as<TestKey>(k)->value);
  EXPECT_EQ(seen.size(), size_t(n / 2)) << "the key walk visits each key once";
  for (int i = 0; i < n; i++) {
    id value = d->objectForKey(key(i));
    if (i % 2) {
      ASSERT_NE(value, nil) << i;
      EXPECT_EQ(ks::as<TestKey>(value)->value, i + 10000);
    } else {
      EXPECT_EQ(value, nil) << i;
    }
  }
}

// Look-ups with the very key objects the dictionary stores take a path of
// their own in the linear sizes (up to 7 entries); an equal key of another
// object and an absent key take the engine's.
TEST(DictionaryKeys, StoredKeyObjectsAndEqualKeysFindTheirOwnValuesAtEverySize) {
  for (int n : {1, 3, 7, 8, 12}) {
    SCOPED_TRACE(n);
    Keys key;
    KSMutableDictionary* d = mutableDictionary();
    for (int i = 0; i < n; i++) d->setObject_forKey(key(i + 1000), key(i));
    for (id stored : storedKeys(d)) {
      int i = ks::as<TestKey>(stored)->value;
      for (id probe : {stored, static_cast<id>(key(i))}) {
        id value = d->objectForKey(probe);
        ASSERT_NE(value, nil) << i;
        EXPECT_EQ(ks::as<TestKey>(value)->value, i + 1000) << i;
      }
    }
    EXPECT_EQ(d->objectForKey(key(n)), nil);
  }
}

TEST(DictionaryWalk, AKeyWalkSurvivesItsDictionaryBeingReleased) {
  Keys key;
  // Mutable keys: the dictionary's copies are objects only it holds.
  auto* d = KSDictionary::class_()->alloc()
                                                ->initWithObjectsAndKeys(key(11), key(1, true), key(12), key(2, true));
  int deallocs = testKeyDeallocs;
  KSEnumerator* walk = d->keyEnumerator();
  d->release();
  id first = walk->nextObject();
  int firstValue = ks::as<TestKey>(first)->value;
  EXPECT_EQ(testKeyDeallocs, deallocs) << "the walk keeps the dictionary and its key copies alive";
  id second = walk->nextObject();
  EXPECT_EQ(testKeyDeallocs, deallocs + 1) << "with the last key handed out the dictionary goes";
  EXPECT_EQ(firstValue + ks::as<TestKey>(second)->value, 3) << "the last key lives on in the pool";
  EXPECT_EQ(walk->nextObject(), nil);
}

TEST(DictionaryInit, OtherDictionariesAndArraysAreReadThroughTheirPrimitives) {
  Keys key;
  TestKey *k1 = key(1), *k2 = key(2), *v1 = key(11), *v2 = key(12);
  WrappedDictionary* wrapped = newWrappedDictionary(dictionaryOf({{v1, k1}, {v2, k2}}));
  KSDictionary* fromWrapped = KSDictionary::class_()->dictionaryWithDictionary(wrapped);
  EXPECT_EQ(fromWrapped->getClass(), Class(KSConcreteDictionary::class_()));
  EXPECT_EQ(fromWrapped->objectForKey(k2), static_cast<id>(v2));
  KSDictionary* fromArrays = KSDictionary::class_()->dictionaryWithObjects_forKeys(
      KSArray::class_()->arrayWithObjects(v1, v2), KSArray::class_()->arrayWithObjects(k1, k2));
  EXPECT_TRUE(fromArrays->isEqualToDictionary(fromWrapped));
  EXPECT_EQ(KSDictionary::class_()->dictionaryWithObject_forKey(v1, k1)->objectForKey(k1), static_cast<id>(v1));
  wrapped->release();
}

namespace {

int initsSent = 0, allocsSent = 0;
IMP ownInit = nullptr, ownAlloc = nullptr;
id countedInit(id self, SEL cmd, const id* objects, const id* keys, uint32_t count) {
  initsSent++;
  return reinterpret_cast<id (*)(id, SEL, const id*, const id*, uint32_t)>(ownInit)(self, cmd, objects, keys, count);
}
id countedAlloc(id self, SEL cmd, KSZone* zone) {
  allocsSent++;
  return reinterpret_cast<id (*)(id, SEL, KSZone*)>(ownAlloc)(self, cmd, zone);
}

}  // namespace

TEST(DictionaryInit, TheFactoryMakingOneBlockStillSendsAnAllocationOrInitializerGivenAtRunTime) {
  // dictionaryWithObjects:forKeys:count: makes a small dictionary in one
  // block without sending allocWithZone: and the initializer, while both
  // are the cluster's own.
  Keys key;
  TestKey *k = key(1), *v = key(11);
  Class concrete = KSConcreteDictionary::class_();
  Class meta = Class(KSDictionary::class_())->isa;
  ownInit = class_lookupMethod(concrete, ks::sel<"initWithObjects:forKeys:count:">());
  ownAlloc = class_lookupMethod(meta, ks::sel<"allocWithZone:">());
  struct Case {
    const char* what;
    Class cls;
    obrt_method_list* methods;
    int* sent;
  } cases[] = {
      {"initializer", concrete, ks::makeMethodList({ks::method<countedInit>("initWithObjects:forKeys:count:")}),
       &initsSent},
      {"allocation", meta, ks::makeMethodList({ks::method<countedAlloc>("allocWithZone:")}), &allocsSent},
  };
  for (const Case& c : cases) {
    ks::AutoreleasePool pool;
    ASSERT_EQ(dictionaryOf({{v, k}})->objectForKey(k), static_cast<id>(v)) << "the method caches are filled";
    class_addMethods(c.cls, c.methods);
    *c.sent = 0;
    KSDictionary* d = dictionaryOf({{v, k}});
    class_removeMethods(c.cls, c.methods);
    free(c.methods);
    EXPECT_EQ(*c.sent, 1) << c.what;
    EXPECT_EQ(d->getClass(), concrete) << c.what;
    EXPECT_EQ(d->objectForKey(k), static_cast<id>(v)) << c.what;
  }
}

TEST(DictionaryArchive, DictionariesDecodeAsThePublicClassTheyWereArchivedAs) {
  Keys key;
  TestKey *k1 = key(1), *k2 = key(2), *v1 = key(11), *v2 = key(12);
  KSDictionary* immutable = dictionaryOf({{v1, k1}, {v2, k2}});
  KSMutableDictionary* mutable_ = mutableDictionary();
  mutable_->addEntriesFromDictionary(immutable);
  WrappedDictionary* wrapped = newWrappedDictionary(immutable);
  struct Case {
    KSDictionary* dictionary;
    Class decodedClass;
  } cases[] = {
      {immutable, KSConcreteDictionary::class_()},
      {mutable_, KSConcreteMutableDictionary::class_()},
      {wrapped, KSConcreteDictionary::class_()},
  };
  for (const Case& c : cases) {
    uint32_t before = retainCountOf(v1);
    auto* decoded = ks::as<KSDictionary>(archiveRoundTrip(c.dictionary));
    EXPECT_EQ(decoded->getClass(), c.decodedClass);
    EXPECT_TRUE(decoded->isEqualToDictionary(c.dictionary));
    decoded->release();
    EXPECT_EQ(retainCountOf(v1), before) << "the decoder's references were handed on, not kept";
  }
  wrapped->release();
}

namespace {

BOOL neverEqual(id, SEL, id) { return NO; }
uint32_t constantHash(id, SEL) { return 7; }

// The same text (bytes of the internal 8-bit encoding) as a string of
// each 8-bit class and as a 16-bit one.
struct Spellings {
  KSString* inlineBytes;
  KSString* ownedBytes;
  KSString* characters;
};

Spellings spellingsOf(const std::string& text) {
  std::vector<unichar> chars;
  for (unsigned char c : text) chars.push_back(ks::widenInternalByte(c));
  uint32_t n = static_cast<uint32_t>(text.size());
  return {KSAutorelease(_KSNewInlineCString(text.data(), n, nullptr)),
          KSAutorelease(ks::newCString(text.data(), n, nullptr)),
          KSAutorelease(KSString::class_()->alloc()->initWithCharacters_length(chars.data(), n))};
}

}  // namespace

TEST(DictionaryKeys, StringKeysOfEveryClassFindEachOther) {
  // 8-bit keys are hashed and compared from their bytes without a message;
  // every spelling of the text must still find the entry, and no other text.
  ks::AutoreleasePool pool;
  const std::string texts[] = {"", "a", "sixteen-chars-xy", "a key longer than sixteen", "caf\xE9",
                               "\xE9t\xE9 \xE0 la plage, longer than sixteen"};
  for (const std::string& text : texts) {
    Spellings keys = spellingsOf(text);
    for (KSString* key : {keys.inlineBytes, keys.ownedBytes, keys.characters}) {
      KSMutableDictionary* d = mutableDictionary();
      d->setObject_forKey(ks::str<"value">(), key);
      Spellings probes = spellingsOf(text);
      for (KSString* probe : {probes.inlineBytes, probes.ownedBytes, probes.characters})
        EXPECT_EQ(d->objectForKey(probe), ks::str<"value">()) << "\"" << text << "\" " << class_getName(key->isa)
                                                                << " by " << class_getName(probe->isa);
      EXPECT_EQ(d->objectForKey(spellingsOf(text + "!").inlineBytes), nil) << text;
    }
  }
  KSMutableDictionary* d = mutableDictionary();
  d->setObject_forKey(ks::str<"value">(), ks::str<"constant key">());
  EXPECT_EQ(d->objectForKey(spellingsOf("constant key").inlineBytes), ks::str<"value">());
  EXPECT_EQ(d->objectForKey(spellingsOf("constant key").characters), ks::str<"value">());
}

TEST(DictionaryKeys, AHashOrEqualityGivenToStringsAtRunTimeIsSeenAtOnce) {
  ks::AutoreleasePool pool;
  KSMutableDictionary* d = mutableDictionary();
  Spellings key = spellingsOf("alpha");
  d->setObject_forKey(ks::str<"value">(), key.inlineBytes);
  KSString* probe = spellingsOf("alpha").inlineBytes;
  ASSERT_EQ(probe->isa, key.inlineBytes->isa);
  ASSERT_EQ(d->objectForKey(probe), ks::str<"value">());

  // The stored key's isEqual: decides, however it answers.
  obrt_method_list* equality = ks::makeMethodList({ks::method<neverEqual>("isEqual:")});
  class_addMethods(probe->isa, equality);
  EXPECT_EQ(d->objectForKey(probe), nil);
  class_removeMethods(probe->isa, equality);
  EXPECT_EQ(d->objectForKey(probe), ks::str<"value">());

  // And the probe's hash picks the buckets looked at.
  obrt_method_list* hash = ks::makeMethodList({ks::method<constantHash>("hash")});
  class_addMethods(probe->isa, hash);
  EXPECT_EQ(probe->hash(), 7u);
  EXPECT_EQ(d->objectForKey(probe), nil);
  class_removeMethods(probe->isa, hash);
  EXPECT_EQ(d->objectForKey(probe), ks::str<"value">());
  free(equality);
  free(hash);
}

TEST(DictionaryKeys, AnEqualityGivenToStringsAtRunTimeDecidesInsertions) {
  // Insertions compare 8-bit keys from their bytes too; once the class's
  // isEqual: is another, an equal spelling must be asked, and saying NO
  // makes it a second entry, in a store of every kind (a few entries, and
  // past the linear classes) whichever way it is filled.
  ks::AutoreleasePool pool;
  enum How { setting, immutableAtOnce, mutableAtOnce };
  struct Case {
    How how;
    int fillers;
  };
  const Case cases[] = {{setting, 0}, {setting, 12}, {immutableAtOnce, 0}, {immutableAtOnce, 12},
                        {mutableAtOnce, 0}, {mutableAtOnce, 12}};
  auto fill = [](How how, int fillers) {
    std::vector<id> keys, values;
    for (int i = 0; i < fillers; i++) keys.push_back(spellingsOf("filler " + std::to_string(i)).inlineBytes);
    keys.push_back(spellingsOf("alpha").inlineBytes);
    keys.push_back(spellingsOf("alpha").inlineBytes);
    for (size_t i = 0; i < keys.size(); i++) values.push_back(ks::str<"value">());
    auto n = static_cast<uint32_t>(keys.size());
    if (how == immutableAtOnce)
      return KSDictionary::class_()->dictionaryWithObjects_forKeys_count(values.data(), keys.data(), n);
    if (how == mutableAtOnce)
      return static_cast<KSDictionary*>(
          KSMutableDictionary::class_()->dictionaryWithObjects_forKeys_count(values.data(), keys.data(), n));
    KSMutableDictionary* d = mutableDictionary();
    for (size_t i = 0; i < keys.size(); i++) d->setObject_forKey(values[i], keys[i]);
    return static_cast<KSDictionary*>(d);
  };
  Class cls = spellingsOf("alpha").inlineBytes->isa;
  for (const Case& c : cases) {
    EXPECT_EQ(fill(c.how, c.fillers)->count(), uint32_t(c.fillers + 1)) << c.how << " " << c.fillers;
    obrt_method_list* equality = ks::makeMethodList({ks::method<neverEqual>("isEqual:")});
    class_addMethods(cls, equality);
    uint32_t count = fill(c.how, c.fillers)->count();
    class_removeMethods(cls, equality);
    free(equality);
    EXPECT_EQ(count, uint32_t(c.fillers + 2)) << c.how << " " << c.fillers;
  }
}

namespace {

int copiesSent = 0;
id countedCopy(id self, SEL, KSZone* zone) {
  copiesSent++;
  return _KSNewInlineCStringFromString(ks::as<KSString>(self), zone);
}

}  // namespace

TEST(DictionaryKeys, ACopyGivenToStringsAtRunTimeIsSent) {
  // 8-bit strings are retained in place of their copy while their class
  // runs its own; a copy given to the class at run time must be sent for
  // every key a dictionary takes and every value a copy copies.
  ks::AutoreleasePool pool;
  Spellings keys = spellingsOf("alpha"), values = spellingsOf("one");
  struct Case {
    KSString* key;
    KSString* value;  // of the key's class
  } cases[] = {{keys.inlineBytes, values.inlineBytes},
               {keys.ownedBytes, values.ownedBytes},
               {ks::str<"alpha">(), ks::str<"one">()}};
  for (const Case& c : cases) {
    const char* cls = class_getName(c.key->isa);
    ASSERT_EQ(c.key->isa, c.value->isa);
    KSMutableDictionary* row = mutableDictionary();
    row->setObject_forKey(c.value, c.key);

    obrt_method_list* copy = ks::makeMethodList({ks::method<countedCopy>("copyWithZone:")});
    class_addMethods(c.key->isa, copy);
    copiesSent = 0;
    KSDictionary* made = dictionaryOf({{c.value, c.key}});
    KSMutableDictionary* set = mutableDictionary();
    set->setObject_forKey(c.value, c.key);
    KSDictionary* snapshot = KSAutorelease(row->copy());
    class_removeMethods(c.key->isa, copy);
    free(copy);

    EXPECT_EQ(copiesSent, 4) << cls << ": a key each for the two made, key and value for the copy";
    for (KSDictionary* d : {made, static_cast<KSDictionary*>(set), snapshot}) {
      ASSERT_EQ(storedKeys(d).size(), 1u) << cls;
      EXPECT_NE(storedKeys(d)[0], static_cast<id>(c.key)) << cls << ": the stored key is what the copy answered";
    }
    EXPECT_EQ(made->objectForKey(c.key), static_cast<id>(c.value)) << cls;
    EXPECT_EQ(set->objectForKey(c.key), static_cast<id>(c.value)) << cls;
    id copiedValue = snapshot->objectForKey(c.key);
    EXPECT_NE(copiedValue, static_cast<id>(c.value)) << cls;
    EXPECT_TRUE(c.value->isEqual(copiedValue)) << cls;

    // Without it the class's own copy answers the string itself.
    copiesSent = 0;
    KSDictionary* again = KSAutorelease(row->copy());
    EXPECT_EQ(storedKeys(dictionaryOf({{c.value, c.key}}))[0], static_cast<id>(c.key)) << cls;
    EXPECT_EQ(storedKeys(again)[0], static_cast<id>(c.key)) << cls;
    EXPECT_EQ(again->objectForKey(c.key), static_cast<id>(c.value)) << cls;
    EXPECT_EQ(copiesSent, 0) << cls;
  }
}

TEST(DictionaryKeys, EightBitKeysFindWhatHashAndIsEqualSayAtEveryLength) {
  // An 8-bit key is hashed and compared with a stored key of its class from
  // the bytes, in pieces that change at 4, 8, 16 and 32 bytes; what a
  // look-up finds must be what isEqual: and hash say, for keys of every
  // length up to past those pieces and a probe differing at each place.
  ks::AutoreleasePool pool;
  const std::string ascii = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGH";
  struct Case {
    const char* what;
    bool accented;   // a byte that widens to another character in the stored key
    char different;  // what the probe has in place of one byte
  };
  const Case cases[] = {{"ASCII", false, '#'}, {"ASCII, accented probe", false, '\xE9'}, {"accented", true, '#'}};
  for (const Case& c : cases)
    for (bool inlineKeys : {true, false}) {
      std::vector<std::string> texts;
      KSMutableDictionary* d = mutableDictionary();
      std::vector<KSString*> keys;
      for (size_t n = 0; n <= 40; n++) {
        std::string text = ascii.substr(0, n);
        if (c.accented && n > 2) text[n / 2] = '\xE9';
        Spellings spellings = spellingsOf(text);
        KSString* key = inlineKeys ? spellings.inlineBytes : spellings.ownedBytes;
        d->setObject_forKey(key, key);
        texts.push_back(text);
        keys.push_back(key);
      }
      for (size_t n = 0; n < texts.size(); n++)
        for (size_t at = 0; at <= n; at++) {
          std::string text = texts[n];
          if (at < n) text[at] = text[at] == c.different ? 'x' : c.different;  // at == n: the same text
          Spellings probes = spellingsOf(text);
          for (KSString* probe : {probes.inlineBytes, probes.ownedBytes, probes.characters}) {
            BOOL equal = keys[n]->isEqual(probe);
            EXPECT_EQ(equal, at == n) << "the texts were made equal or different";
            if (equal) {
              EXPECT_EQ(keys[n]->hash(), probe->hash());
            }
            EXPECT_EQ(d->objectForKey(probe), equal ? keys[n] : nil)
                << c.what << (inlineKeys ? ", inline" : ", owned") << " key of " << n << " bytes, probe "
                << class_getName(probe->isa) << " differing at " << at;
          }
        }
    }
}

namespace {

// What the three forms of getObjects:andKeys: write, each checked against
// the others and against its buffer's end; the keys joined by commas.
std::string listedPairs(KSDictionary* d, const char* what) {
  uint32_t n = d->count();
  id fence = ks::str<"fence">();
  std::vector<id> keys(n + 1, fence), objects(n + 1, fence), keysOnly(n + 1, fence), objectsOnly(n + 1, fence);
  d->getObjects_andKeys(objects.data(), keys.data());
  d->getKeys(keysOnly.data());
  d->getObjects(objectsOnly.data());
  EXPECT_EQ(keys[n], fence) << what << ": nothing written past count";
  EXPECT_EQ(objects[n], fence) << what;
  EXPECT_EQ(keysOnly, keys) << what << ": keys alone come in the same order";
  EXPECT_EQ(objectsOnly, objects) << what << ": values alone come in the same order";
  std::string order;
  for (uint32_t i = 0; i < n; i++) {
    EXPECT_EQ(objects[i], d->objectForKey(keys[i])) << what << ": pair " << i;
    order += (i ? "," : "") + (keys[i] == fence ? std::string("?") : cTextOrNil(ks::as<KSString>(keys[i])));
  }
  return order;
}

// The keys of d, in its walk order, joined by commas.
std::string keyOrder(KSDictionary* d) {
  std::string order;
  KSArray* keys = d->allKeys();
  for (uint32_t i = 0, n = keys->count(); i < n; i++) {
    if (i) order += ",";
    order += cTextOrNil(ks::as<KSString>(keys->objectAtIndex(i)));
  }
  return order;
}

// Plays steps on a fresh mutable dictionary: "+k" sets k, "-k" removes it,
// "*" removes every entry.
KSMutableDictionary* played(uint32_t capacity, const std::vector<std::string>& steps) {
  KSMutableDictionary* d = KSMutableDictionary::class_()->dictionaryWithCapacity(capacity);
  for (const std::string& step : steps) {
    if (step == "*") {
      d->removeAllObjects();
      continue;
    }
    KSString* key = spellingsOf(step.substr(1)).inlineBytes;
    if (step[0] == '+')
      d->setObject_forKey(key, key);  // each value its own key, so that a listing's pairs can be told apart
    else
      d->removeObjectForKey(key);
  }
  return d;
}

}  // namespace

TEST(DictionaryKeys, KeyOrderOfInsertAndRemoveSequencesStaysAsItIs) {
  // Code elsewhere and files already written depend on the order in which a
  // dictionary gives its keys for the same inserts and removals: the walk
  // of the hashing engine, highest bucket first. Small dictionaries are the
  // common case, in each size class and across growth.
  ks::AutoreleasePool pool;
  struct Case {
    const char* what;
    uint32_t capacity;
    std::vector<std::string> steps;
    const char* order;
  };
  const Case cases[] = {
      {"three keys in the smallest class", 0, {"+id", "+name", "+price"}, "price,name,id"},
      {"a key set again keeps its place", 0, {"+id", "+name", "+price", "+id"}, "price,name,id"},
      {"growth into the second class reverses", 0, {"+a", "+b", "+c", "+d", "+e"}, "e,a,b,c,d"},
      {"a removal moves the last key into the hole", 0, {"+a", "+b", "+c", "+d", "+e", "-b"}, "a,e,c,d"},
      {"growth into the hashed classes", 0, {"+k1", "+k2", "+k3", "+k4", "+k5", "+k6", "+k7", "+k8", "+k9", "+k10"},
       "k10,k5,k8,k9,k1,k4,k2,k3,k7,k6"},
      {"made hashed, ten row keys", 10,
       {"+id", "+name", "+price", "+qty", "+owner", "+created", "+updated", "+kind", "+note", "+flag"},
       "kind,created,updated,owner,qty,note,id,flag,name,price"},
      {"hashed removals and reuse of deleted buckets", 10,
       {"+id", "+name", "+price", "+qty", "+owner", "+created", "-name", "-qty", "+kind", "+note"},
       "kind,created,owner,note,id,price"},
      {"emptied and filled again", 0, {"+a", "+b", "+c", "+d", "+e", "+f", "+g", "+h", "*", "+x", "+y", "+a"}, "y,a,x"},
  };
  for (const Case& c : cases) {
    KSMutableDictionary* d = played(c.capacity, c.steps);
    EXPECT_EQ(keyOrder(d), c.order) << c.what;
    std::string walked;
    for (id key : storedKeys(d)) walked += (walked.empty() ? "" : ",") + cTextOrNil(ks::as<KSString>(key));
    EXPECT_EQ(walked, c.order) << c.what << ": the key enumerator walks as allKeys answers";
    EXPECT_EQ(listedPairs(d, c.what), c.order) << c.what;
    KSDictionary* copy = d->copy();
    EXPECT_EQ(keyOrder(copy), c.order) << c.what << ": an immutable copy keeps the order";
    EXPECT_EQ(listedPairs(copy, c.what), c.order) << c.what << ": an immutable copy keeps the order";
    copy->release();
  }

  // An immutable dictionary made at once from its pairs is made at its size.
  std::vector<id> keys, values;
  for (const char* k : {"id", "name", "price", "qty", "owner", "created", "updated", "kind"}) {
    keys.push_back(spellingsOf(k).inlineBytes);
    values.push_back(ks::str<"v">());
  }
  KSDictionary* made = KSDictionary::class_()->dictionaryWithObjects_forKeys_count(values.data(), keys.data(),
                                                                                    uint32_t(keys.size()));
  EXPECT_EQ(keyOrder(made), "kind,created,updated,owner,qty,id,name,price");
}

}  // namespace dictionary_test
