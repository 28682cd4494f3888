// Tests of known-key dictionaries: slots against the overflow dictionary,
// key look-up by address and by equality on small and large key sets, the
// copies through subset and array mappings, addEntriesFromDictionary:
// between dictionaries on one set (overflow included), the refusals, and
// the key set's own reference count.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSRange.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/_OVMKKDArrayMapping.h"
#include "ovcontrol/_OVMKKDSubsetMapping.h"
#include "ovcontrol/_OVMutableKnownKeyDictionary.h"
#include "ovcontrol_fixtures.h"
#include "run_threads.h"

namespace known_key_dictionary_test {

namespace {

using Dictionary = _OVMutableKnownKeyDictionary;

// A fresh string object equal to text, never the constant itself.
KSString* made(const char* text) { return KSString::class_()->stringWithCString(text); }

KSArray* keyArray(std::vector<const char*> names) {
  std::vector<id> keys;
  for (const char* name : names) keys.push_back(made(name));
  return KSArray::class_()->arrayWithObjects_count(keys.data(), static_cast<uint32_t>(keys.size()));
}

// A key set (autoreleased) of names.
_OVMKKDInitializer* keySet(std::vector<const char*> names) {
  return Dictionary::class_()->initializerFromKeyArray(keyArray(names))->autorelease();
}

Dictionary* dictionaryOn(_OVMKKDInitializer* set) { return Dictionary::class_()->newWithInitializer(set)->autorelease(); }

std::vector<std::string> keysOf(KSDictionary* dictionary) {
  std::vector<std::string> keys;
  KSEnumerator* walk = dictionary->keyEnumerator();
  while (id key = walk->nextObject()) keys.push_back(describe(key));
  return keys;
}

TEST(KnownKeyDictionary, SlotsCountFirstAndForeignKeysFollow) {
  ks::AutoreleasePool pool;
  Dictionary* d = dictionaryOn(keySet({"first", "last"}));
  EXPECT_EQ(d->count(), 0u);
  d->setObject_forKey(ks::str<"Ada">(), ks::str<"first">());
  EXPECT_EQ(d->count(), 1u);
  d->setObject_forKey(ks::str<"B.">(), ks::str<"middle">());
  EXPECT_EQ(d->count(), 2u);
  EXPECT_EQ(keysOf(d), (std::vector<std::string>{"first", "middle"}));
  EXPECT_EQ(describe(d->objectForKey(made("middle"))), "B.");
  EXPECT_EQ(d->objectForKey(ks::str<"last">()), nil);
  EXPECT_EQ(d->objectForKey(ks::str<"other">()), nil);
  d->setObject_forKey(nil, ks::str<"first">());  // nil clears a slot of the set
  EXPECT_EQ(d->count(), 1u);
  EXPECT_TRUE(d->containsObjectsNotIdenticalTo(nil) == NO);
}

// The listings read the slots and then the overflow dictionary, in the
// order keyEnumerator walks: empty slots are skipped, overflow entries come
// last, and a null buffer is left alone.
TEST(KnownKeyDictionary, ListingsFollowTheKeyEnumerator) {
  ks::AutoreleasePool pool;
  struct Case {
    const char* name;
    std::vector<const char*> set;
    std::vector<std::pair<const char*, const char*>> entries;
  };
  const Case cases[] = {
      {"empty", {"first", "middle", "last"}, {}},
      {"empty slots skipped", {"first", "middle", "last"}, {{"last", "Lovelace"}, {"first", "Ada"}}},
      {"overflow after the slots", {"first", "middle", "last"}, {{"title", "Countess"}, {"middle", "B."}, {"born", "1815"}}},
      {"overflow only", {"first"}, {{"title", "Countess"}, {"born", "1815"}}},
      {"a key set of no keys", {}, {{"title", "Countess"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dictionary* d = dictionaryOn(keySet(c.set));
    for (const auto& [key, value] : c.entries) d->setObject_forKey(made(value), made(key));
    uint32_t n = d->count();
    ASSERT_EQ(n, c.entries.size());
    std::vector<id> walkedKeys, walkedValues;
    KSEnumerator* walk = d->keyEnumerator();
    while (id key = walk->nextObject()) {
      walkedKeys.push_back(key);
      walkedValues.push_back(d->objectForKey(key));
    }
    // One spare entry past the end shows that nothing is written beyond count.
    id sentinel = ks::str<"untouched">();
    std::vector<id> keys(n + 1, sentinel), values(n + 1, sentinel), onlyKeys(n + 1, sentinel), onlyValues(n + 1, sentinel);
    d->getObjects_andKeys(values.data(), keys.data());
    d->getKeys(onlyKeys.data());
    d->getObjects(onlyValues.data());
    d->getObjects_andKeys(nullptr, nullptr);
    for (std::vector<id>* listed : {&keys, &values, &onlyKeys, &onlyValues}) {
      EXPECT_EQ(listed->back(), sentinel);
      listed->pop_back();
    }
    EXPECT_EQ(keys, walkedKeys);
    EXPECT_EQ(onlyKeys, walkedKeys);
    EXPECT_EQ(values, walkedValues);
    EXPECT_EQ(onlyValues, walkedValues);
    KSArray* allKeys = d->allKeys();
    ASSERT_EQ(allKeys->count(), n);
    for (uint32_t i = 0; i < n; i++) EXPECT_EQ(allKeys->objectAtIndex(i), walkedKeys[i]) << i;
  }
}

TEST(KnownKeyDictionary, KeysAreFoundByAddressAndByEquality) {
  ks::AutoreleasePool pool;
  // Up to sixteen keys are scanned by address; seventeen use the address table.
  const char* letters[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q"};
  for (size_t size : {4u, 6u, 16u, 17u}) {
    std::vector<const char*> names(letters, letters + size);
    KSArray* keys = keyArray(names);
    _OVMKKDInitializer* set = _OVMKKDInitializer::class_()->newWithKeyArray(keys)->autorelease();
    EXPECT_EQ(set->uniqueKeyToIndexTable != nullptr, size > ov::kScannedKeys);
    for (uint32_t i = 0; i < names.size(); i++) {
      EXPECT_EQ(set->indexForKey(keys->objectAtIndex(i)), i) << names.size() << " keys, the same object " << names[i];
      EXPECT_EQ(set->indexForKey(made(names[i])), i) << names.size() << " keys, an equal object " << names[i];
      EXPECT_EQ(set->indexForKey(set->keys()[i]), i) << names.size() << " keys, the set's copy " << names[i];
    }
    EXPECT_EQ(set->indexForKey(made("z")), static_cast<uint32_t>(KSNotFound));
    EXPECT_EQ(set->indexForKey(nil), static_cast<uint32_t>(KSNotFound));
  }
}

TEST(KnownKeyDictionary, SettingTheHeldValueKeepsItsCount) {
  ks::AutoreleasePool pool;
  Dictionary* d = dictionaryOn(keySet({"first", "last"}));
  KSString* value = made("Ada");
  d->setObject_forKey(value, ks::str<"first">());
  uint32_t held = value->retainCount();
  d->setObject_forKey(value, made("first"));
  EXPECT_EQ(value->retainCount(), held);
  d->removeObjectForKey(ks::str<"first">());
  EXPECT_EQ(value->retainCount(), held - 1);
}

TEST(KnownKeyDictionary, ARemovedSlotIsNotFilledFromTheOverflow) {
  ks::AutoreleasePool pool;
  Dictionary* d = dictionaryOn(keySet({"first", "last"}));
  d->setObject_forKey(ks::str<"Ada">(), ks::str<"first">());
  d->setObject_forKey(ks::str<"x">(), ks::str<"foreign">());  // makes the overflow dictionary
  d->extras->setObject_forKey(ks::str<"stray">(), ks::str<"first">());
  d->removeObjectForKey(ks::str<"first">());
  EXPECT_EQ(d->objectForKey(ks::str<"first">()), nil);
  d->removeObjectForKey(ks::str<"foreign">());
  EXPECT_EQ(d->objectForKey(ks::str<"foreign">()), nil);
}

TEST(KnownKeyDictionary, SubsetMappingsCopyTheNamedSlots) {
  ks::AutoreleasePool pool;
  _OVMKKDInitializer* three = keySet({"first", "middle", "last"});
  _OVMKKDInitializer* two = keySet({"last", "first"});
  id values[] = {ks::str<"Ada">(), ks::str<"B.">(), ks::str<"Lovelace">()};
  Dictionary* source = Dictionary::class_()->newWithInitializer_objects_zone(three, values, nullptr)->autorelease();
  KSDictionary* plain = KSDictionary::class_()->dictionaryWithDictionary(source);
  _OVMKKDSubsetMapping* mapping = two->subsetMappingForSourceDictionaryInitializer(three);
  for (KSDictionary* from : {static_cast<KSDictionary*>(source), plain}) {
    Dictionary* copy = Dictionary::class_()->newDictionaryFromDictionary_subsetMapping_zone(from, mapping, nullptr);
    copy->autorelease();
    EXPECT_EQ(copy->count(), 2u);
    EXPECT_EQ(describe(copy->objectForKey(ks::str<"first">())), "Ada");
    EXPECT_EQ(describe(copy->objectForKey(ks::str<"last">())), "Lovelace");
    EXPECT_EQ(copy->objectForKey(ks::str<"middle">()), nil);
  }
  // Renaming: the source's first goes to the destination's last.
  _OVMKKDSubsetMapping* renaming = two->subsetMappingForSourceDictionaryInitializer_sourceKeys_destinationKeys(
      three, keyArray({"first"}), keyArray({"last"}));
  Dictionary* renamed = Dictionary::class_()->newDictionaryFromDictionary_subsetMapping_zone(source, renaming, nullptr);
  renamed->autorelease();
  EXPECT_EQ(renamed->count(), 1u);
  EXPECT_EQ(describe(renamed->objectForKey(ks::str<"last">())), "Ada");
  struct Missing {
    const char* from;
    const char* to;
  } missing[] = {{"nickname", "last"}, {"first", "middle"}};
  for (const Missing& m : missing)
    EXPECT_EQ(two->subsetMappingForSourceDictionaryInitializer_sourceKeys_destinationKeys(three, keyArray({m.from}),
                                                                                          keyArray({m.to})),
              nil)
        << m.from << " to " << m.to;
}

TEST(KnownKeyDictionary, ArrayMappingsFillSlotsFromRows) {
  ks::AutoreleasePool pool;
  _OVMKKDInitializer* set = keySet({"first", "middle", "last"});
  _OVMKKDArrayMapping* mapping = set->arrayMappingForKeys(keyArray({"last", "first", "middle"}));
  id row[] = {ks::str<"Lovelace">(), ks::str<"Ada">(), nil};
  Dictionary* d = Dictionary::class_()->newDictionaryWithObjects_arrayMapping_zone(row, mapping, nullptr)->autorelease();
  EXPECT_EQ(d->count(), 2u);
  EXPECT_EQ(describe(d->objectForKey(ks::str<"first">())), "Ada");
  EXPECT_EQ(describe(d->objectForKey(ks::str<"last">())), "Lovelace");
  struct Refused {
    const char* name;
    std::vector<const char*> keys;
    const char* reason;
  } refused[] = {
      {"a key outside the set", {"last", "first", "nickname"},
       "arrayMappingForKeys:: attempt to create mapping for key 'nickname' not in dictionary descriptor"},
      {"too few keys", {"last", "first"}, "arrayMappingForKeys:: 2 keys for a mapping onto 3 slots"},
      {"too many keys", {"last", "first", "middle", "first"}, "arrayMappingForKeys:: 4 keys for a mapping onto 3 slots"},
  };
  for (const Refused& r : refused) {
    Raised raised = raisedBy([&] { set->arrayMappingForKeys(keyArray(r.keys)); });
    EXPECT_EQ(raised.name, "KSInvalidArgumentException") << r.name;
    EXPECT_EQ(raised.reason, r.reason) << r.name;
  }
}

TEST(KnownKeyDictionary, AddingEntriesFromADictionaryOnTheSameSet) {
  ks::AutoreleasePool pool;
  _OVMKKDInitializer* set = keySet({"first", "middle", "last"});
  Dictionary* receiver = dictionaryOn(set);
  receiver->setObject_forKey(ks::str<"B.">(), ks::str<"middle">());
  receiver->setObject_forKey(ks::str<"Smith">(), ks::str<"last">());
  Dictionary* other = dictionaryOn(set);
  other->setObject_forKey(ks::str<"Ada">(), ks::str<"first">());
  other->setObject_forKey(ks::str<"Lovelace">(), ks::str<"last">());
  other->setObject_forKey(ks::str<"Countess">(), ks::str<"title">());  // overflow
  receiver->addEntriesFromDictionary(other);
  struct Expect {
    const char* key;
    const char* value;
  } expected[] = {{"first", "Ada"}, {"middle", "B."}, {"last", "Lovelace"}, {"title", "Countess"}};
  for (const Expect& e : expected) EXPECT_EQ(describe(receiver->objectForKey(made(e.key))), e.value) << e.key;
  EXPECT_EQ(receiver->count(), 4u);
  // From a dictionary of another kind, entry by entry.
  receiver->addEntriesFromDictionary(KSDictionary::class_()->dictionaryWithObject_forKey(ks::str<"Byron">(), made("last")));
  EXPECT_EQ(describe(receiver->objectForKey(ks::str<"last">())), "Byron");
}

TEST(KnownKeyDictionary, SlotAccessThroughTheKeySet) {
  ks::AutoreleasePool pool;
  _OVMKKDInitializer* set = keySet({"first", "last"});
  Dictionary* known = dictionaryOn(set);
  KSMutableDictionary* plain = KSMutableDictionary::class_()->dictionaryWithCapacity(2);
  for (KSMutableDictionary* d : {static_cast<KSMutableDictionary*>(known), plain}) {
    set->setObject_forIndex_dictionary(ks::str<"Ada">(), 0, d);
    EXPECT_EQ(describe(d->objectForKey(ks::str<"first">())), "Ada");
    EXPECT_EQ(describe(set->objectForIndex_dictionary(0, d)), "Ada");
    EXPECT_EQ(set->objectForIndex_dictionary(1, d), nil);
  }
}

TEST(KnownKeyDictionary, BuildingFromKeyAndValueLists) {
  ks::AutoreleasePool pool;
  KSArray* keys = keyArray({"first", "last"});
  KSArray* values = KSArray::class_()->arrayWithObjects(ks::str<"Ada">(), ks::str<"Lovelace">());
  Dictionary* d = Dictionary::class_()->dictionaryWithObjects_forKeys(values, keys);
  EXPECT_EQ(d->getClass(), Dictionary::class_());
  EXPECT_EQ(d->count(), 2u);
  EXPECT_EQ(describe(d->objectForKey(ks::str<"last">())), "Lovelace");
  id rawKeys[] = {ks::str<"a">(), ks::str<"b">()};
  id rawValues[] = {ks::str<"1">(), ks::str<"2">()};
  auto* built = ks::as<Dictionary>(Dictionary::class_()->dictionaryWithObjects_forKeys_count(rawValues, rawKeys, 2));
  EXPECT_EQ(built->info->count, 2u);
  EXPECT_EQ(describe(built->objectForKey(ks::str<"b">())), "2");
  Raised raised = raisedBy([&] {
    Dictionary::class_()->dictionaryWithObjects_forKeys(KSArray::class_()->arrayWithObjects(ks::str<"x">()), keys);
  });
  EXPECT_EQ(raised.name, "KSInvalidArgumentException");
  EXPECT_EQ(raised.reason, "*** dictionaryWithObjects:forKeys: assumes # of objects (1) same as # of keys (2)");
}

TEST(KnownKeyDictionary, TheKeySetLivesAsLongAsItsDictionaries) {
  ks::AutoreleasePool pool;
  _OVMKKDInitializer* set = _OVMKKDInitializer::class_()->newWithKeyArray(keyArray({"first"}));
  EXPECT_EQ(set->retainCount(), 1u);
  Dictionary* d = Dictionary::class_()->newWithInitializer(set);
  EXPECT_EQ(set->retainCount(), 2u);
  set->release();
  EXPECT_EQ(set->retainCount(), 1u);
  EXPECT_EQ(d->ovMKKDInitializer(), set);
  d->release();  // frees the set too: AddressSanitizer reports a leak otherwise
}

// Dictionaries that different threads own share one key set: its count,
// changed under the global retain lock, comes back exactly.
TEST(KnownKeyDictionaryThreads, ASharedKeySetKeepsItsCount) {
  ks::AutoreleasePool pool;
  _OVMKKDInitializer* set = keySet({"first", "last"});
  uint32_t before = set->retainCount();
  runOnThreads(2, [&](int t) {
    for (int i = 0; i < 5000; i++) {
      Dictionary* d = Dictionary::class_()->newWithInitializer(set);
      d->setObject_forKey(ks::str<"Ada">(), t ? ks::str<"first">() : ks::str<"last">());
      d->release();
    }
  });
  EXPECT_EQ(set->retainCount(), before);
}

}  // namespace

// The dictionary keeps its own count: it answers each reference taken and
// is freed, letting go of its values, at the last release.
TEST(KnownKeyDictionary, CountsItsReferencesAndFreesAtTheLast) {
  ks::AutoreleasePool pool;
  KSString* value = made("Ada");
  uint32_t held = value->retainCount();
  {
    ks::AutoreleasePool inner;
    Dictionary* d = dictionaryOn(keySet({"first"}));
    d->setObject_forKey(value, ks::str<"first">());
    uint32_t start = d->retainCount();
    for (uint32_t extra = 1; extra <= 3; extra++) {
      d->retain();
      EXPECT_EQ(d->retainCount(), start + extra);
    }
    for (int i = 0; i < 3; i++) d->release();
    EXPECT_EQ(d->retainCount(), start);
    EXPECT_EQ(value->retainCount(), held + 1);
  }
  // The inner pool let go of the dictionary's last reference.
  EXPECT_EQ(value->retainCount(), held);
}

}  // namespace known_key_dictionary_test
