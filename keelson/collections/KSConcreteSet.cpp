// The concrete plain sets over the hashing engine's simple set: their
// inline reference counts, initializers, membership, comparisons, copies
// and mutations. Every word in a store is a member the set has retained
// once; a member is retained only when it becomes one, and whoever takes it
// out of the store releases it after it is out. Copies duplicate the store
// in one block and then retain each member, without rehashing.
#include "keelson/collections/KSConcreteSet.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSArrayBuffer.h"
#include "keelson/collections/KSArrayOperations.h"
#include "keelson/objects/KSSpinLock.h"
#include "keelson/os/KSAllocationEvents.h"
#include "keelson/os/KSZone.h"

extern "C" {
uint32_t __KSSetRetainLock = 0;
}

namespace {

using ks::sel;
using Concrete = KSConcreteSet;  // the field view both classes share
constexpr uint32_t kPermanent = 0xFFFFFFFF;

uint32_t memberCount(Concrete* self) { return self->_table ? KSSimpleSetCount(self->_table) : 0; }

KSSimpleSetBucket* lookUp(Concrete* self, id object) {
  if (!object || !self->_table) return nullptr;
  return KSSimpleSetLookup(self->_table, object, ks::hashOf(object), nullptr);
}

// Inserts object unless an equal member is present; a new member is
// retained. The engine raises before changing anything.
void insertMember(Concrete* self, SEL cmd, id object) {
  if (!object) _KSSetRaiseInsertNilException(self, cmd);
  const void* word = object;
  if (KSSimpleSetInsert(&self->_table, &word, ks::hashOf(object), nullptr, NO)) KSRetain(object);
}

// Empties the store, releasing every member once.
void resetStore(Concrete* self) {
  if (memberCount(self)) KSResetSimpleSet(self->_table, _KSSetSetRelease, nullptr);
}

// A new instance of cls in zone whose store is a byte copy of source's,
// each member then retained (the answer stored back in its bucket).
id newWithCopiedStore(Class cls, KSZone* zone, KSSimpleSet* source) {
  Concrete* copy = ks::concreteSetFields(KSAllocateObject(cls, 0, zone));
  ks::Undo freeCopy([copy] { KSDeallocateObject(copy); });
  copy->_table = KSCopySimpleSet(source, zone);
  freeCopy.dismiss();
  ks::forEachMember(copy->_table, [](KSSimpleSetBucket& b) { b.element = KSRetain(ks::memberOf(b.element)); });
  return copy;
}

// ---- Reference counts.

id retain(Concrete* self, SEL) { return ks::retainSet(self, self->_retainCount); }
void release(Concrete* self, SEL) { ks::releaseSet(self, self->_retainCount); }
uint32_t retainCount(Concrete* self, SEL) { return ks::setRetainCount(self->_retainCount); }

template <class Face>
void dealloc(Concrete* self, SEL) {
  if (self->_table) {
    resetStore(self);
    KSFreeSimpleSet(self->_table);
    self->_table = nullptr;
  }
  ks::sendSuper<void>(&Face::_obrt_class, self, sel<"dealloc">());
}

// ---- Primitives and queries.

uint32_t count(Concrete* self, SEL) { return memberCount(self); }

id member(Concrete* self, SEL, id object) {
  KSSimpleSetBucket* bucket = lookUp(self, object);
  return bucket ? ks::memberOf(bucket->element) : nil;
}

id objectEnumerator(Concrete* self, SEL) { return ks::newSetEnumerator(self); }

BOOL containsObject(Concrete* self, SEL, id object) { return lookUp(self, object) ? YES : NO; }
uint32_t countForObject(Concrete* self, SEL, id object) { return lookUp(self, object) ? 1 : 0; }

id anyObject(Concrete* self, SEL) { return ks::firstMember(self->_table); }
id allObjects(Concrete* self, SEL) { return ks::membersArray(self->_table, memberCount(self)); }

BOOL isEqualToSet(Concrete* self, SEL, KSSet* other) {
  if (!other || other->count() != memberCount(self)) return NO;
  if (memberCount(self) == 0) return YES;
  return ks::everyMemberIn(self->_table, other) ? YES : NO;
}

BOOL isSubsetOfSet(Concrete* self, SEL, KSSet* other) {
  if (!other || other->count() < memberCount(self)) return NO;
  if (memberCount(self) == 0) return YES;
  return ks::everyMemberIn(self->_table, other) ? YES : NO;
}

BOOL intersectsSet(Concrete* self, SEL, KSSet* other) {
  if (!other || memberCount(self) == 0 || other->count() == 0) return NO;
  return ks::anyMemberIn(self->_table, other) ? YES : NO;
}

void makeObjectsPerformSelectorWithObject(Concrete* self, SEL, SEL selector, id argument) {
  ks::performOnMembers(self->_table, selector, argument);
}
void makeObjectsPerformSelector(Concrete* self, SEL, SEL selector) {
  makeObjectsPerformSelectorWithObject(self, nullptr, selector, nil);
}

// ---- Initializers.

// Inserts objects in order, the first of equal ones staying the member; a
// raise frees the receiver with the members inserted so far.
id insertAll(Concrete* self, SEL cmd, const id* objects, uint32_t count) {
  ks::Undo freeReceiver([self] { self->dealloc(); });
  for (uint32_t i = 0; i < count; i++) insertMember(self, cmd, objects[i]);
  freeReceiver.dismiss();
  return self;
}

KSSimpleSet* newStore(Concrete* self, uint32_t capacity) {
  return KSCreateSimpleSet(capacity, _KSSetAreObjectsEqual, KSZoneFromPointer(self));
}

id immutableInit(Concrete* self, SEL) { return self->initWithObjects_count(nullptr, 0); }

id immutableInitWithObjects(Concrete* self, SEL _cmd, const id* objects, uint32_t count) {
  if (count == 0) {
    KSDeallocateObject(self);
    return ks::emptySet()->retain();
  }
  _KSSetCheckSize(self, _cmd, count, "count");
  self->_table = newStore(self, count);
  return insertAll(self, _cmd, objects, count);
}

id mutableInit(Concrete* self, SEL) { return ks::as<KSMutableSet>(self)->initWithCapacity(0); }

id mutableInitWithCapacity(Concrete* self, SEL _cmd, uint32_t capacity) {
  _KSSetCheckSize(self, _cmd, capacity, "capacity");
  self->_table = newStore(self, capacity);
  return self;
}

id mutableInitWithObjects(Concrete* self, SEL _cmd, const id* objects, uint32_t count) {
  _KSSetCheckSize(self, _cmd, count, "count");
  Concrete* set = ks::concreteSetFields(ks::as<KSMutableSet>(self)->initWithCapacity(count));
  return insertAll(set, _cmd, objects, count);
}

// ---- Copying.

id immutableCopyWithZone(Concrete* self, SEL, KSZone*) { return self->retain(); }

id immutableMutableCopyWithZone(Concrete* self, SEL, KSZone* zone) {
  if (!self->_table) return KSMutableSet::class_()->allocWithZone(nullptr)->initWithCapacity(0);
  return newWithCopiedStore(__KSConcreteMutableSetClass, zone, self->_table);
}

id mutableCopyWithZone(Concrete* self, SEL, KSZone* zone) {
  if (memberCount(self) == 0) return KSSet::class_()->allocWithZone(nullptr)->init();
  return newWithCopiedStore(__KSConcreteSetClass, zone, self->_table);
}

id mutableMutableCopyWithZone(Concrete* self, SEL, KSZone* zone) {
  return newWithCopiedStore(__KSConcreteMutableSetClass, zone, self->_table);
}

// ---- Mutation.

void addObject(Concrete* self, SEL _cmd, id object) { insertMember(self, _cmd, object); }

void removeObject(Concrete* self, SEL _cmd, id object) {
  if (!object) _KSSetRaiseRemoveNilException(self, _cmd);
  if (memberCount(self) == 0) return;
  const void* word = object;
  if (KSSimpleSetDelete(&self->_table, &word, ks::hashOf(object), nullptr)) KSRelease(ks::memberOf(word));
}

// Inserted last first, so among equal elements the last becomes the member.
void addObjectsFromArray(Concrete* self, SEL _cmd, KSArray* array) {
  uint32_t n = array ? array->count() : 0;
  if (n == 0) return;
  ks::ObjectBuffer items(n);
  ks::getElements(array, items.data(), n);
  for (uint32_t i = n; i-- > 0;) insertMember(self, _cmd, items[i]);
}

// The members to drop are listed first and taken out of the store after
// the walk, so the walk never meets a store that changed under it.
void intersectSet(Concrete* self, SEL, KSSet* other) {
  if (other == self) return;
  if (!other || other->count() == 0) {
    resetStore(self);
    return;
  }
  uint32_t n = memberCount(self), dropping = 0;
  ks::ObjectBuffer drops(n);
  ks::forEachMember(self->_table, [&](KSSimpleSetBucket& b) {
    if (!other->member(ks::memberOf(b.element))) drops[dropping++] = ks::memberOf(b.element);
  });
  for (uint32_t i = 0; i < dropping; i++) {
    const void* word = drops[i];
    if (KSSimpleSetDelete(&self->_table, &word, ks::hashOf(drops[i]), nullptr)) KSRelease(ks::memberOf(word));
  }
}

void removeAllObjects(Concrete* self, SEL) { resetStore(self); }

}  // namespace

