// Attribute dictionaries: changed copies that are the receiver when
// nothing changes, tables where every key is found whatever its slot,
// identity lookups that survive a key's changed hash, the shared empty
// dictionary and its enumerator, and a count that, once saturated, no
// release brings down (and threads counting at once).
#include <gtest/gtest.h>

#include <string>

#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSSimpleAttributeDictionary.h"
#include "keelson/collections/tests/collection_fixtures.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

// A key whose hash its owner can change; equal only to itself, and its own copy.
struct ShiftingKey : KSObject {
  KS_CLASS_FACE(ShiftingKey)
  uint32_t hashValue;
};

uint32_t shiftingHash(ShiftingKey* self, SEL) { return self->hashValue; }
BOOL shiftingIsEqual(ShiftingKey* self, SEL, id other) { return self == other; }
id shiftingCopy(ShiftingKey* self, SEL, KSZone*) { return self->retain(); }

}  // namespace

KS_CLASS_DEFINITION(ShiftingKey, KSObject);
KS_REGISTER_CLASS(ShiftingKey, {
                                   ks::method<shiftingHash>("hash"),
                                   ks::method<shiftingIsEqual>("isEqual:"),
                                   ks::method<shiftingCopy>("copyWithZone:"),
                               });

namespace {

using Attributes = KSSimpleAttributeDictionary;

KSString* key(int i) { return KSString::class_()->stringWithFormat(ks::str<"key%d">(), i); }
KSString* value(int i) { return KSString::class_()->stringWithFormat(ks::str<"value%d">(), i); }

// An owned attribute dictionary of n entries keyN -> valueN.
Attributes* newWithEntries(int n) {
  KSMutableDictionary* d = KSMutableDictionary::class_()->dictionaryWithCapacity(0);
  for (int i = 0; i < n; i++) d->setObject_forKey(value(i), key(i));
  return Attributes::class_()->newWithDictionary(d);
}

TEST(AttributeDictionary, ANewKeyAddsOneEntryAndEveryKeyIsFound) {
  for (int n : {0, 1, 2, 3, 7, 12}) {
    SCOPED_TRACE(n);
    Attributes* d = newWithEntries(n);
    Attributes* more = d->newWithKey_object(key(n), value(n));
    ASSERT_NE(more, d);
    EXPECT_EQ(more->count(), uint32_t(n + 1));
    for (int i = 0; i <= n; i++) {
      // Found by equality, through a key that is not the stored copy.
      EXPECT_TRUE(ks::rootFace(more->objectForKey(key(i)))->isEqual(value(i))) << i;
      EXPECT_NE(more->slotForKey(key(i)), 0x7FFFFFFFu);
    }
    EXPECT_EQ(d->count(), uint32_t(n)) << "the receiver does not change";
    EXPECT_EQ(d->objectForKey(key(n)), nil);
    EXPECT_EQ(more->slotForKey(key(n + 1)), 0x7FFFFFFFu);
    more->release();
    d->release();
  }
}

TEST(AttributeDictionary, SettingAKeyAnswersTheReceiverOnlyWhenTheValueIsAlreadyThere) {
  struct Case {
    const char* what;
    id newValue;
    bool same;
  };
  Attributes* d = newWithEntries(4);
  id present = d->objectForKey(key(2));
  const Case cases[] = {
      {"the same object", present, true},
      {"an equal value", value(2), true},
      {"another value", value(9), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Attributes* changed = d->newWithKey_object(key(2), c.newValue);
    EXPECT_EQ(changed == d, c.same);
    EXPECT_EQ(changed->count(), 4u);
    EXPECT_TRUE(ks::rootFace(changed->objectForKey(key(2)))->isEqual(c.newValue));
    EXPECT_EQ(d->objectForKey(key(2)), present);
    for (int i : {0, 1, 3}) EXPECT_TRUE(ks::rootFace(changed->objectForKey(key(i)))->isEqual(value(i)));
    changed->release();
  }
  d->release();
}

TEST(AttributeDictionary, NilEmptyAndAttributeDictionariesNeedNoNewOne) {
  Attributes* empty = Attributes::class_()->emptyAttributeDictionary();
  EXPECT_EQ(empty->count(), 0u);
  Attributes* fromNil = Attributes::class_()->newWithDictionary(nil);
  Attributes* fromEmpty = Attributes::class_()->newWithDictionary(KSDictionary::class_()->dictionary());
  EXPECT_EQ(fromNil, empty);
  EXPECT_EQ(fromEmpty, empty);
  Attributes* d = newWithEntries(3);
  Attributes* again = Attributes::class_()->newWithDictionary(d);
  EXPECT_EQ(again, d);
  EXPECT_EQ(d->retainCount(), 2u);
  for (Attributes* x : {fromNil, fromEmpty, again, d}) x->release();
  EXPECT_EQ(empty->keyEnumerator()->nextObject(), nil);
}

TEST(AttributeDictionary, TheEnumeratorAnswersEachKeyOnceThenNilForEver) {
  Attributes* d = newWithEntries(5);
  KSEnumerator* keys = d->keyEnumerator();
  KSMutableDictionary* seen = KSMutableDictionary::class_()->dictionaryWithCapacity(0);
  while (id k = keys->nextObject()) seen->setObject_forKey(k, k);
  EXPECT_EQ(seen->count(), 5u);
  EXPECT_EQ(keys->nextObject(), nil);
  EXPECT_TRUE(d->isEqualToDictionary(KSDictionary::class_()->dictionaryWithDictionary(d)));
  d->release();
}

TEST(AttributeDictionary, AKeyIsFoundByIdentityAfterItsHashChanged) {
  ShiftingKey* k = ShiftingKey::class_()->alloc()->init()->autorelease();
  k->hashValue = 1;
  Attributes* d = newWithEntries(6);
  Attributes* withKey = d->newWithKey_object(k, value(6));
  k->hashValue = 4;
  EXPECT_TRUE(ks::rootFace(withKey->objectForKey(k))->isEqual(value(6)));
  EXPECT_EQ(withKey->elements[withKey->slotForKey(k)].key, k);
  withKey->release();
  d->release();
}

TEST(AttributeDictionary, MutableCopiesHoldTheSameEntriesSmallOrLarge) {
  for (int n : {0, 3, 40, 41}) {
    SCOPED_TRACE(n);
    Attributes* d = newWithEntries(n);
    KSMutableDictionary* m = d->mutableCopyWithZone(nullptr);
    EXPECT_EQ(m->count(), uint32_t(n));
    EXPECT_TRUE(m->isEqualToDictionary(d));
    m->setObject_forKey(value(99), key(99));
    EXPECT_EQ(d->count(), uint32_t(n));
    m->release();
    d->release();
  }
}

TEST(AttributeDictionary, ASaturatedCountNeverComesDown) {
  Attributes* d = newWithEntries(2);
  d->refCount = 0xFFFFFFFE;
  d->retain();
  EXPECT_EQ(d->refCount, 0xFFFFFFFFu);
  d->retain();
  d->release();
  d->release();
  EXPECT_EQ(d->refCount, 0xFFFFFFFFu) << "a release must not free a dictionary whose count stopped";
  EXPECT_EQ(d->retainCount(), 0xFFFFFFFFu);
  EXPECT_EQ(d->count(), 2u);
  d->refCount = 0;
  d->release();
}

TEST(AttributeDictionaryThreads, CountsChangedFromSeveralThreadsAddUp) {
  Attributes* d = newWithEntries(3);
  retainFromThreads(d, 4, 1000);
  EXPECT_EQ(d->retainCount(), 1u + 4 * 500);
  for (int i = 0; i < 4 * 500; i++) d->release();
  EXPECT_EQ(d->retainCount(), 1u);
  d->release();
}

}  // namespace
