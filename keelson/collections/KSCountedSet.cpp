// The counted set over the hashing engine's simple dictionary: each entry
// is a member, retained once, and its count as the value word. A present
// member always has a count of at least 1: the entry goes (and the member
// is released) in the step that takes its count to 0, and nothing stores a
// count of 0.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSArrayBuffer.h"
#include "keelson/collections/KSConcreteSet.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSString.h"

namespace {

using ks::sel;

uint32_t memberCount(KSCountedSet* self) { return self->_table ? KSSimpleDictionaryCount(self->_table) : 0; }
uint32_t countOf(const KSSimpleDictionaryBucket& b) { return uint32_t(reinterpret_cast<uintptr_t>(b.value)); }
const void* countWord(uint32_t count) { return reinterpret_cast<const void*>(uintptr_t(count)); }

KSSimpleDictionaryBucket* lookUp(KSCountedSet* self, id object) {
  if (!object || !self->_table) return nullptr;
  return KSSimpleDictionaryLookup(self->_table, object, ks::hashOf(object), nullptr);
}

// Stores member with count unless an equal member is present; the set
// keeps the reference the caller hands over, or gives it back.
void insertOwned(KSCountedSet* self, id member, uint32_t count) {
  const void* key = member;
  const void* value = countWord(count);
  ks::Undo giveBack([member] { KSRelease(member); });
  BOOL added = KSSimpleDictionaryInsert(&self->_table, &key, ks::hashOf(member), &value, nullptr, NO);
  if (added) giveBack.dismiss();
}

void resetStore(KSCountedSet* self) {
  if (memberCount(self)) KSResetSimpleDictionary(self->_table, _KSSetDictRelease, nullptr);
}

// ---- Reference counts and deallocation.

id retain(KSCountedSet* self, SEL) { return ks::retainSet(self, self->_reserved); }
void release(KSCountedSet* self, SEL) { ks::releaseSet(self, self->_reserved); }
uint32_t retainCount(KSCountedSet* self, SEL) { return ks::setRetainCount(self->_reserved); }

void dealloc(KSCountedSet* self, SEL) {
  if (self->_table) {
    resetStore(self);
    KSFreeSimpleDictionary(self->_table);
    self->_table = nullptr;
  }
  ks::sendSuper<void>(&KSCountedSet::_obrt_class, self, sel<"dealloc">());
}

// ---- Initializers and copying.

id init(KSCountedSet* self, SEL) { return self->initWithCapacity(0); }

id initWithCapacity(KSCountedSet* self, SEL _cmd, uint32_t capacity) {
  _KSSetCheckSize(self, _cmd, capacity, "capacity");
  self->_table = KSCreateSimpleDictionary(capacity, _KSSetAreObjectsEqual, KSZoneFromPointer(self));
  return self;
}

id initWithObjectsCount(KSCountedSet* self, SEL _cmd, const id* objects, uint32_t count) {
  _KSSetCheckSize(self, _cmd, count, "count");
  KSCountedSet* set = self->initWithCapacity(count);
  ks::Undo freeSet([set] { set->dealloc(); });
  for (uint32_t i = 0; i < count; i++) set->addObject(objects[i]);
  freeSet.dismiss();
  return set;
}

// Each member comes with the other set's count for it, so a counted
// argument passes its counts on. A member the other set counts 0 times is
// not a member of this one.
id initWithSetCopyItems(KSCountedSet* self, SEL, KSSet* other, BOOL copyItems) {
  uint32_t n = other ? other->count() : 0;
  KSCountedSet* set = self->initWithCapacity(n);
  if (n == 0) return set;
  ks::Undo freeSet([set] { set->dealloc(); });
  KSZone* zone = KSZoneFromPointer(set);
  KSEnumerator* members = other->objectEnumerator();
  while (id member = members->nextObject()) {
    uint32_t count = other->countForObject(member);
    if (count == 0) continue;
    id stored = copyItems ? ks::send<id>(member, sel<"copyWithZone:">(), zone) : KSRetain(member);
    insertOwned(set, stored, count);
  }
  freeSet.dismiss();
  return set;
}

id copyWithZone(KSCountedSet* self, SEL, KSZone*) {
  return ks::asClass<KSSet>(self->isa)->allocWithZone(nullptr)->initWithSet_copyItems(self, YES);
}

id mutableCopyWithZone(KSCountedSet* self, SEL, KSZone*) {
  return ks::asClass<KSSet>(self->isa)->allocWithZone(nullptr)->initWithSet_copyItems(self, NO);
}

// ---- Membership and counts.

uint32_t count(KSCountedSet* self, SEL) { return memberCount(self); }

id member(KSCountedSet* self, SEL, id object) {
  KSSimpleDictionaryBucket* b = lookUp(self, object);
  return b ? ks::memberOf(b->key) : nil;
}

uint32_t countForObject(KSCountedSet* self, SEL, id object) {
  KSSimpleDictionaryBucket* b = lookUp(self, object);
  return b ? countOf(*b) : 0;
}

id objectEnumerator(KSCountedSet* self, SEL) { return ks::newSetEnumerator(self); }

id anyObject(KSCountedSet* self, SEL) { return ks::firstMember(self->_table); }
id allObjects(KSCountedSet* self, SEL) { return ks::membersArray(self->_table, memberCount(self)); }

BOOL isEqualToSet(KSCountedSet* self, SEL, KSSet* other) {
  if (!other || other->count() != memberCount(self)) return NO;
  bool equal = true;
  ks::forEachEntry(self->_table, [&](KSSimpleDictionaryBucket& b) {
    if (equal && other->countForObject(ks::memberOf(b.key)) != countOf(b)) equal = false;
  });
  return equal ? YES : NO;
}

BOOL isSubsetOfSet(KSCountedSet* self, SEL, KSSet* other) {
  if (!other) return NO;
  bool subset = true;
  ks::forEachEntry(self->_table, [&](KSSimpleDictionaryBucket& b) {
    if (subset && other->countForObject(ks::memberOf(b.key)) < countOf(b)) subset = false;
  });
  return subset ? YES : NO;
}

BOOL intersectsSet(KSCountedSet* self, SEL, KSSet* other) {
  if (!other || memberCount(self) == 0 || other->count() == 0) return NO;
  return ks::anyMemberIn(self->_table, other) ? YES : NO;
}

void makeObjectsPerformSelectorWithObject(KSCountedSet* self, SEL, SEL selector, id argument) {
  ks::performOnMembers(self->_table, selector, argument);
}
void makeObjectsPerformSelector(KSCountedSet* self, SEL, SEL selector) {
  makeObjectsPerformSelectorWithObject(self, nullptr, selector, nil);
}

id descriptionWithLocale(KSCountedSet* self, SEL, id locale) { return ks::setDescription(self, locale, true); }

Class classForCoder(KSCountedSet*, SEL) { return KSCountedSet::class_(); }

// ---- Mutation.

void addObject(KSCountedSet* self, SEL _cmd, id object) {
  if (!object) _KSSetRaiseInsertNilException(self, _cmd);
  const void* key = object;
  if (KSSimpleDictionaryIncrementValue(&self->_table, &key, ks::hashOf(object), nullptr)) KSRetain(object);
}

void removeObject(KSCountedSet* self, SEL _cmd, id object) {
  if (!object) _KSSetRaiseRemoveNilException(self, _cmd);
  if (memberCount(self) == 0) return;
  const void* key = object;
  if (KSSimpleDictionaryDecrementValue(&self->_table, &key, ks::hashOf(object), nullptr))
    KSRelease(ks::memberOf(key));
}

// Counts drop in place during the walk; the members whose count reaches 0
// leave the store after it.
void intersectSet(KSCountedSet* self, SEL, KSSet* other) {
  if (other == self) return;
  if (!other || other->count() == 0) {
    resetStore(self);
    return;
  }
  uint32_t n = memberCount(self), dropping = 0;
  ks::ObjectBuffer drops(n);
  ks::forEachEntry(self->_table, [&](KSSimpleDictionaryBucket& b) {
    id member = ks::memberOf(b.key);
    uint32_t theirs = other->countForObject(member);
    if (theirs == 0)
      drops[dropping++] = member;
    else if (theirs < countOf(b))
      b.value = countWord(theirs);
  });
  for (uint32_t i = 0; i < dropping; i++) {
    const void* key = drops[i];
    const void* value = nullptr;
    if (KSSimpleDictionaryDelete(&self->_table, &key, ks::hashOf(drops[i]), &value, nullptr))
      KSRelease(ks::memberOf(key));
  }
}

void removeAllObjects(KSCountedSet* self, SEL) { resetStore(self); }

}  // namespace