namespace ks {

template <class Store>
KSArray* listMembers(Store* table, uint32_t count) {
  if (count == 0) return KSArray::class_()->array();
  ks::ObjectBuffer members(count);
  uint32_t i = 0;
  forEachBucket(table, [&](auto& b) { members[i++] = memberOf(b); });
  return KSArray::class_()->arrayWithObjects_count(members.data(), count);
}
KSArray* membersArray(KSSimpleSet* table, uint32_t count) { return listMembers(table, count); }
KSArray* membersArray(KSSimpleDictionary* table, uint32_t count) { return listMembers(table, count); }

KSSet* emptySet() {
  if (!__KSEmptySet) __KSEmptySet = KSAllocateObject(KSConcreteSet::class_(), 0, nullptr);
  return ks::as<KSSet>(__KSEmptySet);
}

id retainSet(id set, uint32_t& word) {
  {
    ks::SpinLockGuard lock(&__KSSetRetainLock);
    if (word != kPermanent) word++;
  }
  ks::recordAllocationEvent(6, reinterpret_cast<uintptr_t>(set));
  return set;
}

void releaseSet(id set, uint32_t& word) {
  ks::recordAllocationEvent(7, reinterpret_cast<uintptr_t>(set));
  bool last = false;
  {
    ks::SpinLockGuard lock(&__KSSetRetainLock);
    if (word == 0)
      last = true;
    else if (word != kPermanent)
      word--;
  }
  if (last) ks::send<void>(set, sel<"dealloc">());
}

// A permanent set answers all ones, as every object that is never freed does.
uint32_t setRetainCount(uint32_t& word) {
  ks::SpinLockGuard lock(&__KSSetRetainLock);
  return word == kPermanent ? kPermanent : word + 1;
}

}  // namespace ks

#define KS_CONCRETE_SET_METHODS(Face)                                                         \
  ks::method<retain>("retain"), ks::method<release>("release"),                              \
      ks::method<retainCount>("retainCount"), ks::method<dealloc<Face>>("dealloc"),          \
      ks::method<count>("count"), ks::method<member>("member:"),                             \
      ks::method<objectEnumerator>("objectEnumerator"), ks::method<allObjects>("allObjects"), \
      ks::method<anyObject>("anyObject"), ks::method<countForObject>("countForObject:"),      \
      ks::method<intersectsSet>("intersectsSet:"), ks::method<isEqualToSet>("isEqualToSet:"), \
      ks::method<isSubsetOfSet>("isSubsetOfSet:"),                                           \
      ks::method<makeObjectsPerformSelector>("makeObjectsPerformSelector:"),                 \
      ks::method<makeObjectsPerformSelectorWithObject>("makeObjectsPerformSelector:withObject:")

KS_CLASS_DEFINITION(KSConcreteSet, KSSet);
KS_REGISTER_CLASS(KSConcreteSet, {
        KS_CONCRETE_SET_METHODS(KSConcreteSet),
        ks::method<containsObject>("containsObject:"),
        ks::method<immutableCopyWithZone>("copyWithZone:"),
        ks::method<immutableMutableCopyWithZone>("mutableCopyWithZone:"),
        ks::method<immutableInit>("init"),
        ks::method<immutableInitWithObjects>("initWithObjects:count:"),
    },
    {}, {ks::ivar<&KSConcreteSet::_table>("_table"), ks::ivar<&KSConcreteSet::_retainCount>("_retainCount")});

KS_CLASS_DEFINITION(KSConcreteMutableSet, KSMutableSet);
KS_REGISTER_CLASS(KSConcreteMutableSet, {
        KS_CONCRETE_SET_METHODS(KSConcreteMutableSet),
        ks::method<mutableCopyWithZone>("copyWithZone:"),
        ks::method<mutableMutableCopyWithZone>("mutableCopyWithZone:"),
        ks::method<mutableInit>("init"),
        ks::method<mutableInitWithCapacity>("initWithCapacity:"),
        ks::method<mutableInitWithObjects>("initWithObjects:count:"),
        ks::method<addObject>("addObject:"),
        ks::method<removeObject>("removeObject:"),
        ks::method<addObjectsFromArray>("addObjectsFromArray:"),
        ks::method<intersectSet>("intersectSet:"),
        ks::method<removeAllObjects>("removeAllObjects"),
    },
    {},
    {ks::ivar<&KSConcreteMutableSet::_table>("_table"),
     ks::ivar<&KSConcreteMutableSet::_retainCount>("_retainCount")});
#undef KS_CONCRETE_SET_METHODS