KS_CLASS_DEFINITION(KSCountedSet, KSMutableSet);
KS_REGISTER_CLASS(KSCountedSet, {
        ks::method<retain>("retain"),
        ks::method<release>("release"),
        ks::method<retainCount>("retainCount"),
        ks::method<dealloc>("dealloc"),
        ks::method<init>("init"),
        ks::method<initWithCapacity>("initWithCapacity:"),
        ks::method<initWithObjectsCount>("initWithObjects:count:"),
        ks::method<initWithSetCopyItems>("initWithSet:copyItems:"),
        ks::method<copyWithZone>("copyWithZone:"),
        ks::method<mutableCopyWithZone>("mutableCopyWithZone:"),
        ks::method<count>("count"),
        ks::method<member>("member:"),
        ks::method<countForObject>("countForObject:"),
        ks::method<objectEnumerator>("objectEnumerator"),
        ks::method<anyObject>("anyObject"),
        ks::method<allObjects>("allObjects"),
        ks::method<isEqualToSet>("isEqualToSet:"),
        ks::method<isSubsetOfSet>("isSubsetOfSet:"),
        ks::method<intersectsSet>("intersectsSet:"),
        ks::method<makeObjectsPerformSelector>("makeObjectsPerformSelector:"),
        ks::method<makeObjectsPerformSelectorWithObject>("makeObjectsPerformSelector:withObject:"),
        ks::method<descriptionWithLocale>("descriptionWithLocale:"),
        ks::method<classForCoder>("classForCoder"),
        ks::method<addObject>("addObject:"),
        ks::method<removeObject>("removeObject:"),
        ks::method<intersectSet>("intersectSet:"),
        ks::method<removeAllObjects>("removeAllObjects"),
    },
    {}, {ks::ivar<&KSCountedSet::_table>("_table"), ks::ivar<&KSCountedSet::_reserved>("_reserved")});
